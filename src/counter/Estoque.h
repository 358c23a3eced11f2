#pragma once
#include "counter/ConsultaProduto.h"
#include "counter/ProdutoDto.h"
#include "sale/MovimentacaoDto.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class QWidget;
class TConexao;

// Pricing mode of the shop (setting InfoGeral / ModoVenda).
enum class TModoPreco { mvVarejo, mvAtacado, mvAtacarejo };
// Which product statement the lookup runs.
enum class TTipoVenda { tvSimples, tvNFe, tvVenda };

// The product lookup: what a cashier typed (an id, a barcode or part of a name) becomes a product
// ready to be sold, with its stock in the chosen location and its price in the chosen table; the
// operator picks when several products match, and is asked for the stock location or price table
// when the settings leave them open. It reads only and never commits. One for the run:
// GetInstance takes the owner of the windows it opens and the connection, and resets the
// settings below (TipoVenda keeps its value). The caller owns what it gets back; an empty product
// (ID 0) means nothing was found or the operator gave up. Database errors reach the caller.
// The lookup's settings are read in one statement by GetInstance; Preparar takes them from a
// caller that read them with its own (the counter window, once per item entered).
class TEstoque {
public:
    // The InfoGeral settings of the lookup and of the item entry around it.
    struct Configuracao {
        TModoPreco modoVenda = TModoPreco::mvVarejo;   // ModoVenda
        int idEstoquePadrao = 0;                       // idEstoquePadraoVenda (0: none)
        QString idPrecoPadrao;                         // idPrecoPadraoVenda, trimmed
        bool otimizarLista = false;                    // OtimizarListaProdutos
        bool bloquearEstoqueNegativo = true;           // BloquearEstoqueNegativo
        // The keys above in order, and the settings from GetConfigs' values of them (default: invalid).
        static QStringList chaves();
        static Configuracao de(const QVariantList &valores);
    };

    static TEstoque &GetInstance(QWidget *AOwner, TConexao &Conector);
    // As GetInstance, on settings the caller has read.
    static TEstoque &Preparar(QWidget *AOwner, TConexao &Conector, const Configuracao &config);
    static void DeleteInstance();
    // Not to be used: raises "Para obter um TEstoque invoque o método GetIntance".
    TEstoque();

    std::unique_ptr<TProdutoDto> GetSaida(const QString &IdProduto);
    std::unique_ptr<TProdutoDto> GetEntrada(const QString &IdProduto);
    // The product itself, or a kit's components with their quantities for the number of kits;
    // empty when the operator gives up or a component is short.
    std::unique_ptr<TListaProdutosDto> GetKit(const TProdutoDto &Produto, TModoMov ModoNFe);
    void SetManufatura(TTIpoManufatura tipo) { fManufatura = tipo; }
    // The stock location to read from; -1 when the operator cancelled the choice.
    int GetIdTabelaEstoque();
    // The price table to price with (0 = the product's own price); -1 when the operator cancelled.
    int GegIdTabelaPreco();

    // True when no component of the product (services left out) would go below zero for the quantity.
    static bool VerificarEstoqueComposicao(TConexao &conector, qint64 idProduto, Currency quantidade);
    const Configuracao &Config() const { return fConfig; }

    QPointer<QWidget> AOwner;
    TModoPreco ModoVenda = TModoPreco::mvVarejo;   // InfoGeral / ModoVenda, read by GetInstance
    TTipoVenda TipoVenda = TTipoVenda::tvSimples;
    qint64 IdOperacao = -1;         // the movement under way (tvNFe): its items are off the stock
    int IdTabelaEstoque = -1;       // -1: not chosen yet
    int IdTabelaPreco = -1;         // -1: from the setting; -2: ask; 0: the product's own price
    bool ExibirRestaurante = true;
    bool ExibirFracionados = true;
    bool Arredondar = false;        // the price rounded to 2 decimals by the statement
    bool MensagemProduto = true;    // a code that matches nothing is told to the operator

private:
    struct Privado {};
    explicit TEstoque(Privado) {}
    std::unique_ptr<TProdutoDto> GetSaidaVarejo(const QString &codigo);
    std::unique_ptr<TProdutoDto> GetSaidaAtacarejo(const QString &codigo);
    TConsultaProduto consulta(TConsultaProduto::Tipo tipo, int idEstoque, int idTabelaPreco, const QString &codigo) const;
    std::unique_ptr<TProdutoDto> SelecionarProduto(const TConsultaProduto &consulta, const QString &codigo);
    void AcrescentarFaixas(TProdutoDto &produto);
    TConexao &conexao() const;

    TTIpoManufatura fManufatura = TTIpoManufatura::tmTodos;
    Configuracao fConfig;
};
