#pragma once
// HTTPS on loopback: TLS that demands and verifies the client certificate, HTTP/1.1 with
// keep-alive and Content-Length (bodies over 2 MB get 413), one request at a time per connection.

#include "Servicos.h"

#include <QSslConfiguration>
#include <QSslServer>

class QSslSocket;

class Servidor : public QSslServer {
    Q_OBJECT
public:
    Servidor(SefazSim &sim, const QSslConfiguration &tls, QObject *parent = nullptr);

private:
    void atenderConexao();
    void ler(QSslSocket *s);
    void responder(QSslSocket *s, const Resposta &r);
    SefazSim &m_sim;
};
