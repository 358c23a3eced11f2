#include "AccessFixture.h"

#include "SmtpStandin.h"
#include "access/EmailAcesso.h"
#include "access/FrmLogin.h"
#include "core/ConfigTable.h"
#include "core/SecretStore.h"
#include "support/ScriptedUser.h"
#include "ui/EditEx.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

struct EmailFixture : AccessFixture {
    QTemporaryDir dir;
    std::unique_ptr<TSmtpStandin> server;
    QString ca;

    void SetUp() override
    {
        AccessFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before going on without a database.
        if (HasFatalFailure()) return;
        ca = dir.filePath("cert.pem");
        ASSERT_TRUE(TSmtpStandin::gerarCertificado(ca, dir.filePath("key.pem")));
        server = std::make_unique<TSmtpStandin>(dir.filePath("caixa"));
        ASSERT_TRUE(server->setCertificado(ca, dir.filePath("key.pem")));
        server->setCredenciais("pdv@loja.test", "smtp-senha");
        ASSERT_TRUE(server->iniciar());
    }
    void conta(const QString &senha, const QString &porta)
    {
        TConexao &c = db.conexao();
        SetConfig("Email", "NomeRemetente", "Loja", c, false);
        SetConfig("Email", "EmailRemetente", "pdv@loja.test", c, false);
        SetConfig("Email", "UsuarioEmail", "pdv@loja.test", c, false);
        SetConfig("Email", "SenhaEmail", senha, c, false);
        SetConfig("Email", "PortaEmail", porta, c, false);
        SetConfig("Email", "ServidorSMTP", "127.0.0.1", c, true);
    }
    TEmailAcesso configurado()
    {
        TEmailAcesso e;
        e.Configurar(db.conexao());
        e.SetEnvio([this](const TMailConta &c, const TMailMensagem &m, QString &erro) {
            // The sender works on a copy of the account, changed to accept the test certificate
            // and to give up after 5 seconds. The lambda keeps a pointer to the fixture, so the
            // object must not outlive it.
            TMailConta comCA = c;
            comCA.arquivoCA = ca;
            comCA.tempoLimiteMs = 5000;
            return TMailSender::EnviarSemTravar(comCA, m, erro);
        });
        return e;
    }
    // The password the filed reminder carries.
    QString senhaEnviada()
    {
        // With no message filed value(0) is an empty name, the file does not open and the result
        // is empty.
        QFile f(server->mensagens().value(0));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray m = f.readAll();
        // The body starts after the blank line that ends the headers, hence the 4 characters
        // skipped, and is base64 encoded.
        const QString corpo = QString::fromUtf8(QByteArray::fromBase64(m.mid(m.indexOf("\r\n\r\n") + 4)));
        const auto match = QRegularExpression("Senha\\.\\.: (\\S+)").match(corpo);
        return match.hasMatch() ? match.captured(1) : QString();
    }
};

TEST_F(EmailFixture, NoticesNeedTheWholeAccountAndTheSecretIsReadProtectedOrPlain)
{
    conta("", "abc");
    TEmailAcesso e;
    e.Configurar(db.conexao());
    // A port that is not a number falls back to 587. The empty password leaves the account
    // incomplete, so the notices below are all off.
    EXPECT_EQ(e.Conta().porta, 587);
    for (auto a : {TEmailAcesso::Aviso::Lembrete, TEmailAcesso::Aviso::NovoUsuario, TEmailAcesso::Aviso::AlteracaoUsuario,
                   TEmailAcesso::Aviso::AlteracaoSenha})
        EXPECT_FALSE(e.Ligado(a));

    conta("antiga-em-claro", QString::number(server->serverPort()));
    e.Configurar(db.conexao());
    // A secret stored as plain text is taken as it stands; the protected one further down is
    // decoded to the same kind of value.
    EXPECT_EQ(e.Conta().senha, "antiga-em-claro");
    EXPECT_TRUE(e.Ligado(TEmailAcesso::Aviso::Lembrete));
    // A complete account does not switch on every notice: TrocaForcada stays off.
    EXPECT_FALSE(e.Ligado(TEmailAcesso::Aviso::TrocaForcada));

    conta(ProtegerSegredo("smtp-senha", TEscopoSegredo::Loja), "25");
    e.Configurar(db.conexao());
    EXPECT_EQ(e.Conta().senha, "smtp-senha");
    EXPECT_EQ(e.Conta().porta, 25);
}

TEST_F(EmailFixture, TemplatesFillTheirMarkers)
{
    TOperador op;
    // The name contains the text of a marker. It must come out unchanged, so inserted values may
    // not be searched for markers again.
    op.nome = "ANA :login";
    op.login = "ana";
    op.email = "ana@loja.test";
    EXPECT_EQ(TEmailAcesso::Corpo(TEmailAcesso::Aviso::NovoUsuario, op, "CAIXAS", "x1"),
              "Inclusão de usuário\n\nNome...: ANA :login\nLogin..: ana\nSenha..: x1\nEmail..: ana@loja.test\nPerfil.: CAIXAS");
    // The password is passed in, but this notice leaves its line out.
    EXPECT_FALSE(TEmailAcesso::Corpo(TEmailAcesso::Aviso::AlteracaoSenha, op, "", "x1").contains("Senha..:"));
    EXPECT_TRUE(TEmailAcesso::Corpo(TEmailAcesso::Aviso::Lembrete, op, "", "x1").startsWith("Esquecia a senha\n\n"));
}

TEST_F(EmailFixture, ForgottenPasswordIsMailedAndOnlyThenStored)
{
    operador("ana", "antiga");
    conta(ProtegerSegredo("smtp-senha", TEscopoSegredo::Loja), QString::number(server->serverPort()));

    // The server refuses the account: nothing changes, the reason is given.
    server->setModo(TSmtpStandin::Modo::CredenciaisErradas);
    TEmailAcesso e = configurado();
    QString erro;
    // The mail has to go out before the new password is stored. Otherwise a failed delivery would
    // lock the operator out, with the old password gone and the new one unknown.
    EXPECT_FALSE(e.LembrarSenha(*acesso, db.conexao(), "ana", erro));
    EXPECT_FALSE(erro.isEmpty());
    EXPECT_EQ(acesso->Login("ana", "antiga"), TControleAcesso::Resultado::Ok);
    acesso->Logoff();

    server->setModo(TSmtpStandin::Modo::Normal);
    TScriptedUser user;
    user.expectMessage("A senha foi enviada para o seu email.");
    TfrmLoginWindow w(*acesso);
    w.SetLembrete([&](const QString &login, QString &err) { return e.LembrarSenha(*acesso, db.conexao(), login, err); });
    w.EdtLogin()->setText("ana");
    w.BtnEsqueci()->click();
    EXPECT_EQ(w.BtnEsqueci()->text(), "A senha foi enviada para o seu email.");
    const QString nova = senhaEnviada();
    ASSERT_EQ(nova.size(), 8);
    EXPECT_EQ(acesso->Login("ana", "antiga"), TControleAcesso::Resultado::Recusado);
    EXPECT_EQ(acesso->Login("ana", nova), TControleAcesso::Resultado::Ok);
}
