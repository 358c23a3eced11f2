/*
 * Turns a payment line's account ids into an update of its contas rows. Both writers go through
 * atualizar, which parses the id list, builds one placeholder per column and id, and leaves the
 * commit to the caller.
 */
#include "vfpe/FormaPgtoVFPe.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>
#include <QStringList>

QString TFormaPgtoVFPe::GetIdContas() const
{
    // The joined text wins over Contas, so changing Contas has no effect while sContas is filled.
    if (!sContas.isEmpty()) return sContas;
    QStringList ids;
    for (qint64 id : Contas) ids << QString::number(id);
    return ids.isEmpty() ? QStringLiteral("-1") : ids.join(QStringLiteral(", "));
}

std::vector<qint64> VFPeContas::Ids(const QString &lista)
{
    std::vector<qint64> ids;
    // "-1" is what GetIdContas gives for no rows; it becomes an empty list instead of an error.
    if (lista.trimmed() == QLatin1String("-1")) return ids;
    for (const QString &parte : lista.split(QLatin1Char(','))) {
        const QString t = parte.trimmed();
        bool ok = !t.isEmpty();
        // Signs and inner spaces are refused: "12, 15" gives 12 and 15, while "12,,15", "-3" and
        // an empty list raise.
        for (QChar c : t) ok = ok && c.isDigit();
        // toLongLong clears ok on overflow, so a number too long for 64 bits raises too.
        const qint64 id = ok ? t.toLongLong(&ok) : 0;
        if (!ok) throw EMavoError(QStringLiteral("Lista de contas inválida: ") + lista);
        ids.push_back(id);
    }
    return ids;
}

namespace {
// UPDATE contas SET <colunas> WHERE idConta IN (the ids), every value bound.
void atualizar(TConexao &conexao, const QString &idContas, const SqlValues::Colunas &colunas)
{
    const std::vector<qint64> ids = VFPeContas::Ids(idContas);
    // No ids means no statement at all, since "IN ()" is not valid SQL.
    if (ids.empty()) return;
    QStringList marcas, sets;
    for (const auto &c : colunas) sets << c.first + QStringLiteral(" = ?");
    for (size_t i = 0; i < ids.size(); ++i) marcas << QStringLiteral("?");
    QSqlQuery q(conexao.database());
    SqlValues::prepare(q, QStringLiteral("UPDATE contas SET ") + sets.join(QStringLiteral(", ")) +
                              QStringLiteral(" WHERE idConta IN (") + marcas.join(QLatin1Char(',')) + QLatin1Char(')'));
    // Binding is positional: the column values come first and the ids after them, as in the
    // statement text.
    for (const auto &c : colunas) q.addBindValue(SqlValues::bindable(c.second));
    for (qint64 id : ids) q.addBindValue(id);
    SqlValues::exec(q);
}
}

void VFPeContas::Gravar(TConexao &conexao, const TFormaPgtoVFPe &l)
{
    atualizar(conexao, l.GetIdContas(),
              {{QStringLiteral("IdFila"), l.IdPagamento},
               {QStringLiteral("NumeroControle"), l.NumeroControle},
               {QStringLiteral("idMaquineta"), l.IdMaquineta},
               {QStringLiteral("CodigoBandeira"), l.IdBandeira},
               {QStringLiteral("NumeroAutorizacaoRede"), l.NumeroAutorizacaoRede},
               {QStringLiteral("BinCartao"), l.BinCartao},
               {QStringLiteral("DonoCartao"), l.DonoCartao},
               {QStringLiteral("DataExpiracao"), l.DataExpiracao},
               {QStringLiteral("InstituicaoFinanceira"), l.InstituicaoFinanceira},
               {QStringLiteral("UltimosQuatroDigitos"), l.UltimosQuatroDigitos}});
}

void VFPeContas::MarcarEnviadas(TConexao &conexao, const QString &idContas, const QString &idPagamento, int idMaquineta)
{
    // Touches two columns only, so the card data already in the rows stays as it is.
    atualizar(conexao, idContas, {{QStringLiteral("IdFila"), idPagamento}, {QStringLiteral("idMaquineta"), idMaquineta}});
}
