/*
 * Speaks HTTP and JSON with the two delivery platforms behind one interface. A call clears
 * fRestRequest, fills it in and hands it to Executar, which sends it and waits in a nested event
 * loop for the reply, a failure or the time-out. The reply is then checked and turned into a
 * return record holding either the value or a message. Headers and the base address outlast a
 * request, which is how the authorization reaches later calls. The iFood client picks its base
 * address per call and gets a bearer token by password grant, while the Supermenu client sends a
 * fixed key.
 */
#include "delivery/DeliveryWeb.h"

#include "core/Clock.h"
#include "core/DeviceWait.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace delivery {

namespace {

const QString kEmAndamento = QStringLiteral("Comunicação com a plataforma em andamento.");

// An empty body does not parse and so counts as not JSON. doc is written only on success.
bool ehJson(const QByteArray &corpo, QJsonDocument *doc = nullptr)
{
    QJsonParseError erro{};
    const QJsonDocument d = QJsonDocument::fromJson(corpo, &erro);
    if (erro.error != QJsonParseError::NoError || d.isNull()) return false;
    if (doc) *doc = d;
    return true;
}

QString texto(const QByteArray &corpo) { return QString::fromUtf8(corpo); }

// A successful reply with a JSON body; otherwise the status text or the raw body as the message.
template <class R>
bool corpoJson(const R &resp, QJsonDocument &doc, QString &mensagem)
{
    // The status is tested first, so an error page is reported by its status text and its body is
    // not parsed.
    if (!resp.Sucesso()) {
        mensagem = resp.Motivo();
        return false;
    }
    if (!ehJson(resp.Corpo, &doc)) {
        mensagem = texto(resp.Corpo);
        return false;
    }
    return true;
}

}  // namespace

// Without a reply the local error text is given. With one it is the server's reason phrase, or the
// bare number such as "503" when the phrase is empty.
QString ADeliveryWeb::TResposta::Motivo() const
{
    if (!Respondeu) return Erro;
    return StatusTexto.isEmpty() ? QString::number(Status) : StatusTexto;
}

ADeliveryWeb::ADeliveryWeb(TTipoDeliveryWeb tipo, const TConexaoPlataforma &conexao)
    : fConexao(conexao), fBaseAtual(conexao.BaseURL), fRestClient(std::make_unique<QNetworkAccessManager>()),
      fTipoDelivery(tipo)
{
    // Redirects are followed, but not from https down to http, which would send the request
    // headers unencrypted.
    fRestClient->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // These headers belong to the client, not to one request: LimparRequest leaves them, and
    // Executar adds them to each request.
    SetCabecalho("Accept", "application/json, text/plain; q=0.9, text/html;q=0.8");
    SetCabecalho("Accept-Charset", "UTF-8, *;q=0.8");
    SetCabecalho("Cache-Control", "no-cache");
    SetCabecalho("Pragma", "no-cache");
}

ADeliveryWeb::~ADeliveryWeb() = default;

void ADeliveryWeb::LimparRequest() { fRestRequest = TRequest(); }

// Looks synchronous to its callers, but other timers and events run while it waits. Every outcome
// comes back in the TResposta: Respondeu tells whether the server answered, and otherwise Erro
// says why not.
ADeliveryWeb::TResposta ADeliveryWeb::Executar()
{
    TResposta r;
    // An event handled during the wait could call the same client again; that second call is
    // refused at once and does not disturb the first.
    if (fOcupado) {
        r.Erro = kEmAndamento;
        return r;
    }
    fOcupado = true;
    DeviceWait::TDeviceWaitGuard espera;

    // Each segment goes in percent-encoded, so an id cannot reach another resource.
    QString recurso = fRestRequest.Recurso;
    // An id "a/b" becomes "a%2Fb" and stays one segment. Braces are encoded as well, so an
    // inserted value cannot form a new placeholder.
    for (auto it = fRestRequest.Segmentos.cbegin(); it != fRestRequest.Segmentos.cend(); ++it)
        recurso.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    const QUrl url(fBaseAtual + QLatin1Char('/') + recurso, QUrl::StrictMode);

    QNetworkRequest req(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The file's certificates are added to the system's, not put in their place. A configured file
    // that yields none fails the call instead of going on without it.
    if (!fConexao.ArquivoCA.isEmpty()) {
        const QList<QSslCertificate> cas = QSslCertificate::fromPath(fConexao.ArquivoCA, QSsl::Pem);
        if (cas.isEmpty()) {
            // This return comes before the common ending, so the flag has to be cleared here;
            // otherwise the client would refuse every later call.
            fOcupado = false;
            r.Erro = QStringLiteral("Arquivo de certificados confiáveis inválido ou não encontrado: ") + fConexao.ArquivoCA;
            return r;
        }
        tls.addCaCertificates(cas);
    }
    req.setSslConfiguration(tls);
    // HTTP/2 replies carry no reason phrase, and Motivo prefers that phrase to the bare number.
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (auto it = fCabecalhos.cbegin(); it != fCabecalhos.cend(); ++it) req.setRawHeader(it.key(), it.value());

    QByteArray corpo = fRestRequest.Corpo;
    bool comCorpo = fRestRequest.TemCorpo;
    // A form takes precedence over Corpo. Names and values are encoded separately before joining,
    // so an "&" or "=" inside a password becomes "%26" or "%3D" and does not split the pair.
    if (!fRestRequest.Formulario.isEmpty()) {
        QList<QByteArray> pares;
        for (const auto &[nome, valor] : fRestRequest.Formulario)
            pares << QUrl::toPercentEncoding(nome) + '=' + QUrl::toPercentEncoding(valor);
        corpo = pares.join('&');
        comCorpo = true;
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    } else if (comCorpo) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json;charset=utf-8"));
    }

    QNetworkReply *resp = comCorpo ? fRestClient->sendCustomRequest(req, fRestRequest.Metodo, corpo)
                                   : fRestClient->sendCustomRequest(req, fRestRequest.Metodo);
    QStringList errosTls;
    // The errors are only collected for the message. ignoreSslErrors is not called, so a
    // certificate that fails verification still ends the connection.
    QObject::connect(resp, &QNetworkReply::sslErrors, resp, [&errosTls](const QList<QSslError> &erros) {
        for (const QSslError &e : erros) errosTls << e.errorString();
    });
    // The time-out counts on the program clock; the loop takes no user input.
    QEventLoop laco;
    QTimer relogio;
    // The limit is checked every 10 ms, so the wait can exceed it by about one such step.
    relogio.setInterval(10);
    bool esgotou = false;
    const qint64 inicio = Clock::elapsedMs();
    QObject::connect(resp, &QNetworkReply::finished, &laco, &QEventLoop::quit);
    QObject::connect(&relogio, &QTimer::timeout, &laco, [&] {
        if (Clock::elapsedMs() - inicio < fConexao.TempoLimiteMs) return;
        // Set before abort, because abort makes the reply emit finished, which ends the loop; the
        // code after it must already know that this was a time-out.
        esgotou = true;
        resp->abort();
    });
    relogio.start();
    // A reply that has already finished will not emit finished again, and a quit before exec has
    // no effect, so entering the loop then would wait for a signal that never comes.
    if (!resp->isFinished()) laco.exec(QEventLoop::ExcludeUserInputEvents);
    relogio.stop();

    const QVariant status = resp->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP error such as 404 or 500 still counts as an answer. The time-out is tested as well
    // because a status may have arrived before the body was cut off.
    if (!esgotou && status.isValid() && status.toInt() > 0) {
        r.Respondeu = true;
        r.Status = status.toInt();
        r.StatusTexto = QString::fromUtf8(resp->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()).trimmed();
        r.Corpo = resp->readAll();
    } else if (esgotou) {
        r.Erro = QStringLiteral("Tempo limite de %1 s esgotado na comunicação com a plataforma.").arg(fConexao.TempoLimiteMs / 1000);
    } else {
        // The general network error comes first, followed by those TLS errors that do not repeat
        // its text.
        QStringList partes{resp->errorString()};
        for (const QString &e : errosTls)
            if (!partes.contains(e)) partes << e;
        r.Erro = QStringLiteral("Falha na comunicação com a plataforma: ") + partes.join(QStringLiteral("; "));
    }
    // The reply is released by the event loop later, not deleted here, as Qt may still have events
    // queued for it.
    resp->deleteLater();
    fOcupado = false;
    return r;
}

// All or nothing: r stays a failure until the last lines, so one unusable element rejects the
// whole list, and the manager then neither records nor acknowledges any of it.
TReturnCustom<TListEvents> ADeliveryWeb::GetEvents()
{
    TReturnCustom<TListEvents> r;
    r.Clear();
    LimparRequest();
    fRestRequest.Metodo = "GET";
    fRestRequest.Recurso = QStringLiteral("events:polling");
    const TResposta resp = Executar();
    // Must come before corpoJson, which would report the 404 as a failure and end the manager's
    // cycle. For Supermenu a 404 remains an error.
    if (fTipoDelivery == TTipoDeliveryWeb::tdIfood && resp.Respondeu && resp.Status == 404) {
        // iFood's way of saying that nothing is pending.
        r.Value = std::make_shared<TListEvents>();
        r.HasError = false;
        return r;
    }
    QJsonDocument doc;
    if (!corpoJson(resp, doc, r.Mensage)) return r;
    // Valid JSON is not enough: an error object in place of the list is rejected here, not read as
    // an empty list.
    if (!doc.isArray()) {
        r.Mensage = QStringLiteral("Conversão de tipo inválida: a resposta não é uma lista JSON.");
        return r;
    }
    auto lista = std::make_shared<TListEvents>();
    for (const QJsonValue &v : doc.array()) {
        if (!v.isObject()) {
            r.Mensage = QStringLiteral("Conversão de tipo inválida: o elemento da lista não é um objeto JSON.");
            return r;
        }
        TEvents e;
        JSONFillObject(e, v.toObject());
        lista->push_back(std::move(e));
    }
    r.Value = lista;
    r.HasError = false;
    return r;
}

// ID is the event's correlation id as the manager passes it, and it travels as a path segment.
TReturnCustom<TOrder> ADeliveryWeb::GetOrder(const QString &ID)
{
    TReturnCustom<TOrder> r;
    r.Clear();
    LimparRequest();
    fRestRequest.Metodo = "GET";
    fRestRequest.Recurso = QStringLiteral("orders/{reference}");
    fRestRequest.Segmentos.insert(QStringLiteral("reference"), ID);
    const TResposta resp = Executar();
    QJsonDocument doc;
    if (!corpoJson(resp, doc, r.Mensage)) return r;
    if (!doc.isObject()) {
        r.Mensage = QStringLiteral("Conversão de tipo inválida: a resposta não é um objeto JSON.");
        return r;
    }
    auto pedido = std::make_shared<TOrder>();
    JSONFillObject(*pedido, doc.object());
    // The sale takes its date and time from this field, so a missing or unreadable one is replaced
    // by the current time.
    if (!pedido->CreatedAt.isValid()) pedido->CreatedAt = Clock::now();
    r.Value = pedido;
    r.HasError = false;
    return r;
}

// Ids is sent as the JSON body exactly as given, without a check here. The manager calls this only
// after its commit, since the platform may drop acknowledged events.
TReturnBoolean ADeliveryWeb::SetAcknowEvents(const QString &Ids)
{
    TReturnBoolean r;
    r.Clear();
    LimparRequest();
    fRestRequest.Metodo = "POST";
    fRestRequest.Recurso = QStringLiteral("events/acknowledgment");
    fRestRequest.Corpo = Ids.toUtf8();
    fRestRequest.TemCorpo = true;
    const TResposta resp = Executar();
    if (!resp.Sucesso()) {
        r.Mensage = resp.Motivo();
        return r;
    }
    // Supermenu must also answer with JSON, even on a successful status; otherwise the raw body
    // becomes the message. For iFood the status alone decides.
    if (fTipoDelivery == TTipoDeliveryWeb::td2Me && !ehJson(resp.Corpo)) {
        r.Mensage = texto(resp.Corpo);
        return r;
    }
    r.Value = true;
    r.HasError = false;
    return r;
}

// ---- Supermenu

TDelivery2Me::TDelivery2Me(const TConexaoPlataforma &conexao) : ADeliveryWeb(TTipoDeliveryWeb::td2Me, conexao) {}

// The key is sent as it stands, without the "Bearer " prefix that the iFood client adds to its
// token.
void TDelivery2Me::SetAuthorization(const QString &Authorization) { SetCabecalho("Authorization", Authorization.toUtf8()); }

// The result becomes the last part of the request path. Integrated has no counterpart on this
// platform and gives an empty text, which SetStatusOrder avoids by refusing that status first.
QString TDelivery2Me::StatusOrderToStr(TStatusOrder status)
{
    switch (status) {
    case TStatusOrder::soIntegrated: return QString();
    case TStatusOrder::soApproved: return QStringLiteral("APPROVED");
    case TStatusOrder::soDispatch: return QStringLiteral("OUT_FOR_DELIVERY");
    case TStatusOrder::soDelivered: return QStringLiteral("DELIVERED");
    case TStatusOrder::soRefused: return QStringLiteral("REFUSED");
    case TStatusOrder::soCancelled: return QStringLiteral("CANCELLED");
    }
    return QString();
}

TReturnBoolean TDelivery2Me::SetStatusOrder(const QString &ID, TStatusOrder StatusOrder)
{
    TReturnBoolean r;
    r.Clear();
    LimparRequest();
    if (StatusOrder == TStatusOrder::soIntegrated) {
        r.Mensage = QStringLiteral("Delivery Supermenu não suporta status de Integrado.");
        return r;
    }
    fRestRequest.Metodo = "PATCH";
    fRestRequest.Recurso = QStringLiteral("orders/{id}/statuses/{code}");
    fRestRequest.Segmentos.insert(QStringLiteral("id"), ID);
    fRestRequest.Segmentos.insert(QStringLiteral("code"), StatusOrderToStr(StatusOrder));
    const TResposta resp = Executar();
    // A 500 gets its own message because the order may already be in the requested status; it is
    // still returned as a failure.
    if (resp.Respondeu && resp.Status == 500) {
        r.Mensage = QStringLiteral("Não foi possível alterar a situação do pedido web. (pedido já pode estar na situação informada)");
        return r;
    }
    if (!resp.Sucesso()) {
        r.Mensage = resp.Motivo();
        return r;
    }
    if (!ehJson(resp.Corpo)) {
        r.Mensage = texto(resp.Corpo);
        return r;
    }
    r.Value = true;
    r.HasError = false;
    return r;
}

// Succeeds without a request, as the fixed key does not expire within this code; it exists so that
// both clients can be called alike.
TReturnBoolean TDelivery2Me::RefreshAuthorization()
{
    TReturnBoolean r;
    r.Clear();
    r.Value = true;
    r.HasError = false;
    return r;
}

// ---- iFood

TDeliveryIfood::TDeliveryIfood(const TConexaoPlataforma &conexao) : ADeliveryWeb(TTipoDeliveryWeb::tdIfood, conexao)
{
    SetBaseURL(0);
}

// 1 gives the "/v1.0" address, 3 gives "/v3.0", and any other value gives the plain address used
// for the token.
void TDeliveryIfood::SetBaseURL(int indice)
{
    switch (indice) {
    case 1: SetBaseAtual(BaseAPI() + QStringLiteral("/v1.0")); break;
    case 3: SetBaseAtual(BaseAPI() + QStringLiteral("/v3.0")); break;
    default: SetBaseAtual(BaseAPI()); break;
    }
}

// Requests a token with the password grant, sent as a form. The constructor of the manager calls
// it once, so creating the manager waits for this reply or its time-out.
TReturnBoolean TDeliveryIfood::SetCredentials(const QString &aClient_id, const QString &aClient_secret,
                                              const QString &aUsername, const QString &aPassword)
{
    TReturnBoolean r;
    r.Clear();
    LimparRequest();
    // The token resource lies on the plain address, without a version.
    SetBaseURL(0);
    fRestRequest.Metodo = "POST";
    fRestRequest.Recurso = QStringLiteral("oauth/token");
    fRestRequest.Formulario = {{QStringLiteral("client_id"), aClient_id},
                               {QStringLiteral("client_secret"), aClient_secret},
                               {QStringLiteral("username"), aUsername},
                               {QStringLiteral("password"), aPassword},
                               {QStringLiteral("grant_type"), QStringLiteral("password")}};
    const TResposta resp = Executar();
    // Put back before the result is examined, so the versioned address is restored after a failure
    // as well.
    SetBaseURL(1);
    if (!resp.Sucesso()) {
        r.Mensage = resp.Motivo();
        return r;
    }
    if (!ehJson(resp.Corpo)) {
        r.Mensage = texto(resp.Corpo);
        return r;
    }
    ClienteID = aClient_id;
    ClienteSecret = aClient_secret;
    Username = aUsername;
    Password = aPassword;
    const std::unique_ptr<TAccessToken> token = JSONToObject<TAccessToken>(texto(resp.Corpo));
    if (!token->access_token.isEmpty()) SetCabecalho("Authorization", "Bearer " + token->access_token.toUtf8());
    r.Value = true;
    r.HasError = false;
    return r;
}

// Repeats the complete password grant; no refresh token is used. The manager calls it in each
// cycle before it polls.
TReturnBoolean TDeliveryIfood::RefreshAuthorization() { return SetCredentials(ClienteID, ClienteSecret, Username, Password); }

TReturnCustom<TListEvents> TDeliveryIfood::GetEvents()
{
    // Chosen again for each call because the address is shared state: a refusal sent by
    // SetStatusOrder leaves it at version 3.
    SetBaseURL(1);
    return ADeliveryWeb::GetEvents();
}

TReturnCustom<TOrder> TDeliveryIfood::GetOrder(const QString &ID)
{
    SetBaseURL(1);
    return ADeliveryWeb::GetOrder(ID);
}

TReturnBoolean TDeliveryIfood::SetAcknowEvents(const QString &Ids)
{
    SetBaseURL(1);
    return ADeliveryWeb::SetAcknowEvents(Ids);
}

// Each status has its own resource, so the switch picks the path, and for a refusal also the
// address and the body. Success is judged by the HTTP status alone, without requiring a JSON reply
// as Supermenu's does.
TReturnBoolean TDeliveryIfood::SetStatusOrder(const QString &ID, TStatusOrder StatusOrder)
{
    TReturnBoolean r;
    r.Clear();
    // Has to stand before the switch: the refusal branch fills in the body, and clearing
    // afterwards would erase it.
    LimparRequest();
    QString recurso;
    SetBaseURL(1);
    switch (StatusOrder) {
    // Returns before anything is sent; the operator is told to cancel in the portal.
    case TStatusOrder::soCancelled:
        r.Mensage = QStringLiteral("Cancele o pedido no portal.");
        return r;
    case TStatusOrder::soIntegrated: recurso = QStringLiteral("orders/{reference}/statuses/integration"); break;
    case TStatusOrder::soApproved: recurso = QStringLiteral("orders/{reference}/statuses/confirmation"); break;
    case TStatusOrder::soDispatch: recurso = QStringLiteral("orders/{reference}/statuses/dispatch"); break;
    case TStatusOrder::soDelivered: recurso = QStringLiteral("orders/{reference}/statuses/delivery"); break;
    // The only status here that uses version 3 and carries a body; the others go out as a POST
    // without one.
    case TStatusOrder::soRefused:
        SetBaseURL(3);
        recurso = QStringLiteral("orders/{reference}/statuses/cancellationRequested");
        fRestRequest.Corpo = QByteArrayLiteral("{\"cancellationCode\": \"509\", \"details\": \"Operador decidiu rejeitar o pedido\"}");
        fRestRequest.TemCorpo = true;
        break;
    }
    fRestRequest.Metodo = "POST";
    fRestRequest.Recurso = recurso;
    fRestRequest.Segmentos.insert(QStringLiteral("reference"), ID);
    const TResposta resp = Executar();
    if (!resp.Sucesso()) {
        r.Mensage = resp.Motivo();
        return r;
    }
    r.Value = true;
    r.HasError = false;
    return r;
}

}  // namespace delivery
