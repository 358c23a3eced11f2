#pragma once
#include "tef/TEFGerenciador.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

enum class TFxTEFDOperacaoMensagem {
    opmOK, opmYesNo, opmExibirMsgOperador, opmRemoverMsgOperador, opmExibirMsgCliente, opmRemoverMsgCliente, opmDestaqueVia
};
enum class TFxTEFDOperacaoECF {
    opeAbreGerencial, opeFechaGerencial, opePulaLinhas, opeSubTotalizaCupom, opeFechaCupom, opeFechaVinculado,
    opeCancelaCupom, opeImprimePagamentos
};
enum class TFxTEFDTipoRelatorio { trGerencial, trVinculado };
enum class TFxTEFDInfoECF { ineSubTotal, ineEstadoECF, ineTotalAPagar };
enum class TFxTEFDReqEstado { reqNenhum, reqIniciando, reqAguardandoResposta };
enum class TFxTEFDRespEstado { respNenhum, respAguardandoResposta, respProcessando, respConcluida };

QString NomeOperacaoECF(TFxTEFDOperacaoECF op);
QString NomeInfoECF(TFxTEFDInfoECF op);

// Who the card system is told the program is; setters keep the trimmed value.
class TFxTEFDIdentificacao {
public:
    QString NomeAplicacao() const { return m_nomeAplicacao; }
    QString RazaoSocial() const { return m_razaoSocial; }
    QString SoftwareHouse() const { return m_softwareHouse; }
    QString VersaoAplicacao() const { return m_versaoAplicacao; }
    QString RegistroCertificacao() const { return m_registroCertificacao; }
    void SetNomeAplicacao(const QString &v) { m_nomeAplicacao = v.trimmed(); }
    void SetRazaoSocial(const QString &v) { m_razaoSocial = v.trimmed(); }
    void SetSoftwareHouse(const QString &v) { m_softwareHouse = v.trimmed(); }
    void SetVersaoAplicacao(const QString &v) { m_versaoAplicacao = v.trimmed(); }
    void SetRegistroCertificacao(const QString &v) { m_registroCertificacao = v.trimmed(); }

private:
    QString m_nomeAplicacao, m_razaoSocial, m_softwareHouse, m_versaoAplicacao, m_registroCertificacao;
};

// The card-payment component: selects the current manager by kind, forwards the payment operations
// to it, keeps the approved responses awaiting confirmation, and is the managers' one way to the
// program: messages, the (absent) fiscal register's questions and commands, receipt printing.
// Blocking input here blocks this application's keyboard and mouse only, letting message boxes and
// the lent cancel button through; every path that blocks releases. Errors raise EFxTEFDErro,
// EFxTEFDECF or EFxTEFArquivo.
class TFxTEFD : public QObject {
    Q_OBJECT
public:
    explicit TFxTEFD(QObject *parent = nullptr);
    ~TFxTEFD() override;

    // Takes a manager made with this component as its owner.
    TFxTEFDClass &AdicionarGerenciador(std::unique_ptr<TFxTEFDClass> gerenciador);
    const std::vector<std::unique_ptr<TFxTEFDClass>> &Gerenciadores() const { return m_gerenciadores; }

    // Options.
    bool AutoAtivarGP = true;
    bool AutoEfetuarPagamento = false;
    bool CHQEmGerencial = false;
    bool ConfirmarAntesDosComprovantes = false;
    Currency TrocoMaximo;
    int EsperaSleep = 250;                 // milliseconds between polls
    bool ExibirMsgAutenticacao = true;
    int NumeroMaximoCartoes = 0;
    int NumVias = 2;
    bool ImprimirViaClienteReduzida = false;
    bool SuportaDesconto = true;
    bool SuportaSaque = true;
    int EsperaMinimaMensagemFinal = 5;     // seconds a timed message stays at least
    QString PathBackup;                    // empty: the data folder's "TEF"
    QString ArqLOG;
    TFxTEFDIdentificacao Identificacao;
    // The cancel button a payment dialog lends; it stays usable while input is blocked.
    QPointer<QWidget> BotaoCancelar;

    bool AutoFinalizarCupom() const { return m_autoFinalizarCupom; }
    void SetAutoFinalizarCupom(bool v);   // refused while responses are pending
    bool MultiplosCartoes() const { return m_multiplosCartoes; }
    void SetMultiplosCartoes(bool v);

    // Events; the first seven must be set before Inicializar (OnAguardaResp for CliSiTef only).
    std::function<void(const QString &arquivo, int segundosTimeOut, bool &interromper)> OnAguardaResp;
    std::function<void(TFxTEFDOperacaoMensagem operacao, const QString &mensagem, int &modalResult)> OnExibeMsg;
    std::function<void(TFxTEFDOperacaoECF operacao, TFxTEFDResp &resp, int &retornoECF)> OnComandaECF;
    std::function<void(const QString &coo, const QString &indiceECF, Currency valor, int &retornoECF)> OnComandaECFAbreVinculado;
    std::function<void(TFxTEFDTipoRelatorio tipo, int via, const QStringList &imagem, int &retornoECF)> OnComandaECFImprimeVia;
    std::function<void(Currency descAcre, int &retornoECF)> OnComandaECFSubtotaliza;
    std::function<void(TFxTEFDInfoECF operacao, QString &retornoECF)> OnInfoECF;
    std::function<void(bool bloqueia, bool &tratado)> OnBloqueiaMouseTeclado;
    std::function<void(bool &tratado)> OnLimpaTeclado;
    std::function<void(bool &tratado)> OnRestauraFocoAplicacao;
    std::function<void(TFxTEFRespostasPendentes &respostas)> OnDepoisConfirmarTransacoes;
    std::function<void(TFxTEFRespostasPendentes &respostas)> OnDepoisCancelarTransacoes;
    std::function<void(TFxTEFResp &resp)> OnAntesCancelarTransacao;
    std::function<void(TFxTEFDReqEstado estado)> OnMudaEstadoReq;
    std::function<void(TFxTEFDRespEstado estado)> OnMudaEstadoResp;
    std::function<void(TFxTEFDTipo gp, const QString &linha, bool &tratado)> OnGravarLog;

    TFxTEFDTipo GPAtual() const { return m_gpAtual; }
    void SetGPAtual(TFxTEFDTipo gp);
    // The current manager; EFxTEFDErro when none of the selected kind exists.
    TFxTEFDClass &TEF() const;
    TFxTEFDResp &Resp() const { return TEF().Resp(); }
    TFxTEFDRespostasPendentes &RespostasPendentes() { return m_pendentes; }
    QString ArqResp() const { return {}; }   // no manager here works through files

    TFxTEFDReqEstado EstadoReq() const { return m_estadoReq; }
    void SetEstadoReq(TFxTEFDReqEstado v);
    TFxTEFDRespEstado EstadoResp() const { return m_estadoResp; }
    void SetEstadoResp(TFxTEFDRespEstado v);
    bool TecladoBloqueado() const { return m_tecladoBloqueado; }
    QDateTime TempoInicialMensagemOperador, TempoInicialMensagemCliente;   // invalid: none

    void Inicializar(TFxTEFDTipo gp = TFxTEFDTipo::gpNenhum);
    void DesInicializar(TFxTEFDTipo gp = TFxTEFDTipo::gpNenhum);
    bool Inicializado(TFxTEFDTipo gp = TFxTEFDTipo::gpNenhum);

    bool CRT(Currency valor, const QString &indiceFPG_ECF, const QString &documentoVinculado = {}, int moeda = 0);
    bool ADM(TFxTEFDTipo gp = TFxTEFDTipo::gpNenhum);
    void CNF(const QString &rede, const QString &nsu, const QString &finalizacao, const QString &documentoVinculado = {});

    // Confirms every pending response (each once); with `apagar` deletes their files and empties
    // the list. A response that keeps failing is left (its backup file settles at the next start)
    // and the operator is told its NSU.
    void ConfirmarTransacoesPendentes(bool apagarRespostasPendentes = true);
    void CancelarTransacoesPendentes();
    // Deletes the file; EFxTEFArquivo when it is still there.
    void ApagaEVerifica(const QString &arquivo);

    // One of "C", "G", "L", "N", "O", "P", "R", "V".
    QChar EstadoECF();
    QString InfoECFAsString(TFxTEFDInfoECF operacao);
    // The answer as an amount to cents; `valorPadrao` when it is no number (-98787158: a number
    // is required and its absence raises).
    Currency InfoECFAsDouble(TFxTEFDInfoECF operacao, int valorPadrao);
    int ComandarECF(TFxTEFDOperacaoECF operacao);
    int ECFImprimeVia(TFxTEFDTipoRelatorio tipo, int via, const QStringList &imagem);
    int DoExibeMsg(TFxTEFDOperacaoMensagem operacao, const QString &mensagem, bool manterTempoMinimo = false);
    // Waits, pumping and on the program clock, until the minimum display time since `inicio` passed.
    void AguardarTempoMinimoDeExibicao(const QDateTime &inicio);
    void BloquearMouseTeclado(bool bloqueia);
    void LimparTeclado();
    void RestaurarFocoAplicacao();

    // The error log and the operator learn that the transaction of this NSU stays pending; or, when
    // `arquivoConfirmado` names the file its recorded confirmation stays in, that only that file
    // is left for the next start to remove.
    void AvisarTransacaoPendente(const QString &nsu, const QString &causa, const QString &arquivoConfirmado = {});

    // Attempts at one pending response before the walk leaves it.
    static constexpr int MaxTentativas = 3;
    static constexpr int ValorObrigatorio = -98787158;

private:
    TFxTEFDClass *gerenciadorDoTipo(TFxTEFDTipo gp) const;
    void selecionar(TFxTEFDTipo gp);

    std::vector<std::unique_ptr<TFxTEFDClass>> m_gerenciadores;
    TFxTEFDClass *m_atual = nullptr;
    TFxTEFDTipo m_gpAtual = TFxTEFDTipo::gpNenhum;
    TFxTEFDRespostasPendentes m_pendentes;
    TFxTEFDReqEstado m_estadoReq = TFxTEFDReqEstado::reqNenhum;
    TFxTEFDRespEstado m_estadoResp = TFxTEFDRespEstado::respNenhum;
    bool m_autoFinalizarCupom = true;
    bool m_multiplosCartoes = false;
    bool m_tecladoBloqueado = false;
    std::unique_ptr<QObject> m_filtroEntrada;
};
