/*
 * Ties the access tables, mail notices and login cycle together for the main window. The
 * constructor registers factories for the login and user windows, and the click methods open
 * windows or pass the request to the cycle.
 */
#include "access/ModuloAcesso.h"

#include "access/FrmAcesso.h"
#include "access/FrmLogin.h"
#include "core/InstallSettings.h"
#include "core/Mensagens.h"
#include "ui/MDI.h"
#include "ui/WindowPlacement.h"

// The factories capture this, so the module must outlive their use by the registry. They ignore
// the parent argument and create the windows without one.
TModuloAcesso::TModuloAcesso(TConexao &con, const QByteArray &checkSecret, const QString &maquina, TMDI &mdi,
                             TFormRegistry &registry, QObject *parent)
    : QObject(parent), m_con(con), m_mdi(mdi), m_acesso(con, checkSecret, maquina), m_ciclo(m_acesso, con, mdi)
{
    m_ciclo.SetEmail(&m_email);
    registry.registerForm(QString::fromLatin1(TCicloLogin::kClasseLogin), [this](QWidget *) -> QWidget * {
        auto *w = new TfrmLoginWindow(m_acesso);
        w->SetLembrete([this](const QString &login, QString &erro) { return m_email.LembrarSenha(m_acesso, m_con, login, erro); });
        return w;
    });
    registry.registerForm(QStringLiteral("TfrmUsuarios"), [this](QWidget *) -> QWidget * {
        auto *w = new TfrmUsuarios(m_acesso, &m_email);
        // The menu is read when the window is created, so SetMenu must run before it opens; a
        // window already open keeps the old menu.
        w->SetMenu(m_menu, m_nomeFormMenu);
        return w;
    });
}

void TModuloAcesso::SetMenu(TMainMenuEx *menu, const QString &nomeForm)
{
    m_menu = menu;
    m_nomeFormMenu = nomeForm;
    m_ciclo.SetMenu(menu, nomeForm);
}

bool TModuloAcesso::PrepararLoginInicial()
{
    if (m_acesso.CriarLoginInicial(InstallSettings::suporteEmail(), InstallSettings::suporteSenha())) return true;
    MsgBox(m_acesso.Erro(), QStringLiteral("Acesso"), 16);
    return false;
}

void TModuloAcesso::AcessoClick() { m_mdi.CriaForm(QStringLiteral("TfrmUsuarios")); }

void TModuloAcesso::TrocarSenhaClick()
{
    // A local modal dialog: exec() returns once it is closed.
    TfrmTrocarSenha dlg(m_acesso, &m_email, WindowPlacement::mainWindow());
    dlg.exec();
}

void TModuloAcesso::LoginLogoutClick() { m_ciclo.LoginLogout(); }
