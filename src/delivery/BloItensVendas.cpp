/*
 * Reads sale items by sale, by sale and item number, or by the item's own id. Each lookup takes
 * the joined select, appends its WHERE lines and runs it through GetList; the single-item lookups
 * then pass the list to UmRegistro, which applies the one-row rule.
 */
#include "delivery/BloItensVendas.h"

#include "delivery/UmRegistro.h"

namespace delivery {

TItensVendasBlo::TItensVendasBlo(TConexao *conector) : TBLO(conector), fRegistro(std::make_unique<TItemVendaDto>())
{
    // The base receives a bare pointer; the record remains owned by fRegistro.
    SetDto(fRegistro.get());
}

QStringList TItensVendasBlo::GetDefaultSelect()
{
    // A LEFT JOIN keeps items whose seller is missing; their vendedor is then null.
    return ComJuncoes(TBLO::GetDefaultSelect(), {QStringLiteral("  pv.razaoSocial AS vendedor,")},
                      {QStringLiteral("  LEFT JOIN pessoas AS pv ON (pv.idPessoa = itens_vendas.idVendedor)")});
}

TReturnCustom<TItemVendaDto> TItensVendasBlo::SelectById(int64_t idVenda, int32_t idItem)
{
    QStringList sql = GetDefaultSelect();
    sql << QStringLiteral("WHERE") << QStringLiteral("  idVenda = ") + QString::number(idVenda)
        << QStringLiteral("  AND idItem = ") + QString::number(idItem);
    return UmRegistro(GetList(sql), TItemVendaDto::TableName());
}

TReturnObjLst<TItemVendaDto> TItensVendasBlo::SelectByIdVenda(int64_t idVenda)
{
    QStringList sql = GetDefaultSelect();
    sql << QStringLiteral("WHERE") << QStringLiteral("  idVenda = ") + QString::number(idVenda);
    return GetList(sql);
}

TReturnCustom<TItemVendaDto> TItensVendasBlo::SelectByIdVendaItem(int64_t aIdVendaItem)
{
    QStringList sql = GetDefaultSelect();
    sql << QStringLiteral("WHERE") << QStringLiteral("  idVendaItem = ") + QString::number(aIdVendaItem);
    return UmRegistro(GetList(sql), TItemVendaDto::TableName());
}

}  // namespace delivery
