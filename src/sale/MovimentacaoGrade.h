#pragma once
#include "core/Blo.h"
#include "core/Currency.h"
#include "core/Dto.h"
#include "core/ReturnRecords.h"

#include <QString>

class TConexao;

// A product variant (`grade`: a size, a colour) with its stock (`estoque_grade`, read only).
class TGradeDto : public TDto {
    MAVO_DTO(TGradeDto, "grade")
public:
    TInt64Field IdGrade{this, QStringLiteral("idGrade"), QString(), TKeyField::AutoInc, 0};
    TInt64Field IdProduto{this, QStringLiteral("idProduto"), QString(), TKeyField::Normal, 0};
    TStringField Nome{this, QStringLiteral("nome"), QString(), TKeyField::Normal, QString(), -1};
    TCurrencyField Estoque{this, QStringLiteral("estoque"), QString(), TKeyField::ForeignField, Currency(), 2};

    TGradeDto();
};

// A product's variants with their stock come from the framework's select by "grade.idProduto";
// a variant without a stock row has 0.
class TGradeBlo : public TBLO<TGradeDto> {
public:
    using TBLO::TBLO;
    QStringList GetDefaultSelect() override;
};

// One grid line of a movement line (`itens_grade`): how many units of which variant; the
// variant's name is read from `grade`, never written.
class TItensGradeDto : public TDto {
    MAVO_DTO(TItensGradeDto, "itens_grade")
public:
    TInt64Field IdItensGrade{this, QStringLiteral("idItensGrade"), QString(), TKeyField::AutoInc, 0};
    TInt64Field IdMovimentacaoItem{this, QStringLiteral("idMovimentacaoItem"), QString(), TKeyField::Normal, 0};
    TInt64Field IdGrade{this, QStringLiteral("idGrade"), QString(), TKeyField::Normal, 0};
    TStringField Grade{this, QStringLiteral("grade"), QString(), TKeyField::ForeignField, QString(), -1};
    TIntegerField Qtde{this, QStringLiteral("qtde"), QString(), TKeyField::Normal, 0};

    TItensGradeDto();
};

class TItensGradeBlo : public TBLO<TItensGradeDto> {
public:
    using TBLO::TBLO;
    QStringList GetDefaultSelect() override;
    // The grid lines of one movement line (an empty list when it has none).
    TReturnObjLst<TItensGradeDto> SelectByIdMovimentacaoItem(qint64 aValue);
};
