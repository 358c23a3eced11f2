#pragma once
#include "core/Currency.h"
#include "counter/Estoque.h"
#include "counter/ItensVendaModel.h"
#include "sale/Venda.h"
#include "sale/VendaBalcaoForm.h"

#include <QAction>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class TBalancaFx;
class TConexao;
class IEmissorNFe;
class TConfigSATBlo;
class TControleCaixa;
class TEditEx;
class TEstoque;
class TItemVendaDto;
class TPanel;
class TProdutoDto;
class TUCControls;

// The cashier's screen ("Venda Balcão"): one sale at a time, typed from the keyboard, under the
// main window's window manager. The creator hands it a new sale controller, which the window
// owns and frees. Every button handler returns at once when its button is disabled (by the
// operator's rights, group "Venda Balcão", or by the creator), and keys and code-field commands
// run the same handlers, so a forbidden button cannot be reached by key either. Steps that
// change stored data commit on their own; closing rolls back whatever is left uncommitted.
// The window closes only through "Sair"/Esc, never by a window-manager request.
class TfrmVendaBalcao : public QWidget, public IVendaBalcaoForm {
    Q_OBJECT
public:
    explicit TfrmVendaBalcao(TConexao &conexao, QWidget *parent = nullptr);
    ~TfrmVendaBalcao() override;

    // Creation protocol (main menu and delivery-order window).
    void SetVenda(std::unique_ptr<TVenda> venda) override;
    bool VendaEmAberto() const override;
    void SetMainMenu(QMenuBar *menu) override { fMainMenu = menu; }
    QMenuBar *MainMenu() const { return fMainMenu; }
    void SetTipoComissao(TTipoComissao tipo) override { fTipoComissao = tipo; }
    TTipoComissao TipoComissao() const { return fTipoComissao; }
    void TelaCheia() override;
    bool AutoFechar() const { return fAutoFechar; }
    void SetAutoFechar(bool on) override;
    int IdQmc() const { return fIdQmc; }
    void SetIdQmc(int id) override { fIdQmc = id; }
    bool Delivery() const { return fDelivery; }
    void SetDelivery(bool on) override { fDelivery = on; }
    int IdEntregador() const { return fIdEntregador; }
    void SetIdEntregador(int id) override { fIdEntregador = id; }
    Currency PercentTaxa() const { return fPercentTaxa; }
    void SetPercentTaxa(Currency v) override { fPercentTaxa = v; }
    Currency ValorTaxa() const { return fValorTaxa; }
    void SetValorTaxa(Currency v) override { fValorTaxa = v; }
    bool TaxaServico() const { return bTaxaServico; }
    void SetTaxaServico(bool on) override { bTaxaServico = on; }
    void BloquearOperacoesDelivery() override;
    // Items of the creator's menu that get F8 and F11 back when the window closes.
    QAction *MenuProcesso() const { return fMenuProcesso; }
    void SetMenuProcesso(QAction *a) { fMenuProcesso = a; }
    QAction *MenuContas() const { return fMenuContas; }
    void SetMenuContas(QAction *a) { fMenuContas = a; }

    // Loads a saved sale into the window.
    void AbrirVenda(qint64 idVenda, bool QXVN, bool PagamentoParcial) override;

    // Empty state: items, panels and customer fields cleared (with the flag also the controller);
    // the fee fields are kept.
    void LimparTela(bool LimparVenda);
    void ExibirAviso();
    void AtualizarTotais();
    void BloquearCliente(bool bloquear);
    // One item into the sale and the grid; its unit price and quantity must be above 0.
    void AdicionarItem(std::unique_ptr<TItemVendaDto> item);
    // The product lookup set up for this sale.
    TEstoque &GetEstoque();
    // The code of the price-table menu's default item; padrao when it is no number ("T"), 0
    // when no item is default.
    int GetIdTabelaPreco(int padrao) const;

    // Button handlers; keys and code-field commands call them too.
    void btnFinalizarVendaClick();
    void BtnCacelaItemClick();
    void BtnCancelClick();
    void btnClienteClick();
    void btnLocalizarClick();
    void btnVendasClick();
    void btnTabelaPrecoClick();
    void btnFuncoesADMClick();
    void btnTEFClick();
    void btnGravarClick();
    void btnSairClick();
    void btnCidadeClick();

    // ADM and TEF menu items.
    void AberturadeCaixa1Click();
    void FechamentodeCaixa1Click();
    void VisualizarCaixa1Click();
    void Suprimento1Click();
    void Sangria1Click();
    void Despesa1Click();
    void ReimprimirVenda1Click();
    void ReimprimirSuprimentoSangria1Click();
    void ReimprimirTransao1Click();
    void ResgatedePrmio1Click();
    void CancelarUltimaTransao1Click();

    // The service-status check, 500 ms after the window is shown.
    void TimerServicoTimer();
    QTimer &TimerServico() { return fTimerServico; }

    TVenda *Venda() const { return fVenda.get(); }
    TTipoEmissaoDocumento GetTipoEmissao() const { return TipoEmissao; }
    bool MFE() const { return bMFE; }
    bool VendaAberta() const { return bVendaAberta; }
    bool EmTelaCheia() const { return bTelaCheia; }
    Currency PercentDesconto() const { return fPercentDesconto; }
    TItensVendaModel &Itens() { return cdsItens; }
    QWidget *FocusControl() const { return fEdtFocusControl; }
    // The shown rows of the item grid: its height div 35.
    int LinhasVisiveis() const { return fLinhasVisiveis; }
    QMenu *MenuADM() const { return pFuncoesADM; }
    QMenu *MenuTEF() const { return pTef; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    void montarTela();
    QPushButton *botao(const char *nome, const QString &caption, const QString &hint);
    TPanel *painel(const char *nome, const QString &titulo, QLabel **valor);
    void FormCreate();
    void FormActivate();
    void FormClose();
    void EntrarTelaCheia();
    void SairTelaCheia();
    void CarregarFundo();
    void ajustarLinha3();
    void ajustarGravar();
    // The button may act: enabled, and shown where the key map asks for a shown button.
    bool ativo(const QWidget *botao, bool exigeVisivel = false) const;
    bool teclaDaJanela(QObject *alvo, QKeyEvent *k);
    bool filtrarTecla(QObject *o, QKeyEvent *k);
    void refocar();
    void limparTransacoesTEF(bool desfazerPendentes);
    QString caption() const;
    int operador() const;

    // Customer panel.
    void edtCpfCnpjKeyPress(QKeyEvent *k, bool &aceita);
    void edtNumeroKeyPress(QKeyEvent *k, bool &aceita);
    void SelecionarCliente(const QString &id, bool comId);

    // Item entry.
    void edtLancamentoKeyPress(QKeyEvent *k, bool &aceita);
    void edtLancamentoKeyDown();
    void edtQtdeKeyDown();
    void edtQtdePropertiesChange();
    void LancarProduto(const QString &texto);
    // The form of a typed item.
    enum class Forma { Etiqueta, QtdeCodigoTotal, ValorCodigo, QtdeCodigo, Simples };
    // How the items of one entry are made.
    struct TLancamento {
        std::optional<Currency> total;   // typed total: each item's unit price is total / its quantity
        bool bloquearEstoque = true;
        Currency acrescimo, desconto;    // of the manual entry
        QString limite;                  // the message of the 999.999,00 limit; empty: no limit
    };
    // Stock blocking, the kit's components, the opening of the sale and the items; false when
    // nothing was to be added.
    bool lancarLista(TProdutoDto &produto, const TLancamento &l);
    bool bloqueiaEstoque(const TProdutoDto &produto, Currency qtde);
    void lerConfigLancamento();
    // TControleCaixa::VerificarCaixa of the station and operator, with its message.
    bool caixaLiberado();
    std::unique_ptr<TItemVendaDto> montarItem(const TProdutoDto &p, const TLancamento &l) const;
    std::unique_ptr<TProdutoDto> buscarProduto(const QString &codigo, bool mensagem);
    TReturnInteger SelecionarGrade(qint64 idProduto);
    // The price table of the customer, else the menu's ("Todos": -2).
    int tabelaPrecoVenda() const;
    void EntradaManual();
    void LimparProduto();
    bool IniciarVenda();
    void CarregarTabelasPreco();

    // Finishing, administration, cancelling and saving.
    void FinalizarVenda();
    // The kind the station's settings ask for: NFC-e over CF-e over none.
    TTipoEmissaoDocumento tipoConfigurado() const;
    bool transacoesTEF() const;
    // Customer fields onto the sale; false (message shown, field focused) when one is wrong.
    bool conferirCliente();
    // The station's NFC-e emitter, with the stored note of that key loaded when one is given;
    // none (the reason shown) when it cannot be had or the note not loaded.
    IEmissorNFe *emissorNFCe(const QString &chave = QString());
    // The closing dialog on the sale; true when it closed with OK (the payments on the sale).
    // With totalDoCFe the surcharge and discount stay as stored: the held CF-e's total is paid.
    bool receberPagamentos(bool totalDoCFe = false);
    // Print the receipt: always, or as the operator answers.
    bool perguntarImpressao();
    // After the closing dialog: the sale saved, its document issued, the tail.
    void emitir(TTipoEmissaoDocumento configurado);
    // emitir, or with gravada the road of a sale found stored after its commit lost its answer
    // (retomarGravada); a failure on the way undoes the cards of a sale left open.
    void emitirTratando(TTipoEmissaoDocumento configurado, bool gravada);
    void retomarGravada(TTipoEmissaoDocumento configurado);
    // The road of a sale just committed by PreFinalizar: the document, the tail.
    void seguirGravada(TTipoEmissaoDocumento configurado, bool imprimir, IEmissorNFe *emissor);
    // This pass's card transactions undone, as clearing does, for a stop that leaves the sale open
    // without a document; false when there were none. With avisar the operator is told.
    bool desfazerCartoes(bool avisar);
    // The CF-e road after the device authorised: the finishing writes and the tail.
    void concluirCFe(bool imprimir);
    // F6 on a sale holding an issued CF-e: only its finishing, the payments taken again after a reopen.
    void repetirCFe();
    // The device's CF-e marked with the sale and committed alone, once more after a failure, then
    // the back-end's note of the request ended; false (told and logged, the note kept, the sale
    // held) when it cannot be.
    bool marcarCFeEmitido();
    // What becomes of F6 or F8 once the sale's CF-e record is settled with the device.
    enum class TResolucaoCFe { Seguir, Parar, Cancelada };
    // A sale whose request ('P') or cancellation ('X') may have reached the device is settled by
    // asking it first: an issued CF-e is marked ('E'), one never issued clears the record and
    // undoes the cards, a cancellation done marks 'C' (Cancelada: the sale is to be cancelled), one
    // refused puts 'E' back; no answer stops with nothing sent nor cancelled.
    TResolucaoCFe resolverCFe();
    // The request was sent: whether the back-end still keeps it noted (its outcome unknown); when
    // not, the sale's 'P' record is cleared.
    bool cfeSemDesfecho();
    // Before a CF-e sale goes out: a note the back-end keeps of another sale stops it (said, false),
    // unless that sale's record shows it settled ('E', 'X' or 'C'), when the note goes.
    bool semOutraVendaSemResposta();
    // The sale whose CF-e stands cancelled on the device is cancelled and committed with its 'C'
    // mark; false (why shown) when it stays as it was.
    bool cancelarVendaComCFeCancelado();
    // The status window's title for the station's SAT equipment.
    QString tituloStatusSat() const;
    // The note filed as the authority answered it, or as signed while its outcome is unknown; when
    // it cannot be, the operator is told and the key logged. desfecho: "foi autorizada", "foi
    // denegada" or "ficou pendente".
    void arquivarNFCe(IEmissorNFe &emissor, const QString &desfecho);
    // The authorised NFC-e's movement marked issued and committed, once more after a failure;
    // false (told and logged) when it cannot be.
    bool marcarNFCeEmitida();
    // Whether the server holds the sale's NFC-e movement as issued; false also when it cannot say.
    bool nfceMarcadaEmitida();
    // F4, F11 and every change of the items or the customer on a sale holding an issued CF-e say
    // so and refuse: clearing would undo the cards the CF-e records, a change would finish the
    // sale apart from its CF-e.
    bool recusarComCFe();
    // The open sale's issued CF-e cancelled on the device and marked so; false (why shown) when it
    // stays issued.
    bool cancelarCFeDaVenda();
    // How F8's cancellation of a CF-e on the device ended.
    enum class TCancelamentoCFe { Cancelado, Mantido, SemResposta };
    // F8's one road to the device, for the open sale and an earlier one, once the caller committed
    // the cancellation's intent: the CF-e `chave` of its stored file cancelled. The device is asked
    // first whether it already holds that cancellation (an earlier attempt's lost reply, one filed
    // while the sale's rows were not cancelled); only its "no" sends the request. Mantido: refused
    // (`desistir` ran, the device's answer shown); SemResposta: no definite answer, `semResposta`
    // shown (the key in %1), the intent kept for the next F8.
    TCancelamentoCFe cancelarNoSat(const QString &chave, const QString &arquivo, const std::function<void()> &desistir,
                                   const QString &semResposta);
    // The cancelled CF-e printed: always, or as the operator answers.
    void imprimirCFeCancelado();
    // The tail of every finished sale: VFP-e answers, printing, promissory note, cash limit,
    // the window cleared. Without an emitter an NFC-e kind prints nothing fiscal.
    void concluirVenda(bool imprimir, IEmissorNFe *emissor);
    // An MF-e's validated payments are told the sale's document (none for a non-fiscal one).
    void responderVFPe();
    // Prints every card's voucher and confirms each card once, on its own; then the client undoes
    // what stayed unconfirmed and the sale's card list is emptied.
    void ImprimirConfirmarTEF();
    // A card the sale could not settle: logged with the sale and shown.
    void avisarCartao(const QString &texto);
    void AtualizarStatusDelivery();
    // Commits the step just run through the sale's marked write; false (message shown) when the
    // server refused it, when it is not stored, or when that cannot be told (GravacaoIncerta()).
    bool confirmar();
    // What of the sale a write left unknown, so that the next key settles it as its road needs.
    enum class TIncerta { Nenhuma, Passo, Gravar, FinalizarCFe, Cancelamento, Marca };
    struct TConferencia {
        bool parar = false;       // still unknown (told), or a cancel settled here
        TIncerta incerta = TIncerta::Nenhuma;   // what was looked up
        bool gravada = false;     // found stored (absent: the controller was given its state back)
    };
    // Before F4, F6, F8 or F11 reads the sale: a write of it left unknown is looked up (the look-up
    // reconnects and ends the old session first). An open sale's cancel is settled here: stored,
    // the window clears; absent, the sale is shown again as the server holds it.
    TConferencia conferirIncerta();
    // After a write of the road `incerta` that may have left the sale's write unknown.
    void notarIncerta(TIncerta incerta);
    // A mark of the sale written alone (its CF-e's record, its note issued) and committed through
    // the sale's marked write, the attempt repeated for a conflict. Incerta leaves it for the next
    // key; causa: why it is not (or not surely) stored.
    TGravacaoMarcada::TDesfecho gravarMarca(const std::function<TReturnBoolean()> &escrita, QString &causa);
    TControleCaixa &caixa() const;
    // The supervisor's release with that prompt; false (message shown) when refused.
    bool liberar(const QString &texto);
    // F8: the open or loaded sale, else an earlier one.
    void EscolherCancelamento();
    void CancelarVendaAberta(bool pedirSenha);
    // The cancel of the open sale `id` (0: never saved) committed; false when not surely stored
    // (told: refused, the sale shown again as stored; unknown, kept for the next key).
    bool confirmarCancelamento(qint64 id);
    void CancelarVendaAnterior();
    // The earlier NFC-e or CF-e chosen and cancelled; false when a step stopped the cancel
    // (nothing to commit), true when the caller commits and clears.
    bool cancelarNFCeAnterior();
    bool cancelarCFeAnterior();
    // The movement, sale and receivables of the cancelled document's key; on a failure they
    // are undone alone, the error shown with the key and logged, and false returned.
    bool cancelarDocumentoLocal(const QString &chave, const QString &falha);
    // A step after the authority or the device acted on the document failed: the error log and an error box.
    void relatarFalhaLocal(const QString &texto);
    // The stored authorised CF-e of that month folder and key, or its copy kept apart (ArquivoCFeNaoGravado).
    QString arquivoCFe(const QString &mes, const QString &chave) const;
    // The sale's item at that index as a row of the item list, scrolled into sight.
    void mostrarItem(int index);
    // The grid scrolled so that its last row is the last one shown.
    void seguirUltimoItem();

    TConexao &fConexao;
    std::unique_ptr<TVenda> fVenda;
    TTipoEmissaoDocumento TipoEmissao = TTipoEmissaoDocumento::dNaoFiscal;
    bool bMFE = false;
    TConfigSATBlo *Configuracoes = nullptr;
    TBalancaFx *BalancaFx = nullptr;
    bool bVendaAberta = false;
    std::unique_ptr<TProdutoDto> fProduto;   // waiting in the panels for a quantity
    // The settings of the item being entered, read at the start of each entry (lerConfigLancamento).
    TEstoque::Configuracao fConfigEstoque;
    bool fControleCaixa = false;              // InfoGeral / ControleDoCaixa
    bool fConfigLida = false;
    QPointer<QWidget> fEdtFocusControl;
    bool bTelaCheia = false;
    QPointer<QMenuBar> fMainMenu;
    QPointer<QAction> fMenuProcesso, fMenuContas;
    int fIdQmc = 0;
    bool fAutoFechar = false;
    bool fDelivery = false;
    int fIdEntregador = 0;
    bool bTaxaServico = false;
    Currency fPercentTaxa, fValorTaxa;
    TTipoComissao fTipoComissao = TTipoComissao::Normal;
    Currency fPercentDesconto;               // column pDesconto of the chosen customer
    bool fImprimirCFe = false;               // the print answer of the pass that sent the held CF-e
    Currency fDescontoCartao;                // the acquirers' discount the last closing dialog put on the sale
    bool fImprimirGravada = false;           // the print answer of the pass whose commit lost its answer
    TIncerta fIncerta = TIncerta::Nenhuma;   // the road of the sale's write left unknown
    qint64 fIdIncerta = 0;                   // the sale whose cancel was left unknown
    bool fFechando = false;                  // "Sair" accepted: the close request is ours
    int fLinhasVisiveis = 1;
    QMetaObject::Connection fAtivacao;       // activation of our sub-window

    TItensVendaModel cdsItens;
    QTimer fTimerServico;
    std::unique_ptr<TUCControls> fUC;

    QWidget *pnlCabecalho = nullptr;
    QLabel *imgLogo = nullptr;
    QLabel *imgFundo = nullptr;
    TEditEx *edtNome = nullptr, *edtCpfCnpj = nullptr, *edtCidade = nullptr, *edtUF = nullptr, *EdtBairro = nullptr,
            *edtLogradouro = nullptr, *edtNumero = nullptr, *edtVale = nullptr, *edtObservacao = nullptr;
    QPushButton *btnCidade = nullptr;
    TEditEx *edtLancamento = nullptr;
    TEditEx *edtQtde = nullptr;
    QLabel *lblValorUn = nullptr, *lblTotalItem = nullptr, *lblProduto = nullptr, *lblAviso = nullptr;
    QLabel *lblSubtotal = nullptr, *lblTaxa = nullptr, *lblTituloTaxa = nullptr, *lblPgAntecipado = nullptr,
           *lblTotal = nullptr;
    QList<TPanel *> fPaineis;
    TPanel *liSubtotal = nullptr, *liTaxa = nullptr, *liPgAntecipado = nullptr;
    QTableView *grdItens = nullptr;
    QPushButton *btnFinalizarVenda = nullptr, *BtnCacelaItem = nullptr, *BtnCancel = nullptr, *btnCliente = nullptr,
                *btnLocalizar = nullptr, *btnVendas = nullptr, *btnTabelaPreco = nullptr, *btnFuncoesADM = nullptr,
                *btnTEF = nullptr, *btnGravar = nullptr, *btnSair = nullptr;
    QWidget *pnlLinha3 = nullptr, *spcTabelaPreco = nullptr, *spcADM = nullptr, *spcGravar = nullptr;
    QMenu *pFuncoesADM = nullptr, *pTef = nullptr, *pTabelaPreco = nullptr;
    QAction *AberturadeCaixa1 = nullptr, *FechamentodeCaixa1 = nullptr, *VisualizarCaixa1 = nullptr,
            *Suprimento1 = nullptr, *Sangria1 = nullptr, *Despesa1 = nullptr, *ReimprimirVenda1 = nullptr,
            *ReimprimirSuprimentoSangria1 = nullptr, *ReimprimirTransao1 = nullptr, *ResgatedePrmio1 = nullptr,
            *CancelarUltimaTransao1 = nullptr;
};
