#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>

class TFxDFe;
class TConfiguracoes;
class TGerador;

// One exchange with a tax authority's web service: find the address, build the body, wrap it in a
// SOAP 1.2 envelope, save the request when asked, send it over HTTPS with the shop's certificate
// (or through the Integrador), extract the reply body, let the concrete service read it, save the
// reply and turn any failure of the send or the reading into one exception whose text is the
// service's own first line, CR LF and the caught message. Failures while preparing or building the
// request propagate as they are. Runs on the caller's thread, one exchange at a time; the owner
// component is borrowed and must outlive the service. XML is UTF-8 bytes.
class TDFeWebService {
public:
    explicit TDFeWebService(TFxDFe &owner);
    virtual ~TDFeWebService();
    TDFeWebService(const TDFeWebService &) = delete;
    TDFeWebService &operator=(const TDFeWebService &) = delete;

    QString SoapVersion = QStringLiteral("soap12");
    QString SoapEnvelopeAtributtes;
    QString HeaderElement = QStringLiteral("nfeCabecMsg");   // empty: no SOAP header
    QString BodyElement = QStringLiteral("nfeDadosMsg");
    QString CabMsg;                                          // always empty
    QByteArray DadosMsg;
    QByteArray EnvelopeSoap;
    QByteArray RetornoWS;   // the whole SOAP reply
    QByteArray RetWS;       // the result element's content
    QString Msg;
    QString URL;
    QString VersaoServico;  // "4.00"
    QString ArqEnv;         // suffix of the saved request; empty: not saved
    QString ArqResp;        // suffix of the saved reply; empty: not saved
    QString Servico;        // namespace of the header and body elements
    QString SoapAction;
    QString MimeType;       // empty: the transport's default
    // The request was handed to the transport (or the Integrador) since the last Clear: from then
    // on a failure may have left the authority holding what was sent.
    bool Transmitido = false;

    virtual void RegistrarLog(const QString &texto, bool exibir = false);
    // Through the owner's GerarException, which returns only when its log handler took the text.
    virtual void LancarExcecao(const QString &texto, std::exception_ptr erro = nullptr);
    virtual void PrepararServico();
    virtual void DefinirServicoEAction();
    virtual void DefinirURL();
    virtual void DefinirDadosMsg();
    virtual void DefinirParametrosIntegrador();
    virtual void MontarEnvelopeSoap();
    virtual void GravarEnvio();
    virtual void TransmitirEnvelope();
    virtual bool TratarResposta();
    virtual void GravarResposta();
    virtual void EncerrarServico();
    virtual void VerificarResposta();
    virtual QString ObterUrlWsdl();
    virtual void AssinarDados(const QByteArray &xml, const QString &docElement, const QString &infElement,
                              const QString &msgErro, const QString &signatureNode = QString(),
                              const QString &selectionNamespaces = QString(), const QString &idSignature = QString());
    virtual QString MontarMsgLog();
    virtual QString MontarMsgErro(std::exception_ptr erro);
    virtual QString MontarCabecalhoSoap();
    virtual QString GerarVersaoDadosSoap();
    virtual QString MontarUFSoap();
    virtual QString MontarPrefixoArquivo();
    virtual void Clear();
    virtual bool Executar();

    // True when the owner has an Integrador attached.
    bool UsarIntegrador() const;
    // The configuration's alert format, accent, blank and indentation switches and line-break
    // replacement into a message writer; the time-zone values into the shared time-zone object.
    void CopiarOpcoesGerador(TGerador &gerador);

    // Reply extraction: the content of the first of `elementos` whose trimmed content is not
    // empty, found by name in any case, with or without a namespace prefix.
    static QByteArray ExtrairConteudo(const QByteArray &resposta, const QStringList &elementos);
    // The body as the readers take it: UTF-8 text with the accent entities replaced, and the five
    // standard entities undone only when the whole body came escaped.
    static QString DecodificarResposta(const QByteArray &corpo);
    // The SOAP reply inside the Integrador's reply fields; raises EFxDFeException when there is none.
    static QByteArray RespostaDoIntegrador(const QStringList &campos);
    // The text without a leading XML declaration.
    static QByteArray SemDeclaracao(const QByteArray &xml);

protected:
    [[noreturn]] void falhar(const QString &texto);
    QString nomeClasse() const;
    // The result elements searched in the reply, in order.
    virtual QStringList ElementosResposta() const { return {}; }
    // RetWS from RetornoWS by ElementosResposta, then VerificarResposta.
    void ExtrairResposta();
    // A reply body that no reader took: its root was not the one expected.
    [[noreturn]] static void naoReconhecida(const QByteArray &corpo);

    TFxDFe &m_owner;
    TConfiguracoes &m_configuracoes;
    QString m_classe;   // the class name texts name; set by each service's constructor
};
