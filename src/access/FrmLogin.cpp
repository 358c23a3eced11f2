/*
 * Asks for login and password and turns the answer of TControleAcesso into what the user sees
 * next. Entrar passes the typed values to Login, sits out the delay it demands, and then branches
 * on the result. Success, directly or after an expired password is replaced, goes through
 * concluir, which emits Logado and closes the window. EsqueciSenha is a separate path that depends
 * on the function given to SetLembrete.
 */
#include "access/FrmLogin.h"

#include "access/ControleAcesso.h"
#include "access/EsperaRecusa.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "core/UserInteraction.h"
#include "ui/EditEx.h"
#include "ui/MDI.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("Login");
}

TfrmLoginWindow::TfrmLoginWindow(TControleAcesso &acesso, QWidget *parent)
    : QWidget(parent), m_acesso(acesso), m_login(new TEditEx), m_senha(new TEditEx),
      m_ok(new QPushButton(QStringLiteral("Entrar"))), m_esqueci(new QPushButton(QStringLiteral("Esqueci a senha")))
{
    setWindowTitle(kCaption);
    m_login->setObjectName(QStringLiteral("edtLogin"));
    m_login->SetUpperCase(false);
    m_senha->setObjectName(QStringLiteral("edtSenha"));
    m_senha->SetUpperCase(false);
    m_senha->setEchoMode(QLineEdit::Password);
    m_esqueci->setFlat(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Usuário:"), m_login);
    form->addRow(QStringLiteral("Senha:"), m_senha);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(m_ok);
    lay->addWidget(m_esqueci);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, ErrorReport::guarded([this] { Entrar(); }));
    // This window is a plain QWidget, where a default button does not answer Enter as it does in a
    // dialog, so the password field needs its own connection.
    connect(m_senha, &QLineEdit::returnPressed, this, ErrorReport::guarded([this] { Entrar(); }));
    connect(m_esqueci, &QPushButton::clicked, this, ErrorReport::guarded([this] { EsqueciSenha(); }));
}

// Announces the login before the window goes away. A window that TMDI knows by a class name must
// be removed through TMDI; one without a name, created outside it, closes itself.
void TfrmLoginWindow::concluir()
{
    emit Logado();
    if (TMDI::classNameOf(this).isEmpty()) close();
    else TMDI::instance().ApagaForm(this);
}

void TfrmLoginWindow::Entrar()
{
    const QString senha = m_senha->text();
    // Emptied before the check, so no outcome leaves the password in the field; the local copy
    // serves the login.
    m_senha->clear();
    const TControleAcesso::Resultado r = m_acesso.Login(m_login->text(), senha);
    // The wait comes before the result is shown, so the refusal message itself arrives late. The
    // button is disabled because the windows keep running meanwhile and a second Entrar must not
    // start inside this one.
    if (m_acesso.Espera() > 0) {
        // A guessed password is answered late; the window paints meanwhile.
        m_ok->setEnabled(false);
        EsperaRecusa::Aguardar(kCaption, m_acesso.Espera());
        m_ok->setEnabled(true);
    }
    switch (r) {
    case TControleAcesso::Resultado::Ok:
        concluir();
        return;
    case TControleAcesso::Resultado::Recusado:
    case TControleAcesso::Resultado::Inativo:
        MsgBox(m_acesso.Erro(), kCaption, 48);
        return;
    case TControleAcesso::Resultado::TentativasEsgotadas:
        MsgBox(QStringLiteral("Número máximo de tentativas de login excedido.\rO programa será encerrado."), kCaption, 16);
        UserInteraction::instance().requestQuit();
        return;
    // The new password is asked for twice before anything is stored. Cancelling, a mismatch or a
    // refusal by TrocarSenhaExpirada each end in Logoff and skip concluir, so Logado is not
    // emitted and the window stays for another login.
    case TControleAcesso::Resultado::TrocarSenha: {
        MsgBox(QStringLiteral("Sua senha expirou. Informe uma nova senha para continuar."), kCaption, 64);
        QString nova, confirma;
        if (!InputQuerySenha(QStringLiteral("Troca de senha"), QStringLiteral("Nova senha:"), nova) ||
            !InputQuerySenha(QStringLiteral("Troca de senha"), QStringLiteral("Confirme a nova senha:"), confirma)) {
            m_acesso.Logoff();
            return;
        }
        if (nova != confirma) {
            MsgBox(QStringLiteral("As senhas informadas não conferem."), kCaption, 48);
            m_acesso.Logoff();
            return;
        }
        if (!m_acesso.TrocarSenhaExpirada(nova)) {
            MsgBox(m_acesso.Erro(), kCaption, 48);
            m_acesso.Logoff();
            return;
        }
        concluir();
        return;
    }
    }
}

void TfrmLoginWindow::EsqueciSenha()
{
    if (m_login->text().trimmed().isEmpty()) {
        MsgBox(QStringLiteral("Informe o usuário."), kCaption, 48);
        return;
    }
    // An empty function means that SetLembrete was not called; calling it would throw
    // std::bad_function_call.
    if (!m_lembrete) {
        MsgBox(QStringLiteral("O envio de e-mail não está configurado."), kCaption, 48);
        return;
    }
    QString erro;
    if (m_lembrete(m_login->text(), erro)) {
        m_esqueci->setText(QStringLiteral("A senha foi enviada para o seu email."));
        MsgBox(QStringLiteral("A senha foi enviada para o seu email."), kCaption, 64);
    } else {
        MsgBox(erro, kCaption, 48);
    }
}
