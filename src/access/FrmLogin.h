#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class TControleAcesso;
class TEditEx;

// The login window, a child window of class "TfrmLoginWindow": at most four attempts, then the
// program ends; an expired password is changed before the login completes.
class TfrmLoginWindow : public QWidget {
    Q_OBJECT
public:
    // Sends the forgotten-password notice; false with the reason when the server refused it.
    using Lembrete = std::function<bool(const QString &login, QString &erro)>;

    explicit TfrmLoginWindow(TControleAcesso &acesso, QWidget *parent = nullptr);
    void SetLembrete(Lembrete lembrete) { m_lembrete = std::move(lembrete); }

    TEditEx *EdtLogin() const { return m_login; }
    TEditEx *EdtSenha() const { return m_senha; }
    QPushButton *BtnOk() const { return m_ok; }
    QPushButton *BtnEsqueci() const { return m_esqueci; }

    void Entrar();
    void EsqueciSenha();

signals:
    void Logado();

private:
    void concluir();
    TControleAcesso &m_acesso;
    Lembrete m_lembrete;
    TEditEx *m_login;
    TEditEx *m_senha;
    QPushButton *m_ok;
    QPushButton *m_esqueci;
};
