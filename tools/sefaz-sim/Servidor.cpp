/*
 * Accepts TLS connections, cuts the bytes of each into HTTP requests and hands them to the shared
 * SefazSim, whose answer goes back on the same socket. The constructor wires the signals,
 * atenderConexao takes connections from the server's queue, and ler parses and dispatches whenever
 * bytes arrive. What must last between two reads is kept in properties of the socket: buffer for
 * bytes not yet parsed, ocupado while a delayed answer is pending, silencio once the connection is
 * to stay unanswered. A request is dispatched only when its whole body is in the buffer.
 */
#include "Servidor.h"

#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>

namespace {

// Compared with the declared Content-Length, so an oversized body is refused without waiting for
// the rest of it.
constexpr qsizetype kMaxCorpo = 2 * 1024 * 1024;
constexpr qsizetype kMaxCabecalho = 64 * 1024;

QByteArray textoStatus(int http)
{
    switch (http) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// An empty tipo leaves Content-Type out, as the bare error replies do. With fechar the socket is
// closed by disconnectFromHost, which first sends what is still queued; abort would discard the
// reply.
void enviar(QSslSocket *s, int http, const QByteArray &corpo, const QString &tipo, bool fechar)
{
    QByteArray h = "HTTP/1.1 " + QByteArray::number(http) + " " + textoStatus(http) + "\r\n";
    if (!tipo.isEmpty()) h += "Content-Type: " + tipo.toUtf8() + "\r\n";
    h += "Content-Length: " + QByteArray::number(corpo.size()) + "\r\n";
    h += fechar ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    s->write(h + corpo);
    if (fechar) s->disconnectFromHost();
}

} // namespace

Servidor::Servidor(SefazSim &sim, const QSslConfiguration &tls, QObject *parent) : QSslServer(parent), m_sim(sim)
{
    setSslConfiguration(tls);
    setHandshakeTimeout(10000);
    connect(this, &QTcpServer::pendingConnectionAvailable, this, &Servidor::atenderConexao);
    // A missing or untrusted client certificate ends the connection before any byte of HTTP.
    connect(this, &QSslServer::sslErrors, this, [](QSslSocket *s, const QList<QSslError> &) { s->abort(); });
    connect(this, &QSslServer::handshakeInterruptedOnError, this, [](QSslSocket *s, const QSslError &) { s->abort(); });
    connect(this, &QSslServer::errorOccurred, this, [](QSslSocket *s, QAbstractSocket::SocketError) { s->abort(); });
}

void Servidor::atenderConexao()
{
    while (QTcpSocket *t = nextPendingConnection()) {
        auto *s = qobject_cast<QSslSocket *>(t);
        // ler copies the peer certificate into each request, so a socket without one is dropped
        // here, before any signal of it is connected.
        if (!s || s->peerCertificate().isNull()) {
            t->abort();
            t->deleteLater();
            continue;
        }
        connect(s, &QSslSocket::readyRead, this, [this, s] { ler(s); });
        connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        // Bytes that came in before readyRead was connected raise no new signal, so they are read
        // at once.
        if (s->bytesAvailable()) ler(s);
    }
}

void Servidor::ler(QSslSocket *s)
{
    if (s->property("silencio").toBool()) {
        s->readAll();
        return;
    }
    if (s->property("ocupado").toBool()) return;   // read again once the delayed answer is out
    QByteArray buf = s->property("buffer").toByteArray() + s->readAll();
    // One read may bring part of a request or several in a row. The loop answers each complete one
    // and breaks at the first incomplete one, whose bytes go back to the buffer property.
    for (;;) {
        const qsizetype fim = buf.indexOf("\r\n\r\n");
        if (fim < 0) {
            if (buf.size() > kMaxCabecalho) return enviar(s, 400, {}, {}, true);
            break;
        }
        const QList<QByteArray> linhas = buf.left(fim).split('\n');
        const QList<QByteArray> inicio = linhas.value(0).trimmed().split(' ');
        if (inicio.size() != 3 || !inicio.at(2).startsWith("HTTP/1.")) return enviar(s, 400, {}, {}, true);
        QMap<QByteArray, QByteArray> cab;
        for (int i = 1; i < linhas.size(); ++i) {
            const qsizetype dp = linhas.at(i).indexOf(':');
            // Names are lower-cased so that the lookups below ignore case, and trimmed() also
            // removes the CR left by splitting at LF. A repeated header keeps its last value.
            if (dp > 0) cab.insert(linhas.at(i).left(dp).trimmed().toLower(), linhas.at(i).mid(dp + 1).trimmed());
        }
        if (cab.contains("transfer-encoding")) return enviar(s, 501, {}, {}, true);
        if (inicio.at(0) != "POST") return enviar(s, 405, {}, {}, true);
        if (!cab.contains("content-length")) return enviar(s, 411, {}, {}, true);
        bool ok = false;
        const qint64 tamanho = cab.value("content-length").toLongLong(&ok);
        if (!ok || tamanho < 0) return enviar(s, 400, {}, {}, true);
        if (tamanho > kMaxCorpo) return enviar(s, 413, {}, {}, true);
        // The 4 is the blank line's CRLF CRLF. With fim at 200 and a length of 50, the request is
        // complete at 254 bytes, and anything beyond belongs to the next one.
        if (buf.size() < fim + 4 + tamanho) break;

        Requisicao req;
        req.caminho = QString::fromUtf8(inicio.at(1));
        req.contentType = QString::fromUtf8(cab.value("content-type"));
        req.soapAction = QString::fromUtf8(cab.value("soapaction"));
        req.corpo = buf.mid(fim + 4, tamanho);
        req.hostLocal = s->localAddress().toString();
        const QSslCertificate cert = s->peerCertificate();
        req.certSubject = cert.subjectDisplayName();
        // Qt gives the serial as hex pairs with colons: 01:af becomes 01AF.
        req.certSerial = QString::fromLatin1(cert.serialNumber()).remove(':').toUpper();
        req.certDer = cert.toDer();
        buf = buf.mid(fim + 4 + tamanho);
        const bool fechar = cab.value("connection").toLower() == "close";

        const Resposta r = m_sim.atender(req);
        if (r.entrega == Resposta::Entrega::Silencio) {
            s->setProperty("silencio", true);   // keeps reading, never answers
            return;
        }
        if (r.entrega == Resposta::Entrega::Fechar) {
            s->disconnectFromHost();
            return;
        }
        if (r.atrasoMs > 0) {
            s->setProperty("ocupado", true);
            s->setProperty("buffer", buf);
            // The socket is the timer's context, so the answer is dropped if the socket is deleted
            // first. Reads during the delay return early, hence the call to ler afterwards, which
            // takes up both the saved buffer and the newly arrived bytes.
            QTimer::singleShot(r.atrasoMs, s, [this, s, r, fechar] {
                enviar(s, r.http, r.corpo, r.contentType, fechar);
                s->setProperty("ocupado", false);
                if (!fechar) ler(s);
            });
            return;
        }
        enviar(s, r.http, r.corpo, r.contentType, fechar);
        if (fechar) return;
    }
    s->setProperty("buffer", buf);
}
