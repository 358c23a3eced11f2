#pragma once
#include "core/Dto.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace delivery {

// One row of `rotas` as the delivery import reads and writes it.
class TRotasDto : public TDto {
    MAVO_DTO(TRotasDto, "rotas")
public:
    TIntegerField IdRota{this, QStringLiteral("idRota"), QStringLiteral("idRota"), TKeyField::AutoInc, 0};
    TStringField Nome{this, QStringLiteral("nome"), QStringLiteral("nome"), TKeyField::Normal, QString(), -1};
    TCurrencyField TaxaEntrega{this, QStringLiteral("taxaEntrega"), QStringLiteral("taxaEntrega"), TKeyField::Normal, Currency(), 2};

    TRotasDto();
};

}  // namespace delivery
