#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// The INI reply of the command-file monitor, read verbatim: "[section]" lines open a section,
// "name=value" lines give a value, taken whole after the first "=" (no list, quote or escape
// processing, so a document of any length comes back as written). Names are matched as the peer's
// own reader does, ignoring case. The bytes are UTF-8, else Windows-1252.
class TIniResposta {
public:
    explicit TIniResposta(const QByteArray &bytes);

    bool TemSecao(const QString &secao) const;
    // The value, or `padrao` when the section or the name is missing.
    QString Ler(const QString &secao, const QString &nome, const QString &padrao = QString()) const;

private:
    struct TValor {
        QString secao, nome, valor;
    };
    QList<TValor> m_valores;
    QList<QString> m_secoes;
};
