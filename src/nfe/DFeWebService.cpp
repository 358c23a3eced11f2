/*
 * Runs one SOAP exchange as a fixed sequence whose steps a concrete service fills in; several base
 * steps only raise. Executar prepares the address and action, has DadosMsg built, wraps it in
 * EnvelopeSoap, saves both, sends them, and lets TratarResposta read the reply. The raw reply
 * lands in RetornoWS and the part cut out of it in RetWS. The Integrador, when the owner has one,
 * replaces the direct SSL route. Errors pass through the owner's GerarException, which may return
 * instead of throwing.
 */
#include "nfe/DFeWebService.h"
#include "core/Clock.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/Gerador.h"
#include "fiscal_xml/TimeZone.h"
#include "nfe/FxDFe.h"
#include "nfe/XmlUTF8.h"
#include "sat/Integrador.h"
#include <QRegularExpression>

namespace {

// Upper-case letters are left out because this runs on the lower-cased copy.
bool caractereDeNome(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// Requiring one of these after a name keeps a search for "ret" from stopping at "<retorno>".
bool fimDeNome(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The content of the first element `nome` (lower case) in `texto`, whose lower-case copy is
// `minusc`: plain first, else with a namespace prefix. False when there is none or it is cut short.
bool conteudoDe(const QByteArray &texto, const QByteArray &minusc, const QByteArray &nome, QByteArray &conteudo)
{
    // The plain pass covers the whole text first, so an unprefixed element wins even over a
    // prefixed one standing earlier.
    for (const bool comPrefixo : {false, true}) {
        qsizetype i = 0;
        while ((i = minusc.indexOf(nome, i)) >= 0) {
            const qsizetype fimNome = i + nome.size();
            const qsizetype inicio = i;
            // Moved on before the tests, so that each "continue" resumes past this occurrence
            // instead of finding it again.
            i = fimNome;
            if (fimNome >= minusc.size() || !fimDeNome(minusc.at(fimNome)) || inicio == 0)
                continue;
            qsizetype abre = inicio - 1;
            if (comPrefixo) {
                if (minusc.at(abre) != ':')
                    continue;
                // Walks back over the prefix: in "<soap:body>" it starts at "p" and stops at "<".
                // An empty prefix, as in "<:body>", is rejected.
                qsizetype p = abre - 1;
                while (p >= 0 && caractereDeNome(minusc.at(p)))
                    --p;
                if (p < 0 || p == abre - 1 || minusc.at(p) != '<')
                    continue;
                abre = p;
            } else if (minusc.at(abre) != '<') {
                continue;
            }
            // Keeps the prefix, so the closing tag looked for is "</soap:body" and not "</body".
            const QByteArray qualificado = minusc.mid(abre + 1, fimNome - abre - 1);
            const qsizetype gt = minusc.indexOf('>', fimNome);
            if (gt < 0)
                return false;
            // A self-closed element counts as found with empty content; ExtrairConteudo then goes
            // on to its next candidate.
            if (minusc.at(gt - 1) == '/') {
                conteudo.clear();
                return true;
            }
            const QByteArray fecha = "</" + qualificado;
            qsizetype f = gt + 1;
            while ((f = minusc.indexOf(fecha, f)) >= 0) {
                qsizetype k = f + fecha.size();
                // Blanks may stand before the closing ">". Any other character means a longer name
                // that merely starts alike, and the search goes on.
                while (k < minusc.size() && (minusc.at(k) == ' ' || minusc.at(k) == '\r' || minusc.at(k) == '\n'))
                    ++k;
                if (k < minusc.size() && minusc.at(k) == '>') {
                    // Lower-casing works byte for byte, so positions found in the copy also hold
                    // in the original, whose letter case is kept.
                    conteudo = texto.mid(gt + 1, f - gt - 1);
                    return true;
                }
                f += fecha.size();
            }
            // An opening tag without its end stops the search altogether; the prefixed pass is not
            // tried.
            return false;
        }
    }
    return false;
}

// Checks length and alphabet only. Empty text passes and decodes to nothing.
bool base64Valido(const QString &s)
{
    if (s.size() % 4 != 0)
        return false;
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    return re.match(s).hasMatch();
}

} // namespace

// The default attributes bind the prefix soap12; a SoapVersion with another prefix needs
// attributes that bind that one.
TDFeWebService::TDFeWebService(TFxDFe &owner)
    : SoapEnvelopeAtributtes(QStringLiteral("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                            "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"")),
      m_owner(owner), m_configuracoes(owner.Configuracoes()), m_classe(QStringLiteral("TDFeWebService"))
{
}

TDFeWebService::~TDFeWebService() = default;

QString TDFeWebService::nomeClasse() const { return m_classe; }

// Never returns: either the owner's handler throws or the line below does. Callers with a result
// type rely on this to end without a return statement.
void TDFeWebService::falhar(const QString &texto)
{
    LancarExcecao(texto);
    // The log handler took it: the exchange still cannot go on.
    throw EFxDFeException(texto);
}

void TDFeWebService::RegistrarLog(const QString &texto, bool exibir)
{
    if (texto.isEmpty())
        return;
    bool tratado = false;
    m_owner.FazerLog(texto, tratado);
    // The box needs all three: a log handler that left the text untreated, a caller that asks for
    // display, and the Visualizar setting.
    if (!tratado && exibir && m_configuracoes.WebServices().Visualizar)
        MsgBox(texto, QStringLiteral("Mensagem"), 64);
}

// Can return normally when the owner's handler absorbs the error, so a caller that must stop has
// to throw or return itself. A given exception's text follows the message on a new line.
void TDFeWebService::LancarExcecao(const QString &texto, std::exception_ptr erro)
{
    QString msg = texto;
    if (erro)
        msg += QStringLiteral("\r\n") + ErrorReport::textOf(erro);
    m_owner.GerarException(msg);
}

void TDFeWebService::Clear()
{
    // Drops what an earlier run left, so a failed exchange cannot show the previous reply.
    // EnvelopeSoap stays until MontarEnvelopeSoap overwrites it.
    DadosMsg.clear();
    RetornoWS.clear();
    RetWS.clear();
    Msg.clear();
    Transmitido = false;
    if (UsarIntegrador())
        m_owner.Integrador()->Clear();
}

void TDFeWebService::PrepararServico()
{
    Clear();
    DefinirURL();
    if (URL.isEmpty())
        falhar(QStringLiteral("URL não definida para: ") + nomeClasse());
    DefinirServicoEAction();
    if (Servico.isEmpty())
        falhar(QStringLiteral("Servico não definido para: ") + nomeClasse());
    if (SoapAction.isEmpty())
        falhar(QStringLiteral("SoapAction não definido para: ") + nomeClasse());
    // "*" lets a service declare that it has no action: it passes the empty check above and only
    // then becomes empty.
    if (SoapAction == QLatin1String("*"))
        SoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction()
{
    Servico.clear();
    SoapAction.clear();
    falhar(QStringLiteral("DefinirServicoEAction não implementado para: ") + nomeClasse());
}

void TDFeWebService::DefinirURL() { falhar(QStringLiteral("DefinirURL não implementado para: ") + nomeClasse()); }

void TDFeWebService::DefinirDadosMsg()
{
    DadosMsg.clear();
    falhar(QStringLiteral("DefinirDadosMsg não implementado para: ") + nomeClasse());
}

void TDFeWebService::DefinirParametrosIntegrador()
{
    TFxIntegrador *integrador = m_owner.Integrador();
    if (!integrador)
        return;
    // Clearing comes first here; TransmitirEnvelope later adds "dados" to these same parameters,
    // so this must run before it.
    integrador->Clear();
    integrador->SetParametro(QStringLiteral("versaoDados"), VersaoServico);
    integrador->SetParametro(QStringLiteral("cUF"), QString::number(m_configuracoes.WebServices().UFCodigo()));
}

void TDFeWebService::MontarEnvelopeSoap()
{
    // Servico is the default namespace of both the header and body elements, so PrepararServico
    // must have run. DadosMsg goes in unescaped: it must already be well-formed XML without a
    // declaration, which XML allows only at the very start of a document.
    QByteArray e = "<" + SoapVersion.toUtf8() + ":Envelope " + SoapEnvelopeAtributtes.toUtf8() + ">";
    if (!HeaderElement.isEmpty())
        e += "<" + SoapVersion.toUtf8() + ":Header><" + HeaderElement.toUtf8() + " xmlns=\"" + Servico.toUtf8() +
             "\">" + MontarCabecalhoSoap().toUtf8() + "</" + HeaderElement.toUtf8() + "></" + SoapVersion.toUtf8() +
             ":Header>";
    e += "<" + SoapVersion.toUtf8() + ":Body><" + BodyElement.toUtf8() + " xmlns=\"" + Servico.toUtf8() + "\">" +
         DadosMsg + "</" + BodyElement.toUtf8() + "></" + SoapVersion.toUtf8() + ":Body></" + SoapVersion.toUtf8() +
         ":Envelope>";
    EnvelopeSoap = e;
}

void TDFeWebService::GravarEnvio()
{
    if (ArqEnv.isEmpty())
        return;
    const QString prefixo = MontarPrefixoArquivo();
    // The two settings are independent: Geral().Salvar keeps the bare message,
    // WebServices().Salvar the whole envelope under "-soap.xml".
    if (m_configuracoes.Geral().Salvar)
        m_owner.Gravar(prefixo + QLatin1Char('-') + ArqEnv + QStringLiteral(".xml"), DadosMsg);
    if (m_configuracoes.WebServices().Salvar)
        m_owner.Gravar(prefixo + QLatin1Char('-') + ArqEnv + QStringLiteral("-soap.xml"), EnvelopeSoap);
}

void TDFeWebService::GravarResposta()
{
    if (ArqResp.isEmpty())
        return;
    const QString prefixo = MontarPrefixoArquivo();
    // RetWS is the extracted part and is still empty when extraction failed; RetornoWS then holds
    // what actually arrived.
    if (m_configuracoes.Geral().Salvar)
        m_owner.Gravar(prefixo + QLatin1Char('-') + ArqResp + QStringLiteral(".xml"), RetWS);
    if (m_configuracoes.WebServices().Salvar)
        m_owner.Gravar(prefixo + QLatin1Char('-') + ArqResp + QStringLiteral("-soap.xml"), RetornoWS);
}

// The reply is the seventh field, decoded when it has the form of base64 and otherwise taken as
// text. A blank one falls through to the errors, even with seven fields or more.
QByteArray TDFeWebService::RespostaDoIntegrador(const QStringList &campos)
{
    QByteArray resposta;
    if (campos.size() >= 7) {
        const QString setimo = campos.at(6);
        resposta = base64Valido(setimo) ? QByteArray::fromBase64(setimo.toLatin1()) : setimo.toUtf8();
    }
    if (!resposta.trimmed().isEmpty())
        return resposta;
    // Three to five fields carry the Integrador's own error; two or six fields lack the field that
    // would hold it, so they read as a reply that makes no sense.
    if (campos.size() >= 3 && campos.size() <= 5)
        throw EFxDFeException(campos.at(2));
    throw EFxDFeException(QStringLiteral("Resposta do Integrador inválida\r") + campos.join(QStringLiteral("\r\n")));
}

void TDFeWebService::TransmitirEnvelope()
{
    RetWS.clear();
    RetornoWS.clear();
    TCertificadosConf &cert = m_configuracoes.Certificados();
    // The expiry date is asked for only when a certificate is configured by serial number, data or
    // file. A date that cannot be read does not block sending.
    if ((!cert.NumeroSerie().isEmpty() || !cert.DadosPFX.isEmpty() || !cert.ArquivoPFX().isEmpty()) &&
        cert.VerificarValidade) {
        const QDateTime venc = m_owner.SSL().CertDataVenc();
        if (venc.isValid() && venc < Clock::now())
            falhar(QStringLiteral("Data de Validade do Certificado já expirou: ") +
                   venc.toString(QStringLiteral("dd/MM/yyyy")));
    }

    // Works on a copy: the declaration added below is sent, but EnvelopeSoap and the file
    // GravarEnvio has already saved stay without it.
    QByteArray envio = EnvelopeSoap;
    // A signed envelope goes as the signer produced it: re-encoding would break its digest.
    if ((MimeType.isEmpty() || MimeType.contains(QLatin1String("xml"), Qt::CaseInsensitive)) &&
        !envio.toLower().contains("<signature") && !nfexml::DeclaradoUTF8(envio))
        envio.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

    // Set before the send, so it stays true when sending fails: it tells that transmission was
    // attempted, not that it succeeded.
    Transmitido = true;
    if (UsarIntegrador()) {
        TFxIntegrador &integrador = *m_owner.Integrador();
        // Base64 carries the envelope's bytes unchanged through a text parameter.
        integrador.SetParametro(QStringLiteral("dados"), QString::fromLatin1(envio.toBase64()));
        integrador.Enviar(true);
        RetornoWS = RespostaDoIntegrador(integrador.Respostas());
    } else {
        TDFeSSL &ssl = m_owner.SSL();
        RetornoWS = ssl.Enviar(envio, URL, SoapAction, MimeType);
    }
}

bool TDFeWebService::TratarResposta()
{
    falhar(QStringLiteral("TratarResposta não implementado para: ") + nomeClasse());
}

void TDFeWebService::EncerrarServico() {}

// The order of the names is their priority: the first with non-blank content wins, wherever it
// stands in the reply. Empty bytes mean that none matched.
QByteArray TDFeWebService::ExtrairConteudo(const QByteArray &resposta, const QStringList &elementos)
{
    const QByteArray minusc = resposta.toLower();
    for (const QString &e : elementos) {
        QByteArray conteudo;
        if (conteudoDe(resposta, minusc, e.toLower().toUtf8(), conteudo) && !conteudo.trimmed().isEmpty())
            return conteudo;
    }
    return QByteArray();
}

void TDFeWebService::ExtrairResposta()
{
    // RetWS is assigned before the check, which raises when nothing was extracted.
    RetWS = ExtrairConteudo(RetornoWS, ElementosResposta());
    VerificarResposta();
}

QByteArray TDFeWebService::SemDeclaracao(const QByteArray &xml)
{
    if (!xml.trimmed().startsWith("<?xml"))
        return xml;
    // For "<?xml …?><a/>" this gives "<a/>"; a declaration that is never closed leaves the text as
    // it came.
    const qsizetype fim = xml.indexOf("?>");
    return fim < 0 ? xml : xml.mid(fim + 2).trimmed();
}

void TDFeWebService::naoReconhecida(const QByteArray &corpo)
{
    throw EFxDFeException(QStringLiteral("Resposta do webservice não reconhecida.\r\n") + QString::fromUtf8(corpo));
}

void TDFeWebService::VerificarResposta()
{
    if (!RetWS.isEmpty())
        return;
    // The raw reply is attached because it may explain the failure, for example an HTML error page
    // or a SOAP fault.
    QString texto = QStringLiteral("Erro ao obter resposta do webservice.");
    if (!RetornoWS.isEmpty())
        texto += QStringLiteral("\r\n") + QString::fromUtf8(RetornoWS);
    throw EFxDFeException(texto);
}

QString TDFeWebService::DecodificarResposta(const QByteArray &corpo)
{
    QString t = QString::fromUtf8(corpo);
    // A body that is XML keeps its escapes: undoing them would turn an escaped "<" or "&" in a
    // reason into markup. Only a body sent as escaped text is turned back into XML.
    if (t.trimmed().startsWith(QLatin1String("&lt;"))) {
        t.replace(QLatin1String("&lt;"), QLatin1String("<"));
        t.replace(QLatin1String("&gt;"), QLatin1String(">"));
        t.replace(QLatin1String("&quot;"), QLatin1String("\""));
        t.replace(QLatin1String("&#39;"), QLatin1String("'"));
        t.replace(QLatin1String("&apos;"), QLatin1String("'"));
        // Must come last: "&amp;lt;" then ends as "&lt;", the escaped character the message meant.
        // Done first, it would end as a bare "<".
        t.replace(QLatin1String("&amp;"), QLatin1String("&"));
    }
    return nfexml::DecodificarEntidadesAcentos(t);
}

QString TDFeWebService::ObterUrlWsdl() { return m_owner.GetNameSpaceURI() + QStringLiteral("/wsdl/"); }

void TDFeWebService::AssinarDados(const QByteArray &xml, const QString &docElement, const QString &infElement,
                                  const QString &msgErro, const QString &signatureNode,
                                  const QString &selectionNamespaces, const QString &idSignature)
{
    try {
        // DadosMsg is assigned only once signing succeeds; on failure it keeps its earlier value
        // and the error is raised through falhar.
        DadosMsg = m_owner.SSL().Assinar(xml, docElement, infElement, signatureNode, selectionNamespaces, idSignature);
    } catch (...) {
        const QString texto = msgErro.isEmpty() ? ErrorReport::textOf(std::current_exception())
                                                : msgErro + QStringLiteral("\r\n") +
                                                      ErrorReport::textOf(std::current_exception());
        falhar(texto);
    }
}

// Empty text makes RegistrarLog do nothing, so a service that does not supply a message logs no
// outcome.
QString TDFeWebService::MontarMsgLog() { return QString(); }

QString TDFeWebService::MontarMsgErro(std::exception_ptr) { return QString(); }

QString TDFeWebService::MontarCabecalhoSoap() { return MontarUFSoap() + GerarVersaoDadosSoap(); }

// Needed only by services that set HeaderElement, since MontarEnvelopeSoap builds the header for
// those alone.
QString TDFeWebService::GerarVersaoDadosSoap()
{
    falhar(QStringLiteral("GerarVersaoDadosSoap não implementado para: ") + nomeClasse());
}

QString TDFeWebService::MontarUFSoap()
{
    return QStringLiteral("<cUF>") + QString::number(m_configuracoes.WebServices().UFCodigo()) +
           QStringLiteral("</cUF>");
}

// Read from the clock at each call, to the second, so the request and reply files of one exchange
// may carry different times.
QString TDFeWebService::MontarPrefixoArquivo() { return Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")); }

bool TDFeWebService::UsarIntegrador() const { return m_owner.Integrador() != nullptr; }

void TDFeWebService::CopiarOpcoesGerador(TGerador &gerador)
{
    TGeralConf &g = m_configuracoes.Geral();
    gerador.Opcoes.FormatoAlerta = g.FormatoAlerta();
    gerador.Opcoes.RetirarAcentos = g.RetirarAcentos;
    gerador.Opcoes.RetirarEspacos = g.RetirarEspacos;
    gerador.Opcoes.IdentarXML = g.IdentarXML;
    gerador.Opcoes.QuebraLinha = m_configuracoes.WebServices().QuebradeLinha;
    // Unlike the options above, the time zone goes to the object ObterTimeZoneConf gives, not to
    // this writer.
    ObterTimeZoneConf().Assign(m_configuracoes.WebServices().TimeZoneConf);
}

bool TDFeWebService::Executar()
{
    RegistrarLog(QStringLiteral("Inicio ") + nomeClasse());
    // Runs before the guard below exists, so a missing address or action raises without
    // EncerrarServico being called.
    PrepararServico();
    // The service's end runs on every path from here, also when building the request fails.
    struct TFim {
        TDFeWebService &s;
        ~TFim()
        {
            // An exception leaving a destructor would end the program, above all while another is
            // already unwinding.
            try {
                s.EncerrarServico();
            } catch (...) {
                // the exchange's own outcome is what the caller must see
            }
        }
    } fim{*this};

    // The message has to exist before the envelope that embeds it, and both before GravarEnvio, so
    // the request is on disk even if sending fails.
    DefinirDadosMsg();
    if (UsarIntegrador())
        DefinirParametrosIntegrador();
    MontarEnvelopeSoap();
    GravarEnvio();

    bool resultado = false;
    try {
        TransmitirEnvelope();
        // The inner block covers only the reading of the reply: by then there is something to log
        // and save, which is done before the error travels on. A failed transmission skips both.
        try {
            resultado = TratarResposta();
        } catch (...) {
            RegistrarLog(MontarMsgLog(), true);
            GravarResposta();
            throw;
        }
        RegistrarLog(MontarMsgLog(), true);
        GravarResposta();
    } catch (...) {
        const std::exception_ptr erro = std::current_exception();
        // The service's own message comes first and the original error's text after it. Errors
        // from logging or saving the reply arrive here too.
        LancarExcecao(MontarMsgErro(erro), erro);
        // Reached only when the owner's handler absorbed the error; otherwise the caller gets an
        // exception, not false.
        return false;
    }
    return resultado;
}
