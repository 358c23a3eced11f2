/*
 * Plays an update check from first request to download, with the path choosing the step and modo
 * choosing how that step succeeds or fails. Set modo, the expected values and arquivo before
 * requests arrive, since atender reads them on each call.
 */
#include "UpdateServiceStandIn.h"
#include "core/SettingsCipher.h"

#include <QCryptographicHash>
#include <QUrl>

TUpdateServiceStandIn::TUpdateServiceStandIn()
    : m_http([this](const THttpStandIn::Request &r) { return atender(r); })
{
}

THttpStandIn::Response TUpdateServiceStandIn::atender(const THttpStandIn::Request &r)
{
    THttpStandIn::Response resp;
    if (modo == Modo::Silencioso) {
        resp.silent = true;
        return resp;
    }
    if (modo == Modo::Recusa) {
        resp.close = true;
        return resp;
    }
    if (r.path.startsWith("/services.php")) {
        if (r.form.value(QStringLiteral("serv")) != QLatin1String("atualizar")) { resp.status = 400; return resp; }
        if (modo == Modo::PrimeiraVazia) return resp;
        // The address without /atualiza.com matches no branch below, so a client that followed it
        // would get 404.
        resp.body = (modo == Modo::SemCom ? m_http.url(QStringLiteral("/linha")) : m_http.url(QStringLiteral("/atualiza.com/linha"))).toUtf8();
        return resp;
    }
    if (r.path.startsWith("/atualiza.com/linha")) {
        const QString token = QUrl::fromPercentEncoding(r.form.value(QStringLiteral("line")).toUtf8());
        const QString a5 = AlfabetoCifra(5);
        if (token.size() > 2) {
            // The token's first two characters give the alphabet and key numbers as positions in
            // a5, counted from 1. A character not in a5 gives -1 + 1 = 0 and fails the range
            // check.
            const int alfabeto = int(a5.indexOf(token.at(0))) + 1;
            const int chave = int(a5.indexOf(token.at(1))) + 1;
            if (alfabeto >= 5 && alfabeto <= 8 && chave >= 1 && chave <= 5) {
                tokenRecebido = Descriptografar(token.mid(2), chave, alfabeto);
                tokenValido = tokenRecebido == cnpjEsperado + QLatin1Char('!') + codEsperado + QLatin1Char('!') + versaoEsperada;
            }
        }
        if (modo == Modo::SemAtualizacao || !tokenValido) return resp;
        QByteArray md5 = QCryptographicHash::hash(arquivo, QCryptographicHash::Md5).toHex();
        if (modo == Modo::DigestoErrado) md5 = QByteArray(32, 'A');
        else md5 = md5.toLower();   // the program compares in upper case
        const QString conteudo = QString::fromLatin1(md5) + m_http.url(QStringLiteral("/arquivo.zlib"));
        // The prefix becomes a5.at(6) and a5.at(2), which the same counting from 1 reads back as 7
        // and 3.
        const int alfabeto = 7, chave = 3;
        resp.body = (QString(a5.at(alfabeto - 1)) + a5.at(chave - 1) + Criptografar(conteudo, chave, alfabeto)).toUtf8();
        return resp;
    }
    if (r.path.startsWith("/arquivo.zlib")) {
        resp.contentType = "application/octet-stream";
        // The announced digest covers the whole archive, so a cut copy, say 500 bytes of 1001, no
        // longer matches it.
        resp.body = modo == Modo::ArquivoTruncado ? arquivo.left(arquivo.size() / 2) : arquivo;
        return resp;
    }
    resp.status = 404;
    return resp;
}
