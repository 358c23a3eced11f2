/*
 * Declares a single class that mirrors a `produtos` row as a set of typed field objects. A field
 * is handed the owning row through `this`, then two strings, a TKeyField role and a default, with
 * a trailing number for the string and currency types. The members carry their whole description
 * in these initialisers, so a column is changed here by editing its line. Nothing in the class
 * computes one field from another: code that fills a row sets related ids, texts, rates and
 * amounts itself.
 */
#pragma once
#include "core/Dto.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace delivery {

// One row of `produtos` as the delivery import reads and writes it.
class TProdutosDto : public TDto {
    // Ties the class to the table name given here. The explicit `public:` after it keeps the
    // fields reachable whatever access level the macro ends on.
    MAVO_DTO(TProdutosDto, "produtos")
public:
    // A 64-bit id, where the other ids in this class are TIntegerField; keep code that carries a
    // product id in a 64-bit variable. It is also the one field here with the AutoInc role.
    TInt64Field IdProduto{this, QStringLiteral("idProduto"), QStringLiteral("ID"), TKeyField::AutoInc, 0};
    // The member has a lower-case g, matching its strings, unlike the capitals of its neighbours.
    TIntegerField IdgrupoProduto{this, QStringLiteral("idgrupoProduto"), QStringLiteral("idgrupoProduto"), TKeyField::Normal, 0};
    // Has the ForeignField role, which in this class it shares just with Estoque. It sits beside
    // the id it goes with, but setting one does not set the other.
    TStringField NomeGrupoProduto{this, QStringLiteral("nomeGrupoProduto"), QStringLiteral("nomeGrupoProduto"), TKeyField::ForeignField, QString(), -1};
    TIntegerField IdCnae{this, QStringLiteral("idCnae"), QStringLiteral("idCnae"), TKeyField::Normal, 0};
    // Text rather than a number, so leading zeros survive: "0107" stays as it is, where an integer
    // would turn it into 107.
    TStringField CodServico{this, QStringLiteral("codServico"), QStringLiteral("codServico"), TKeyField::Normal, QString(), -1};
    // An integer, unlike the text codes around it, so it cannot hold letters or leading zeros.
    TIntegerField CodFortes{this, QStringLiteral("codFortes"), QStringLiteral("codFortes"), TKeyField::Normal, 0};
    TStringField Status{this, QStringLiteral("status"), QStringLiteral("Status"), TKeyField::Normal, QString(), -1};
    // Text for the same reason as CodServico: a code such as 01012100 would lose its first digit
    // as an integer.
    TStringField Ncm{this, QStringLiteral("ncm"), QStringLiteral("ncm"), TKeyField::Normal, QString(), -1};
    TStringField Cest{this, QStringLiteral("cest"), QStringLiteral("cest"), TKeyField::Normal, QString(), -1};
    // QDate() is a null date, not today: isValid() is false and toString() gives an empty text
    // until a value is set.
    TDateField DtCadastro{this, QStringLiteral("dtCadastro"), QStringLiteral("dtCadastro"), TKeyField::Normal, QDate()};
    // Starts as a null date too. Nothing in this class moves it on when other fields change, so
    // whoever writes the row has to set it.
    TDateField DtAtualizacao{this, QStringLiteral("dtAtualizacao"), QStringLiteral("dtAtualizacao"), TKeyField::Normal, QDate()};
    // The one string field here with a trailing number other than -1.
    TStringField Nome{this, QStringLiteral("nome"), QStringLiteral("Nome"), TKeyField::Normal, QString(), 50};
    TStringField Descricao{this, QStringLiteral("descricao"), QStringLiteral("descricao"), TKeyField::Normal, QString(), -1};
    TStringField Referencia{this, QStringLiteral("referencia"), QStringLiteral("referencia"), TKeyField::Normal, QString(), -1};
    // The two strings differ in more than case here, "un" and "Unid", so they cannot be swapped
    // for one another.
    TStringField Un{this, QStringLiteral("un"), QStringLiteral("Unid"), TKeyField::Normal, QString(), -1};
    // Must remain text: a 13-digit barcode is far above 2147483647, the largest 32-bit integer,
    // and may begin with 0.
    TStringField CodBarras{this, QStringLiteral("codBarras"), QStringLiteral("codBarras"), TKeyField::Normal, QString(), -1};
    TStringField Localizacao{this, QStringLiteral("localizacao"), QStringLiteral("localizacao"), TKeyField::Normal, QString(), -1};
    // Role Normal, although the neighbouring Estoque is a ForeignField; the two stock figures are
    // not handled under the same role.
    TCurrencyField EstoqueMin{this, QStringLiteral("estoqueMin"), QStringLiteral("estoqueMin"), TKeyField::Normal, Currency(), 2};
    // A ForeignField, so do not treat it as one more ordinary column of the row when copying the
    // pattern of EstoqueMin.
    TCurrencyField Estoque{this, QStringLiteral("estoque"), QStringLiteral("Estoque"), TKeyField::ForeignField, Currency(), 2};
    TIntegerField IdOperador{this, QStringLiteral("idOperador"), QStringLiteral("idOperador"), TKeyField::Normal, 0};
    TStringField TpManufatura{this, QStringLiteral("tpManufatura"), QStringLiteral("tpManufatura"), TKeyField::Normal, QString(), -1};
    TStringField IAT{this, QStringLiteral("iAT"), QStringLiteral("iAT"), TKeyField::Normal, QString(), -1};
    TCurrencyField PesoLiquido{this, QStringLiteral("pesoLiquido"), QStringLiteral("pesoLiquido"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PesoBruto{this, QStringLiteral("pesoBruto"), QStringLiteral("pesoBruto"), TKeyField::Normal, Currency(), 2};
    // Start of the set ending in "Ent". Its members down to PIPIEnt have a twin of the same type
    // without that suffix further down, so a change to the type or precision of one normally has
    // to be made to both.
    TStringField CstICMSEnt{this, QStringLiteral("cstICMSEnt"), QStringLiteral("cstICMSEnt"), TKeyField::Normal, QString(), -1};
    TCurrencyField PRedICMSEnt{this, QStringLiteral("pRedICMSEnt"), QStringLiteral("pRedICMSEnt"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PICMSEnt{this, QStringLiteral("pICMSEnt"), QStringLiteral("pICMSEnt"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PAgrICMSSTEnt{this, QStringLiteral("pAgrICMSSTEnt"), QStringLiteral("pAgrICMSSTEnt"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PRedICMSSTEnt{this, QStringLiteral("pRedICMSSTEnt"), QStringLiteral("pRedICMSSTEnt"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PICMSSTEnt{this, QStringLiteral("pICMSSTEnt"), QStringLiteral("pICMSSTEnt"), TKeyField::Normal, Currency(), 2};
    TStringField CstPISEnt{this, QStringLiteral("cstPISEnt"), QStringLiteral("cstPISEnt"), TKeyField::Normal, QString(), -1};
    TCurrencyField PPISEnt{this, QStringLiteral("pPISEnt"), QStringLiteral("pPISEnt"), TKeyField::Normal, Currency(), 2};
    TStringField CstCOFINSEnt{this, QStringLiteral("cstCOFINSEnt"), QStringLiteral("cstCOFINSEnt"), TKeyField::Normal, QString(), -1};
    TCurrencyField PCOFINSEnt{this, QStringLiteral("pCOFINSEnt"), QStringLiteral("pCOFINSEnt"), TKeyField::Normal, Currency(), 2};
    TStringField CstIPIEnt{this, QStringLiteral("cstIPIEnt"), QStringLiteral("cstIPIEnt"), TKeyField::Normal, QString(), -1};
    TCurrencyField PIPIEnt{this, QStringLiteral("pIPIEnt"), QStringLiteral("pIPIEnt"), TKeyField::Normal, Currency(), 2};
    // Text code; the Ent set above ends before it and it has no Ent twin of its own.
    TStringField CodCfop{this, QStringLiteral("codCfop"), QStringLiteral("codCfop"), TKeyField::Normal, QString(), -1};
    TCurrencyField PSN{this, QStringLiteral("pSN"), QStringLiteral("pSN"), TKeyField::Normal, Currency(), 2};
    // Start of the set without the suffix, the twins of CstICMSEnt and those after it. The order
    // differs: here the IPI pair comes before PIS and COFINS, so match the two sets by name and
    // not by position.
    TStringField CstICMS{this, QStringLiteral("cstICMS"), QStringLiteral("cstICMS"), TKeyField::Normal, QString(), -1};
    TCurrencyField PRedICMS{this, QStringLiteral("pRedICMS"), QStringLiteral("pRedICMS"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PICMS{this, QStringLiteral("pICMS"), QStringLiteral("pICMS"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PAgrICMSST{this, QStringLiteral("pAgrICMSST"), QStringLiteral("pAgrICMSST"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PRedICMSST{this, QStringLiteral("pRedICMSST"), QStringLiteral("pRedICMSST"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PICMSST{this, QStringLiteral("pICMSST"), QStringLiteral("pICMSST"), TKeyField::Normal, Currency(), 2};
    TStringField CstIPI{this, QStringLiteral("cstIPI"), QStringLiteral("cstIPI"), TKeyField::Normal, QString(), -1};
    TCurrencyField PIPI{this, QStringLiteral("pIPI"), QStringLiteral("pIPI"), TKeyField::Normal, Currency(), 2};
    // Belongs to this set alone; there is no ExIPIEnt.
    TStringField ExIPI{this, QStringLiteral("exIPI"), QStringLiteral("exIPI"), TKeyField::Normal, QString(), -1};
    TStringField CstPIS{this, QStringLiteral("cstPIS"), QStringLiteral("cstPIS"), TKeyField::Normal, QString(), -1};
    TCurrencyField PPIS{this, QStringLiteral("pPIS"), QStringLiteral("pPIS"), TKeyField::Normal, Currency(), 2};
    // The integer id and the text in NatReceitaPIS are separate values with the Normal role.
    // Filling one leaves the other at its default.
    TIntegerField IdNatReceitaPIS{this, QStringLiteral("idNatReceitaPIS"), QStringLiteral("idNatReceitaPIS"), TKeyField::Normal, 0};
    TStringField NatReceitaPIS{this, QStringLiteral("natReceitaPIS"), QStringLiteral("natReceitaPIS"), TKeyField::Normal, QString(), -1};
    // The spelling "Comtribuicao" is in the strings as well as in the member. The strings are used
    // at run time, so correcting them is not a harmless rename.
    TStringField NatComtribuicaoEstPIS{this, QStringLiteral("natComtribuicaoEstPIS"), QStringLiteral("natComtribuicaoEstPIS"), TKeyField::Normal, QString(), -1};
    TStringField NatCreditoEstPIS{this, QStringLiteral("natCreditoEstPIS"), QStringLiteral("natCreditoEstPIS"), TKeyField::Normal, QString(), -1};
    TStringField CstCOFINS{this, QStringLiteral("cstCOFINS"), QStringLiteral("cstCOFINS"), TKeyField::Normal, QString(), -1};
    TCurrencyField PCOFINS{this, QStringLiteral("pCOFINS"), QStringLiteral("pCOFINS"), TKeyField::Normal, Currency(), 2};
    // Pairs with NatReceitaCOFINS just as the PIS id does with its text, and likewise has to be
    // set separately.
    TIntegerField IdNatReceitaCOFINS{this, QStringLiteral("idNatReceitaCOFINS"), QStringLiteral("idNatReceitaCOFINS"), TKeyField::Normal, 0};
    TStringField NatReceitaCOFINS{this, QStringLiteral("natReceitaCOFINS"), QStringLiteral("natReceitaCOFINS"), TKeyField::Normal, QString(), -1};
    // Same "Comtribuicao" spelling as the PIS field; keep the two alike.
    TStringField NatComtribuicaoEstCOFINS{this, QStringLiteral("natComtribuicaoEstCOFINS"), QStringLiteral("natComtribuicaoEstCOFINS"), TKeyField::Normal, QString(), -1};
    TStringField NatCreditoEstCOFINS{this, QStringLiteral("natCreditoEstCOFINS"), QStringLiteral("natCreditoEstCOFINS"), TKeyField::Normal, QString(), -1};
    TIntegerField QtdeDiasVenc{this, QStringLiteral("qtdeDiasVenc"), QStringLiteral("qtdeDiasVenc"), TKeyField::Normal, 0};
    TStringField CargaBalanca{this, QStringLiteral("cargaBalanca"), QStringLiteral("cargaBalanca"), TKeyField::Normal, QString(), -1};
    // From here to ValVenda come purchase amounts, percentages, cost and sale price as independent
    // stored values. Changing ValCompra or PFrete, for example, does not move ValAquisicao, Custo
    // or ValVenda; the caller has to write the new results.
    TCurrencyField ValCompra{this, QStringLiteral("valCompra"), QStringLiteral("valCompra"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PDescontoComp{this, QStringLiteral("pDescontoComp"), QStringLiteral("pDescontoComp"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PImpCompra{this, QStringLiteral("pImpCompra"), QStringLiteral("pImpCompra"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PImpVenda{this, QStringLiteral("pImpVenda"), QStringLiteral("pImpVenda"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PFrete{this, QStringLiteral("pFrete"), QStringLiteral("pFrete"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PSeguro{this, QStringLiteral("pSeguro"), QStringLiteral("pSeguro"), TKeyField::Normal, Currency(), 2};
    TCurrencyField POutrDesp{this, QStringLiteral("pOutrDesp"), QStringLiteral("pOutrDesp"), TKeyField::Normal, Currency(), 2};
    TCurrencyField ValAquisicao{this, QStringLiteral("valAquisicao"), QStringLiteral("valAquisicao"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PComissao{this, QStringLiteral("pComissao"), QStringLiteral("pComissao"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PCusto{this, QStringLiteral("pCusto"), QStringLiteral("pCusto"), TKeyField::Normal, Currency(), 2};
    // A separate field from PCusto just above, with the same type and default, so the compiler
    // will not notice if the two are mixed up.
    TCurrencyField Custo{this, QStringLiteral("custo"), QStringLiteral("custo"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PLucro{this, QStringLiteral("pLucro"), QStringLiteral("pLucro"), TKeyField::Normal, Currency(), 2};
    // Stored as given; it is not derived from Custo and PLucro in this class.
    TCurrencyField ValVenda{this, QStringLiteral("valVenda"), QStringLiteral("valVenda"), TKeyField::Normal, Currency(), 2};
    TStringField ControleNumSerie{this, QStringLiteral("controleNumSerie"), QStringLiteral("controleNumSerie"), TKeyField::Normal, QString(), -1};
    TStringField Automatico{this, QStringLiteral("automatico"), QStringLiteral("automatico"), TKeyField::Normal, QString(), -1};
    // The member keeps the underscore and inner capitals of its string, as Comb_CODIF does.
    TStringField Comb_cProdANP{this, QStringLiteral("comb_cProdANP"), QStringLiteral("comb_cProdANP"), TKeyField::Normal, QString(), -1};
    TStringField Comb_CODIF{this, QStringLiteral("comb_CODIF"), QStringLiteral("comb_CODIF"), TKeyField::Normal, QString(), -1};
    // Origem and OrigemEnt also form a pair with and without "Ent", though they stand apart from
    // the two sets above.
    TStringField Origem{this, QStringLiteral("origem"), QStringLiteral("origem"), TKeyField::Normal, QString(), -1};
    TStringField OrigemEnt{this, QStringLiteral("origemEnt"), QStringLiteral("origemEnt"), TKeyField::Normal, QString(), -1};

    // The members are built from their initialisers, in the order declared, before the body of
    // this constructor runs, so the body can already use them.
    TProdutosDto();
};

}  // namespace delivery
