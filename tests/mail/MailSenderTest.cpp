/*
 * Sends mail through TMailSender to an SMTP test server on the local machine and checks both what
 * the caller is told and what the server filed. The fixture makes a certificate, starts the server
 * with it and fills an account and a message that succeed as they stand; a test then spoils one
 * part of that state before calling EnviarSemTravar. Success is judged by the filed message,
 * failure by the error text and an empty mailbox. The last test needs no server, since it looks at
 * the bytes that Montar builds.
 */
#include "SmtpStandin.h"
#include "mail/MailSender.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct SmtpFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TSmtpStandin> server;
    TMailConta conta;
    TMailMensagem msg;

    // The order matters: the certificate files must exist before the server loads them, and the
    // port is read from the server after it has started. A failed ASSERT here ends the set-up, and
    // the test body is not run.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
        ASSERT_TRUE(TSmtpStandin::gerarCertificado(cert, key));
        server = std::make_unique<TSmtpStandin>(dir.filePath("caixa"));
        ASSERT_TRUE(server->setCertificado(cert, key));
        server->setCredenciais("loja@mavo.test", "s3nha");
        ASSERT_TRUE(server->iniciar());
        conta.servidor = "127.0.0.1";
        conta.porta = server->serverPort();
        conta.usuario = "loja@mavo.test";
        conta.senha = "s3nha";
        conta.nomeRemetente = "Loja Açaí";
        conta.emailRemetente = "loja@mavo.test";
        // The server's own certificate doubles as the authority file, which is what lets
        // verification succeed for a certificate made on the spot.
        conta.arquivoCA = cert;
        conta.tempoLimiteMs = 5000;
        msg.para = {"ana@mavo.test"};
        msg.assunto = "Lembrete de senha";
        msg.corpo = "Esquecia a senha\n\nSenha..: 4Xy9";
    }
    // An index past the end yields an empty name, the open fails and the result is empty, so a
    // missing message shows up as a failed content check and not as a crash.
    QByteArray filed(int i) const
    {
        QFile f(server->mensagens().value(i));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
}

TEST_F(SmtpFixture, DeliversOverStartTlsWithTheCertificateVerified)
{
    QString erro;
    ASSERT_TRUE(TMailSender::EnviarSemTravar(conta, msg, erro)) << erro.toStdString();
    ASSERT_EQ(server->mensagens().size(), 1);
    const QByteArray m = filed(0);
    EXPECT_TRUE(m.contains("X-Standin-TLS: yes"));
    EXPECT_TRUE(m.contains("X-Envelope-To: <ana@mavo.test>"));
    EXPECT_TRUE(m.contains("Subject: Lembrete de senha"));
    const qsizetype body = m.indexOf("\r\n\r\n");
    ASSERT_GT(body, 0);
    // The offset of 4 steps over the two line breaks that end the headers. Decoding skips the line
    // breaks inside the base64 text, so the body compares equal however it was wrapped.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(m.mid(body + 4))), msg.corpo);
}

TEST_F(SmtpFixture, FailuresAreReportedAndNothingIsFiled)
{
    struct Case { const char *name; std::function<void(SmtpFixture &)> setup; };
    const Case cases[] = {
        {"wrong credentials", [](SmtpFixture &f) { f.server->setModo(TSmtpStandin::Modo::CredenciaisErradas); }},
        {"cut during DATA", [](SmtpFixture &f) { f.server->setModo(TSmtpStandin::Modo::CortarNoData); }},
        {"untrusted certificate", [](SmtpFixture &f) { f.conta.arquivoCA = f.dir.filePath("nenhum.pem"); }},
        {"refused connection", [](SmtpFixture &f) { f.server->close(); }},
        {"silence until the time-out", [](SmtpFixture &f) {
             f.server->setModo(TSmtpStandin::Modo::Silencio);
             f.conta.tempoLimiteMs = 1000;
         }},
    };
    // The cases alter the account (authority file, time limit), so each round starts again from
    // this copy.
    const TMailConta base = conta;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        conta = base;
        server->setModo(TSmtpStandin::Modo::Normal);
        // The refused connection case closes the server. It has to come back on the same port,
        // because the copied account still points there.
        if (!server->isListening()) {
            ASSERT_TRUE(server->listen(QHostAddress::LocalHost, quint16(base.porta)));
        }
        c.setup(*this);
        QString erro;
        EXPECT_FALSE(TMailSender::EnviarSemTravar(conta, msg, erro));
        EXPECT_TRUE(erro.startsWith("Falha ao enviar o e-mail: ")) << erro.toStdString();
        // The mailbox is shared by the whole loop, so zero here also covers the cases that ran
        // before.
        EXPECT_EQ(server->mensagens().size(), 0);
    }
}

TEST_F(SmtpFixture, APasswordIsNeverSentWithoutStartTls)
{
    // A server offering no STARTTLS (or an offer stripped on the way), the account set as the
    // NF-e mail sets it: SSL and TLS off.
    TSmtpStandin semTls(dir.filePath("caixa-sem-tls"));
    semTls.setCredenciais("loja@mavo.test", "s3nha");
    ASSERT_TRUE(semTls.iniciar());
    conta.porta = semTls.serverPort();
    conta.exigirStartTls = false;
    conta.tlsImplicito = false;
    QString erro;
    EXPECT_FALSE(TMailSender::EnviarSemTravar(conta, msg, erro));
    EXPECT_EQ(erro, "O servidor de e-mail não oferece STARTTLS: a senha não foi enviada.");
    // The error text alone would not prove it: the server's own count shows that no credentials
    // reached it in the clear.
    EXPECT_EQ(semTls.credenciaisEmClaro(), 0);
    EXPECT_TRUE(semTls.mensagens().isEmpty());

    // without a password there is nothing to protect: the message goes as before
    TSmtpStandin aberto(dir.filePath("caixa-aberta"));
    ASSERT_TRUE(aberto.iniciar());
    conta.porta = aberto.serverPort();
    conta.usuario.clear();
    conta.senha.clear();
    EXPECT_TRUE(TMailSender::EnviarSemTravar(conta, msg, erro)) << erro.toStdString();
    EXPECT_EQ(aberto.mensagens().size(), 1);

    // with STARTTLS offered the password goes inside it
    conta.porta = server->serverPort();
    conta.usuario = "loja@mavo.test";
    conta.senha = "s3nha";
    EXPECT_TRUE(TMailSender::EnviarSemTravar(conta, msg, erro)) << erro.toStdString();
    EXPECT_EQ(server->credenciaisEmClaro(), 0);
    ASSERT_EQ(server->mensagens().size(), 1);
    EXPECT_TRUE(filed(0).contains("X-Standin-TLS: yes"));
}

TEST(MailSender, HeadersCarryNoLineBreaks)
{
    TMailConta conta;
    conta.nomeRemetente = "Loja\r\nBcc: x@y";
    conta.emailRemetente = "loja@mavo.test";
    TMailMensagem msg;
    msg.para = {"a@b"};
    msg.assunto = "Oi\r\nBcc: intruso@x";
    const QByteArray m = TMailSender::Montar(conta, msg);
    // Looks for a header line that begins with Bcc. The injected words may stay inside the name or
    // the subject, as long as no line break comes before them.
    EXPECT_FALSE(m.contains("\r\nBcc:"));
}
