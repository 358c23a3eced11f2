/*
 * Walks one operator session through the login cycle, then checks what the access module
 * registers. Iniciar opens the login window, a click on its button submits the credentials, and a
 * later Verificar call announces the operator through aoEntrar. LoginLogout ends the session,
 * fires aoSair and leaves a login window open again. The cycle, the access control and the checks
 * share one database connection, so @IdUser and @User, which belong to a connection, can be read
 * back here.
 */
#include "AccessFixture.h"

#include "access/CicloLogin.h"
#include "access/FrmLogin.h"
#include "access/ModuloAcesso.h"
#include "core/DeviceWait.h"
#include "support/ScriptedUser.h"
#include "ui/EditEx.h"
#include "ui/MDI.h"
#include "ui/MainMenuEx.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>

TEST_F(AccessFixture, LoginCycleSetsAndClearsTheOperator)
{
    operador("caixa", "pdv");
    TFormRegistry registry;
    TMDI mdi(&registry);
    registry.registerForm("TfrmLoginWindow", [this](QWidget *) -> QWidget * { return new TfrmLoginWindow(*acesso); });
    QMainWindow main;
    main.setCentralWidget(new QMdiArea);
    mdi.SetFormPai(&main);
    TMainMenuEx menu;
    TMenuItemEx *vendas = menu.AddItem("&Vendas");
    vendas->AddItem(&menu, "Venda Balcão")->setObjectName("VendaBalcao1");
    TMenuItemEx *manut = menu.AddItem("&Manutenção");
    manut->AddItem(&menu, "Atualizar Sistema")->setObjectName("AtualizarSistema1");

    TCicloLogin ciclo(*acesso, db.conexao(), mdi);
    // With the timer off only the Verificar calls below act as ticks, so the state between two
    // ticks can be checked.
    ciclo.SetTimerAutomatico(false);
    ciclo.SetMenu(&menu, "frmPrincipal");
    QStringList entradas;
    int saidas = 0;
    ciclo.aoEntrar = [&](const QString &id, const QString &nome) { entradas << id + ":" + nome; };
    ciclo.aoSair = [&] { ++saidas; };

    ciclo.Iniciar();
    auto *login = qobject_cast<TfrmLoginWindow *>(mdi.FindForm("TfrmLoginWindow"));
    ASSERT_NE(login, nullptr);
    // Nobody is logged in yet, and AtualizarSistema1 is already usable. It stays so after a login
    // without rights, so it does not depend on a granted right.
    EXPECT_FALSE(menu.FindItem("VendaBalcao1")->Enabled());
    EXPECT_TRUE(menu.FindItem("AtualizarSistema1")->Enabled());
    ciclo.Verificar();
    EXPECT_TRUE(entradas.isEmpty());

    login->EdtLogin()->setText("caixa");
    login->EdtSenha()->setText("pdv");
    // The click alone announces nothing: entradas stays empty until a Verificar runs outside a
    // device wait.
    login->BtnOk()->click();
    {
        // A device wait holds the shared connection: the tick does nothing, the next one logs in.
        DeviceWait::TDeviceWaitGuard espera;
        ciclo.Verificar();
        EXPECT_TRUE(entradas.isEmpty());
        EXPECT_TRUE(value("SELECT @IdUser").isNull());
    }
    ciclo.Verificar();
    ASSERT_EQ(entradas.size(), 1);
    EXPECT_EQ(Operador::NomeOperador(), "CAIXA");
    EXPECT_EQ(value("SELECT @IdUser").toString(), Operador::IdOperador());
    EXPECT_FALSE(menu.FindItem("VendaBalcao1")->Enabled());   // no right granted
    EXPECT_TRUE(menu.FindItem("AtualizarSistema1")->Enabled());

    ciclo.LoginLogout();
    EXPECT_EQ(saidas, 1);
    EXPECT_TRUE(value("SELECT @IdUser").isNull());
    EXPECT_TRUE(value("SELECT @User").isNull());
    EXPECT_NE(mdi.FindForm("TfrmLoginWindow"), nullptr);
    EXPECT_EQ(value("SELECT COUNT(*) FROM acesso_logados").toInt(), 0);
}

TEST_F(AccessFixture, ModuleRegistersItsWindowsAndReportsAMissingInitialLogin)
{
    TFormRegistry registry;
    TMDI mdi(&registry);
    TModuloAcesso modulo(db.conexao(), TControleAcesso::defaultCheckSecret(), "CAIXA", mdi, registry);
    EXPECT_TRUE(registry.contains("TfrmLoginWindow"));
    EXPECT_TRUE(registry.contains("TfrmUsuarios"));
    TScriptedUser user;
    user.expectMessage("Suporte");
    // With no operator stored the call shows a message naming Suporte and returns false; a single
    // operator of any name is enough for true.
    EXPECT_FALSE(modulo.PrepararLoginInicial());
    operador("alguem", "x");
    EXPECT_TRUE(modulo.PrepararLoginInicial());
}
