#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

class TConexao;
class TControleAcesso;
class TEmailAcesso;
class TMainMenuEx;
class TMDI;

// The main window's login cycle: log off shows the login window (class "TfrmLoginWindow"); a
// one-second check sees it gone, then the operator's values, the database session variables and
// the menu rights are set. "Login / Logout" starts over.
class TCicloLogin : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kClasseLogin = "TfrmLoginWindow";

    TCicloLogin(TControleAcesso &acesso, TConexao &con, TMDI &mdi, QObject *parent = nullptr);

    void SetMenu(TMainMenuEx *menu, const QString &nomeForm) { m_menu = menu; m_nomeFormMenu = nomeForm; }
    void SetEmail(TEmailAcesso *email) { m_email = email; }
    // After each login: the counter-sale window, the status panel...
    std::function<void(const QString &id, const QString &nome)> aoEntrar;
    // After each log off: the status panel shows the company again.
    std::function<void()> aoSair;

    // Run by the main window's start-up timer.
    void Iniciar();
    // "Login / Logout".
    void LoginLogout();
    // One tick of the login timer (tests call it directly); skipped during a device wait.
    void Verificar();
    bool Aguardando() const { return m_timer.isActive(); }
    void SetTimerAutomatico(bool on) { m_automatico = on; }

    // The program-wide operator values from the access component's current user (empty when
    // nobody is logged in); the main window sets them again on showing and on each activation.
    void DefinirOperador();

    // "Manutenção" and its "Atualizar Sistema" stay on whatever the rights.
    void ControleMenu();

private:
    void esperarLogin();
    TControleAcesso &m_acesso;
    TConexao &m_con;
    TMDI &m_mdi;
    TMainMenuEx *m_menu = nullptr;
    QString m_nomeFormMenu;
    TEmailAcesso *m_email = nullptr;
    QTimer m_timer;
    bool m_automatico = true;
    bool m_esperando = false;
};
