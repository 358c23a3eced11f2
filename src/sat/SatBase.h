#pragma once
// What both SAT back-ends share: the SAT, Integrador and mail components, the session numbers
// kept in the station's configuration file, the filing of every CF-e XML by month, printing,
// mail and the CF-e that a counter sale becomes. One instance serves the whole run (whichever
// back-end made it first); the back-ends (SatFx.h, the MF-e one) carry out the device calls.
#include "fiscal_xml/Conversao.h"
#include "mail/MailSender.h"
#include "sat/Sat.h"
#include "sat/SatEnumerators.h"
#include "sat/SatErros.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// The device may have issued, but its reply is lost (a time-out, a reply that cannot be read):
// the sale's session is asked for its fate.
class ERespostaPerdida : public ESat {
public:
    using ESat::ESat;
    QString className() const override { return QStringLiteral("ERespostaPerdida"); }
};

class TFxIntegrador;
class TFxSAT;
class TFxSATExtratoESCPOS;
class TFxSATExtratoFortes;
class TSATDto;

class TSat : public ISat {
public:
    ~TSat() override;
    TSat(const TSat &) = delete;
    TSat &operator=(const TSat &) = delete;

    // There is no public construction: always raises "Para obter um TSat invoque o método GetIntance".
    [[noreturn]] static void Create();
    // Drops the run's instance; errors are swallowed.
    static void DeleteInstance();
    static bool InstanceIsNull();

    bool Iniciar() override;
    bool Parar() override;
    void ImprimirCFe(const QString &NomeArquivo) override;
    void ImprimirCFeCancelado(const QString &NomeArquivo) override;
    TReturnList<QString> GetXMLsPeriodo(const QDate &aInicio, const QDate &aFim) override;
    TReturnString GetXML() override;
    TReturnBoolean EnviarEmail(const QString &xml, const QString &email) override;
    // The same on both back-ends; errors reach the caller.
    std::unique_ptr<TConfigImpressao> GetConfigImpressao() override { return ConfigImpressaoDoComponente(); }
    std::unique_ptr<TConfigRede> GetConfigRede() override { return ConfigRedeDoComponente(); }
    std::unique_ptr<TConfigSat> GetConfigSat() override { return ConfigSatDoComponente(); }
    void GerarXMLInterfaceRede(const QString &NomeArquivo) override;
    void LerXMLInterfaceRede(const QString &NomeArquivo) override;
    void SetConfigImpressao(const TConfigImpressao *Configuracoes) override { AplicarConfigImpressao(Configuracoes); }
    void SetConfigRede(const TConfigRede *Configuracoes) override;
    bool EnviarPagamento(const QString &AChaveRequisicao, const QString &ASerialPOS, const QString &ACodigoEstabelecimento,
                         double AIcmsBase, double AValorTotalVenda, QString &AMsgRetorno) override;
    bool VerificarStatusValidador(const QString &AIdPagamento, QString &AMsgRetorno) override;
    bool EnviarStatusValidador(const QString &AIdPagamento, const QString &ACodigoAutorizacao, const QString &ABin,
                               const QString &ADonoCartao, const QString &ADataExpiracao,
                               const QString &AInstituicaoFinanceira, const QString &AParcelas,
                               const QString &ACodigoPagamento, double AValorPagamento, const QString &ATipo,
                               const QString &AUltimosQuatroDigitos, QString &AMsgRetorno) override;
    bool RespostaFiscal(const QString &AIdPagamento, const QString &AChaveAcesso, const QString &ANsu,
                        const QString &ANumerodeAprovacao, const QString &ABandeira, const QString &AAdquirente,
                        const QString &AImpressaoFiscal, const QString &ANumeroDocumento, QString &AMsgRetorno) override;
    TRespVPFE &GetRespVPFE() override { return RespVPFE; }
    qint64 VendaSemResposta() override;
    TDesfecho ConsultarVendaSemResposta(qint64 idVenda, TSATDto &Venda) override;
    void EncerrarVendaSemResposta(qint64 idVenda) override;
    QString CancelamentoSemResposta() override;
    TDesfecho ConsultarCancelamentoSemResposta(const QString &chave) override;
    // The card brand's code: 1-9 as given, a brand's name by its word, anything else "99".
    static QString CodigoBandeira(const QString &texto);

    // The components, for the program's wiring and for tests.
    TFxSAT &FxSAT() { return *FxSAT1; }
    TFxIntegrador &FxIntegrador() { return *FxIntegrador1; }
    TMailConta &FxMail() { return m_fxMail; }
    bool bCarregarLogo = true;

    // An error's text (the program's own message when it is one of ours).
    static QString TextoErro(const std::exception &e);
    // Where a sale whose reply was lost waits for its fate: <data folder>/SAT/venda-sem-resposta.txt.
    static QString ArquivoVendaPendente();
    // Where a cancellation whose reply was lost waits: <data folder>/SAT/cancelamento-sem-resposta.txt.
    static QString ArquivoCancelamentoPendente();

protected:
    TSat();
    // The real construction, run once right after the back-end's object is made.
    virtual void CreatePrivate();

    // The run's one instance (shared by both back-ends); made by `criar` on first use, errors
    // raised again as "TSatFx.GetInstance: " + the cause.
    static std::shared_ptr<ISat> ObterInstancia(const std::function<std::shared_ptr<TSat>()> &criar);

    // The next session number: the stored one + 1 (999999 wraps to 1), stored unless NaoGravar;
    // a SAT call with a lost reply pending reuses the lost number once.
    int ProximoNumeroSessao(bool ParaIntegrador, bool NaoGravar);
    // False for a rejected sale (6001-6010); otherwise the reply counts as lost and the next SAT
    // session number reuses the sale's.
    bool VerificarErroPerda(int codigo);
    // A new sale or cancellation: a pending reuse is dropped, the command draws a new number.
    void DescartarReuso() { bVerificarErroPerda = false; }
    // Files a CF-e XML under its kind's folder and the month's "yyyymm" folder, bytes as given.
    // Tipo 0 sale data, 1 cancellation request (Nome: the key), 2 cancelled, 3 authorised (Nome: the key).
    void SalvarXMLCFe(const QByteArray &xml, const QString &Nome, int Tipo);
    // Deletes the plain files directly inside the Integrador folders; a folder that is empty,
    // relative or missing is left alone.
    void LimparPastasIntegrador();

    // Shared by both back-ends' sale: checks the sale and fills the CF-e model from it (raises
    // ESat before anything is filed or sent); answers the sale data to send.
    QByteArray MontarVenda(TSATDto *Venda);
    // Issues the sale data `dados`. A sale left unresolved (its reply lost, see below) is settled
    // first by asking the device for its session: the same sale data adopts that CF-e and sends
    // nothing; another sale's CF-e is filed and shown, a rejected or unknown session is dropped,
    // and no answer sends nothing (ESat). Then the data is filed and sent (`enviar`, which raises
    // ERespostaPerdida or EFxSATRespostaIncompleta for a lost reply); while the reply is lost the
    // session is asked for (`consultar`, any failure still lost; from the second round the
    // operator decides). A No leaves the sale unresolved: its session and data are kept in the
    // data folder (they survive a restart) until the device tells its fate. An authorised CF-e is
    // written back first, then filed (see GravarAutorizado).
    bool EmitirVenda(TSATDto &Venda, const QByteArray &dados, const QString &tituloStatus,
                     const std::function<void()> &enviar, const std::function<void(int sessao)> &consultar,
                     const QString &legendaPergunta);
    // The unresolved sale: its session number, the counter sale it is for (0 none) and the sale
    // data sent under it.
    struct TVendaPendente {
        int sessao = 0;
        qint64 idVenda = 0;
        QByteArray dados;
    };
    static bool LerVendaPendente(TVendaPendente &v);
    // Raises ESat when it cannot be written.
    static void GravarVendaPendente(const TVendaPendente &v);
    static void DescartarVendaPendente();
    // Files an authorised CF-e as SalvarXMLCFe type 3 does; never raises: when that fails the XML
    // goes to <data folder>/SAT/xml-nao-gravado/ and the operator is told the cause.
    void GravarAutorizado(const QByteArray &xml, const QString &nome);
    // The fixed sale of the end-to-end test, as sale data.
    QByteArray MontarVendaTeste();
    // Cancellation request of the loaded (or given) CF-e, filed; answers the request.
    void PrepararCancelamento(const QString &NomeArquivo);
    void SalvarCancelado();
    // Cancels the CF-e loaded by PrepararCancelamento through `enviar` (the component's
    // CancelarUltimaVenda): noted before it goes out, so that a lost reply (no code, or the
    // component's reading failed) is asked for by its session once and otherwise stays noted
    // until the device tells (ConsultarCancelamentoSemResposta). True when cancelled and filed.
    bool EmitirCancelamento(const std::function<void()> &enviar);
    // Asks the device for a session (the component's ConsultarNumeroSessao, by the back-end's way).
    virtual void ConsultarSessao(int sessao);
    // Configuration shared by both back-ends (the model is set by the caller).
    // The layout version read the same on any machine, "0.07" or "0,07"; ok false when it is no number.
    static double LerVersaoDadosEnt(const QString &texto, bool &ok);
    void AplicarConfigSat(const TConfigSat &c, double versaoDadosEnt);
    TResposta RespostaDoComponente(const QString &semResposta);
    TSatStatus StatusDoComponente();
    void AplicarConfigRede(const TConfigRede &c);
    std::unique_ptr<TConfigRede> ConfigRedeDoComponente();
    std::unique_ptr<TConfigImpressao> ConfigImpressaoDoComponente();
    void AplicarConfigImpressao(const TConfigImpressao *c);
    std::unique_ptr<TConfigSat> ConfigSatDoComponente();
    // The reply line: code as five digits, a blank, the message (or semResposta for code 0 or less).
    QString LinhaResposta(const QString &semResposta) const;
    QString LinhaErro(const QString &erro) const;
    // The checks of Ativar and AssociarAssinatura ("11111111111111" is the test CNPJ).
    static void ValidarCNPJ(const QString &cnpj, const QString &mensagem);
    static void ValidarUF(int uf);
    static QString LerArquivoCertificado(const QString &NomeArquivo);
    static void ExigirNomeArquivo(const QString &NomeArquivo);

    // The CF-e model cleared and filled from the component's configuration, indented by 3.
    void NovoCFe();

    // Conversions into the CF-e model's codes.
    static TfisCodigoMP CodigoToCodigoMP(int codigo);
    static TfisCSTIcms CstToCSTIcms(TCstCsosn cst);
    static TfisCSOSNIcms CstToCSOSN(TCstCsosn cst);
    static TfisRegTribISSQN RegTribISSQNToPcn(TRegimeTributarioISSQN v);
    static TfisindRatISSQN RateioToIndRatISSQN(bool v);

    // Shows the hourglass cursor for its lifetime.
    class TAmpulheta {
    public:
        TAmpulheta();
        ~TAmpulheta();
        TAmpulheta(const TAmpulheta &) = delete;
        TAmpulheta &operator=(const TAmpulheta &) = delete;
    private:
        bool m_ativa = false;
    };

    QString sCodAtiv, sAssinatura;
    QString fDirOutput, fDirInput;
    QString fDirArquivoAut, fDirArquivoEnvio, fDirArquivoCanc;
    QString fChaveAcessoValidador;
    bool bIntegradorAtivo = false;
    bool bVerificarErroPerda = false;
    int nNumeroSessao = 0;
    // The Integrador goes after the SAT component (the MF-e model borrows it).
    std::unique_ptr<TFxIntegrador> FxIntegrador1;
    std::unique_ptr<TFxSAT> FxSAT1;
    std::unique_ptr<TFxSATExtratoESCPOS> FxSATExtratoESCPOS1;
    std::unique_ptr<TFxSATExtratoFortes> FxSATExtratoFortes1;
    TMailConta m_fxMail;

    TRespVPFE RespVPFE;

private:
    void imprimir(bool cancelamento);
    // Writes the authorised CF-e back into the sale and files it; a key that cannot be read files
    // it under the session number and keeps the sale unresolved, so it is never issued again.
    void ConcluirVenda(TSATDto &Venda, const TVendaPendente &venda);
    bool vfpe(const QString &rotulo, QString &AMsgRetorno, const std::function<bool()> &chamada);
};
