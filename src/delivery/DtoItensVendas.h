/*
 * Describes a sold item as a set of typed fields, each built with its owning row, two texts, a key
 * kind and an empty value; the text and decimal fields take one number more. The constructor then
 * publishes them to the base class by name. No line here derives one amount from another, so the
 * code that fills the row has to supply totals, discounts and areas itself.
 */
#pragma once
#include "core/Dto.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace delivery {

// One row of `itens_vendas` as the delivery import reads and writes it.
class TItemVendaDto : public TDto {
    MAVO_DTO(TItemVendaDto, "itens_vendas")
public:
    // The one AutoInc field of the row. Like IdVenda and IdProduto it is a TInt64Field, while the
    // other ids are TIntegerField, so these three should not be passed through an int.
    TInt64Field IdVendaItem{this, QStringLiteral("idVendaItem"), QStringLiteral("idVendaItem"), TKeyField::AutoInc, 0};
    TInt64Field IdVenda{this, QStringLiteral("idVenda"), QStringLiteral("idVenda"), TKeyField::Normal, 0};
    // The two texts differ here. The first is the member name with only its first letter lowered;
    // the second is free wording, as in five more fields below, so it cannot replace the first in
    // a lookup.
    TIntegerField IdItem{this, QStringLiteral("idItem"), QStringLiteral("Item"), TKeyField::Normal, 0};
    TIntegerField IdEstoque{this, QStringLiteral("idEstoque"), QStringLiteral("idEstoque"), TKeyField::Normal, 0};
    TIntegerField IdTabelaPreco{this, QStringLiteral("idTabelaPreco"), QStringLiteral("idTabelaPreco"), TKeyField::Normal, 0};
    TDateField DtInclusao{this, QStringLiteral("dtInclusao"), QStringLiteral("dtInclusao"), TKeyField::Normal, QDate()};
    TInt64Field IdProduto{this, QStringLiteral("idProduto"), QStringLiteral("ID Prod."), TKeyField::Normal, 0};
    TStringField Nome{this, QStringLiteral("nome"), QStringLiteral("Produto"), TKeyField::Normal, QString(), 50};
    TStringField Un{this, QStringLiteral("un"), QStringLiteral("un"), TKeyField::Normal, QString(), -1};
    TStringField Tipo{this, QStringLiteral("tipo"), QStringLiteral("tipo"), TKeyField::Normal, QString(), -1};
    TCurrencyField Qtde{this, QStringLiteral("qtde"), QStringLiteral("qtde"), TKeyField::Normal, Currency(), 3};
    TCurrencyField CustoUn{this, QStringLiteral("custoUn"), QStringLiteral("custoUn"), TKeyField::Normal, Currency(), 3};
    TCurrencyField ValUn{this, QStringLiteral("valUn"), QStringLiteral("Valor"), TKeyField::Normal, Currency(), 3};
    // Both weights pass 4 as the last argument, where PICMS passes 2 and the other decimal fields
    // 3.
    TCurrencyField PesoLiquido{this, QStringLiteral("pesoLiquido"), QStringLiteral("pesoLiquido"), TKeyField::Normal, Currency(), 4};
    TCurrencyField PesoBruto{this, QStringLiteral("pesoBruto"), QStringLiteral("pesoBruto"), TKeyField::Normal, Currency(), 4};
    TCurrencyField PAcrescimo{this, QStringLiteral("pAcrescimo"), QStringLiteral("pAcrescimo"), TKeyField::Normal, Currency(), 3};
    TCurrencyField VAcrescimo{this, QStringLiteral("vAcrescimo"), QStringLiteral("vAcrescimo"), TKeyField::Normal, Currency(), 3};
    TCurrencyField VAquisicao{this, QStringLiteral("vAquisicao"), QStringLiteral("vAquisicao"), TKeyField::Normal, Currency(), 3};
    TCurrencyField PDesconto{this, QStringLiteral("pDesconto"), QStringLiteral("pDesconto"), TKeyField::Normal, Currency(), 3};
    TCurrencyField VDesconto{this, QStringLiteral("vDesconto"), QStringLiteral("vDesconto"), TKeyField::Normal, Currency(), 3};
    TCurrencyField VComissao3{this, QStringLiteral("vComissao3"), QStringLiteral("vComissao3"), TKeyField::Normal, Currency(), 3};
    // Easy to mix up: "V. Total" is the second text of VSubTotal, while VTotal below carries plain
    // "vTotal".
    TCurrencyField VSubTotal{this, QStringLiteral("vSubTotal"), QStringLiteral("V. Total"), TKeyField::Normal, Currency(), 3};
    TCurrencyField VTotal{this, QStringLiteral("vTotal"), QStringLiteral("vTotal"), TKeyField::Normal, Currency(), 3};
    TStringField CstICMS{this, QStringLiteral("cstICMS"), QStringLiteral("cstICMS"), TKeyField::Normal, QString(), -1};
    TCurrencyField PICMS{this, QStringLiteral("pICMS"), QStringLiteral("pICMS"), TKeyField::Normal, Currency(), 2};
    TStringField Obs{this, QStringLiteral("obs"), QStringLiteral("obs"), TKeyField::Normal, QString(), -1};
    TIntegerField IdVendedor{this, QStringLiteral("idVendedor"), QStringLiteral("idVendedor"), TKeyField::Normal, 0};
    // The one ForeignField of the row; IdVendedor, the id beside it, is Normal. The accented
    // letter is read from the source bytes, so saving the file in another encoding would change
    // this text.
    TStringField Vendedor{this, QStringLiteral("vendedor"), QStringLiteral("Funcionário"), TKeyField::ForeignField, QString(), 50};
    TCurrencyField PComissaoVendedor{this, QStringLiteral("pComissaoVendedor"), QStringLiteral("pComissaoVendedor"), TKeyField::Normal, Currency(), 3};
    TStringField Cancelado{this, QStringLiteral("cancelado"), QStringLiteral("cancelado"), TKeyField::Normal, QString(), -1};
    TCurrencyField QtdeM2{this, QStringLiteral("qtdeM2"), QStringLiteral("qtdeM2"), TKeyField::Normal, Currency(), 3};
    TCurrencyField AlturaM2{this, QStringLiteral("alturaM2"), QStringLiteral("alturaM2"), TKeyField::Normal, Currency(), 3};
    TCurrencyField LarguraM2{this, QStringLiteral("larguraM2"), QStringLiteral("larguraM2"), TKeyField::Normal, Currency(), 3};

    // Members are initialised in declaration order before the constructor body, so it finds the
    // fields complete.
    TItemVendaDto();
};

}  // namespace delivery
