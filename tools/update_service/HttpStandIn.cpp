/*
 * Runs a small loopback HTTP server. Pending connections, plain or TLS, pass through onConnection
 * to serve, which collects bytes until a whole request is in, parses it, logs it in requests and
 * hands it to the handler. The returned Response decides whether the socket gets an answer, hangs
 * or is dropped. An answered connection is closed, so the next request needs a new one. url()
 * needs a successful listen or listenTls first, because the port is settled there.
 */
#include "HttpStandIn.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

QHash<QString, QString> parseForm(const QByteArray &contentType, const QByteArray &body)
{
    QHash<QString, QString> form;
    const int b = contentType.indexOf("boundary=");
    if (b >= 0) {
        // The body's delimiters are the header's boundary with two dashes in front, without any
        // quotes: boundary="abc" is searched for as --abc.
        QByteArray boundary = "--" + contentType.mid(b + 9).trimmed();
        if (boundary.endsWith('"')) boundary.chop(1);
        boundary.replace("\"", "");
        int pos = 0;
        while ((pos = body.indexOf(boundary, pos)) >= 0) {
            pos += boundary.size();
            const int headEnd = body.indexOf("\r\n\r\n", pos);
            if (headEnd < 0) break;
            const QByteArray head = body.mid(pos, headEnd - pos);
            const int next = body.indexOf(boundary, headEnd);
            if (next < 0) break;
            QByteArray value = body.mid(headEnd + 4, next - headEnd - 4);
            // The line break before a delimiter belongs to the delimiter; cutting just that one
            // keeps line breaks inside the value.
            if (value.endsWith("\r\n")) value.chop(2);
            const int n = head.indexOf("name=\"");
            if (n >= 0) {
                const int e = head.indexOf('"', n + 6);
                form.insert(QString::fromUtf8(head.mid(n + 6, e - n - 6)), QString::fromUtf8(value));
            }
            // The delimiter that ends this part also opens the next, so the search must resume on
            // it, not after it.
            pos = next;
        }
    } else {
        const QUrlQuery q(QString::fromUtf8(body));
        for (const auto &[k, v] : q.queryItems(QUrl::FullyDecoded)) form.insert(k, v);
    }
    return form;
}

} // namespace

THttpStandIn::THttpStandIn(Handler handler, QObject *parent)
    : QObject(parent), m_server(std::make_unique<QTcpServer>()), m_handler(std::move(handler))
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &THttpStandIn::onConnection);
}

bool THttpStandIn::listen() { return m_server->listen(QHostAddress::LocalHost, 0); }

bool THttpStandIn::listenTls(const QSslConfiguration &tls, quint16 port)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    server->setHandshakeTimeout(10000);
    connect(server.get(), &QSslServer::sslErrors, this, [](QSslSocket *s, const QList<QSslError> &) { s->abort(); });
    connect(server.get(), &QSslServer::handshakeInterruptedOnError, this, [](QSslSocket *s, const QSslError &) { s->abort(); });
    connect(server.get(), &QSslServer::errorOccurred, this, [](QSslSocket *s, QAbstractSocket::SocketError) { s->abort(); });
    // Emitted once the handshake is done and the socket is queued, whereas newConnection can fire
    // before there is a socket to fetch.
    connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, &THttpStandIn::onConnection);
    m_server = std::move(server);
    m_tls = true;
    return m_server->listen(QHostAddress::LocalHost, port);
}

QString THttpStandIn::url(const QString &path) const
{
    // The path goes in last, so percent escapes in it, such as %20, are not taken for
    // placeholders.
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port()).arg(path);
}

void THttpStandIn::onConnection()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) serve(s);
}

void THttpStandIn::serve(QTcpSocket *s)
{
    {
        auto *buffer = new QByteArray;
        connect(s, &QTcpSocket::disconnected, s, [s, buffer] { delete buffer; s->deleteLater(); });
        connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
            buffer->append(s->readAll());
            const int headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            Request r;
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int c = lines[i].indexOf(':');
                if (c > 0) r.headers.insert(lines[i].left(c).trimmed().toLower(), lines[i].mid(c + 1).trimmed());
            }
            const int length = r.headers.value("content-length").toInt();
            // With headEnd at 100 and a length of 20, the request is whole at 124 bytes; until
            // then each readyRead parses again from the start. A missing length counts as 0.
            if (buffer->size() < headEnd + 4 + length) return;
            r.body = buffer->mid(headEnd + 4, length);
            buffer->clear();
            r.form = parseForm(r.headers.value("content-type"), r.body);
            ++m_count;
            requests << r;
            const Response resp = m_handler(r);
            if (resp.silent) return;
            // abort() emits disconnected, which frees buffer, so nothing after it may touch
            // buffer.
            if (resp.close) { s->abort(); return; }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + (!resp.reason.isEmpty() ? " " + resp.reason : resp.status == 200 ? QByteArray(" OK") : QByteArray(" Erro")) +
                             "\r\nContent-Type: " + resp.contentType + "\r\nContent-Length: " +
                             QByteArray::number(resp.body.size()) + "\r\nConnection: close\r\n\r\n" + resp.body;
            s->write(out);
            s->disconnectFromHost();
        });
        // Bytes that arrived during the handshake are already waiting.
        if (s->bytesAvailable()) QMetaObject::invokeMethod(s, "readyRead", Qt::QueuedConnection);
    }
}
