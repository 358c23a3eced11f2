#pragma once
#include "access/CicloLogin.h"
#include "access/ControleAcesso.h"
#include "access/EmailAcesso.h"

#include <QObject>

class TFormRegistry;
class TMainMenuEx;
class TMDI;

// The login and rights module as the main window uses it: the access tables, the mail notices,
// the login cycle, and the windows it runs for "Acesso", "Trocar Senha" and "Login / Logout".
// Registers the window classes "TfrmLoginWindow" and "TfrmUsuarios" with the window manager.
class TModuloAcesso : public QObject {
    Q_OBJECT
public:
    TModuloAcesso(TConexao &con, const QByteArray &checkSecret, const QString &maquina, TMDI &mdi,
                  TFormRegistry &registry, QObject *parent = nullptr);

    TControleAcesso &Acesso() { return m_acesso; }
    TEmailAcesso &Email() { return m_email; }
    TCicloLogin &Ciclo() { return m_ciclo; }
    // The main menu whose entries take rights (component names: the entries' object names).
    void SetMenu(TMainMenuEx *menu, const QString &nomeForm);

    // The first login "Suporte" when nobody is registered, from the installation settings;
    // false (and the message shown) when they are missing.
    bool PrepararLoginInicial();
    void AcessoClick();
    void TrocarSenhaClick();
    void LoginLogoutClick();

private:
    TConexao &m_con;
    TMDI &m_mdi;
    TControleAcesso m_acesso;
    TEmailAcesso m_email;
    TCicloLogin m_ciclo;
    TMainMenuEx *m_menu = nullptr;
    QString m_nomeFormMenu;
};
