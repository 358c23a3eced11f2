/*
 * Builds and sends the operators' mail notices and handles the forgotten-password request.
 * Configurar loads the account and sets m_ligado, which Ligado consults before anything is sent;
 * until it has run, every notice is off. Notificar and LembrarSenha both take their text from
 * Titulo and Corpo and send through m_envio, but LembrarSenha also goes through TControleAcesso to
 * change the password.
 */
#include "access/EmailAcesso.h"

#include "access/ControleAcesso.h"
#include "access/PasswordHash.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/InstallSettings.h"
#include "core/SecretStore.h"

// Sending goes through a replaceable function, so SetEnvio can put another in its place without
// touching the notices.
TEmailAcesso::TEmailAcesso() : m_envio(&TMailSender::EnviarSemTravar) {}

// May be called again to reload the settings. If a read throws, m_ligado keeps its earlier value,
// since it is recomputed after all of them.
void TEmailAcesso::Configurar(TConexao &con)
{
    try {
        const QString grupo = QStringLiteral("Email");
        auto ler = [&](const char *chave, const QString &padrao) {
            return ConfigTexto(GetConfig(grupo, QLatin1String(chave), padrao, con));
        };
        m_conta.nomeRemetente = ler("NomeRemetente", QStringLiteral("Digite o Remetente"));
        m_conta.emailRemetente = ler("EmailRemetente", InstallSettings::emailRemetente());
        m_conta.usuario = ler("UsuarioEmail", QString());
        // Kept protected; a value stored in clear by an earlier installation is read as it is.
        m_conta.senha = AbrirSegredo(ler("SenhaEmail", QString()), TEscopoSegredo::Loja);
        // Text that is not a number, such as "abc", falls back to 587. A numeric "0" is kept and
        // switches the notices off through the port test below.
        bool ok = false;
        const int porta = ler("PortaEmail", QStringLiteral("587")).trimmed().toInt(&ok);
        m_conta.porta = ok ? porta : 587;
        m_conta.servidor = ler("ServidorSMTP", QString());
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("Email") + e.message());
    } catch (const std::exception &e) {
        throw EMavoError(QStringLiteral("Email") + QString::fromUtf8(e.what()));
    }
    m_ligado = !m_conta.nomeRemetente.isEmpty() && !m_conta.emailRemetente.isEmpty() && !m_conta.usuario.isEmpty() &&
               !m_conta.senha.isEmpty() && !m_conta.servidor.isEmpty() && m_conta.porta > 0;
}

bool TEmailAcesso::Ligado(Aviso aviso) const { return aviso != Aviso::TrocaForcada && m_ligado; }

QString TEmailAcesso::Titulo(Aviso aviso)
{
    switch (aviso) {
    case Aviso::NovoUsuario: return QStringLiteral("Inclusão de usuário");
    case Aviso::AlteracaoUsuario: return QStringLiteral("Alteração de usuário");
    case Aviso::Lembrete: return QStringLiteral("Lembrete de senha");
    case Aviso::TrocaForcada: return QStringLiteral("Troca de senha forçada");
    case Aviso::AlteracaoSenha: return QStringLiteral("Alteração de senha");
    }
    return {};
}

// Three of the notices carry the password; the two for changes leave its line out, and the senha
// argument then goes unused.
QString TEmailAcesso::Corpo(Aviso aviso, const TOperador &op, const QString &perfil, const QString &senha)
{
    QString primeira;
    bool comSenha = true;
    switch (aviso) {
    case Aviso::NovoUsuario: primeira = QStringLiteral("Inclusão de usuário"); break;
    case Aviso::AlteracaoUsuario: primeira = QStringLiteral("Alteração de usuário"); comSenha = false; break;
    case Aviso::Lembrete: primeira = QStringLiteral("Esquecia a senha"); break;
    case Aviso::TrocaForcada: primeira = QStringLiteral("Troca de senha forçada"); break;
    case Aviso::AlteracaoSenha: primeira = QStringLiteral("Alteração de senha"); comSenha = false; break;
    }
    QStringList linhas{primeira, QString(), QStringLiteral("Nome...: :nome"), QStringLiteral("Login..: :login")};
    if (comSenha) linhas << QStringLiteral("Senha..: :senha");
    linhas << QStringLiteral("Email..: :email") << QStringLiteral("Perfil.: :perfil");
    // The markers are filled in one pass, so a value holding a marker is not filled again.
    QString out;
    const QString texto = linhas.join(QLatin1Char('\n'));
    const QList<QPair<QString, QString>> marcas{{QStringLiteral(":nome"), op.nome}, {QStringLiteral(":login"), op.login},
                                                {QStringLiteral(":senha"), senha}, {QStringLiteral(":email"), op.email},
                                                {QStringLiteral(":perfil"), perfil}};
    // At each position the markers are tried in turn; a match appends the value and skips the
    // marker, otherwise one character is copied. In "Nome...: :nome" the first colon is followed
    // by a space, matches nothing and is copied. No marker is the start of another, so their order
    // in the list does not matter.
    for (qsizetype i = 0; i < texto.size();) {
        bool feito = false;
        for (const auto &m : marcas)
            if (texto.mid(i, m.first.size()) == m.first) {
                out += m.second;
                i += m.first.size();
                feito = true;
                break;
            }
        if (!feito) out += texto.at(i++);
    }
    return out;
}

// An operator without an address also answers true, with erro untouched; false comes from the
// sending function alone.
bool TEmailAcesso::Notificar(Aviso aviso, const TOperador &op, const QString &perfil, const QString &senha, QString &erro)
{
    if (!Ligado(aviso) || op.email.trimmed().isEmpty()) return true;
    TMailMensagem msg;
    msg.para = {op.email.trimmed()};
    msg.assunto = Titulo(aviso);
    msg.corpo = Corpo(aviso, op, perfil, senha);
    return m_envio(m_conta, msg, erro);
}

bool TEmailAcesso::LembrarSenha(TControleAcesso &acesso, TConexao &con, const QString &login, QString &erro)
{
    // Unknown, inactive and invalid rows share one message. These checks matter because
    // DefinirSenha writes a fresh key without testing the old one.
    const auto op = acesso.BuscarPorLogin(login);
    if (!op || op->status != 0 || !acesso.ChaveValida(*op)) {
        erro = QStringLiteral("Usuário não encontrado.");
        return false;
    }
    if (op->email.trimmed().isEmpty()) {
        erro = QStringLiteral("O usuário não possui e-mail cadastrado.");
        return false;
    }
    if (!Ligado(Aviso::Lembrete)) {
        erro = QStringLiteral("O envio de e-mail não está configurado.");
        return false;
    }
    QString perfil;
    if (op->grupo > 0)
        if (auto p = acesso.Buscar(op->grupo)) perfil = p->nome;
    // The stored hash cannot be turned back into the old password, so a new one has to be made.
    const QString nova = PasswordHash::randomPassword(8);
    TMailMensagem msg;
    msg.para = {op->email.trimmed()};
    msg.assunto = Titulo(Aviso::Lembrete);
    msg.corpo = Corpo(Aviso::Lembrete, *op, perfil, nova);
    // The order matters: storing first would lock the operator out if the mail then failed.
    if (!m_envio(m_conta, msg, erro)) return false;
    acesso.DefinirSenha(op->id, nova);
    // DefinirSenha leaves its write uncommitted on the connection acesso was built with, so con
    // must be that same connection. Other work pending on it is committed too.
    con.Commit();
    return true;
}
