#pragma once
#include "HttpStandIn.h"

#include <QByteArray>
#include <QString>

// Stands in for the update service on 127.0.0.1: the first request (serv=atualizar) answers the
// address of the second; the second (line=token) is deciphered and checked against CNPJ, COD and
// version, and answers nothing (no update) or the ciphered digest and archive address; the
// archive itself is served at /arquivo.zlib.
class TUpdateServiceStandIn {
public:
    enum class Modo {
        SemAtualizacao,     // empty second answer
        SemCom,             // first answer without ".com"
        PrimeiraVazia,      // first answer empty
        Silencioso,         // never answers
        Recusa,             // drops every connection without an answer
        ComAtualizacao,     // digest and archive
        DigestoErrado,      // announces a digest that does not match
        ArquivoTruncado,    // serves a cut archive
    };
    TUpdateServiceStandIn();
    bool listen() { return m_http.listen(); }
    QString urlServico() const { return m_http.url(QStringLiteral("/services.php")); }

    Modo modo = Modo::SemAtualizacao;
    QByteArray arquivo;            // the archive to serve
    QString cnpjEsperado, codEsperado, versaoEsperada;
    // What the second request carried, deciphered ("" when it never came).
    QString tokenRecebido;
    bool tokenValido = false;
    int requisicoes() const { return m_http.requestCount(); }
    const QList<THttpStandIn::Request> &historico() const { return m_http.requests; }

private:
    THttpStandIn::Response atender(const THttpStandIn::Request &r);
    THttpStandIn m_http;
};
