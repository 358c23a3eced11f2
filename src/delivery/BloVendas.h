#pragma once
#include "core/Blo.h"
#include "core/ReturnRecords.h"
#include "delivery/DtoVendas.h"

#include <QDate>
#include <QString>

namespace delivery {

// Filters of TVendasBlo::Select; a field at its cleared value adds no condition.
struct TFiltros {
    int32_t IdBico = 0;
    int32_t Frentista = 0;
    QDate DtInicio;
    QDate DtFim;
    TTipoVenda Tipo = TTipoVenda::Normal;
    QString Status;

    void Clear() { *this = TFiltros(); }
};

// The delivery sales with their seller's name. Reports through its results, raises nothing and
// never commits.
class TVendasBlo : public TBLO<TVendasDto> {
public:
    using TBLO::TBLO;
    QStringList GetDefaultSelect() override;
    // The highest item number of the sale, 0 without items.
    TReturnInteger GetMaxIdItem(int64_t aIdVenda);
    // No row: success without a record; more than one: the one-row message.
    TReturnCustom<TVendasDto> SelectById(int64_t idVenda);
    TReturnObjLst<TVendasDto> Select(const TFiltros &aFiltros);
};

}  // namespace delivery
