#pragma once
#include "core/Dto.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace delivery {

// One row of `cidades` as the delivery import reads and writes it.
class TCidadesDto : public TDto {
    MAVO_DTO(TCidadesDto, "cidades")
public:
    TStringField CodCidade{this, QStringLiteral("codCidade"), QStringLiteral("codCidade"), TKeyField::PrimaryKey, QString(), -1};
    TStringField Uf{this, QStringLiteral("uf"), QStringLiteral("uf"), TKeyField::Normal, QString(), -1};
    TStringField Cidade{this, QStringLiteral("cidade"), QStringLiteral("cidade"), TKeyField::Normal, QString(), -1};

    TCidadesDto();
};

}  // namespace delivery
