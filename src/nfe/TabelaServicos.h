#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The service-address table held in memory: INI text with ";" comments and blank lines ignored,
// section and key names compared without regard to letter case, each value verbatim after the
// first "=". Lines that are none of these are passed over, so a damaged table only lacks entries.
class TTabelaServicos {
public:
    void Carregar(const QStringList &linhas);
    void Limpar();
    bool Carregada() const { return m_carregada; }

    bool SecaoExiste(const QString &secao) const;
    // "" for a missing section or key.
    QString Ler(const QString &secao, const QString &chave) const;
    // The section's keys with their values, in file order.
    QList<QPair<QString, QString>> Chaves(const QString &secao) const;

private:
    QHash<QString, QList<QPair<QString, QString>>> m_secoes;   // by upper-case name
    bool m_carregada = false;
};
