/*
 * Sends one HTTPS request over Qt Network and holds the caller until it has finished or run out of
 * time. Execute first checks the address, the TLS version and the trusted-certificate file, and
 * raises on a bad one before the request starts. A failure of the exchange itself does not raise:
 * it is left in InternalErrorCode and, as text for the operator, in the description that
 * LastErrorDesc returns. TLS, proxy and time-out choices are read from the facade during each
 * call, so a changed setting counts from the next request.
 */
#include "nfe/dfe/DFeHttpQt.h"
#include "core/DeviceWait.h"
#include "fiscal_xml/FxDFeException.h"
#include "nfe/dfe/DFeSSL.h"
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <optional>

namespace {

// The facade's proxy for every host but this machine's own.
class TProxySemLoopback : public QNetworkProxyFactory {
public:
    explicit TProxySemLoopback(const QNetworkProxy &proxy) : m_proxy(proxy) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &q) override
    {
        const QString host = q.peerHostName();
        const QHostAddress ip(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || (!ip.isNull() && ip.isLoopback()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {m_proxy};
    }

private:
    QNetworkProxy m_proxy;
};

// The TLS versions a value asks for; none when this build cannot offer it.
std::optional<QSsl::SslProtocol> protocolo(TSSLType t)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    switch (t) {
    // A group of versions, not a single one; Execute exempts it from the isProtocolSupported test.
    case LT_all: return QSsl::SecureProtocols;
    case LT_TLSv1: return QSsl::TlsV1_0;
    case LT_TLSv1_1: return QSsl::TlsV1_1;
    case LT_TLSv1_2: return QSsl::TlsV1_2;
    case LT_TLSv1_3: return QSsl::TlsV1_3;
    // With no default label the compiler can warn when a new TSSLType has no case. These three end
    // in nullopt, which Execute turns into an exception.
    case LT_SSLv2:
    case LT_SSLv3:
    case LT_SSHv2: break;
    }
    QT_WARNING_POP
    return std::nullopt;
}

// The failure as the operator reads it, by its kind: an HTTP answer by its code.
QString descricaoDaFalha(QNetworkReply::NetworkError erro, int codigoHttp)
{
    // A status above zero means that the server did answer, so its code outranks Qt's error kind;
    // the switch is reached only when no status arrived.
    if (codigoHttp > 0) return QStringLiteral("O servidor respondeu HTTP %1").arg(codigoHttp);
    switch (erro) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("O servidor recusou a conexão");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("O servidor fechou a conexão antes de responder");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("Servidor não encontrado");
    case QNetworkReply::TimeoutError: return QStringLiteral("O servidor não respondeu a tempo");
    case QNetworkReply::OperationCanceledError: return QStringLiteral("A conexão foi cancelada");
    case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("Falha na conexão segura (TLS) com o servidor");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("A rede está indisponível");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: return QStringLiteral("Falha na conexão com o proxy");
    case QNetworkReply::ProxyAuthenticationRequiredError: return QStringLiteral("O proxy recusou o usuário ou a senha");
    default: return QStringLiteral("Falha na comunicação com o servidor (erro %1)").arg(int(erro));
    }
}

// A certificate fault of the server, in the operator's words.
QString descricaoDaFalhaTls(const QSslError &e)
{
    // Different codes can share a text, and one handshake can report several faults, so Execute
    // drops the repeats.
    switch (e.error()) {
    case QSslError::CertificateExpired: return QStringLiteral("O certificado do servidor está vencido");
    case QSslError::CertificateNotYetValid: return QStringLiteral("O certificado do servidor ainda não é válido");
    case QSslError::HostNameMismatch: return QStringLiteral("O certificado do servidor é de outro endereço");
    case QSslError::CertificateRevoked: return QStringLiteral("O certificado do servidor foi revogado");
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate: return QStringLiteral("O emissor do certificado do servidor é desconhecido");
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain: return QStringLiteral("O certificado do servidor é autoassinado e não é confiável");
    default: return QStringLiteral("O certificado do servidor não é confiável");
    }
}

} // namespace

void TDFeHttpQt::Execute()
{
    PrepararConexao();
    // Cleared before the checks below can raise, or LastErrorDesc would still tell of an earlier
    // request.
    m_erro.clear();
    // The signed message never goes in clear, and only TLS verifies the server before it is sent.
    if (QUrl(URL).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw EFxDFeException(QStringLiteral("O endereço do serviço deve usar HTTPS: ") + URL);

    const std::optional<QSsl::SslProtocol> versao = protocolo(m_ssl.SSLType());
    if (!versao || (*versao != QSsl::SecureProtocols && !QSslSocket::isProtocolSupported(*versao)))
        throw EFxDFeException(QStringLiteral("%1, não suporta %2")
                                  .arg(QSslSocket::sslLibraryVersionString(), NomeSSLType(m_ssl.SSLType())));

    // A copy of the process default: the version, roots and client identity set here hold for this
    // request alone.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(*versao);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_ssl.ArquivoCAs().isEmpty()) {
        const QList<QSslCertificate> cas = QSslCertificate::fromPath(m_ssl.ArquivoCAs(), QSsl::Pem);
        // An empty list covers both a missing file and one without a readable PEM certificate.
        // Going on would quietly leave just the default roots.
        if (cas.isEmpty())
            throw EFxDFeException(QStringLiteral("Arquivo de certificados confiáveis inválido ou não encontrado: ") +
                                  m_ssl.ArquivoCAs());
        tls.addCaCertificates(cas);
    }
    if (m_ssl.UseCertificateHTTP()) {
        const TIdentidadeTLS id = m_ssl.SSLCryptClass().IdentidadeTLS();
        // An empty identity is no error here: the handshake goes on without a client certificate
        // and the server decides whether to accept that.
        if (!id.vazia()) {
            tls.setLocalCertificate(id.Certificado);
            tls.setPrivateKey(id.Chave);
        }
    }

    QNetworkRequest req{QUrl(URL)};
    req.setSslConfiguration(tls);
    // A redirect comes back as the answer, with its 3xx code. Following it would carry the message
    // to an address that the scheme test above has not seen.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setHeader(QNetworkRequest::ContentTypeHeader, MimeType);
    if (!SoapAction.isEmpty())
        req.setRawHeader("SOAPAction", '"' + SoapAction.toUtf8() + '"');
    // Set after the headers above, so an entry of HeaderReq replaces one of the same name.
    for (const auto &[nome, valor] : HeaderReq)
        req.setRawHeader(nome, valor);

    QNetworkAccessManager rede;
    if (!m_ssl.ProxyHost().isEmpty()) {
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, m_ssl.ProxyHost(), quint16(m_ssl.ProxyPort().toUInt()));
        if (!m_ssl.ProxyUser().trimmed().isEmpty()) {
            proxy.setUser(m_ssl.ProxyUser());
            proxy.setPassword(m_ssl.ProxyPass());
        }
        // The manager takes ownership of the factory, hence no delete.
        rede.setProxyFactory(new TProxySemLoopback(proxy));
    } else {
        // Without an explicit NoProxy the manager would fall back on the application-wide proxy
        // settings.
        rede.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    QNetworkReply *resp = Method.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0
                              ? rede.get(req)
                              : rede.sendCustomRequest(req, Method.toUtf8(), DataReq);
    QStringList errosTls;
    // The faults are only collected. As ignoreSslErrors is not called, the handshake still fails
    // and the finished signal follows.
    QObject::connect(resp, &QNetworkReply::sslErrors, resp, [&errosTls](const QList<QSslError> &erros) {
        for (const QSslError &e : erros)
            errosTls << descricaoDaFalhaTls(e);
    });
    QEventLoop espera;
    QTimer limite;
    limite.setSingleShot(true);
    bool esgotou = false;
    QObject::connect(resp, &QNetworkReply::finished, &espera, &QEventLoop::quit);
    // The abort makes the reply finish, and that signal ends the loop. The flag is needed because
    // Qt reports the abort as a mere cancellation, which would hide the time-out from the
    // operator.
    QObject::connect(&limite, &QTimer::timeout, &espera, [&] {
        esgotou = true;
        resp->abort();
    });
    if (m_ssl.TimeOut() > 0)
        limite.start(m_ssl.TimeOut());
    // A reply that is already finished may have no signal left to give, so the loop is entered
    // only for a pending one.
    if (!resp->isFinished()) {
        // A device wait: the timers that use the shared connection skip while it runs.
        DeviceWait::TDeviceWaitGuard aguardando;
        // User input is held back so that a click cannot start another operation inside this wait.
        espera.exec(QEventLoop::ExcludeUserInputEvents);
    }
    limite.stop();

    HTTPResultCode = resp->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (resp->isOpen())
        DataResp = resp->readAll();
    for (const auto &par : resp->rawHeaderPairs())
        HeaderResp << par;
    // Qt also reports HTTP codes of 400 and above as errors, so a 500 gets here with its body
    // already read into DataResp.
    if (resp->error() != QNetworkReply::NoError) {
        InternalErrorCode = int(resp->error());
        QStringList partes;
        if (esgotou)
            partes << QStringLiteral("Tempo limite de %1 ms esgotado").arg(m_ssl.TimeOut());
        else
            partes << descricaoDaFalha(resp->error(), HTTPResultCode);
        for (const QString &e : errosTls)
            if (!partes.first().contains(e) && !partes.contains(e))
                partes << e;
        m_erro = partes.join(QStringLiteral("; "));
    }
    delete resp;
}
