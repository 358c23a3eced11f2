#pragma once
#include "sale/TipoComissao.h"
#include "core/Currency.h"
#include "core/GravacaoMarcada.h"
#include "core/ReturnRecords.h"
#include "sale/BloVendas.h"
#include "sale/VendaFormaPgtoDto.h"

#include <functional>
#include <memory>

class TConexao;
class TMovimentacaoBlo;
namespace VendaFinanceiro { struct TRecebimento; }
class TPlanoVendasDto;
class TSATDto;
class TServicoBlo;

// Kind of sale a controller runs, fixed at creation. Only Pedidos recomputes its plan after
// every change.
enum class TModoVenda { VendaBalcao, Pedidos, Mobile };
// Document issued for a sale.
enum class TTipoEmissaoDocumento { dNaoFiscal, NFe, NFCe, CFe, CF };
// Commission mode (shared setting InfoGeral/TipoComissao): normal, per table, per item seller,
// shared among item sellers, normal with the whole commission on a single instalment.

// What the controller needs of the station for the whole run (set by the application at
// start-up): the cash register, the logged-in operator, and whether the company keeps stock
// in more than one location.
struct TVendaEstacao {
    int IdCaixa = 0;
    QString IdOperador;       // as text
    QString NomeOperador;
    bool EstoqueMultiplo = false;
    bool BaixaAutomatica = true;   // configuration file MiniImpressora/BaixaAutomatica
};

// Builds and runs one sale for a sale window: items, customer and seller, sale-level discount,
// surcharge and service fee apportioned over the items, sales plan, payment lines and change.
// It never commits; the window commits after a successful step.
class TVenda {
public:
    TVenda(TConexao *conector, TModoVenda pTipoVenda);
    virtual ~TVenda();
    TVenda(const TVenda &) = delete;
    TVenda &operator=(const TVenda &) = delete;

    // Numbers the item above every number of the list (cancelled items count), dates it today
    // and appends it (the list owns it). Value = its index.
    virtual TReturnInteger AddItem(std::unique_ptr<TItemVendaDto> item);
    // Computes the commission and saves the sale as it is (the window's "save", F11). All or
    // nothing: a failure rolls the connection back (the window commits its earlier steps
    // first) and puts the controller back as it was, the status open.
    virtual TReturnBoolean Gravar();
    // First finishing step: saves the sale and, except for a CF-e, finishes it (movement,
    // service document, postings). A CF-e is saved open with its CF-e data for the device,
    // after everything Finalizar(CFe) would refuse has been checked without writing (the
    // movement and service document built in memory, the sale account, the cash register,
    // the card-fee rows, the outside-party and RT accounts), so the device never issues a
    // CF-e for a sale that cannot be finished.
    // Both steps are all or nothing: a failure rolls the connection back (the window commits
    // its earlier steps first) and puts the controller back as it was, the status open.
    // A sale that holds an issued CF-e (CFeEmitido, or its mark in the database) is refused.
    virtual TReturnBoolean PreFinalizar(TTipoEmissaoDocumento TipoEmissao);
    // Writes the movement and/or service document and the postings (after the device issued
    // the CF-e, with its serial, number and key in GetSAT()).
    // CF-e: when this fails, the issued CF-e goes to the error log and GetSAT() keeps its
    // data. The counter-sale window must then repeat Finalizar(CFe) for that sale with the
    // held CF-e data, never PreFinalizar(CFe): that would refill the CF-e data and the device
    // would issue a second CF-e for the same sale.
    // Finalizar(CFe) writes the CF-e's mark again with the sale and works the payment lines'
    // sums and commission shares out again, so lines taken anew after a reopen are posted whole.
    virtual TReturnBoolean Finalizar(TTipoEmissaoDocumento TipoEmissao);
    // The sale holds a CF-e the device authorised: its number and key are in GetSAT(), from the
    // device's answer or read back with the sale. Such a sale is finished with that CF-e or the
    // CF-e is cancelled; it never goes to the device again.
    bool CFeEmitido() const;
    // The CF-e in GetSAT() marked as the sale's issued CF-e (table vendas_cfe), for the window to
    // commit alone before Finalizar(CFe). Never raises; not committed.
    TReturnBoolean GravarCFeEmitido();
    // The sale's CF-e was cancelled on the device: its mark says so and GetSAT() drops its number
    // and key, whether or not the mark could be written. Never raises; not committed.
    TReturnBoolean CancelarCFeEmitido();
    // What the sale's CF-e record in the database says (the window decides from it, never from
    // memory); an issued or cancelling CF-e is read into GetSAT(). Raises EMavoError when it
    // cannot be read.
    enum class TSituacaoCFe { Nenhum, Pendente, Emitido, Cancelando, Cancelado };
    TSituacaoCFe SituacaoCFe();
    // The device holds nothing of the request noted as pending: the note goes. Never raises; not committed.
    TReturnBoolean DescartarCFePendente();
    // The cancellation of the issued CF-e is about to go to the device, or the device refused it.
    // Never raise; not committed.
    TReturnBoolean PedirCancelamentoCFe();
    TReturnBoolean DesistirCancelamentoCFe();
    // The window's commit after a successful Gravar, PreFinalizar or Finalizar, or after any write
    // of the sale it makes itself (CancelarVenda, a CF-e's or note's mark): through the sale's
    // marked write (GravacaoBanco(), core/GravacaoMarcada.h). Refused, or absent after a lost link:
    // rolled back and the controller put back as it was before the step, so doing it again writes
    // the whole sale; the failed result says why. The link lost and the look-up failing: the result
    // fails ("Não foi possível saber se a venda foi gravada: ...") and the controller stays as after
    // the step, GravacaoIncerta() until a look-up settles it.
    TReturnBoolean Confirmar();
    bool GravacaoIncerta() const { return fGravacao.Incerta(); }
    // Settles the write left unknown (reconnecting, the old session ended first). Value true:
    // stored, the step stands; false: absent, the controller put back as before the step.
    // HasError: the server could not say ("Não foi possível saber se a venda foi gravada: ..."),
    // nothing changed. Nothing unknown: HasError false, Value false. Never raises.
    TReturnBoolean ConferirGravacao();
    // The sale's marked write, for the window's own marks of this sale (one per sale controller,
    // so the next key settles whatever of the sale was left unknown).
    TGravacaoMarcada &GravacaoBanco() { return fGravacao; }
    // What the window wrote before (its earlier steps, the settings it writes uncommitted) is
    // committed first, with Confirmar's text when refused; then
    // Gravar, PreFinalizar or Finalizar and then Confirmar, the whole run again from its start
    // while the server aborts it for a conflict with another station (ConflitoBanco::Repetir):
    // every failed attempt gave the controller its state back, so a repeat writes what a first
    // attempt would. The result is the last attempt's; a step that raises still raises.
    TReturnBoolean GravarConfirmando();
    TReturnBoolean PreFinalizarConfirmando(TTipoEmissaoDocumento TipoEmissao);
    TReturnBoolean FinalizarConfirmando(TTipoEmissaoDocumento TipoEmissao);
    // Reads a saved sale into the controller, with the CF-e issued for it into GetSAT(); false
    // when there is none.
    virtual bool SelectVenda(qint64 id, bool Arredondar);
    virtual void Clear();
    // Appends the finishing note (register, operator, seller, walk-in customer) to Obs, once: an
    // Obs that already carries one (a later pass, a reopened sale) is left as it is.
    virtual void GerarOBS();
    // Cancels the saved sale, its movement and service document with their postings, then
    // Clear. All or nothing: a failure rolls back, keeps the sale and raises its message.
    virtual void CancelarVenda();
    // Clear and a new empty payment list.
    bool NewVenda();
    // The stock check before the closing dialog; never raises.
    TReturnBoolean VerificarEstoque();

    static void SetEstacao(const TVendaEstacao &estacao);
    static TVendaEstacao Estacao();

    TVendaDto *GetDados() const;
    TVendaBlo *GetVendaBlo() const { return fVendaBlo.get(); }
    TMovimentacaoBlo *GetMovimentancaoBlo() const { return fMovimentacaoBlo.get(); }
    TServicoBlo *GetServicoBlo() const { return fServicoBlo.get(); }
    TSATDto *GetSAT() const { return fSatDto.get(); }
    const std::shared_ptr<TListaFormaPgto> &GetListaFormaPgto() const { return fLstFormaPgto; }
    qint64 GetIdMovimentacao() const { return fIdMov; }
    int GetIdServico() const { return fIdServ; }
    Currency GetTroco() const { return fVTroco; }
    // Some line with a value was paid through the fiscal payment validator.
    bool GetVFPe() const;

    // Removes the item (the list frees it); a saved sale notes its number for deletion.
    int DeletarItem(TItemVendaDto *item);
    // Replaces the sale's item of the same number by the given one, at the same place.
    void EditarItem(std::unique_ptr<TItemVendaDto> item);
    // Cancels the sale's item of the same number; it stays in the list and the saved sale.
    void CancelItem(const TItemVendaDto *item);
    bool CriarMovimentacao() const;
    bool CriarServico() const;
    void LimparItensDeletados();

    void SetCliente(int id);
    void SetVendedor(int id);
    void SetTipoComissao(TTipoComissao TipoComissao) { fTipoComissao = TipoComissao; }
    TTipoComissao GetTipoComissao() const { return fTipoComissao; }
    void SetTaxaServico(bool TaxaServico) { bTaxaServico = TaxaServico; }
    bool GetTaxaServico() const { return bTaxaServico; }
    void SetEntregador(int id);
    int GetEntregador() const { return fIdEntregador; }
    // The cashier's choice in "Fechar Venda" to print this sale's promissory notes.
    void SetImprimirPromissoria(bool imprimir) { fImprimirPromissoria = imprimir; }
    bool GetImprimirPromissoria() const { return fImprimirPromissoria; }

    // Sale-level surcharge and discount, as a value or a percentage, apportioned over the
    // active items; Zerar first clears the items' own discounts, surcharges and fee share.
    void SetValAcrescimo(Currency valor, bool Zerar);
    void SetValDesconto(Currency valor, bool Zerar);
    void SetPerAcrescimo(Currency valor, bool Zerar);
    void SetPerDesconto(Currency valor, bool Zerar);
    // Takes that amount back from the apportioned discount (an undone card's acquirer discount):
    // the apportioned surcharge and discount become their difference less it.
    void RetirarDesconto(Currency valor);
    // Service fee (service-fee mode only): the sale's commission, apportioned over the items.
    void SetComissaoTaxa(Currency valor);

    void SetPlanoVenda(std::shared_ptr<TPlanoVendasDto> plano);
    void SetEntrada(Currency valor);
    void CalcularPlanoVenda(bool RecalcularEntrada);
    // The payment lines of a plan sale: down payment (with freight) and instalments.
    void GerarLstFormaPgto();

    // Takes the payment lines, computes the change and takes it off one line.
    void SetPagamento(std::shared_ptr<TListaFormaPgto> lst);

    bool AcrescimoMaior = false;
    bool DescontoMaior = false;
    bool EntradaMenor = false;
    bool PagamentoParcial = false;
    bool RegistroAlterado() const { return fRegistroAlterado; }

    const TModoVenda TipoVenda;

protected:
    // The sale's commission by mode (items, plan, seller).
    void CalcularComissao();
    // Spreads the sale's interest over the active items' VJuros.
    void RatearJuros();
    // Spreads the sale's commission (in cents) over the payment lines that take part.
    void RatearComissaoPagamentos();
    // Posts the receivables of the payment lines under the origin; Value = last row written.
    TReturnInt64 LancarContasReceber(const QString &tpOrigem, qint64 idOrigem);
    // The open debits of the outside parties' commission and of the RT share.
    TReturnBoolean LancarComissaoTerceiros(const QString &tpOrigem, qint64 idOrigem);
    TReturnBoolean LancarRT(const QString &tpOrigem, qint64 idOrigem);
    // The seller commission records of the per-table, per-item and shared modes, tied to the
    // last receivable written.
    TReturnBoolean LancarComissaoMesa(qint64 idConta);
    TReturnBoolean LancarComissaoItem(qint64 idConta);
    TReturnBoolean LancarComissaoCompartilhada(qint64 idConta);
    // Re-points the advance payments to the origin of the postings ("MOV", "SER").
    TReturnBoolean VincularPgtoAntecipado(const QString &tpOrigem, qint64 idOrigem);

    void checkVenda() const;
    void depoisDeAlterarItens();

    TConexao *fConector;
    std::unique_ptr<TVendaBlo> fVendaBlo;
    std::unique_ptr<TMovimentacaoBlo> fMovimentacaoBlo;
    std::unique_ptr<TServicoBlo> fServicoBlo;
    std::unique_ptr<TSATDto> fSatDto;
    std::shared_ptr<TListaFormaPgto> fLstFormaPgto;
    qint64 fIdMov = 0;
    int fIdServ = 0;
    Currency fVTroco;
    bool bTaxaServico = false;
    TTipoComissao fTipoComissao = TTipoComissao::Normal;
    int fIdEntregador = 0;
    bool fImprimirPromissoria = false;
    bool fRegistroAlterado = false;

private:
    TReturnBoolean verificarEstoque();
    // A counter sale's down payment (VEntrada) and instalments (VParcela) from its payment lines;
    // the value paid.
    Currency apurarPagamentos();
    // The sale's commission worked out and spread over the payment lines, as the mode asks.
    void apurarComissao();
    // The refusal of a sale that holds an issued CF-e; HasError false when it holds none.
    TReturnBoolean exigirSemCFe() const;
    TReturnBoolean preFinalizar(TTipoEmissaoDocumento TipoEmissao);
    TReturnBoolean finalizar(TTipoEmissaoDocumento TipoEmissao);
    // The movement of the sale built in memory on the given business object, as finishing
    // saves it (type, direction, purpose, status letter, CF-e data, change).
    TReturnBoolean montarMovimentacao(TMovimentacaoBlo &blo, TTipoEmissaoDocumento TipoEmissao);
    // What Finalizar would refuse, checked without writing (in Finalizar's order, with its
    // texts).
    TReturnBoolean conferirFinalizacao(TTipoEmissaoDocumento TipoEmissao);
    // What the receivables of the sale are posted with.
    VendaFinanceiro::TRecebimento recebimento(const QString &tpOrigem, qint64 idOrigem) const;
    // The account setting of a debit posting, the cash register and a payment line; Value
    // True and the account in *conta when all are there.
    TReturnBoolean conferirDebito(const QString &chaveConta, const QString &semConta, QString *conta) const;
    // Loyalty points are credited: CartaoFidelidade/Ativado and a registered customer.
    bool creditaFidelidade() const;
    // Runs one finishing step; any failure rolls back and restores the controller.
    TReturnBoolean lancarDebito(const QString &tpOrigem, qint64 idOrigem, const QString &chaveConta,
                                const QString &semConta, int idPessoa, const QString &historico, const QDate &vencimento,
                                Currency valor);
    TReturnBoolean lancarComissoes(TTipoComissao modo, qint64 idConta);
    // Runs one step; a failure (an EParamError too, as a failed result unless told to raise
    // it) rolls back and gives the controller its state back. After a success that state is
    // kept until Confirmar.
    TReturnBoolean tudoOuNada(const std::function<TReturnBoolean()> &passo, bool erroParametroComoResultado = true);
    // What the controller is now, as a function that puts it back so.
    std::function<void()> estadoAtual();
    TReturnBoolean confirmando(const std::function<TReturnBoolean()> &passo);
    // Gives the controller the state it had before the step left unconfirmed, once.
    void desfazerPasso();
    std::function<void()> fDesfazerPasso;
    TGravacaoMarcada fGravacao;
    // Set while a finishing goes on with a sale it has just written under a fresh key.
    bool fVendaRecemGravada = false;
    enum class Alvo { Acrescimo, Desconto, Taxa, Juros };
    void ratear(Alvo alvo, Currency valor, bool percentual, bool Zerar);
};
