#pragma once
#include "tef/TEFResposta.h"

#include <QObject>
#include <memory>

class IPagamentosTEF;
class TFxTEFD;

// The request of the current function: the lines a manager sends, and the two fields this
// program sets at the start of each function.
class TFxTEFDReq {
public:
    TFxTEFArquivo Conteudo;
    QString Header;
    int ID = 0;

    QString DocumentoVinculado() const { return fDocumentoVinculado; }
    void SetDocumentoVinculado(const QString &v);   // digits only; line 002-000
    Currency ValorTotal() const { return fValorTotal; }
    void SetValorTotal(Currency v);                 // in cents; line 003-000, none for 0
    void Clear();

private:
    QString fDocumentoVinculado;
    Currency fValorTotal;
};

// Base of the card-payment managers, each talking to one kind of card system for the component
// that owns it. It settles what a previous run left in backup files (confirmed when the register
// is free, undone otherwise), keeps the backup copy of a response, prints an administrative
// receipt through the component's register events and then finishes its transaction, and checks
// a payment amount against the balance. Retries of a file that keeps failing are bounded: the
// file stays for the next start, the error log gets the cause and the operator the NSU.
class TFxTEFDClass {
public:
    // `owner` must be the component (EFxTEFDErro otherwise); `nome` names the backup files.
    TFxTEFDClass(QObject *owner, TFxTEFDTipo tipo, const QString &nome);
    virtual ~TFxTEFDClass();
    TFxTEFDClass(const TFxTEFDClass &) = delete;
    TFxTEFDClass &operator=(const TFxTEFDClass &) = delete;

    TFxTEFD &TEFD() const { return fpTEFD; }
    TFxTEFDTipo Tipo() const { return fpTipo; }
    QString Name() const { return fNome; }
    TFxTEFDResp &Resp() const { return *fpResp; }
    TFxTEFDReq &Req() const { return *fpReq; }
    int IDSeq() const { return fpIDSeq; }
    bool Inicializado() const { return fpInicializado; }
    bool AguardandoResposta() const { return fpAguardandoResposta; }
    int NumVias() const { return fpNumVias; }
    virtual void SetNumVias(int v) { fpNumVias = v; }

    bool Habilitado = false;   // the component switched it on
    bool LogDebug = false;
    QString ArqLOG;            // none: no log file

    virtual void Inicializar() = 0;
    virtual void DesInicializar();
    virtual void VerificarRequisicaoIniciada() = 0;

    virtual bool CRT(Currency valor, const QString &indiceFPG_ECF, const QString &documentoVinculado, int moeda) = 0;
    virtual bool ADM() = 0;
    virtual void CNF(const QString &rede, const QString &nsu, const QString &finalizacao, const QString &documentoVinculado) = 0;
    virtual void NCN(const QString &rede, const QString &nsu, const QString &finalizacao, Currency valor,
                     const QString &documentoVinculado) = 0;
    virtual bool CNC(const QString &rede, const QString &nsu, const QDateTime &dataHoraTransacao, Currency valor) = 0;
    // The current response's transaction: CNF and NCN with its network, NSU, finalisation (and
    // amount) and document.
    void CNF();
    void NCN();

    // At initialisation: with the sales to ask (IPagamentosTEF registered) each unconfirmed payment
    // of the backup files is settled by what the committed sales record (ConferirPagamentosDoBackup);
    // otherwise confirms the backup files when the register is free or in a report, else (or
    // without the register check) undoes them.
    virtual void VerificarTransacoesPendentesClass(bool aVerificarCupom);
    // Each unconfirmed payment (CRT, CHQ) of the backup files asked of the sales by its NSU's last
    // six digits and amount: recorded, it is confirmed and its file goes; recorded nowhere, it is
    // undone with the other unconfirmed files; not known (the database did not answer), its file
    // is kept, untouched by any undo of this run, for the next start. The operator is told of each.
    void ConferirPagamentosDoBackup(IPagamentosTEF &pagamentos);
    // Undoes every backup file, cancellations, administrative functions and unconfirmed ones first,
    // one undo per document; a confirmed one (other than a cheque) stands and its file is only removed.
    virtual void CancelarTransacoesPendentesClass();
    virtual void ConfirmarTransacoesDoBackup();
    // Writes the component's current response to the first free backup name and returns it.
    virtual void CopiarResposta(QString &nomeArquivo);
    virtual void ImprimirRelatorio();
    // Raises EFxTEFDErro when the amount is not acceptable for a payment now.
    virtual void VerificarValorPagamento(Currency valor);

    std::unique_ptr<TFxTEFDResp> CriarResposta(TFxTEFDTipo tipo) const { return CriarRespostaTEF(tipo); }
    // One log line; with `traduz` control bytes are named ("[CR]") and other bytes outside
    // 32..126 shown as "[<decimal>]".
    void GravaLog(const QString &texto, bool traduz = false);
    static QString TraduzirLog(const QString &texto);

    // Every backup file of this manager, with its folder.
    QStringList ArquivosBackup() const;
    QString NomeArquivoBackup(int numero) const;

    // Attempts at one backup file or one deletion before it is left for the next start.
    static constexpr int MaxTentativas = 3;

protected:
    void SetInicializado(bool v) { fpInicializado = v; }
    // Runs `passo` until it succeeds or MaxTentativas failed, pausing the component's EsperaSleep
    // between attempts; false when it gave up (the cause logged, the operator told the NSU, or,
    // with `arquivoConfirmado`, that only that file of a confirmed payment stays).
    bool TentarLimitado(const QString &nsu, const std::function<void()> &passo, const QString &arquivoConfirmado = {});

    TFxTEFD &fpTEFD;
    TFxTEFDTipo fpTipo;
    QString fNome;
    std::unique_ptr<TFxTEFDReq> fpReq;
    std::unique_ptr<TFxTEFDResp> fpResp;   // a manager may put its own response class here
    int fpIDSeq = 0;
    int fpNumVias = 2;
    bool fpInicializado = false;
    bool fpAguardandoResposta = false;
    bool fpSalvarArquivoBackup = true;
    QStringList fArquivosRetidos;   // payments of a previous run the sales could not be asked about
};
