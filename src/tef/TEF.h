#pragma once
#include "core/Currency.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

enum class TTipoTransacao { ttCredito, ttDebito, ttVoucher, ttPrivateLabel };
// Operation: cash, financed by the card administrator, financed by the shop, instalments, post-dated.
enum class TTipoOperacao { toAV, toFA, toFL, toPA, toPD };
// What the next GetImpressao returns: a sale payment's receipt, a reprint, a cancellation.
enum class TTipoImpressao { tiVenda, tiReimpressao, tiCancelamento };

// One card payment asked of the client.
struct TTransacao {
    QString NomeFormaPG;   // "[" + code + "] " + the payment type's name
    TTipoTransacao Tipo = TTipoTransacao::ttCredito;
    Currency Valor;
    int COO = 0;
    TTipoOperacao TipoOperacao = TTipoOperacao::toAV;
    int NumeroParcelas = 1;
    Currency ValorParcelas;
    Currency ValorTaxaServicos;
    QDate Data;
};

// The card data of the last transaction, as the fiscal documents carry them.
struct TDadosNFCe {
    QString CNPJ;   // of the acquirer's network
    int Bandeira = 0;
    QString NumeroAutorizacao, BinCartao, InstituicaoFinanceira, DonoCartao, DataExpiracao, UltimosQuatroDigitos;
};

// One card transaction done in the current sale.
class TTransacaoEfetuada {
public:
    Currency ValorOperacao;     // charged less the acquirer's discount
    int QtdeParcelas = 0;
    QString NumeroControle;
    QString FormaPgto;
    bool ImpressoCCD = false;   // its receipt printed and the transaction confirmed
    int COO = 0;
    TTipoTransacao Tipo = TTipoTransacao::ttCredito;
    QStringList Comprovante2Via;
    QStringList Comprovante1Via;
};

// The warning the clients show when the file could not be written after an approval.
inline const char *const kAvisoArquivoTEF = "Pagamento TEF aprovado, mas o arquivo das transações não foi gravado.";

// The card transactions done in the current sale (the list owns them), mirrored in a file beside
// the executable so that a transaction left unconfirmed by a crash can be undone at the next start.
class TListaTransacoesEfetuadas {
public:
    int Count() const { return int(fItens.size()); }
    TTransacaoEfetuada *operator[](int i) const { return fItens.at(size_t(i)).get(); }
    int Add(std::unique_ptr<TTransacaoEfetuada> t);
    void Clear() { fItens.clear(); }
    // Some transaction is not confirmed yet.
    bool Pendentes() const;
    // Deletes the file; an empty path or a missing file is no error.
    void ApagaArquivo();
    // Writes the whole list to a new file renamed over the old one, so a crash never loses the
    // only record of an approved payment. Errors (a folder that cannot be written) raise EMavoError.
    void GravarArquivo();
    // GravarArquivo once the list holds charged payments: a failed write must not lose what the
    // card network did, so the error is shown as a warning after `aviso` (when `avisar`) and false
    // returned; the library's open transaction or its backup file still settles it after a crash.
    bool GravarArquivoAvisando(const QString &aviso, bool avisar = true);
    // Appends the transactions of the file to the list; a missing file adds none.
    void LerArquivo();

    QString ArquivoDeDados;   // the file's path, empty until the list was first written or read

private:
    std::vector<std::unique_ptr<TTransacaoEfetuada>> fItens;
};

// The card-payment client of the run. Errors raise EMavoError.
class ATEF {
public:
    virtual ~ATEF() = default;
    // Open and close the card-payment day with the client library.
    virtual bool InicializaDia() = 0;
    virtual bool FinalizaDia() = 0;
    // The done transactions of the current sale (the client's own list).
    virtual TListaTransacoesEfetuadas &GetTransacoesEfetuadas() { return fTransacoesEfetuadas; }
    // The card total of the whole sale, as the closing dialog passes it.
    virtual void SetValor(Currency valor) { ValorTotal = valor; }
    // Runs one payment with the client's own dialogue (pumping window events while it waits) and
    // records it among the done transactions, unconfirmed, writing their file; false when refused
    // or given up.
    virtual bool EfetuaTransacao(const TTransacao &transacao) = 0;
    // Confirms a done transaction of that card kind to the acquirer.
    virtual bool Confirmacao(TTipoTransacao tipo, const QString &numeroControle) = 0;
    // Undoes what is done but not confirmed.
    virtual bool FinalizaTransacao() = 0;
    // The PIN pad waits for the customer; CancelarOperacao asks the client to stop the transaction in course.
    virtual bool CancelarOperacao() = 0;
    // Of the last transaction: the acquirer's discount, its card data and control number.
    virtual Currency GetDesconto() = 0;
    virtual TDadosNFCe GetDadosNFCe() = 0;
    virtual QString NumControle() { return FNumeroControle; }
    virtual bool CancelamentoPagamento(const QString &NumeroControle) = 0;
    virtual bool TransacaoResumoVendas(const QString &NumeroControle) = 0;
    virtual bool ConsultaParcelas(const QString &NumeroControle) = 0;
    virtual bool ReimpressaoCupom() = 0;
    // Tells the client library the software house and the program version.
    virtual bool IdentificacaoAutomacaoComercial(const QString &NomeAutomacao, const QString &VersaoAutomacao) = 0;
    virtual bool TransacaoResgatePremio(const QString &cupom, const QString &numeroControle) = 0;
    // The voucher lines of a transaction of this run (customer copy, then shop copy), or of the
    // last administrative operation whatever the control number.
    virtual QStringList GetImpressao(const QString &NumeroControle) = 0;
    virtual bool AguardandoPinpad() = 0;

    // The dialog running a payment lends these for the client's operator and customer messages and
    // for the cancel button it enables while the PIN pad waits; each reads as none once its
    // control is destroyed, so a message arriving after the dialog closed is dropped.
    QPointer<QWidget> fPanelOperador;
    QPointer<QLabel> fMensagemOperador;
    QPointer<QWidget> fPanelCliente;
    QPointer<QLabel> fMensagemCliente;
    QPointer<QPushButton> fBotaoCancelar;

protected:
    // The receipt of the last transaction (the client that keeps receipts in files).
    virtual QString GetComprovante() = 0;

    // The first `largura` characters, blank-padded on the right.
    static QString FormataTexto(const QString &texto, int largura);
    // The digits cut to their first `largura`, zero-padded on the left.
    static QString FormataNumero(qint64 numero, int largura);
    // The amount with `decimais` decimals and no separators, cut to `largura`, zero-padded on the left.
    static QString FormataValor(int largura, int decimais, Currency valor);

    QString FNumeroControle;   // of the last transaction
    TListaTransacoesEfetuadas fTransacoesEfetuadas;
    TTipoImpressao TipoImpressao = TTipoImpressao::tiVenda;
    Currency ValorTotal;       // set by SetValor
};

// Where a card payment a previous run left unconfirmed stands in the committed sales, asked at
// start-up for each one: a payment a sale records is confirmed, one no sale records is undone, one
// the database cannot tell about is kept for the next start. The sale folder serves it (its
// committed card rows, by control number and amount, of a sale not cancelled); the program
// registers it. Consultar never raises: a question that fails answers SemResposta.
class IPagamentosTEF {
public:
    enum class TSituacao { Registrado, Ausente, SemResposta };
    virtual ~IPagamentosTEF() = default;
    // idVenda: the sale that records it (Registrado).
    virtual TSituacao Consultar(const QString &numeroControle, Currency valor, qint64 &idVenda) = 0;
    // None registered: the clients settle a previous run's payments as the library's state says.
    static void Registrar(std::shared_ptr<IPagamentosTEF> servico);
    static std::shared_ptr<IPagamentosTEF> Instancia();
    // What the operator is told of the decision taken for that payment.
    static QString Texto(TSituacao situacao, const QString &nsu, Currency valor, qint64 idVenda);
};

// Picks the client that the configuration file's TEF / Tipo names (0 DPOS, 1 SiTef).
// Clients are registered at start-up; a creator only constructs its client, GetTTEF then starts
// it: DPOS settles what its library left unconfirmed, opens the day, reads the pending file and
// identifies the program; SiTef identifies the program, opens the day (its manager settles the
// backup files) and reads the pending file. With IPagamentosTEF registered DPOS asks it for each
// unconfirmed payment of the file (and each confirmation that never reached its library):
// recorded ones are confirmed, the rest undone unless one could not be asked (then nothing is
// undone and those stay in the file for the next start); without it every unconfirmed one is
// undone. DPOS makes an owed confirmation before any undo. A kind nobody registered gives none.
class TTEFFactory {
public:
    using Criador = std::function<std::shared_ptr<ATEF>()>;
    static void Registrar(int tipo, Criador criador);   // an empty creator removes the kind
    // Raises "TTEFFactory.GetTTEF: " + the cause.
    static std::shared_ptr<ATEF> GetTTEF();
    // The installation setting with the software house's legal name.
    static constexpr const char *ChaveSoftwareHouse = "RazaoSocialSoftwareHouse";
};

// The program's card-payment client, present only when TEF is on and the client was made.
extern std::shared_ptr<ATEF> InstanciaTEF;
