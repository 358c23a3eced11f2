#pragma once
#include "core/Currency.h"
#include "core/ReturnRecords.h"
#include "sale/MovimentacaoDto.h"

#include <memory>
#include <vector>

class TConexao;

// A product variant (`grade`) with its stock (`estoque_grade`, read only).
struct TGradeDto {
    qint64 IdGrade = 0;
    qint64 IdProduto = 0;
    QString Nome;
    Currency Estoque;  // two decimals; 0 without a stock row
    static QString GetTableName() { return QStringLiteral("grade"); }
};

class TGradeBlo {
public:
    explicit TGradeBlo(TConexao *conector);
    static QString GetDefaultSelect();
    // The variants of a product with their stock.
    TReturnValue<std::shared_ptr<std::vector<TGradeDto>>> SelectByIdProduto(qint64 idProduto) const;
    // Inserts (id 0) or updates; the stock is never written.
    TReturnBoolean Post(TGradeDto &dto) const;

private:
    TConexao *fConector;
};

using TListaItensGrade = std::vector<std::unique_ptr<TItensGradeDto>>;

class TItensGradeBlo {
public:
    explicit TItensGradeBlo(TConexao *conector);
    static QString GetDefaultSelect();
    TReturnValue<std::shared_ptr<TListaItensGrade>> SelectByIdMovimentacaoItem(qint64 aValue) const;
    // Inserts (id 0) or updates the record; the variant's name is never written.
    TReturnBoolean Post(TItensGradeDto &dto) const;

private:
    TConexao *fConector;
};
