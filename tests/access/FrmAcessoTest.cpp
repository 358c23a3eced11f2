/*
 * Drives the administration windows directly, without showing them: users, rights and password
 * change. Each test fills the fields, calls the window's own save method and then checks the
 * effect through the access control, mostly by logging in. Messages are expected in a fixed order
 * by a scripted user, and the notices are collected in a list instead of being sent.
 */
#include "AccessFixture.h"

#include "access/EmailAcesso.h"
#include "access/FrmAcesso.h"
#include "core/ConfigTable.h"
#include "support/ScriptedUser.h"
#include "ui/ComboBoxEx2.h"
#include "ui/EditEx.h"
#include "ui/MainMenuEx.h"

#include <QCheckBox>

using R = TControleAcesso::Resultado;

TEST_F(AccessFixture, UserAdministrationSavesUsersAndSendsTheNotice)
{
    const int perfil = operador("CAIXAS", "p", false, 0, "P");
    // The notices are sent only with a complete account, so these settings need some value. The
    // port is not among them, since it has a default.
    for (const char *k : {"NomeRemetente", "EmailRemetente", "UsuarioEmail", "SenhaEmail", "ServidorSMTP"})
        SetConfig("Email", k, "x", db.conexao(), false);
    db.conexao().Commit();
    TEmailAcesso email;
    email.Configurar(db.conexao());
    QList<TMailMensagem> enviadas;
    email.SetEnvio([&](const TMailConta &, const TMailMensagem &m, QString &) { enviadas << m; return true; });

    TScriptedUser user;
    user.expectMessage("Informe a senha do novo usuário.").expectMessage("Já existe um usuário com este login.");
    TfrmUsuarios w(*acesso, &email);
    w.Novo(false);
    w.EdtNome()->setText("BEATRIZ");
    w.EdtLogin()->setText("bia");
    w.EdtEmail()->setText("bia@loja.test");
    // A new user needs a password. The refused save keeps what was typed, so only the password and
    // the profile are added before the next try.
    EXPECT_FALSE(w.Salvar());
    w.EdtSenha()->setText("Bia#2026");
    w.CbPerfil()->SetIndexByCode(perfil, 0);
    ASSERT_TRUE(w.Salvar());
    ASSERT_EQ(enviadas.size(), 1);
    EXPECT_EQ(enviadas.first().assunto, "Inclusão de usuário");
    EXPECT_TRUE(enviadas.first().corpo.contains("Senha..: Bia#2026"));
    EXPECT_TRUE(enviadas.first().corpo.contains("Perfil.: CAIXAS"));
    EXPECT_EQ(acesso->Login("bia", "Bia#2026"), R::Ok);
    EXPECT_EQ(acesso->Buscar(acesso->IdUsuario())->grupo, perfil);
    acesso->Logoff();

    // After saving, the window goes on editing the same user, so this is a change and not a second
    // insertion. No password is typed again, and the notice carries none.
    w.ChkInativo()->setChecked(true);
    ASSERT_TRUE(w.Salvar());
    EXPECT_EQ(enviadas.size(), 2);
    EXPECT_FALSE(enviadas.last().corpo.contains("Senha..:"));
    EXPECT_EQ(acesso->Login("bia", "Bia#2026"), R::Inativo);

    w.Novo(false);
    w.EdtNome()->setText("OUTRA");
    // Differs from the stored "bia" only in case, which is enough to count as the same login.
    w.EdtLogin()->setText("BIA");
    w.EdtSenha()->setText("1");
    EXPECT_FALSE(w.Salvar());
}

TEST_F(AccessFixture, RightsScreenLeavesRowsOfUnknownWindowsUntouched)
{
    const int id = operador("caixa", "1");
    acesso->Conceder(id, "fchCompras", "BtnAdd");   // a back-office window's right
    acesso->Conceder(id, "lstOperadores", "BtnDelete");
    db.conexao().Commit();
    TMainMenuEx menu;
    TMenuItemEx *vendas = menu.AddItem("&Vendas");
    vendas->AddItem(&menu, "Venda Balcão")->setObjectName("VendaBalcao1");

    TfrmDireitos d(*acesso, &menu, "frmPrincipal", id);
    EXPECT_TRUE(d.Marcar("frmPrincipal", "VendaBalcao1", true));
    EXPECT_TRUE(d.Marcar("lstOperadores", "BtnDelete", false));
    // Marcar returns false for a right the screen does not offer. Salvar must then leave that row
    // alone, although the operator's other rights are rewritten from the marks.
    EXPECT_FALSE(d.Marcar("fchCompras", "BtnAdd", false));
    d.Salvar();
    const auto direitos = acesso->DireitosDe(id);
    EXPECT_TRUE(direitos.contains(QPair<QString, QString>("frmPrincipal", "VendaBalcao1")));
    EXPECT_FALSE(direitos.contains(QPair<QString, QString>("lstOperadores", "BtnDelete")));
    EXPECT_TRUE(direitos.contains(QPair<QString, QString>("fchCompras", "BtnAdd")));
}

TEST_F(AccessFixture, PasswordChangeWindow)
{
    operador("rui", "velha");
    ASSERT_EQ(acesso->Login("rui", "velha"), R::Ok);
    TScriptedUser user;
    user.expectMessage("As senhas informadas não conferem.")
        .expectMessage("Senha atual não confere.")
        .expectMessage("Senha alterada com sucesso.");
    // The window works without an e-mail object; the change succeeds and no notice is sent.
    TfrmTrocarSenha w(*acesso, nullptr);
    w.EdtAtual()->setText("velha");
    w.EdtNova()->setText("Nova");
    w.EdtConfirma()->setText("nova");
    // The confirmation is compared with case, and before the current password is looked at.
    EXPECT_FALSE(w.Confirmar());
    w.EdtAtual()->setText("errada");
    w.EdtConfirma()->setText("Nova");
    EXPECT_FALSE(w.Confirmar());
    w.EdtAtual()->setText("velha");
    EXPECT_TRUE(w.Confirmar());
    acesso->Logoff();
    EXPECT_EQ(acesso->Login("rui", "Nova"), R::Ok);
}
