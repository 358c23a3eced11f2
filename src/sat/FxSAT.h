#pragma once
// The SAT component: every device function runs through it, on a SAT device through the maker's
// library or on the MF-e through the Integrador (its Modelo). Each command draws a session
// number (the program's handler supplies it), refuses to start while another waits for its
// reply, logs before and after, decodes the "|"-separated reply and the CF-e it carries.
// A device rejection is no error: callers read Resposta. Failures raise EFxSATErro; a failing
// model still finishes the command, so the component is ready for the next one.
// It owns its configuration, network settings, both CF-e models, reply, status and model; the
// extract, Integrador and mail account are borrowed (the extract unlinks itself when destroyed;
// the Integrador and the account must outlive the component or be unset first).
#include "core/ClassErrors.h"
#include "fiscal_xml/Conversao.h"
#include "sat/CFe.h"
#include "sat/CFeCanc.h"
#include "sat/Rede.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;
class TFxIntegrador;
class TFxSATClass;
class TFxSATExtratoClass;
struct TMailConta;

class EFxSATErro : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EFxSATErro"); }
};

// A reply with fewer fields than its decoder needs; Resposta keeps what was decoded.
class EFxSATRespostaIncompleta : public EFxSATErro {
public:
    using EFxSATErro::EFxSATErro;
};

enum TFxSATModelo { satNenhum, satDinamico_cdecl, satDinamico_stdcall, mfe_Integrador_XML };

class TFxSAT;

class TFxSATConfig {
public:
    // Raises "Dono de TFxSATConfig deve ser TFxSAT" without a component.
    explicit TFxSATConfig(TFxSAT *dono);

    double infCFe_versaoDadosEnt = 0.07;
    QString ide_CNPJ;   // software house's
    int ide_numeroCaixa = 0;
    TfisTipoAmbiente ide_tpAmb = taHomologacao;
    QString emit_CNPJ, emit_IE, emit_IM;
    TfisRegTrib emit_cRegTrib = RTSimplesNacional;
    TfisRegTribISSQN emit_cRegTribISSQN = RTISSMicroempresaMunicipal;
    TfisindRatISSQN emit_indRatISSQN = irSim;
    quint16 PaginaDeCodigo = 0;   // of the device's replies; 0: none

    // True exactly when PaginaDeCodigo is 65001; true sets 65001, false drops 65001 to 0 only.
    bool EhUTF8() const { return PaginaDeCodigo == 65001; }
    void SetEhUTF8(bool v);
};

// File options, kept for the program (the component files nothing itself).
class TFxSATConfigArquivos {
public:
    explicit TFxSATConfigArquivos(TFxSAT *dono);
    bool SalvarCFe = false, SalvarCFeCanc = false, SalvarEnvio = false, SepararPorCNPJ = false, SepararPorMes = false;
};

class TFxSATResposta {
public:
    int numeroSessao = 0;
    int codigoDeRetorno = 0;
    int codigoDeErro = 0;
    QString mensagemRetorno;
    int codigoSEFAZ = 0;
    QString mensagemSEFAZ;
    QStringList RetornoLst;

    const QString &RetornoStr() const { return m_retornoStr; }
    // Stores the reply and decodes it (clearing first).
    void SetRetornoStr(const QString &texto);

private:
    QString m_retornoStr;
};

enum TFxSATStatusLan { lanCONECTADO, lanNAO_CONECTADO };
enum TFxSATNivelBateria { batALTO, batMEDIO, batBAIXO };
enum TFxSATEstadoOperacao { opDESBLOQUEADO, opBLOQUEIO_SEFAZ, opBLOQUEIO_CONTRIBUINTE, opBLOQUEIO_AUTONOMO, opBLOQUEIO_DESATIVACAO };

// The status reply's texts, letter case ignored; a text that matches none gives the first value.
TFxSATStatusLan StrToStatusLan(const QString &s);
TFxSATNivelBateria StrToNivelBateria(const QString &s);
TFxSATEstadoOperacao StrToEstadoOperacao(const QString &s);
QString StatusLanToStr(TFxSATStatusLan v);
QString NivelBateriaToStr(TFxSATNivelBateria v);
QString EstadoOperacaoToStr(TFxSATEstadoOperacao v);

class TFxSATStatus {
public:
    QString NSERIE, LAN_MAC, MT_TOTAL, MT_USADA, VER_SB, VER_LAYOUT, ULTIMO_CFe, LISTA_INICIAL, LISTA_FINAL;
    TFxSATStatusLan STATUS_LAN = lanCONECTADO;
    TFxSATNivelBateria NIVEL_BATERIA = batALTO;
    QDateTime DH_ATUAL, DH_CFe, DH_ULTIMA, CERT_EMISSAO, CERT_VENCIMENTO;   // invalid: none
    TFxSATEstadoOperacao ESTADO_OPERACAO = opDESBLOQUEADO;
    void Clear() { *this = TFxSATStatus(); }
};

class TFxSAT {
public:
    TFxSAT();
    ~TFxSAT();
    TFxSAT(const TFxSAT &) = delete;
    TFxSAT &operator=(const TFxSAT &) = delete;

    // ---- settings and links ----
    TFxSATModelo Modelo() const { return m_modelo; }
    // Raises when initialised, or for the MF-e without an Integrador.
    void SetModelo(TFxSATModelo v);
    QString NomeDLL() const { return m_nomeDLL; }
    // Trimmed; a value without a file part (empty, or ending in a path delimiter) gets "libsat.so".
    void SetNomeDLL(const QString &v);
    QString ArqLOG;   // empty: no log
    TFxSATConfig &Config() { return m_config; }
    TFxSATConfigArquivos &ConfigArquivos() { return m_configArquivos; }
    fisrede::TRede &Rede() { return m_rede; }
    TFxSATExtratoClass *Extrato() const { return m_extrato; }
    void SetExtrato(TFxSATExtratoClass *extrato);
    TFxIntegrador *Integrador() const { return m_integrador; }
    void SetIntegrador(TFxIntegrador *integrador) { m_integrador = integrador; }
    TMailConta *MAIL = nullptr;

    std::function<void(QString &Chave)> OnGetcodigoDeAtivacao;
    std::function<void(QString &Chave)> OnGetsignAC;
    std::function<void(int &NumeroSessao)> OnGetNumeroSessao;

    // ---- state ----
    bool Inicializado() const { return m_inicializado; }
    bool AguardandoResposta() const { return m_aguardando; }
    int numeroSessao() const { return m_numeroSessao; }
    const QString &RespostaComando() const { return m_respostaComando; }
    TFxSATResposta &Resposta() { return m_resposta; }
    TFxSATStatus &Status() { return m_status; }
    fiscfe::TCFe &CFe() { return m_cfe; }
    fiscfecanc::TCFeCanc &CFeCanc() { return m_cfeCanc; }
    QString PrefixoCFe() const { return m_prefixoCFe; }
    TFxSATClass &SAT() { return *m_sat; }
    // Read through the handlers at every access; empty without one.
    QString codigoDeAtivacao() const;
    QString signAC() const;

    // ---- lifecycle ----
    void Inicializar();
    void DesInicializar();

    // ---- device functions: each answers the decoded reply text and fills Resposta ----
    QString AtivarSAT(int subComando, const QString &CNPJ, int cUF);
    QString AssociarAssinatura(const QString &CNPJvalue, const QString &assinaturaCNPJs);
    QString AtualizarSoftwareSAT();
    QString BloquearSAT();
    QString DesbloquearSAT();
    QString CancelarUltimaVenda(const QString &chave, const QString &dadosCancelamento);
    // Builds the request from CFe.
    QString CancelarUltimaVenda();
    QString ComunicarCertificadoICPBRASIL(const QString &certificado);
    // Empty: the XML of Rede; otherwise loaded into Rede first.
    QString ConfigurarInterfaceDeRede(const QString &dadosConfiguracao = QString());
    QString ConsultarNumeroSessao(int cNumeroDeSessao);
    QString ConsultarSAT();
    QString ConsultarStatusOperacional();
    QString EnviarDadosVenda(const QString &dadosVenda);
    // The device log: into the stream (its whole content), into the list, or into the file.
    QString ExtrairLogs(QIODevice &stream);
    QString ExtrairLogs(QStringList &linhas);
    QString ExtrairLogs(const QString &NomeArquivo);
    QString TesteFimAFim(const QString &dadosVenda);
    QString TrocarCodigoDeAtivacao(const QString &codigoDeAtivacaoOuEmergencia, int opcao, const QString &novoCodigo);

    // ---- CF-e helpers ----
    // Clears the model (none: CFe) and fills it from Config.
    void InicializaCFe(fiscfe::TCFe *cfe = nullptr);
    void CFe2CFeCanc();
    QString GetNomeModeloCFe() const { return m_prefixoCFe; }

    // ---- printing and mail ----
    void ImprimirExtrato();
    void ImprimirExtratoCancelamento();
    // CFe's XML attached as "AD" + its key + ".xml".
    void EnviarEmail(const QString &sPara, const QString &sAssunto, const QStringList &Anexos = {},
                     const QStringList &sCC = {}, const QStringList &sMensagem = {});
    void EnviarEmail(const QString &sPara, const QString &sAssunto, const QByteArray &StreamCFe,
                     const QStringList &Anexos, const QStringList &sCC, const QStringList &sMensagem,
                     const QString &NomeArq);

    // "dd/mm/yy hh:nn:ss:zzz - " + linha + CR LF appended to ArqLOG; never raises.
    void DoLog(const QString &linha);

private:
    friend class TFxSATExtratoClass;
    // Runs one device function in the command frame; `depois` decodes what the reply carries.
    QString comando(const QString &log, const std::function<QByteArray()> &chamada, int sessaoAVerificar = -1);
    void iniciaComando(const QString &log);
    void finalizaComando(const QByteArray &resposta);
    QString decodificar(const QByteArray &bytes) const;
    void exigirCampos(int minimo);
    void decodificarVenda();
    void decodificarCancelamento();
    void decodificarTeste();
    void decodificarStatus();
    QByteArray extrairLogs();
    double verificarVersaoSAT(double desejada);

    TFxSATModelo m_modelo = satNenhum;
    QString m_nomeDLL = QStringLiteral("libsat.so");
    TFxSATConfig m_config;
    TFxSATConfigArquivos m_configArquivos;
    fisrede::TRede m_rede;
    fiscfe::TCFe m_cfe;
    fiscfecanc::TCFeCanc m_cfeCanc;
    TFxSATResposta m_resposta;
    TFxSATStatus m_status;
    std::unique_ptr<TFxSATClass> m_sat;
    TFxSATExtratoClass *m_extrato = nullptr;
    TFxIntegrador *m_integrador = nullptr;

    bool m_inicializado = false;
    bool m_aguardando = false;
    int m_numeroSessao = 0;
    int m_sessaoAVerificar = 0;
    QString m_comandoLog;
    QString m_respostaComando;
    QString m_prefixoCFe = QStringLiteral("CFe");
};
