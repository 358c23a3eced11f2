/*
 * Translates the enums of receivable rows into their stored codes, and reads settings and binds
 * dates for the SQL of the posting code.
 */
#include "sale/FinanceiroTipos.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

QString CodigoOrigem(TTipoOrigem o)
{
    switch (o) {
    case TTipoOrigem::Sem: return QStringLiteral("-");
    case TTipoOrigem::DNF: return QStringLiteral("DNF");
    case TTipoOrigem::MOV: return QStringLiteral("MOV");
    case TTipoOrigem::VEN: return QStringLiteral("VEN");
    case TTipoOrigem::SER: return QStringLiteral("SER");
    case TTipoOrigem::CON: return QStringLiteral("CON");
    case TTipoOrigem::OS: return QStringLiteral("OS");
    }
    // Reached only by a value cast from outside the enum. With no default label, compilers can
    // warn when a new origin lacks its case.
    return QStringLiteral("-");
}

QString LetraTipoConta(TTipoConta t)
{
    return t == TTipoConta::Credito ? QStringLiteral("C") : QStringLiteral("D");
}

QString LetraStatusConta(TStatusConta s)
{
    switch (s) {
    case TStatusConta::Aberta: return QStringLiteral("A");
    case TStatusConta::Paga: return QStringLiteral("P");
    case TStatusConta::Cancelada: return QStringLiteral("C");
    }
    return QStringLiteral("A");
}

namespace FinanceiroSql {

QVariant LerConfig(TConexao &conexao, const QString &grupo, const QString &chave, const QVariant &padrao)
{
    QVariant lido;
    // When Lida answers, the table is not queried; an invalid value then means the default.
    if (TConfigLida::Lida(conexao, grupo, chave, &lido)) return lido.isValid() ? lido : padrao;
    QSqlQuery q(conexao.database());
    SqlValues::prepare(q, QStringLiteral("SELECT valor FROM configuracoes WHERE grupo = ? AND chave = ?"));
    // Keys are compared in upper case, so callers may write them in any case.
    q.addBindValue(grupo.toUpper());
    q.addBindValue(chave.toUpper());
    SqlValues::exec(q);
    if (!q.next() || q.value(0).isNull()) return padrao;
    return q.value(0);
}

QVariant dataHora(const QDateTime &dt)
{
    // The NULL is typed as text, like the valid value, so both bind the same way.
    return dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(QMetaType(QMetaType::QString));
}

} // namespace FinanceiroSql
