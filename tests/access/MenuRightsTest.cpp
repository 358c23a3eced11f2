/*
 * Checks how menu entries and window buttons are switched on and off. The menu is tested alone
 * with DisableAll, EnableAll and the list given to EnableMenus, and then together with the rights
 * tables, where ApplyRights asks a function about each entry by object name. TUCControls does the
 * same for the buttons of a window. Rights are applied once per call, so both have to be applied
 * again after another operator logs in.
 */
#include "AccessFixture.h"

#include "access/UCControls.h"
#include "support/ScriptedUser.h"
#include "ui/MainMenuEx.h"

#include <QAction>
#include <QPushButton>

namespace {
// Vendas (2 entries), &MENU FISCAL (2 entries), MENU FISCAL without "&" (1 entry).
struct Menu {
    TMainMenuEx bar;
    TMenuItemEx *vendas, *fiscal, *falso;
    Menu()
    {
        vendas = bar.AddItem("&Vendas");
        vendas->AddItem(&bar, "Venda Balcão")->setObjectName("VendaBalcao1");
        vendas->AddItem(&bar, "&Recarga")->setObjectName("Recarga1");
        fiscal = bar.AddItem("&MENU FISCAL");
        fiscal->AddItem(&bar, "LX");
        fiscal->AddItem(&bar, "LMFC");
        falso = bar.AddItem("MENU FISCAL");
        falso->AddItem(&bar, "Outro");
    }
};
}

TEST(TMainMenuEx, DisableAllKeepsTheFiscalMenuOn)
{
    Menu m;
    m.bar.DisableAll();
    EXPECT_FALSE(m.vendas->Items().at(0)->Action()->isEnabled());
    // The fiscal menu is recognised by its caption including the "&". The last menu has the same
    // words without it and is switched off like any other.
    EXPECT_TRUE(m.fiscal->Items().at(0)->Action()->isEnabled());
    EXPECT_TRUE(m.fiscal->Items().at(1)->Enabled());
    EXPECT_FALSE(m.falso->Items().at(0)->Enabled());
    m.bar.EnableAll();
    EXPECT_TRUE(m.falso->Items().at(0)->Enabled());
    // One value per entry, counted through the menus in order: two for Vendas, two for the fiscal
    // menu, one for the last. "0" disables and "-1" enables, and an explicit "0" does reach the
    // fiscal menu.
    m.bar.EnableMenus({"0", "-1", "0", "-1", "0"});
    EXPECT_FALSE(m.vendas->Items().at(0)->Enabled());
    EXPECT_TRUE(m.vendas->Items().at(1)->Enabled());
    EXPECT_FALSE(m.fiscal->Items().at(0)->Enabled());
}

TEST(TMainMenuEx, ShortRightsListEnablesEverything)
{
    Menu m;
    m.bar.DisableAll();
    TScriptedUser user;
    user.expectMessage("Houve Alteração nos Menus, Ajuste na Ficha de Grupos!");
    // Four values for five entries no longer match the menu, so none is applied: the user is told
    // and everything is enabled, even what DisableAll had switched off.
    m.bar.EnableMenus({"0", "0", "0", "0"});
    for (TMenuItemEx *top : m.bar.Items())
        for (TMenuItemEx *c : top->Items()) EXPECT_TRUE(c->Enabled()) << c->Caption().toStdString();
}

TEST(TMainMenuEx, ToStringAndSeparators)
{
    TMainMenuEx bar;
    TMenuItemEx *vendas = bar.AddItem("&Vendas");
    vendas->AddItem(&bar, "Venda Balcão");
    vendas->AddItem(&bar, "&Recarga");
    // The top caption loses its "&", while the entry keeps its own.
    EXPECT_EQ(bar.ToString(), QStringList({"Vendas:>  Venda Balcão", "Vendas:>  &Recarga"}));
    // The cast selects the overload that takes an action; a null action produces a separator.
    TMenuItemEx *sep = vendas->AddItem(&bar, static_cast<QAction *>(nullptr));
    ASSERT_NE(sep, nullptr);
    EXPECT_EQ(sep->Caption(), "-");
    EXPECT_TRUE(sep->Action()->isSeparator());
    EXPECT_EQ(vendas->AddItem(&bar, "Nada", false), nullptr);
    // The text has 22 characters and is padded with 8 spaces to the width of 30.
    EXPECT_EQ(vendas->ToString(30).first(), QString("Vendas:>  Venda Balcão").leftJustified(30));
}

TEST_F(AccessFixture, MenuAndWindowRightsComeFromTheRightsTables)
{
    const int id = operador("caixa", "1");
    acesso->Conceder(id, "frmPrincipal", "VendaBalcao1");
    acesso->Conceder(id, "lstOperadores", "BtnAdd");
    db.conexao().Commit();
    operador("gerente", "2", true);

    Menu m;
    QWidget lista;
    auto *add = new QPushButton("Adicionar", &lista);
    add->setObjectName("BtnAdd");
    auto *edit = new QPushButton("Editar", &lista);
    edit->setObjectName("BtnEdit");
    auto *del = new QPushButton("Apagar", &lista);
    del->setObjectName("BtnDelete");
    TUCControls rights(&lista, "Operadores por Setor", "lstOperadores");

    ASSERT_EQ(acesso->Login("caixa", "1"), TControleAcesso::Resultado::Ok);
    m.bar.ApplyRights([&](const QString &c) { return acesso->TemDireito("frmPrincipal", c); });
    rights.Aplicar(acesso.get());
    EXPECT_TRUE(m.bar.FindItem("VendaBalcao1")->Enabled());
    EXPECT_FALSE(m.bar.FindItem("Recarga1")->Enabled());
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(del->isEnabled());
    // A missing right disables the button but leaves it visible.
    EXPECT_FALSE(del->isHidden());
    acesso->Logoff();

    ASSERT_EQ(acesso->Login("gerente", "2"), TControleAcesso::Resultado::Ok);
    m.bar.ApplyRights([&](const QString &c) { return acesso->TemDireito("frmPrincipal", c); });
    // The same controls were disabled for the cashier, so applying the rights must also enable,
    // not only disable.
    rights.Aplicar(acesso.get());
    EXPECT_TRUE(m.bar.FindItem("Recarga1")->Enabled());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(del->isEnabled());
}
