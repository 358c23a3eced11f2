/*
 * Declares the `vendas_eventos` row, whose CorrelationId and TpDeliveryWeb have the same names and
 * types as in the sale row.
 */
#pragma once
#include "core/Dto.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace delivery {

// One row of `vendas_eventos` as the delivery import reads and writes it.
class TVendasEventosDto : public TDto {
    MAVO_DTO(TVendasEventosDto, "vendas_eventos")
public:
    // A text PrimaryKey and not AutoInc, unlike the sale's id, so the writer has to supply it.
    TStringField Id{this, QStringLiteral("id"), QStringLiteral("id"), TKeyField::PrimaryKey, QString(), -1};
    TStringField Code{this, QStringLiteral("code"), QStringLiteral("code"), TKeyField::Normal, QString(), -1};
    TStringField CorrelationId{this, QStringLiteral("correlationId"), QStringLiteral("correlationId"), TKeyField::Normal, QString(), -1};
    TDateTimeField CreatedAt{this, QStringLiteral("createdAt"), QStringLiteral("createdAt"), TKeyField::Normal, QDateTime()};
    // A number with default 0, not a boolean field.
    TIntegerField Integrated{this, QStringLiteral("integrated"), QStringLiteral("integrated"), TKeyField::Normal, 0};
    TIntegerField TpDeliveryWeb{this, QStringLiteral("tpDeliveryWeb"), QStringLiteral("tpDeliveryWeb"), TKeyField::Normal, 0};

    TVendasEventosDto();
};

}  // namespace delivery
