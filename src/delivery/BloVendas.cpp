/*
 * Queries the delivery sales: by id, by a set of optional filters, and for the highest item number
 * of a sale. The sale lookups share the select joined with the seller and run through GetList,
 * while the item number uses its own bound query and turns exceptions into the result's message.
 */
#include "delivery/BloVendas.h"

#include "core/ClassErrors.h"
#include "core/ErrorReport.h"
#include "core/Query.h"
#include "core/SqlLiteral.h"
#include "delivery/UmRegistro.h"

#include <QSqlQuery>

namespace delivery {

QStringList TVendasBlo::GetDefaultSelect()
{
    return ComJuncoes(TBLO::GetDefaultSelect(), {QStringLiteral("  pv.razaoSocial AS vendedor,")},
                      {QStringLiteral("  LEFT JOIN pessoas AS pv ON (pv.idPessoa = vendas.idVendedor)")});
}

TReturnInteger TVendasBlo::GetMaxIdItem(int64_t aIdVenda)
{
    TReturnInteger r;
    r.Clear();
    try {
        if (!fConector || !fConector->isOpen()) throw EMavoError(QStringLiteral("Sem conexão com o banco de dados."));
        QSqlQuery q(fConector->database());
        // MAX over no rows yields one row holding NULL, which COALESCE turns into 0; items 1, 2
        // and 5 give 5.
        q.prepare(QStringLiteral("SELECT COALESCE(MAX(idItem), 0) AS idItem\nFROM itens_vendas\nWHERE idVenda = ?"));
        q.addBindValue(QVariant::fromValue<qlonglong>(aIdVenda));
        if (!q.exec()) throw ESqlError(q.lastError());
        r.Value = q.next() ? q.value(0).toInt() : 0;
        // Reached only when the query succeeded; a failure jumps to the catch and leaves this flag
        // as Clear() set it.
        r.HasError = false;
    } catch (...) {
        r.Mensage = ErrorReport::textOf(std::current_exception());
    }
    return r;
}

TReturnCustom<TVendasDto> TVendasBlo::SelectById(int64_t idVenda)
{
    QStringList sql = GetDefaultSelect();
    sql << QStringLiteral("WHERE idVenda = ") + QString::number(idVenda);
    return UmRegistro(GetList(sql), TVendasDto::TableName());
}

TReturnObjLst<TVendasDto> TVendasBlo::Select(const TFiltros &aFiltros)
{
    QStringList sql = GetDefaultSelect();
    // A condition that is always true lets each filter below append its own AND, whichever of them
    // are set.
    sql << QStringLiteral("WHERE (1=1)");
    if (aFiltros.IdBico != 0) sql << QStringLiteral("  AND vendas.idBico= ") + QString::number(aFiltros.IdBico);
    if (aFiltros.Frentista != 0) sql << QStringLiteral("  AND vendas.idVendedor = ") + QString::number(aFiltros.Frentista);
    // The period counts only when both dates are valid; one date alone filters nothing. BETWEEN
    // includes both end dates.
    if (aFiltros.DtInicio.isValid() && aFiltros.DtFim.isValid())
        sql << QStringLiteral("  AND vendas.DtVenda BETWEEN ") + SqlLiteral::quoted(aFiltros.DtInicio.toString(QStringLiteral("yyyy-MM-dd")))
                   + QStringLiteral(" AND ") + SqlLiteral::quoted(aFiltros.DtFim.toString(QStringLiteral("yyyy-MM-dd")));
    // Normal doubles as "no filter", so it returns sales of every type, not just the normal ones.
    if (aFiltros.Tipo != TTipoVenda::Normal)
        sql << QStringLiteral("  AND vendas.tipo = ") + SqlLiteral::quoted(TipoVendaTexto(aFiltros.Tipo));
    if (!aFiltros.Status.isEmpty()) sql << QStringLiteral("  AND vendas.status = ") + SqlLiteral::quoted(aFiltros.Status);
    return GetList(sql);
}

}  // namespace delivery
