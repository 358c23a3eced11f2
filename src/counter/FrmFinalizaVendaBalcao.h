#pragma once
#include "core/Currency.h"
#include "sale/TipoComissao.h"
#include "sale/VendaFormaPgtoDto.h"

#include <QDialog>
#include <QHash>
#include <array>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;
class TComboBoxEx2;
class TConexao;
class TControleAcesso;
class TEditEx;
class TUCControls;
class TVenda;

// "Fechar Venda": how a counter sale is paid. Up to ten payment types typed directly, three term
// lines with instalments and due dates, the registered customer's credit, a surcharge or a
// discount on the whole sale, the seller and the delivery or service fee. The finishing sets the
// properties, calls SetVenda and shows it modally. OK only at the end of a successful "F12 PAGAR":
// the sale controller then holds the payment lines, surcharge, discount, fee, commission mode and
// delivery person and whether to print the promissory notes; the setting vendas/habilitarPromissoria,
// the box's default, is written and committed at once when the box differs from it.
// Cancel from "CANCELAR", Esc or an error while paying; a cancelled dialog puts the surcharge and
// discount it showed back on the sale. The sale is borrowed, never owned; nothing of it is committed here.
// Card lines are charged on the card client (InstanciaTEF) or a POS terminal before the sale
// closes; a charged line is never charged again by a later press, and the dialog never closes
// with charged transactions left neither undone nor handed to the sale.
class TfrmFinalizaVendaBalcao : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFinalizaVendaBalcao(TConexao &conexao, QWidget *parent = nullptr);
    ~TfrmFinalizaVendaBalcao() override;

    // Set before SetVenda.
    int IdEntregador() const { return fIdEntregador; }
    void SetIdEntregador(int v) { fIdEntregador = v; }
    bool Delivery() const { return fDelivery; }
    void SetDelivery(bool v) { fDelivery = v; }
    Currency PercentTaxa() const { return fPercentTaxa; }
    void SetPercentTaxa(Currency v) { fPercentTaxa = v; }
    Currency ValorTaxa() const { return fValorTaxa; }
    void SetValorTaxa(Currency v) { fValorTaxa = v; }
    bool TaxaServico() const { return bTaxaServico; }
    void SetTaxaServico(bool v) { bTaxaServico = v; }
    TTipoComissao TipoComissao() const { return fTipoComissao; }
    void SetTipoComissao(TTipoComissao v) { fTipoComissao = v; }
    bool MFe() const { return bMFe; }
    void SetMFe(bool v) { bMFe = v; }
    // The sale's total is paid as it stands (a held CF-e's): surcharge, discount and fee unchangeable.
    void SetTotalFixo(bool v) { fTotalFixo = v; }

    // Loads the sale; it must outlive the dialog.
    void SetVenda(TVenda *venda);
    // Shows a discount percentage (the customer's) without applying it: it takes effect only
    // when the operator changes the field.
    void ProporPercentualDesconto(Currency percentual);

    // Handlers; keys call them too, and each returns at once while its button is disabled.
    void BtnPagarClick();
    void BtnCancelarClick();
    void btnVendedorClick();
    void btnRemoverTaxaClick();

    // The answer of one card payment attempt.
    struct TResultadoPagamento {
        Currency Valor;
        Currency Desconto;   // granted by the acquirer
        bool Efetuado = false;
    };
    // One card payment of the line; Efetuado false when not made (errors are logged and shown).
    void PagaComTEF(TFormaPgtoDto &linha, TResultadoPagamento &resultado);
    void PagaComPOS(TFormaPgtoDto &linha, TResultadoPagamento &resultado);
    // Undoes the card client's transactions of this dialog; false when no client is in use.
    // Raises "TfrmFinalizaVendaBalcao.CancelaTef: " + the cause.
    bool CancelaTef();

    // The figures as last computed.
    Currency GetTotal() const { return Total; }
    Currency GetTroco() const { return Troco; }
    Currency GetAcrescimo() const { return Acrecimo; }
    Currency GetDesconto() const { return Desconto; }
    Currency GetDescontoCartao() const { return fDescontoCartao; }   // the acquirers' part of GetDesconto
    Currency GetCreditoDisponivel() const { return vCreditoDisp; }
    const std::shared_ptr<TListaFormaPgto> &ListaFormaPgto() const { return fLstFormaPgto; }

    // The rights and the supervisor passwords check the operator against this module
    // (default: the one the program registered).
    void SetAcesso(const TControleAcesso *acesso);

    void reject() override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    enum class Campo { Nenhum, Pagamento, Credito, Prazo, AcrescimoDesconto };

    void montarTela();
    void LimparCampos();
    void CarregarCredito();
    void CalcularTotais(const QWidget *Sender);
    void CalcularRestante();
    void campoAlterado(TEditEx *campo);
    void campoSaida(TEditEx *campo);
    void AcrescimoDescontoExit(TEditEx *campo);
    void PrazoExit(int linha);
    // The field being edited is left with its effects (focus to "F12 PAGAR").
    void sairDoCampoAtual();
    void pagar();
    // The card lines with a value are paid; false leaves the dialog open.
    bool PagarCartoes(Currency totalCartao);
    // The fields of the lines whose card payment is done are locked.
    void BloquearLinhasPagas();
    // With an MF-e, the card payments made go to the state's payment validator (unless it is
    // told later, SAT/TransmitirVFPePosteriormente); its failures never hold up the sale.
    void EnviarValidador();
    bool transacoesFeitas() const;
    void habilitarPaineis(bool on);
    // The field that shows the line's value; nullptr for the credit line.
    TEditEx *campoDaLinha(const TFormaPgtoDto *linha) const;
    bool VerificarLimiteCliente(Currency valorPrazo);
    // The surcharge and discount of the dialog spread on the sale again, when it had any.
    void restaurarAcrescimoDesconto();
    // The dialog's surcharge less its discount spread on the sale (one of the two, or neither).
    void aplicarAcrescimoDesconto();
    bool liberarDesconto();
    const TControleAcesso &acesso();
    bool clienteRegistrado() const;
    bool teclaDoDialogo(QObject *alvo, QKeyEvent *k);
    bool filtrarValor(TEditEx *campo, QKeyEvent *k);
    Campo tipoDoCampo(const QObject *o) const;
    int indicePrazo(const QObject *o) const;
    TFormaPgtoDto *tipoPgDoCombo(int linha) const;
    Currency totalVenda() const;
    Currency totalAPagar() const;
    void pintarTroco();
    QString caption() const;

    TConexao &fConexao;
    const TControleAcesso *fAcesso;
    std::unique_ptr<TControleAcesso> fAcessoLocal;
    TVenda *fVenda = nullptr;
    std::shared_ptr<TListaFormaPgto> fLstFormaPgto;
    int fQtdeTipos = 0;                                   // lines of the payment types, first in the list
    std::array<std::shared_ptr<TFormaPgtoDto>, 3> fLinhaPrazo;   // built by an earlier press
    std::shared_ptr<TFormaPgtoDto> fLinhaCredito;
    Currency Acrecimo, Desconto;
    Currency avista, vCredito, aPrazo;
    Currency Total;
    Currency Troco;
    Currency vCreditoDisp;
    bool fTotalFixo = false;
    Currency fDescontoCartao;   // the acquirers' discounts of the card payments made, part of Desconto
    int fIdEntregador = 0;
    bool fDelivery = false;
    Currency fPercentTaxa, fValorTaxa;
    bool bTaxaServico = false;
    TTipoComissao fTipoComissao = TTipoComissao::Normal;
    bool bMFe = false;
    bool bDeliveryVFPe = false;            // setting SAT/DeliveryVFPe
    bool fUsouTEF = false;                 // the card lines went to the card client
    QString sChaveRequisicao, sCodigoLoja, sSerialPOS;
    bool bValRec1Informado = false;
    bool bDescAcre = false;
    bool fCalculando = false;
    bool fMostrado = false;
    int fSaidas = 0;                                      // fields left so far
    QHash<const QObject *, QString> fTextoEntrada;       // a field's text when it got the focus
    std::unique_ptr<TUCControls> fUC;

    QWidget *pnlTopo = nullptr, *pnlAVista = nullptr, *pnlAPrazo = nullptr;
    TEditEx *edtpAcrescimo = nullptr, *edtvAcrescimo = nullptr, *edtpDesconto = nullptr, *edtvDesconto = nullptr;
    TEditEx *edtVendedor = nullptr;
    QPushButton *btnVendedor = nullptr;
    QLabel *lblTaxa = nullptr;
    TEditEx *edtTaxa = nullptr;
    QPushButton *btnRemoverTaxa = nullptr;
    QLabel *lblValor = nullptr;
    QLabel *lblAVista = nullptr, *lblAPrazo = nullptr;
    std::array<QLabel *, 10> lblFormaPg{};
    std::array<TEditEx *, 10> edtFormaPg{};
    QWidget *pnlCredito = nullptr;
    QLabel *lblCredito = nullptr;
    TEditEx *edtCredito = nullptr;
    std::array<TComboBoxEx2 *, 3> cbTipoPg{};
    std::array<QSpinBox *, 3> edtQtdeParc{};
    std::array<TEditEx *, 3> edtValorPrazo{};
    std::array<QDateEdit *, 3> dtPagamento{};
    QCheckBox *chkPromissoria = nullptr;
    bool fPromissoriaPadrao = false;   // vendas/habilitarPromissoria as the dialog read it
    QPushButton *btnPagar = nullptr, *btnCancelar = nullptr;
    TEditEx *edtTotal = nullptr, *edtTroco = nullptr;
};
