#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QSslConfiguration>
#include <QTcpServer>
#include <functional>
#include <memory>

// A minimal HTTP/1.1 server on 127.0.0.1 for stand-in services: one handler answers each request,
// in the clear or (listenTls) over TLS with the given server certificate.
class THttpStandIn : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;      // with the query
        QHash<QByteArray, QByteArray> headers;   // names in lower case
        QByteArray body;
        QHash<QString, QString> form;   // fields of a multipart or urlencoded body
    };
    struct Response {
        int status = 200;
        QByteArray reason;       // the status line's text (empty: "OK" for 200, "Erro" otherwise)
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        bool silent = false;     // never answer (a service that hangs)
        bool close = false;      // drop the connection without an answer
    };
    using Handler = std::function<Response(const Request &)>;

    explicit THttpStandIn(Handler handler, QObject *parent = nullptr);
    bool listen();                 // a free port on 127.0.0.1
    // HTTPS on 127.0.0.1 (port 0: a free one); a failed handshake drops the connection.
    bool listenTls(const QSslConfiguration &tls, quint16 port = 0);
    quint16 port() const { return m_server->serverPort(); }
    QString errorString() const { return m_server->errorString(); }
    QString url(const QString &path) const;
    int requestCount() const { return m_count; }
    QList<Request> requests;       // every request seen, in order

private:
    void onConnection();
    void serve(QTcpSocket *s);
    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    Handler m_handler;
    int m_count = 0;
};
