/*
 * Parses INI lines into lists of key and value pairs, one list per upper-cased section name, which
 * the lookups then search with the same normalised name.
 */
#include "nfe/TabelaServicos.h"

void TTabelaServicos::Limpar()
{
    m_secoes.clear();
    m_carregada = false;
}

void TTabelaServicos::Carregar(const QStringList &linhas)
{
    m_secoes.clear();
    QList<QPair<QString, QString>> *atual = nullptr;
    for (const QString &bruta : linhas) {
        const QString linha = bruta.trimmed();
        if (linha.isEmpty() || linha.startsWith(QLatin1Char(';')))
            continue;
        if (linha.startsWith(QLatin1Char('[')) && linha.endsWith(QLatin1Char(']'))) {
            // A section name met again continues its existing list. The pointer is renewed at each
            // header, so it is not used after a later insertion into the hash.
            atual = &m_secoes[linha.mid(1, linha.size() - 2).trimmed().toUpper()];
            continue;
        }
        // Splits the untrimmed line to keep the value's spaces: " Url = x" gives the key "Url" and
        // the value " x".
        const qsizetype igual = bruta.indexOf(QLatin1Char('='));
        if (!atual || igual < 0)
            continue;
        const QString chave = bruta.left(igual).trimmed();
        if (!chave.isEmpty())
            atual->append({chave, bruta.mid(igual + 1)});
    }
    m_carregada = true;
}

bool TTabelaServicos::SecaoExiste(const QString &secao) const { return m_secoes.contains(secao.trimmed().toUpper()); }

QString TTabelaServicos::Ler(const QString &secao, const QString &chave) const
{
    const auto it = m_secoes.constFind(secao.trimmed().toUpper());
    if (it == m_secoes.constEnd())
        return QString();
    // With a duplicate key the first entry wins.
    for (const auto &par : *it)
        if (par.first.compare(chave, Qt::CaseInsensitive) == 0)
            return par.second;
    return QString();
}

QList<QPair<QString, QString>> TTabelaServicos::Chaves(const QString &secao) const
{
    return m_secoes.value(secao.trimmed().toUpper());
}
