/*
 * Composes MIME messages by hand and delivers them by SMTP through libcurl. Montar produces the
 * headers and base64 parts; Enviar puts that text in a Payload, which libcurl pulls through
 * readPayload, and sets the envelope's sender and recipients separately. Enviar blocks until the
 * transfer ends and reports failure as false with a reason in erro. EnviarSemTravar runs it on a
 * worker thread while a local event loop keeps the caller's window alive.
 */
#include "mail/MailSender.h"

#include "core/Clock.h"
#include "core/DeviceWait.h"

#include <QDateTime>
#include <QEventLoop>
#include <QLocale>
#include <QThread>
#include <QUuid>
#include <curl/curl.h>
#include <atomic>
#include <cstring>
#include <memory>

namespace {

struct Payload {
    QByteArray data;
    qsizetype pos = 0;
};

// libcurl calls this repeatedly until it returns 0, which ends the message. With 100 bytes left
// and room for 64, the calls return 64, 36 and then 0.
size_t readPayload(char *buffer, size_t size, size_t nitems, void *userp)
{
    auto *p = static_cast<Payload *>(userp);
    const qsizetype room = qsizetype(size * nitems);
    const qsizetype left = p->data.size() - p->pos;
    const qsizetype n = std::min(room, left);
    if (n <= 0) return 0;
    std::memcpy(buffer, p->data.constData() + p->pos, size_t(n));
    p->pos += n;
    return size_t(n);
}

// Printable ASCII passes unchanged; one character outside 32 to 126 turns the whole text into a
// UTF-8 base64 word. "José" becomes "=?UTF-8?B?Sm9zw6k=?=".
QByteArray encodedWord(const QString &text)
{
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() > 126 || c.unicode() < 32) ascii = false;
    if (ascii) return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// Header values never carry a line break (no header injection through a name or subject).
QString oneLine(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// What the operator reads; libcurl's own text follows it for the support.
QString motivo(CURLcode rc, const QString &detalhe)
{
    switch (rc) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("usuário ou senha recusados pelo servidor");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("o servidor não respondeu no tempo limite");
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("não foi possível conectar ao servidor");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("o certificado do servidor não pôde ser verificado");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("o servidor não oferece conexão segura");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        // These codes also cover a server that turned down an address, so libcurl's text is
        // searched for the RCPT command to tell that from a dropped connection.
        return detalhe.contains(QLatin1String("RCPT")) ? QStringLiteral("destinatário recusado pelo servidor")
                                                         : QStringLiteral("a conexão com o servidor foi interrompida");
    default:
        return detalhe.contains(QLatin1String("RCPT")) ? QStringLiteral("destinatário recusado pelo servidor")
                                                         : QStringLiteral("erro no envio");
    }
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

} // namespace

namespace {

// MIME limits encoded lines to 76 characters. 100 bytes give 136 base64 characters, hence lines of
// 76 and 60; empty data gives no line.
QByteArray base64Linhas(const QByteArray &dados)
{
    QByteArray out;
    const QByteArray b = dados.toBase64();
    for (qsizetype i = 0; i < b.size(); i += 76) out += b.mid(i, 76) + "\r\n";
    return out;
}

// Returns the part's own headers, the blank line that ends them and the body, so it fits equally
// after a boundary or straight after the message headers.
QByteArray parteTexto(const char *tipo, const QString &texto)
{
    return QByteArray("Content-Type: ") + tipo + "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           + base64Linhas(texto.toUtf8());
}

// An attachment's file name as a header parameter: no quote, backslash or line break can leave it.
QByteArray nomeAnexo(QString nome)
{
    nome = oneLine(nome);
    nome.remove(QLatin1Char('"'));
    nome.remove(QLatin1Char('\\'));
    return encodedWord(nome);
}

} // namespace

QByteArray TMailSender::Montar(const TMailConta &conta, const TMailMensagem &msg)
{
    QByteArray out;
    const QString from = oneLine(conta.emailRemetente);
    out += "From: " + encodedWord(oneLine(conta.nomeRemetente)) + " <" + from.toUtf8() + ">\r\n";
    QStringList to;
    for (const QString &p : msg.para) to << oneLine(p);
    out += "To: " + to.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    if (!msg.copia.isEmpty()) {
        QStringList cc;
        for (const QString &p : msg.copia) cc << oneLine(p);
        out += "Cc: " + cc.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    }
    if (!msg.responderPara.isEmpty()) {
        QStringList rt;
        for (const QString &p : msg.responderPara) rt << oneLine(p);
        out += "Reply-To: " + rt.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    }
    if (!msg.confirmarLeituraPara.isEmpty())
        out += "Disposition-Notification-To: " + oneLine(msg.confirmarLeituraPara).toUtf8() + "\r\n";
    out += "Subject: " + encodedWord(oneLine(msg.assunto)) + "\r\n";
    const QDateTime now = Clock::now();
    // Minutes from UTC, with the sign handled apart from the digits: -180 gives "-0300" and 330
    // gives "+0530". The C locale keeps day and month names in English, as the Date header
    // requires.
    const int offset = now.offsetFromUtc() / 60;
    out += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() +
           QStringLiteral(" %1%2%3").arg(offset < 0 ? '-' : '+').arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0')).toLatin1() + "\r\n";
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@mavopdv>\r\n";
    out += "MIME-Version: 1.0\r\n";
    if (msg.corpoHtml.isEmpty() && msg.anexos.isEmpty())
        return out + parteTexto("text/plain", msg.corpo);

    // One id serves both boundaries; the prefixes "alt-" and "mix-" keep the nested levels apart.
    // Base64 text contains no hyphen, so a boundary cannot turn up inside an encoded part.
    const QByteArray id = QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    QByteArray corpo;
    if (msg.corpoHtml.isEmpty()) {
        corpo = parteTexto("text/plain", msg.corpo);
    } else {
        const QByteArray alt = "alt-" + id;
        // Plain text goes first because mail readers prefer the last alternative they can display.
        corpo = "Content-Type: multipart/alternative; boundary=\"" + alt + "\"\r\n\r\n"
                "--" + alt + "\r\n" + parteTexto("text/plain", msg.corpo) +
                "--" + alt + "\r\n" + parteTexto("text/html", msg.corpoHtml) +
                "--" + alt + "--\r\n";
    }
    if (msg.anexos.isEmpty())
        return out + corpo;
    const QByteArray mix = "mix-" + id;
    // The text, or the whole alternative block, becomes the first part of the mixed one and the
    // attachments follow it.
    out += "Content-Type: multipart/mixed; boundary=\"" + mix + "\"\r\n\r\n--" + mix + "\r\n" + corpo;
    for (const TMailAnexo &a : msg.anexos) {
        const QByteArray nome = nomeAnexo(a.nome);
        out += "--" + mix + "\r\nContent-Type: application/octet-stream; name=\"" + nome + "\"\r\n"
               "Content-Disposition: attachment; filename=\"" + nome + "\"\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n" + base64Linhas(a.dados);
    }
    return out + "--" + mix + "--\r\n";
}

bool TMailSender::Enviar(const TMailConta &conta, const TMailMensagem &msg, QString &erro)
{
    // Being a local static, libcurl's global setup runs once, on the first call, even if two
    // threads arrive together.
    static CurlGlobal global;
    if (conta.servidor.trimmed().isEmpty()) {
        erro = QStringLiteral("Servidor SMTP não informado.");
        return false;
    }
    if (msg.para.isEmpty()) {
        erro = QStringLiteral("Nenhum destinatário informado.");
        return false;
    }
    std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        erro = QStringLiteral("Não foi possível iniciar o envio de e-mail.");
        return false;
    }
    // Port 465 means TLS from the first byte, whatever the flag says.
    const bool tlsDireto = conta.porta == 465 || conta.tlsImplicito;
    const QByteArray url = QStringLiteral("%1://%2:%3").arg(tlsDireto ? "smtps" : "smtp", conta.servidor.trimmed()).arg(conta.porta).toUtf8();
    const QByteArray user = conta.usuario.toUtf8(), pass = conta.senha.toUtf8();
    const QByteArray from = "<" + oneLine(conta.emailRemetente).toUtf8() + ">";
    const QByteArray ca = conta.arquivoCA.toLocal8Bit();
    curl_slist *rcpt = nullptr;
    // Copies belong here as well: the server delivers to the envelope's addresses, not to those in
    // the Cc header.
    for (const QStringList *lista : {&msg.para, &msg.copia})
        for (const QString &p : *lista) rcpt = curl_slist_append(rcpt, ("<" + oneLine(p).toUtf8() + ">").constData());
    Payload payload{Montar(conta, msg)};
    char errbuf[CURL_ERROR_SIZE] = {0};

    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // A password never goes in clear: without implicit TLS it waits for STARTTLS, the peer verified.
    const bool comSenha = !tlsDireto && !user.isEmpty() && !pass.isEmpty();
    // TRY carries on in clear when the server has no STARTTLS; ALL fails instead. A login with
    // user and password on port 587 therefore gets ALL even if exigirStartTls is false.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(conta.exigirStartTls || comSenha ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &payload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // A limit of 0 would mean no overall time-out to libcurl, so anything under 1000 ms is raised
    // to one second.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(std::max(1000, conta.tempoLimiteMs)));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1000, conta.tempoLimiteMs)));
    // Keeps libcurl from using signals for time-outs, which is unsuitable off the main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(c);
    // libcurl does not copy the recipient list, so it can be freed only after the transfer.
    curl_slist_free_all(rcpt);
    if (rc == CURLE_OK) return true;
    if (rc == CURLE_USE_SSL_FAILED && comSenha) {
        erro = QStringLiteral("O servidor de e-mail não oferece STARTTLS: a senha não foi enviada.");
        return false;
    }
    // errbuf may stay empty on some failures; the generic text for the code then stands in.
    const QString detalhe = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    erro = QStringLiteral("Falha ao enviar o e-mail: %1 (%2)").arg(motivo(rc, detalhe), detalhe);
    return false;
}

bool TMailSender::EnviarSemTravar(const TMailConta &conta, const TMailMensagem &msg, QString &erro)
{
    bool ok = false;
    QString e;
    // The server may keep us up to the time-out: the shared connection's timers skip meanwhile.
    DeviceWait::TDeviceWaitGuard espera;
    QEventLoop loop;
    // The lambda writes to this function's locals by reference, so the function must not return
    // before the thread has ended.
    QThread *worker = QThread::create([&] { ok = Enviar(conta, msg, e); });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // finished is emitted in the worker thread, so quit reaches the loop as a queued event: a send
    // ending just before exec still stops it. Clicks and keys are held back, which prevents a
    // second send from starting meanwhile.
    if (!worker->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // ok and e may be read only after this wait.
    worker->wait();
    delete worker;
    erro = e;
    return ok;
}
