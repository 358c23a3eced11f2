#pragma once
#include "mail/MailSender.h"

#include <functional>

class TConexao;
class TControleAcesso;
struct TOperador;

// The operators' mail notices: the account of settings group "Email" and the five templates.
class TEmailAcesso {
public:
    enum class Aviso { NovoUsuario, AlteracaoUsuario, Lembrete, TrocaForcada, AlteracaoSenha };
    using Envio = std::function<bool(const TMailConta &, const TMailMensagem &, QString &)>;

    TEmailAcesso();
    // Reads group Email; an error is raised as "Email" followed by its text.
    void Configurar(TConexao &con);
    const TMailConta &Conta() const { return m_conta; }
    // The forgotten-password, new-user, changed-user and changed-password notices are on only
    // with a complete account; the forced-change notice is always off.
    bool Ligado(Aviso aviso) const;
    void SetEnvio(Envio envio) { m_envio = std::move(envio); }

    static QString Titulo(Aviso aviso);
    // The body with the markers :nome, :login, :senha, :email and :perfil filled.
    static QString Corpo(Aviso aviso, const TOperador &op, const QString &perfil, const QString &senha);
    // Sends the notice when it is on; true when sent or off.
    bool Notificar(Aviso aviso, const TOperador &op, const QString &perfil, const QString &senha, QString &erro);

    // "Esqueci a senha": a new random password is mailed and stored only once the server took
    // the message; a failed send changes nothing and says why.
    bool LembrarSenha(TControleAcesso &acesso, TConexao &con, const QString &login, QString &erro);

private:
    TMailConta m_conta;
    bool m_ligado = false;
    Envio m_envio;
};
