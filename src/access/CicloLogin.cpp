/*
 * Moves the program between logged off and logged in. Iniciar and LoginLogout log off, withdraw
 * the menu rights and open the login window; Verificar, run by a one-second timer, notices that
 * the window has gone and then sets the rights, the operator and the database user. m_esperando
 * marks a pending login, and without it Verificar does nothing. The menu, the e-mail object and
 * the callbacks are optional.
 */
#include "access/CicloLogin.h"

#include "access/ControleAcesso.h"
#include "access/EmailAcesso.h"
#include "core/DbHelpers.h"
#include "core/DeviceWait.h"
#include "core/ErrorReport.h"
#include "ui/MDI.h"
#include "ui/MainMenuEx.h"

#include <QAction>

TCicloLogin::TCicloLogin(TControleAcesso &acesso, TConexao &con, TMDI &mdi, QObject *parent)
    : QObject(parent), m_acesso(acesso), m_con(con), m_mdi(mdi)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { ErrorReport::guard([this] { Verificar(); }); });
}

void TCicloLogin::esperarLogin()
{
    m_mdi.CriaForm(QString::fromLatin1(kClasseLogin));
    m_esperando = true;
    // Without m_automatico no tick comes, and Verificar has to be called directly.
    if (m_automatico) m_timer.start();
}

void TCicloLogin::Iniciar()
{
    m_acesso.Logoff();
    if (m_menu) m_menu->ApplyRights([](const QString &) { return false; });
    esperarLogin();
    if (m_email) m_email->Configurar(m_con);
    ControleMenu();
}

void TCicloLogin::LoginLogout()
{
    m_acesso.Logoff();
    Operador::Definir(QString(), QString());
    if (m_menu) m_menu->ApplyRights([](const QString &) { return false; });
    esperarLogin();
    ControleMenu();
    if (aoSair) aoSair();
    LimparUsuarioMySQL(m_con);
}

void TCicloLogin::Verificar()
{
    // A device wait pumps events and holds the shared connection: the next tick looks again.
    if (DeviceWait::active()) return;
    if (!m_esperando || m_mdi.FindForm(QString::fromLatin1(kClasseLogin), QString())) return;
    // Stopped before the outcome is known; esperarLogin starts it again if nobody logged in.
    m_timer.stop();
    m_esperando = false;
    if (m_menu) m_menu->ApplyRights([this](const QString &c) { return m_acesso.TemDireito(m_nomeFormMenu, c); });
    ControleMenu();
    // A login window closed without a login opens again: nobody works logged off.
    if (!m_acesso.Logado()) {
        esperarLogin();
        return;
    }
    DefinirOperador();
    const QString id = Operador::IdOperador();
    SetUsuarioMySQL(m_con, id, m_acesso.NomeUsuario());
    if (aoEntrar) aoEntrar(id, m_acesso.NomeUsuario());
}

void TCicloLogin::DefinirOperador()
{
    if (m_acesso.Logado())
        Operador::Definir(QString::number(m_acesso.IdUsuario()), m_acesso.NomeUsuario());
    else
        Operador::Definir(QString(), QString());
}

// Must run after ApplyRights, since it enables these two entries whatever the rights said.
// Captions are compared without their accelerator mark, so "&Manutenção" matches too.
void TCicloLogin::ControleMenu()
{
    if (!m_menu) return;
    for (TMenuItemEx *top : m_menu->Items()) {
        if (QString(top->Caption()).remove(QLatin1Char('&')) != QStringLiteral("Manutenção")) continue;
        top->SetEnabled(true);
        for (TMenuItemEx *child : top->Items())
            if (QString(child->Caption()).remove(QLatin1Char('&')) == QLatin1String("Atualizar Sistema")) child->SetEnabled(true);
    }
}
