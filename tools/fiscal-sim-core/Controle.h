#pragma once
// The control file that steers a stand-in's outcomes, read again at every request. One entry a
// line: an operation ("*" for any), optional filters chave=KEY and host=ADDRESS, the word "once"
// for a one-shot entry, and name=value settings (values may be double-quoted). "#" starts a comment.
//     autorizacao chave=35261211222333000181550010000000011000000019 cstat=110
//     * fault=http503 once
// All entries that match a request apply, later lines winning for the same setting. A one-shot
// entry serves one whole request and is then marked "#usado" in the file.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace fsim {

class Controle {
public:
    struct Entrada {
        int linha = 0;
        QString operacao, chave, host;
        bool once = false;
        QMap<QString, QString> valores;
    };

    class Leitura {
    public:
        QMap<QString, QString> para(const QString &operacao, const QString &chave = {}, const QString &host = {});
        // The entries of exactly this operation ("*" aside), each on its own; one-shot ones are
        // marked used.
        QList<Entrada> proprias(const QString &operacao);
        void consumir();   // marks the one-shot entries used by this request

    private:
        friend class Controle;
        QString m_path;
        QList<Entrada> m_entradas;
        QSet<int> m_usadas;
    };

    explicit Controle(QString path = {}) : m_path(std::move(path)) {}
    Leitura ler() const;
    static QList<Entrada> parse(const QString &texto);

private:
    QString m_path;
};

} // namespace fsim
