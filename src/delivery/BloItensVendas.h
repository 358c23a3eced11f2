#pragma once
#include "core/Blo.h"
#include "delivery/DtoItensVendas.h"

#include <memory>

namespace delivery {

// The items of the delivery sales with their seller's name. Its current record is a new, empty
// item of its own. Raises nothing and never commits.
class TItensVendasBlo : public TBLO<TItemVendaDto> {
public:
    explicit TItensVendasBlo(TConexao *conector);
    QStringList GetDefaultSelect() override;
    // One-row rule: no row succeeds without a record, more than one fails.
    TReturnCustom<TItemVendaDto> SelectById(int64_t idVenda, int32_t idItem);
    TReturnObjLst<TItemVendaDto> SelectByIdVenda(int64_t idVenda);
    TReturnCustom<TItemVendaDto> SelectByIdVendaItem(int64_t aIdVendaItem);

private:
    std::unique_ptr<TItemVendaDto> fRegistro;
};

}  // namespace delivery
