/*
 * Translates between IBGE city codes and city names using a text table kept in memory. Both
 * lookups get the table for their folder from tabela(), which loads and caches it, then scan it
 * from the top and return the first match. The code lookup also needs the state to match, since a
 * name alone can occur in several states.
 */
#include "fiscal_xml/Municipios.h"
#include "core/AppPaths.h"
#include "core/StringUtils.h"
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <memory>
#include <mutex>

namespace {
struct TMunicipio {
    int codigo;
    QString nome;
    QString uf;
};

using TTabela = QList<TMunicipio>;

// Both sides of a name comparison go through this key, so " São Paulo " and "SAO PAULO" meet as
// SAO PAULO.
QString chaveNome(const QString &s)
{
    return RemoverAcentos(s.trimmed()).toUpper();
}

std::shared_ptr<const TTabela> tabela(const QString &pasta)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const TTabela>> cache;
    QString dir = pasta.isEmpty() ? AppPaths::dataDir() : pasta;
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QDir::separator()))
        dir += QLatin1Char('/');
    const QString caminho = dir + QStringLiteral("FxIBGE.txt");

    // Held during the load as well, so two threads cannot read and insert the same file at once.
    std::lock_guard<std::mutex> lock(mutex);
    if (auto t = cache.value(caminho))
        return t;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    auto t = std::make_shared<TTabela>();
    const QList<QByteArray> linhas = f.readAll().split('\n');
    for (const QByteArray &l : linhas) {
        const QStringList partes = QString::fromUtf8(l).trimmed().split(QLatin1Char(';'));
        // A blank line splits into one part and is skipped here.
        if (partes.size() < 3)
            continue;
        bool ok = false;
        const int codigo = partes[0].trimmed().toInt(&ok);
        if (!ok)
            continue;
        t->append({codigo, partes[1].trimmed(), partes[2].trimmed().toUpper()});
    }
    cache.insert(caminho, t);
    return t;
}
} // namespace

QString ObterNomeMunicipio(int codigoIBGE, const QString &pasta)
{
    const auto t = tabela(pasta);
    if (!t)
        return QString();
    for (const auto &m : *t)
        if (m.codigo == codigoIBGE)
            return m.nome;
    return QString();
}

int ObterCodigoMunicipio(const QString &nome, const QString &uf, const QString &pasta)
{
    const auto t = tabela(pasta);
    if (!t)
        return 0;
    const QString alvo = chaveNome(nome);
    const QString u = uf.trimmed().toUpper();
    for (const auto &m : *t)
        if (m.uf == u && chaveNome(m.nome) == alvo)
            return m.codigo;
    return 0;
}
