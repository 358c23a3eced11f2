#pragma once
#include "core/Currency.h"
#include "counter/ListaDto.h"
#include "counter/OpcionalDto.h"
#include "counter/PrecoDto.h"

#include <QDate>
#include <QString>
#include <memory>

class TConexao;
struct TTamanhoDto;

// Manufacturing kind of a product, column produtos.tpManufatura: "-", "P", "T", "K".
enum class TTIpoManufatura { tmTodos, tmPropria, tmTerceiros, tmKit };
QString LetraManufatura(TTIpoManufatura t);
// Product group kind, letters "P", "S", "V", "M", "C", "G", "D".
enum class TTipoGrupo { tgProduto, tgServico, tgVeiculo, tgMedicamento, tgCombustivel, tgGas, tgDiarias };

// The values of a product record (copied whole by Clone, reset whole by Clear).
struct TProdutoCampos {
    qint64 ID = 0;                       // produtos.idProduto
    int idgrupoProduto = 0, idCnae = 0;
    QString codServico;
    int codFortes = 0;
    QString status, ncm, cest;
    QDate dtCadastro, dtAtualizacao;
    QString nome, descricao, referencia, un, codBarras, localizacao;
    Currency EstoqueMin;
    int idOperador = 0;
    QString Manufatura;                  // "-", "P", "T", "K"
    int TipoProd = 0;
    QString IAT;                         // "Arred/Trunc"
    Currency pesoLiquido, pesoBruto, pSN;
    QString Origem, cstICMS;
    Currency PercentRedICMS, PercentICMS, PercentAgrICMSST, PercentRedICMSST, PercentICMSST;
    QString cstIPI;
    Currency PercentIPI;
    QString exIPI, cstPIS;
    Currency PercentPIS;
    int idNatReceitaPIS = 0;
    QString natReceitaPIS, natComtribuicaoEstPIS, natCreditoEstPIS, cstCOFINS;
    Currency PercentCOFINS;
    int idNatReceitaCOFINS = 0;
    QString natReceitaCOFINS, natComtribuicaoEstCOFINS, natCreditoEstCOFINS;
    QString OrigemEnt, cstICMSEnt;
    Currency pRedICMSEnt, pICMSEnt, pAgrICMSSTEnt, pRedICMSSTEnt, pICMSSTEnt;
    QString cstPISEnt;
    Currency pPISEnt;
    QString cstCOFINSEnt;
    Currency pCOFINSEnt;
    QString cstIPIEnt;
    Currency pIPIEnt;
    int qtdeDiasVenc = 0;
    QString cargaBalanca;                // "N": not sent to the labelling scale
    Currency valorCompra, pDescontoComp, pImpCompra, pImpVenda, pFrete, pSeguro, pOutrDesp, valorAquisicao, Comissao,
        pCusto, ValorCusto, pLucro, valVenda;
    bool controleNumSerie = false, controleLote = false;
    QString automatico, Fracionado;      // Fracionado "S": the group is fractional
    qint64 IdEstoque = 0;                // stock location looked up in
    Currency Quantidade;                 // quantity being sold
    QString Tipo;                        // group kind letter
    Currency PercentIBPTax;
    Currency Estoque;                    // stock in IdEstoque as the lookup computed it
    QString CodigoANP;
    Currency pGLP, pGNn, pGNi;
    QString CODIF;
};

// A product ready to be sold, as the product lookup fills it: tax data, stock in the location it
// was looked up in (IdEstoque) and its prices (the list price first, then any quantity tiers in
// ascending order). Money, rates and quantities are fixed point. The product owns its price list;
// the caller owns the product. Its own reads run on the connection it was made with, ids bound.
class TProdutoDto : public TProdutoCampos {
public:
    explicit TProdutoDto(TConexao &conector);
    TProdutoDto(const TProdutoDto &) = delete;
    TProdutoDto &operator=(const TProdutoDto &) = delete;

    void Clear();
    // A new record on the same connection with every value and its own copy of the prices.
    std::unique_ptr<TProdutoDto> Clone() const;

    // From the last price to the first, the first whose minimum is not above the quantity (the
    // highest tier reached); nullptr when none. The entry stays the product's.
    TPrecoDto *GetValorVenda(Currency Quantidade) const;
    Currency GetEstoque() const { return Estoque; }
    // Reads produtos.controleLote for the id, keeps and returns whether it is "S"; False for an
    // id not above 0 or no row.
    bool GetControleLote();
    // Position of the upper-cased Tipo in "PSVMCGD"; -1 when none.
    int GetTipoToEnum() const;
    // The name, then " Impostos: " + tax % + "% " + tax amount + "$" when PercentIBPTax > 0
    // (amount = % of the price for qtde times qtde), all behind "CEST" + code + " " when cest is set.
    QString GetNomeEstendido(Currency qtde) const;
    // The product's add-ons (produtos_opcionais), priced for the size when one is given and it has
    // a price for it, else at their own price; all checked. The caller owns the list.
    std::unique_ptr<TListaOpcionaisDto> GetOpcionais(const TTamanhoDto *tamanho) const;

    TListaPrecosDto &ListaPrecos() { return *fLstPrecos; }
    const TListaPrecosDto &ListaPrecos() const { return *fLstPrecos; }

private:
    TConexao &fConector;
    std::unique_ptr<TListaPrecosDto> fLstPrecos;
};

// The products a kit expands into (or the one product itself); owns them.
class TListaProdutosDto : public TListaDto<TProdutoDto> {};
