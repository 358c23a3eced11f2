#pragma once
#include "core/Currency.h"
#include "counter/Estoque.h"
#include "sale/Venda.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;
class TConexao;
class TEditEx;
class TPrecoDto;
class TProdutoDto;

// "Adição manual": the cashier picks one product and works the item out from two of unit price,
// quantity and subtotal, with a surcharge or discount (by percentage or value) released by a
// supervisor's password. After OK the caller takes Produto (its Quantidade set, its price entry
// as edited) and, for a product that is not a kit, the surcharge and discount values; a kit
// closes the dialog at once and the caller expands it. The dialog owns the product; it binds the
// scale to its quantity while a weighed product is chosen and unbinds it when destroyed.
class TfrmEntradaManual : public QDialog {
    Q_OBJECT
public:
    // The value worked out from the other two.
    enum TCalcularCampo { ccSubtotal, ccQuantidade, ccValorUnit };

    explicit TfrmEntradaManual(TConexao &Conector, QWidget *parent = nullptr);
    ~TfrmEntradaManual() override;

    void SetTabelaPreco(const QString &tabela) { fTabelaPreco = tabela; }   // "-2": the operator chooses
    void SetTipoEmissao(TTipoEmissaoDocumento tipo) { fTipoEmissao = tipo; }
    TTipoEmissaoDocumento TipoEmissao() const { return fTipoEmissao; }
    void SetAlterarValor(bool on) { fAlterarValor = on; }
    bool AlterarValor() const { return fAlterarValor; }
    TProdutoDto *Produto() const { return fProduto.get(); }
    TPrecoDto *Preco() const { return fPreco; }
    Currency ValorAcrecimo() const { return fValorAcrecimo; }
    Currency ValorDesconto() const { return fValorDesconto; }
    TCalcularCampo CalcularCampo() const { return fCalcularCampo; }

    // Handlers of the buttons and fields; keys run them too.
    void btnProdutoClick();
    void btnAdicionarClick();
    void CalcularValores();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void montarTela();
    void RelayCampos();
    void editavel(TEditEx *e, bool on);
    void edtValUnExit();
    // Surcharge or discount field left: the four handlers share one shape.
    enum class Campo { AcrescimoPercentual, AcrescimoValor, DescontoPercentual, DescontoValor };
    void acrescimoDescontoExit(Campo campo);
    // The leave handlers of the fields left, in order (each runs once, after the field took its
    // changed flag).
    void sairDosCampos();
    void calcular();
    bool LiberarOperacao();
    void mostrarAcrescimoDesconto();
    void erro(const QString &texto, QWidget *foco);
    bool temProduto() const { return fProduto && fProduto->ID != 0; }

    TConexao &fConector;
    QString fTabelaPreco = QStringLiteral("-2");
    TTipoEmissaoDocumento fTipoEmissao = TTipoEmissaoDocumento::dNaoFiscal;
    bool fAlterarValor = false;
    std::unique_ptr<TProdutoDto> fProduto;
    TPrecoDto *fPreco = nullptr;             // an entry of the product's price list
    Currency fValorAcrecimo, fValorDesconto;
    Currency ValorSubtotal, ValorTotal;
    Currency fSubtotalAnterior;              // the subtotal the surcharge and discount were last set over
    TCalcularCampo fCalcularCampo = ccSubtotal;
    TModoPreco modoPreco = TModoPreco::mvVarejo;   // InfoGeral / ModoVenda
    bool fBalancaLigada = false;             // the scale's edit and label are ours
    bool fRecalculando = false;
    QList<QPointer<QObject>> fSaidas;        // fields left whose handler has not run yet

    TEditEx *edtCodigo = nullptr, *edtNome = nullptr, *edtUn = nullptr, *edtValUn = nullptr, *EdtQuantidade = nullptr,
            *edtSubtotal = nullptr, *edtDescValor = nullptr, *edtDescPerc = nullptr, *edtAcrescValor = nullptr,
            *edtAcrescPerc = nullptr, *edtTotal = nullptr;
    QPushButton *btnProduto = nullptr, *btnAdicionar = nullptr, *btnCancelar = nullptr;
    QRadioButton *rbValorUn = nullptr, *rbQuantidade = nullptr, *rbSubtotal = nullptr;
    QLabel *lblBalanca = nullptr;
};
