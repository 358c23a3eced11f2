/*
 * Holds SMTP conversations on the loopback address and writes each finished message to disk. An
 * accepted socket gets a Sessao in m_sessoes; its bytes gather in the session buffer, are cut into
 * CRLF lines and go one at a time to linha, which answers by the session's flags. Mode,
 * credentials and certificate belong to the server and are consulted as connections and lines
 * arrive, so a change also reaches sessions already open. The disconnected signal ends a session,
 * and it can fire while a line is still being handled.
 */
#include "SmtpStandin.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

TSmtpStandin::TSmtpStandin(const QString &pastaMensagens, QObject *parent) : QTcpServer(parent), m_pasta(pastaMensagens)
{
    QDir().mkpath(m_pasta);
}

// With port 0 the system picks a free port; serverPort() tells which one once listen has
// succeeded.
bool TSmtpStandin::iniciar(quint16 porta) { return listen(QHostAddress::LocalHost, porta); }

void TSmtpStandin::setCredenciais(const QString &usuario, const QString &senha)
{
    m_usuario = usuario;
    m_senha = senha;
}

// The key must be an elliptic-curve PEM, the kind gerarCertificado writes; a key of another type
// parses to null and gives false.
bool TSmtpStandin::setCertificado(const QString &certPem, const QString &keyPem)
{
    QFile c(certPem), k(keyPem);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) return false;
    m_cert = QSslCertificate(c.readAll(), QSsl::Pem);
    m_key = QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem);
    return !m_cert.isNull() && !m_key.isNull();
}

// Name order is filing order because arquivar pads the number with zeros: 0002.eml sorts before
// 0010.eml.
QStringList TSmtpStandin::mensagens() const
{
    QStringList out;
    for (const QString &f : QDir(m_pasta).entryList({"*.eml"}, QDir::Files, QDir::Name)) out << m_pasta + "/" + f;
    return out;
}

void TSmtpStandin::incomingConnection(qintptr handle)
{
    // The socket starts in plain mode, but being a QSslSocket it can switch to TLS later on the
    // same connection.
    auto *s = new QSslSocket(this);
    if (!s->setSocketDescriptor(handle)) {
        delete s;
        return;
    }
    if (m_modo == Modo::Silencio) return;   // accepts and never answers
    // The session must exist before data is read, since ler ignores a socket that has none.
    m_sessoes.insert(s, Sessao{});
    connect(s, &QSslSocket::readyRead, this, [this, s] { ler(s); });
    connect(s, &QSslSocket::disconnected, this, [this, s] {
        m_sessoes.remove(s);
        // The socket is the sender of this signal, so it is deleted from the event loop and not on
        // the spot.
        s->deleteLater();
    });
    s->write("220 standin ESMTP\r\n");
}

void TSmtpStandin::ler(QSslSocket *s)
{
    auto it = m_sessoes.find(s);
    if (it == m_sessoes.end()) return;
    it->buffer += s->readAll();
    for (;;) {
        // Looked up again for each line: linha may close the socket, and the disconnected handler
        // then removes the session, leaving the old iterator invalid.
        it = m_sessoes.find(s);
        if (it == m_sessoes.end()) return;
        const qsizetype nl = it->buffer.indexOf("\r\n");
        // An incomplete line stays in the buffer until a later readyRead brings the rest.
        if (nl < 0) return;
        const QByteArray l = it->buffer.left(nl);
        it->buffer.remove(0, nl + 2);
        linha(s, *it, l);
    }
}

// AUTH PLAIN decodes to identity, user and password separated by zero bytes. An empty identity
// still yields three parts, and its value is not compared.
bool TSmtpStandin::confere(const QByteArray &b64) const
{
    const QList<QByteArray> parts = QByteArray::fromBase64(b64).split('\0');
    if (parts.size() != 3) return false;
    return m_modo != Modo::CredenciaisErradas && QString::fromUtf8(parts.at(1)) == m_usuario &&
           QString::fromUtf8(parts.at(2)) == m_senha;
}

void TSmtpStandin::arquivar(const Sessao &st)
{
    QFile f(QStringLiteral("%1/%2.eml").arg(m_pasta).arg(++m_contador, 4, 10, QLatin1Char('0')));
    if (!f.open(QIODevice::WriteOnly)) return;
    // No blank line follows these three, so they join the header block that opens the message
    // data.
    f.write("X-Envelope-From: " + st.de.toUtf8() + "\r\n");
    f.write("X-Envelope-To: " + st.para.join(", ").toUtf8() + "\r\n");
    f.write("X-Standin-TLS: " + QByteArray(st.tls ? "yes" : "no") + "\r\n");
    f.write(st.dados);
}

// Message text is tested first, then a pending AUTH answer, then commands; thus a line "QUIT"
// inside DATA is stored as text.
void TSmtpStandin::linha(QSslSocket *s, Sessao &st, const QByteArray &l)
{
    if (st.emData) {
        if (l == ".") {
            st.emData = false;
            arquivar(st);
            // Only the envelope and text are reset; TLS and authentication last for further
            // messages on the connection.
            st.de.clear();
            st.para.clear();
            st.dados.clear();
            s->write("250 OK queued\r\n");
            return;
        }
        // Undoes SMTP dot-stuffing: "..x" is stored as ".x". The lone "." was handled above.
        st.dados += (l.startsWith("..") ? l.mid(1) : l) + "\r\n";
        // The size counts the CRLFs: a first line of 18 characters makes 20 and passes, one of 19
        // makes 21 and cuts the connection. Nothing is filed, and st must not be used after abort,
        // which may have removed it.
        if (m_modo == Modo::CortarNoData && st.dados.size() > 20) s->abort();
        return;
    }
    if (st.aguardandoAuth) {
        st.aguardandoAuth = false;
        // Counted before the check, so refused credentials count too.
        if (!st.tls) ++m_credenciaisEmClaro;
        st.autenticado = confere(l);
        s->write(st.autenticado ? "235 Authentication successful\r\n" : "535 Authentication failed\r\n");
        return;
    }
    const QByteArray up = l.toUpper();
    if (up.startsWith("EHLO") || up.startsWith("HELO")) {
        QByteArray r = "250-standin\r\n";
        if (!m_cert.isNull() && !st.tls) r += "250-STARTTLS\r\n";
        // "250-" marks a reply line with more to follow; "250 " marks the last one.
        r += "250-AUTH PLAIN\r\n250 8BITMIME\r\n";
        s->write(r);
    } else if (up == "STARTTLS" && !m_cert.isNull() && !st.tls) {
        s->write("220 Ready to start TLS\r\n");
        // The 220 has to leave unencrypted, before the handshake starts.
        s->flush();
        st.tls = true;
        // Drops lines sent in the clear behind STARTTLS, which would otherwise run as commands of
        // the encrypted session.
        st.buffer.clear();
        s->setLocalCertificate(m_cert);
        s->setPrivateKey(m_key);
        s->startServerEncryption();
    } else if (up.startsWith("AUTH PLAIN")) {
        // Taken from l and not from up, because base64 is case-sensitive.
        const QByteArray arg = l.mid(10).trimmed();
        if (arg.isEmpty()) {
            st.aguardandoAuth = true;
            s->write("334 \r\n");
        } else {
            if (!st.tls) ++m_credenciaisEmClaro;
            st.autenticado = confere(arg);
            s->write(st.autenticado ? "235 Authentication successful\r\n" : "535 Authentication failed\r\n");
        }
    } else if (up.startsWith("MAIL FROM:")) {
        // Authentication is demanded only when a user name has been configured.
        if (!m_usuario.isEmpty() && !st.autenticado) {
            s->write("530 Authentication required\r\n");
            return;
        }
        st.de = QString::fromUtf8(l.mid(10).trimmed());
        s->write("250 OK\r\n");
    } else if (up.startsWith("RCPT TO:")) {
        if (m_modo == Modo::RecusarDestinatario) {
            s->write("550 5.1.1 Mailbox unavailable\r\n");
            return;
        }
        st.para << QString::fromUtf8(l.mid(8).trimmed());
        s->write("250 OK\r\n");
    } else if (up == "DATA") {
        st.emData = true;
        s->write("354 End data with <CR><LF>.<CR><LF>\r\n");
    } else if (up == "QUIT") {
        s->write("221 Bye\r\n");
        // Pending data, here the 221 reply, is written before the socket closes.
        s->disconnectFromHost();
    } else if (up == "RSET" || up == "NOOP") {
        s->write("250 OK\r\n");
    } else {
        s->write("502 Command not implemented\r\n");
    }
}

bool TSmtpStandin::gerarCertificado(const QString &certPath, const QString &keyPath)
{
    EVP_PKEY *pkey = EVP_EC_gen("P-256");
    if (!pkey) return false;
    X509 *x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from an hour ago, which tolerates a client clock slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24 * 365);
    X509_set_pubkey(x, pkey);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1, 0);
    // Issuer equal to subject, together with signing by its own key, makes the certificate
    // self-signed.
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    // Clients match the host against subjectAltName; CA:TRUE lets the certificate serve as its own
    // trust anchor.
    const char *exts[][2] = {{"subjectAltName", "DNS:localhost,IP:127.0.0.1"}, {"basicConstraints", "critical,CA:TRUE"}};
    for (auto &e : exts)
        if (X509_EXTENSION *ext = X509V3_EXT_conf(nullptr, &ctx, e[0], e[1])) {
            X509_add_ext(x, ext, -1);
            // X509_add_ext stores a copy, so this one is still ours to free.
            X509_EXTENSION_free(ext);
        }
    // Signed last, since the signature covers all the fields and extensions set above.
    bool ok = X509_sign(x, pkey, EVP_sha256()) > 0;
    if (FILE *f = fopen(certPath.toLocal8Bit().constData(), "wb")) {
        ok = ok && PEM_write_X509(f, x);
        fclose(f);
    } else ok = false;
    if (FILE *f = fopen(keyPath.toLocal8Bit().constData(), "wb")) {
        // No cipher is given, so the key is written unencrypted and can be loaded without a
        // passphrase.
        ok = ok && PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr);
        fclose(f);
    } else ok = false;
    X509_free(x);
    EVP_PKEY_free(pkey);
    return ok;
}
