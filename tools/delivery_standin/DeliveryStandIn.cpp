/*
 * Answers HTTP requests as two delivery platforms would, out of state that text control lines set
 * up. controlar fills in events, orders, credentials and planned faults; atender first lets falhar
 * override the answer, then routes by path to supermenu or ifood, which read that state and record
 * order statuses. The handler given to m_http pairs atender with registrar, so planned failures
 * reach the journal too. Polling leaves events queued until reconhecer removes them. The "/pdv"
 * side refuses requests until controlar has set a key.
 */
#include "DeliveryStandIn.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Resp = THttpStandIn::Response;

Resp resposta(int status, const QByteArray &reason, const QByteArray &corpo = QByteArray(),
              const QByteArray &tipo = "application/json; charset=utf-8")
{
    Resp r;
    r.status = status;
    r.reason = reason;
    r.body = corpo;
    r.contentType = tipo;
    return r;
}

Resp naoEncontrado() { return resposta(404, "Not Found", "Not Found", "text/plain"); }
Resp naoAutorizado() { return resposta(401, "Unauthorized", "Unauthorized", "text/plain"); }

// ifood compares the request body with this text byte for byte, so a change in spacing or key
// order alone turns its answer from 202 into 400.
const QByteArray kRecusaIfood = R"({"cancellationCode": "509", "details": "Operador decidiu rejeitar o pedido"})";

// The words of a control line; the last one takes the rest of the line when `resto` is set.
QList<QByteArray> palavras(const QByteArray &linha, int maximo)
{
    QList<QByteArray> r;
    int pos = 0;
    const QByteArray l = linha.trimmed();
    // At most `maximo` - 1 words are cut here; what remains becomes the last item, spaces
    // included. With `maximo` 4, the line "pedido ifood 77 {"a": 1}" gives "pedido", "ifood", "77"
    // and "{"a": 1}".
    while (pos < l.size() && r.size() < maximo - 1) {
        const int fim = l.indexOf(' ', pos);
        // With no space left, `pos` still marks the start of the last word, which is appended
        // after the loop.
        if (fim < 0) break;
        r << l.mid(pos, fim - pos);
        pos = fim + 1;
        while (pos < l.size() && l.at(pos) == ' ') ++pos;
    }
    if (pos < l.size()) r << l.mid(pos);
    return r;
}

}  // namespace

// An empty `diario` leaves m_diario closed, and registrar then does nothing. The handler uses
// members declared after m_http, which do not exist yet while m_http is being built, so it may run
// only once construction is over; main starts listening later.
TDeliveryStandIn::TDeliveryStandIn(const QString &diario)
    : m_http([this](const THttpStandIn::Request &r) {
          const Resp resp = atender(r);
          registrar(r, resp);
          return resp;
      })
{
    if (!diario.isEmpty()) {
        QDir().mkpath(diario);
        m_diario.setFileName(diario + QStringLiteral("/pedidos.jsonl"));
        // Append mode keeps the lines of earlier runs in the same folder.
        m_diario.open(QIODevice::WriteOnly | QIODevice::Append);
    }
}

// Maps the platform word of a control line to its state. Another word gives nullptr, which callers
// must test and turn into an "erro" answer.
TDeliveryStandIn::Plataforma *TDeliveryStandIn::plataforma(const QByteArray &nome)
{
    if (nome == "2me") return &m_2me;
    if (nome == "ifood") return &m_ifood;
    return nullptr;
}

// Branches test the command word and, where words can be missing, their count. A known command
// that is too short falls through to "erro comando", apart from "pedido", which reports its own
// error.
QByteArray TDeliveryStandIn::controlar(const QByteArray &linha)
{
    const QList<QByteArray> p = palavras(linha, 6);
    const QByteArray cmd = p.value(0);
    if (cmd == "chave" && p.size() >= 2) {
        // Taken from the whole line because a key may hold spaces: "chave Basic abc" stores "Basic
        // abc", the text after the six characters of "chave ".
        m_chave = linha.trimmed().mid(6);
        return "ok";
    }
    // Exactly four values are expected; a space inside one of them changes the count and the line
    // is refused.
    if (cmd == "credenciais" && p.size() == 5) {
        m_clientId = QString::fromUtf8(p[1]);
        m_secret = QString::fromUtf8(p[2]);
        m_usuario = QString::fromUtf8(p[3]);
        m_senha = QString::fromUtf8(p[4]);
        return "ok";
    }
    if (cmd == "evento" && p.size() >= 5) {
        Plataforma *pl = plataforma(p[1]);
        if (!pl) return "erro plataforma";
        const QList<QByteArray> q = palavras(linha, 6);
        // The sixth word, createdAt, is optional. The fixed default keeps the polled list the same
        // from run to run.
        Evento e{QString::fromUtf8(q[2]), QString::fromUtf8(q[3]), QString::fromUtf8(q[4]),
                 q.size() > 5 ? QString::fromUtf8(q[5]) : QStringLiteral("2026-12-16T10:00:00.000Z")};
        pl->eventos << e;
        return "ok";
    }
    if (cmd == "pedido") {
        // Split again into four parts, so the order's JSON stays whole with its spaces. A second
        // "pedido" with the same id replaces the stored body.
        const QList<QByteArray> q = palavras(linha, 4);
        Plataforma *pl = plataforma(q.value(1));
        if (!pl || q.size() < 4) return "erro pedido";
        pl->pedidos.insert(QString::fromUtf8(q[2]), q[3]);
        return "ok";
    }
    if (cmd == "falha" && p.size() >= 3) {
        // Without a count the rule gets -1 and holds until "limpar-falhas". "falha /pdv/orders 500
        // 2" fails the next two requests under that prefix.
        Falha f{p[1], p[2], p.size() > 3 ? p[3].toInt() : -1};
        m_falhas << f;
        return "ok";
    }
    if (cmd == "limpar-falhas") {
        m_falhas.clear();
        return "ok";
    }
    if (cmd == "status" && p.size() == 3) {
        Plataforma *pl = plataforma(p[1]);
        if (!pl) return "erro plataforma";
        // An order with no status set yet gives "ok " with nothing after it.
        return "ok " + pl->status.value(QString::fromUtf8(p[2])).toUtf8();
    }
    if (cmd == "pendentes" && p.size() == 2) {
        Plataforma *pl = plataforma(p[1]);
        if (!pl) return "erro plataforma";
        return "ok " + QByteArray::number(pl->eventos.size());
    }
    return "erro comando";
}

// Tries the rules in the order they were added and fills `resp` from the first that applies. False
// leaves the request to the platform code. Prefixes are compared with the path including "/pdv",
// but without the query.
bool TDeliveryStandIn::falhar(const QByteArray &caminho, Resp &resp)
{
    for (int i = 0; i < m_falhas.size(); ++i) {
        Falha &f = m_falhas[i];
        if (!caminho.startsWith(f.prefixo)) continue;
        // A rule that is used up stays in the list at 0 and is passed over, so a later rule for
        // the same prefix can take its turn.
        if (f.vezes == 0) continue;
        if (f.vezes > 0) --f.vezes;
        if (f.modo == "401") resp = naoAutorizado();
        else if (f.modo == "404") resp = naoEncontrado();
        else if (f.modo == "500") resp = resposta(500, "Internal Server Error", "Internal Server Error", "text/plain");
        else if (f.modo == "texto") resp = resposta(200, "OK", "Servico em manutencao", "text/plain");
        else if (f.modo == "naoarray") resp = resposta(200, "OK", R"({"mensagem":"sem lista"})");
        else if (f.modo == "vazio") resp = resposta(200, "OK");
        else if (f.modo == "parado") resp.silent = true;
        else if (f.modo == "queda") resp.close = true;
        else continue;
        return true;
    }
    return false;
}

THttpStandIn::Response TDeliveryStandIn::atender(const THttpStandIn::Request &r)
{
    QByteArray caminho = r.path;
    const int q = caminho.indexOf('?');
    // Only this copy loses the query; the journal records r.path whole.
    if (q >= 0) caminho.truncate(q);
    Resp resp;
    // Faults come before the key and token checks, so they also hit requests that would have been
    // refused.
    if (falhar(caminho, resp)) return resp;
    // Drops "/pdv" but keeps the slash after it: "/pdv/orders/7" becomes "/orders/7".
    if (caminho.startsWith("/pdv/")) return supermenu(r, caminho.mid(4));
    return ifood(r, caminho);
}

QByteArray TDeliveryStandIn::listaEventos(const QList<Evento> &eventos)
{
    QJsonArray a;
    for (const Evento &e : eventos)
        a << QJsonObject{{"id", e.id}, {"code", e.code}, {"correlationId", e.correlationId}, {"createdAt", e.createdAt}};
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Expects a JSON array of objects with an "id" and returns how many queued events it removed. Ids
// not in the queue are passed over without error, and an empty array is valid. Callers must look
// at `*valido`, since a malformed body also returns 0.
int TDeliveryStandIn::reconhecer(Plataforma &p, const QByteArray &corpo, bool *valido)
{
    QJsonParseError erro{};
    const QJsonDocument d = QJsonDocument::fromJson(corpo, &erro);
    *valido = erro.error == QJsonParseError::NoError && d.isArray();
    if (!*valido) return 0;
    int n = 0;
    for (const QJsonValue &v : d.array()) {
        const QString id = v.toObject().value(QStringLiteral("id")).toString();
        for (int i = 0; i < p.eventos.size(); ++i)
            if (p.eventos[i].id == id) {
                // One event goes per array entry, so an id queued twice needs two entries. The
                // loop must stop here because the removal shifts the later indexes.
                p.eventos.removeAt(i);
                ++n;
                break;
            }
    }
    return n;
}

THttpStandIn::Response TDeliveryStandIn::supermenu(const THttpStandIn::Request &r, const QByteArray &caminho)
{
    // The test for an empty key matters: a request without the header yields an empty value, which
    // would equal a key not yet set.
    if (r.headers.value("authorization") != m_chave || m_chave.isEmpty()) return naoAutorizado();
    // "/orders/7/statuses/DELIVERED" gives four parts. Ids are percent-decoded after this split,
    // so an encoded slash inside an id does not add a part.
    const QList<QByteArray> partes = caminho.mid(1).split('/');
    if (r.method == "GET" && caminho == "/events:polling") return resposta(200, "OK", listaEventos(m_2me.eventos));
    if (r.method == "POST" && caminho == "/events/acknowledgment") {
        bool valido = false;
        const int n = reconhecer(m_2me, r.body, &valido);
        if (!valido) return resposta(400, "Bad Request", "Bad Request", "text/plain");
        return resposta(200, "OK", "{\"acknowledged\":" + QByteArray::number(n) + "}");
    }
    if (partes.value(0) == "orders" && partes.size() == 2 && r.method == "GET") {
        const QString id = QString::fromUtf8(QByteArray::fromPercentEncoding(partes[1]));
        if (!m_2me.pedidos.contains(id)) return naoEncontrado();
        return resposta(200, "OK", m_2me.pedidos.value(id));
    }
    if (partes.value(0) == "orders" && partes.size() == 4 && partes[2] == "statuses" && r.method == "PATCH") {
        const QString id = QString::fromUtf8(QByteArray::fromPercentEncoding(partes[1]));
        const QString code = QString::fromUtf8(partes[3]);
        static const QStringList codigos{"APPROVED", "OUT_FOR_DELIVERY", "DELIVERED", "REFUSED", "CANCELLED"};
        // The order of the tests decides the answer when several apply: unknown order 404, then
        // unknown code 400, then repeated status 500.
        if (!m_2me.pedidos.contains(id)) return naoEncontrado();
        if (!codigos.contains(code)) return resposta(400, "Bad Request", "Bad Request", "text/plain");
        // The platform refuses to set a status the order already has.
        if (m_2me.status.value(id) == code) return resposta(500, "Internal Server Error", "Internal Server Error", "text/plain");
        m_2me.status.insert(id, code);
        return resposta(200, "OK", QJsonDocument(QJsonObject{{"id", id}, {"status", code}}).toJson(QJsonDocument::Compact));
    }
    return naoEncontrado();
}

THttpStandIn::Response TDeliveryStandIn::ifood(const THttpStandIn::Request &r, const QByteArray &caminho)
{
    // Handled ahead of the bearer check, as a client has no token before this request.
    if (caminho == "/oauth/token") {
        if (r.method != "POST") return resposta(405, "Method Not Allowed", "", "text/plain");
        const auto &f = r.form;
        if (f.value("grant_type") != QLatin1String("password") || f.value("client_id") != m_clientId
            || f.value("client_secret") != m_secret || f.value("username") != m_usuario || f.value("password") != m_senha)
            return naoAutorizado();
        // Tokens count up ("tok-1", "tok-2"), and issuing one leaves the earlier ones accepted.
        const QByteArray token = "tok-" + QByteArray::number(m_proximoToken++);
        m_tokens.insert(token);
        return resposta(200, "OK",
                        QJsonDocument(QJsonObject{{"access_token", QString::fromLatin1(token)}, {"token_type", "bearer"},
                                                  {"expires_in", 3600}, {"scope", "merchant"}})
                            .toJson(QJsonDocument::Compact));
    }
    const QByteArray autorizacao = r.headers.value("authorization");
    // mid(7) skips the seven characters of "Bearer ".
    if (!autorizacao.startsWith("Bearer ") || !m_tokens.contains(autorizacao.mid(7))) return naoAutorizado();
    const QList<QByteArray> partes = caminho.mid(1).split('/');
    const QByteArray versao = partes.value(0);
    if (versao == "v1.0" && r.method == "GET" && partes.size() == 2 && partes[1] == "events:polling") {
        // An empty queue is a 404 here, whereas supermenu answers 200 with an empty array.
        if (m_ifood.eventos.isEmpty()) return naoEncontrado();
        return resposta(200, "OK", listaEventos(m_ifood.eventos));
    }
    if (versao == "v1.0" && r.method == "POST" && caminho == "/v1.0/events/acknowledgment") {
        bool valido = false;
        reconhecer(m_ifood, r.body, &valido);
        if (!valido) return resposta(400, "Bad Request", "Bad Request", "text/plain");
        return resposta(202, "Accepted");
    }
    if (partes.value(1) == "orders" && partes.size() == 3 && versao == "v1.0" && r.method == "GET") {
        const QString ref = QString::fromUtf8(QByteArray::fromPercentEncoding(partes[2]));
        if (!m_ifood.pedidos.contains(ref)) return naoEncontrado();
        return resposta(200, "OK", m_ifood.pedidos.value(ref));
    }
    if (partes.value(1) == "orders" && partes.size() == 5 && partes[3] == "statuses" && r.method == "POST") {
        const QString ref = QString::fromUtf8(QByteArray::fromPercentEncoding(partes[2]));
        const QByteArray acao = partes[4];
        static const QList<QByteArray> v1{"integration", "confirmation", "dispatch", "delivery"};
        // Version and action must agree: "dispatch" passes under "v1.0" and
        // "cancellationRequested" under "v3.0", while the reverse pairing is a 404.
        const bool valida = (versao == "v1.0" && v1.contains(acao)) || (versao == "v3.0" && acao == "cancellationRequested");
        if (!valida || !m_ifood.pedidos.contains(ref)) return naoEncontrado();
        if (acao == "cancellationRequested" && r.body != kRecusaIfood) return resposta(400, "Bad Request", "Bad Request", "text/plain");
        // The action word itself is kept, so a later "status" command answers, for example, "ok
        // dispatch". Unlike supermenu, repeating an action is accepted.
        m_ifood.status.insert(ref, QString::fromLatin1(acao));
        return resposta(202, "Accepted");
    }
    return naoEncontrado();
}

// Writes one compact JSON object per line, so a reader can split the journal at newlines. The
// number `n` starts at 1 in each run, although the file itself keeps growing.
void TDeliveryStandIn::registrar(const THttpStandIn::Request &r, const Resp &resp)
{
    if (!m_diario.isOpen()) return;
    QJsonObject cab;
    for (auto it = r.headers.cbegin(); it != r.headers.cend(); ++it) cab.insert(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
    // A request left unanswered is noted with status 0 and a dropped connection with -1, so
    // neither can be mistaken for an HTTP status.
    const QJsonObject linha{{"n", ++m_sequencia},
                            {"metodo", QString::fromLatin1(r.method)},
                            {"caminho", QString::fromUtf8(r.path)},
                            {"cabecalhos", cab},
                            {"corpo", QString::fromUtf8(r.body)},
                            {"status", resp.silent ? 0 : resp.close ? -1 : resp.status},
                            {"resposta", QString::fromUtf8(resp.body)}};
    m_diario.write(QJsonDocument(linha).toJson(QJsonDocument::Compact) + '\n');
    // Pushes the line out at once, so another process can read it while this one runs.
    m_diario.flush();
}
