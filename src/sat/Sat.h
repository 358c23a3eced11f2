#pragma once
#include "core/Currency.h"
#include "core/ReturnRecords.h"
#include "sat/SatEnumerators.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TSATDto;

// ---- configuration records handed to the back-end's setters (the back-end copies them) ----

struct TEmitente {
    QString CNPJ, IE, IM;
    TRegimeTributario RegTrib = TRegimeTributario::rtSimplesNacional;
    TRegimeTributarioISSQN RegTribIssqn = TRegimeTributarioISSQN::rtiNenhum;
    bool RateioIssqn = false;
    void Clear() { *this = TEmitente(); }
};

struct TConfigSat {
    TSatModelo Modelo = TSatModelo::smNenhum;
    QString ArqLog, NomeDLL, CodigoAtivacao;
    int NumeroCaixa = 0;
    TTipoAmbiente TpAmb = TTipoAmbiente::taHomologacao;
    QString CnpjSH;   // the software house's
    TEmitente Emitente;
    int PaginaDeCodigo = 0;
    bool EhUTF8 = false;
    QString versaoDadosEnt;   // "0.07"
    bool SalvarCFe = false, SalvarCFeCanc = false, SalvarEnvio = false, SepararPorMes = false;
    QString Assinatura;       // signAC
    // Folders ending with a path delimiter.
    QString DirArquivoEnvio, DirArquivoAut, DirArquivoCanc, DirInput, DirOutput;
    QString ChaveAcessoValidador;
    void Clear() { *this = TConfigSat(); }
};

// The device's network as the back-end takes it (the stored settings classes of the same
// names are in sat/ConfigSat.h).
namespace satcfg {
struct TLan {
    TSatTipoLan Tipo = TSatTipoLan::stlDHCP;
    QString DNS1, DNS2, GW, IP, Mask;
    void Clear() { *this = TLan(); }
};
struct TProxy {
    int Proxy = 0;   // 0 none, 1 configured, 2 transparent
    QString Ip;
    int Porta = 0;
    QString Senha, Usuario;
    void Clear() { *this = TProxy(); }
};
}

struct TConfigRede {
    TSatTipoInterface tipoInter = TSatTipoInterface::stiETHE;
    QString SSID;
    TCriptWiFi Criptografia = TCriptWiFi::cwfNONE;
    QString codigo;
    satcfg::TLan Lan;
    QString usuario, senha;
    satcfg::TProxy Proxy;
    void Clear() { *this = TConfigRede(); }
};

struct TConfigImpressao {
    bool ImprimeQRCode = false, ImprimeEmUmaLinha = false;
    void Clear() { *this = TConfigImpressao(); }
};

// The reply of one device call.
struct TResposta {
    int NumeroSessao = 0;
    QString ChaveCFe;
    int CodigoDeRetorno = 0;   // 6000 for "06000"
    int CodigoDeErro = 0;
    QString MensagemRetorno;
    int CodigoSEFAZ = 0;
    QString MensagemSEFAZ;
    QStringList RetornoLst;
    QString RetornoStr;
    QString Dados;             // the document or log the reply carries, decoded
    void Clear()
    {
        CodigoDeRetorno = 0;
        MensagemRetorno.clear();
    }
};

// The data of the last card-payment validator call.
struct TRespVPFE {
    QString IdPagamento, BinCartao, DonoCartao, DataExpiracao, InstituicaoFinanceira;
    int NumParcelas = 0;
    QString UltimosQuatroDigitos, CodigoPagamento;
    Currency ValorPagamento;
    QString TipoPagamento, CodigoAutorizacao, MensagemRetorno;
    void Clear();
};

// The device's operational status.
struct TSatStatus {
    QString NumeroSerie, LanMac;
    TSatStatusLan LanStatus = TSatStatusLan::sslCONECTADO;
    TSatNivelBateria NivelBateria = TSatNivelBateria::snbALTO;
    QString MtTotal, MtUsada;
    QDateTime DhAtual;
    QString VersaoSB, VersaoLayout, UltimoCFe, ListaInicial, ListaFinal;
    QDateTime DhCFe, DhUltima, CertEmissao, CertVencimento;
    TSatEstadoOperacao EstadoOperacao = TSatEstadoOperacao::sepDESBLOQUEADO;

    static QString StatusLanToStr(TSatStatusLan v);
    static QString NivelBateriaToStr(TSatNivelBateria v);
    static QString EstadoOperacaoToStr(TSatEstadoOperacao v);
    QString StatusLanToStr() const { return StatusLanToStr(LanStatus); }
    QString NivelBateriaToStr() const { return NivelBateriaToStr(NivelBateria); }
    QString EstadoOperacaoToStr() const { return EstadoOperacaoToStr(EstadoOperacao); }
    void Clear() { *this = TSatStatus(); }
};

// The SAT/MF-e interface held for the whole run. On the SAT device back-end validation and
// device failures raise ESat or the SAT component's EFxSATErro; the MF-e back-end raises none
// from its device operations and leaves the failure in GetResposta's message instead (only its
// configuration, start, stop and GetStatusOperacional raise). Operations that answer a reply
// line or a result record report their failures there on both, as each says.
class ISat {
public:
    virtual ~ISat() = default;
    // The device answers its query with 8000.
    virtual bool Ativo() = 0;
    // Reply lines: the code as five digits, a blank, the message (errors go into the line).
    virtual QString AtualizarSoftwareSAT() = 0;
    // Cancels the last sale (the given authorised CF-e file, or the one in memory).
    virtual bool Cancelar(const QString &NomeArquivo) = 0;
    virtual QString ConsultarNumeroSessao(int Numero) = 0;
    virtual QString ConsultarSat() = 0;
    // Issues the sale; when authorised the key, date, time, number and serial are written back
    // (true even when its XML could not be filed: the operator is told where it waits). A sale
    // whose reply stays lost is kept unresolved until the device tells its fate: the next call
    // asks for it before anything is sent, and adopts that CF-e when it is the same sale. A key
    // written back is an issued CF-e even when the call then answers false.
    virtual bool EnviarVenda(TSATDto *Venda) = 0;
    // A request whose reply was lost, as the device alone can settle it. A counter sale's request
    // (TSATDto::IdVenda > 0) is noted with its sale before it goes out and stays noted until the
    // counter, having recorded the outcome with the sale, ends it; while it is noted the back-end
    // sends no other counter sale. A back-end that keeps no notes never leaves one unresolved.
    enum class TDesfecho { Feito, Recusado, Desconhecido };
    // The counter sale whose request is noted (0 none).
    virtual qint64 VendaSemResposta() { return 0; }
    // Asks the device for the noted request of sale idVenda: Feito writes the CF-e back into Venda
    // (and files it), Recusado (nothing of it on the device, or no note of that sale) drops the note,
    // Desconhecido keeps it (no answer). A back-end that cannot ask answers Desconhecido: only the
    // device's own answer may say nothing was done.
    virtual TDesfecho ConsultarVendaSemResposta(qint64 idVenda, TSATDto &Venda)
    {
        (void)idVenda;
        (void)Venda;
        return TDesfecho::Desconhecido;
    }
    // The counter recorded the sale's outcome: its note goes.
    virtual void EncerrarVendaSemResposta(qint64 idVenda) { (void)idVenda; }
    // The key of the CF-e whose cancellation reply was lost (empty none); Cancelar answers false for it.
    virtual QString CancelamentoSemResposta() { return {}; }
    // Whether the CF-e `chave` stands cancelled on the device: its filed cancellation (then loaded
    // for printing), else its noted session asked; Recusado when neither says it was. A back-end
    // that cannot ask answers Desconhecido.
    virtual TDesfecho ConsultarCancelamentoSemResposta(const QString &chave)
    {
        (void)chave;
        return TDesfecho::Desconhecido;
    }
    virtual std::unique_ptr<TConfigImpressao> GetConfigImpressao() = 0;
    virtual std::unique_ptr<TConfigRede> GetConfigRede() = 0;
    virtual std::unique_ptr<TConfigSat> GetConfigSat() = 0;
    virtual TSatStatus GetStatusOperacional() = 0;
    virtual bool Iniciar() = 0;
    virtual bool TesteFimAFim() = 0;
    virtual bool TrocarCodigoAtivacao(TSatTipoCodigo Tipo, const QString &CodigoAtual, const QString &NovoCodigo) = 0;
    virtual bool Parar() = 0;
    virtual TResposta GetResposta() = 0;
    // The card-payment validator through the Integrador: true when it answers "AP"; AMsgRetorno
    // takes its text, or the call's label + CR + the error (nothing raises).
    virtual bool EnviarPagamento(const QString &AChaveRequisicao, const QString &ASerialPOS,
                                 const QString &ACodigoEstabelecimento, double AIcmsBase, double AValorTotalVenda,
                                 QString &AMsgRetorno) = 0;
    virtual bool VerificarStatusValidador(const QString &AIdPagamento, QString &AMsgRetorno) = 0;
    virtual bool EnviarStatusValidador(const QString &AIdPagamento, const QString &ACodigoAutorizacao, const QString &ABin,
                                       const QString &ADonoCartao, const QString &ADataExpiracao,
                                       const QString &AInstituicaoFinanceira, const QString &AParcelas,
                                       const QString &ACodigoPagamento, double AValorPagamento, const QString &ATipo,
                                       const QString &AUltimosQuatroDigitos, QString &AMsgRetorno) = 0;
    virtual bool RespostaFiscal(const QString &AIdPagamento, const QString &AChaveAcesso, const QString &ANsu,
                                const QString &ANumerodeAprovacao, const QString &ABandeira, const QString &AAdquirente,
                                const QString &AImpressaoFiscal, const QString &ANumeroDocumento, QString &AMsgRetorno) = 0;
    // Owned by the interface.
    virtual TRespVPFE &GetRespVPFE() = 0;
    // The month folders of authorised and cancelled CF-e from aInicio's month to aFim's, then the
    // folder of CF-e kept apart (PastaCFeNaoGravado) when it holds one of those months.
    virtual TReturnList<QString> GetXMLsPeriodo(const QDate &aInicio, const QDate &aFim) = 0;
    virtual TReturnString GetXML() = 0;
    virtual TReturnBoolean EnviarEmail(const QString &xml, const QString &email) = 0;
    virtual void AssociarAssinatura(const QString &CNPJEmitente, const QString &CNPJSoftwareHouse, const QString &Assinatura) = 0;
    virtual void Ativar(const QString &CNPJEmitente, int UFEmitente) = 0;
    virtual void BloquearSat() = 0;
    virtual void DesbloquearSat() = 0;
    virtual void ComunicarSertificado(const QString &NomeArquivo) = 0;
    virtual void ExtrairLogs(const QString &NomeArquivo) = 0;
    virtual void GerarXMLInterfaceRede(const QString &NomeArquivo) = 0;
    virtual void LerXMLInterfaceRede(const QString &NomeArquivo) = 0;
    // Printing failures are shown and swallowed.
    virtual void ImprimirCFe(const QString &NomeArquivo) = 0;
    virtual void ImprimirCFeCancelado(const QString &NomeArquivo) = 0;
    virtual void SetConfigImpressao(const TConfigImpressao *Configuracoes) = 0;
    virtual void SetConfigRede(const TConfigRede *Configuracoes) = 0;
    virtual void SetConfigSat(const TConfigSat *Configuracoes) = 0;
};

// Picks the back-end that the SAT setting EquipamentoSAT names (0 none, 1 SAT, 2 MF-e).
// Back-ends register themselves at start-up; a kind nobody registered gives none.
class TSatFactory {
public:
    using Criador = std::function<std::shared_ptr<ISat>()>;
    static void Registrar(int equipamento, Criador criador);   // an empty creator removes the kind
    // Raises "TSatFactory.GetTSat: " + the cause.
    static std::shared_ptr<ISat> GetTSat();
    // Tests give the setting here; otherwise it comes from the SAT settings (sat/ConfigSat.h).
    static void SetEquipamento(std::function<int()> leitor);
};

// The program's SAT/MF-e interface, or none.
extern std::shared_ptr<ISat> InstanciaSat;

// Where an authorised CF-e is kept when its Aut folder refused it (<data folder>/SAT/xml-nao-gravado/,
// named "<key>-cfe.xml"): read wherever that CF-e's file is looked for.
QString PastaCFeNaoGravado();
QString ArquivoCFeNaoGravado(const QString &chave);
