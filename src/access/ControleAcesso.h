#pragma once
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

class TConexao;

// One row of acesso_operadores: a user (tipo "U") or a profile (tipo "P").
struct TOperador {
    int id = 0;
    QString nome;
    QString login;
    QString email;
    QString tipo = QStringLiteral("U");
    bool master = false;
    int grupo = 0;          // profile (idGrupoOperadores), 0 for none
    int status = 0;         // 0 active, anything else inactive
    bool expira = false;    // userExpired
    QDate dataExpiracao;
    int diasExpiracao = 0;  // userDaySun
    QString senha;          // stored hash
    QString keyUsers;
};

// The program's login and rights module over the access tables shared with the back office
// (module "QXRT5"). Passwords are salted PBKDF2 hashes; every user row and right row carries a
// check key, and a row whose key does not verify grants nothing.
// Logins, refusals, logoffs and the change of an expired password at login are written on a
// connection of the module's own (same server and database) and committed there: they never end
// a transaction of the shared connection, where other windows may hold uncommitted work. The
// administration (Gravar, Conceder...) works on the shared connection and its windows commit.
class TControleAcesso {
public:
    static constexpr const char *kModulo = "QXRT5";
    static constexpr int kMaxTentativas = 4;
    // The check keys' secret: a setting whose default is this value.
    static QByteArray defaultCheckSecret();
    // This installation's secret: instalacao.ini SegredoAcesso, the default when it is not set
    // (the back office shares the rows and keys them with the same secret).
    static QByteArray segredoDaEstacao();

    enum class Resultado { Ok, Recusado, Inativo, TrocarSenha, TentativasEsgotadas };

    TControleAcesso(TConexao &con, const QByteArray &checkSecret, const QString &maquina);
    ~TControleAcesso();

    // One login attempt. TrocarSenha: right password, but expired; the login completes only
    // through TrocarSenhaExpirada. The fourth refusal in a row gives TentativasEsgotadas.
    Resultado Login(const QString &login, const QString &senha);
    int Tentativas() const { return m_falhas; }
    // After a refused Login: how long (ms) the window waits before answering, from the login
    // name's refusals since its last login, of the last 15 minutes, in this run or an earlier one.
    int Espera() const { return m_espera; }
    bool TrocarSenhaExpirada(const QString &novaSenha);
    void Logoff();

    bool Logado() const { return m_user.has_value(); }
    int IdUsuario() const { return m_user ? m_user->id : 0; }
    QString NomeUsuario() const { return m_user ? m_user->nome : QString(); }
    bool UsuarioMaster() const { return m_user && m_user->master; }
    QString EmailUsuario() const { return m_user ? m_user->email : QString(); }

    // The logged user's right to a component of a window (menu entries: the menu's window).
    // Privileged users hold every right; nobody logged holds none.
    bool TemDireito(const QString &nomeForm, const QString &componente) const;

    // Administration.
    std::optional<TOperador> Buscar(int id) const;
    std::optional<TOperador> BuscarPorLogin(const QString &login) const;
    QList<TOperador> Listar(const QString &tipo = QStringLiteral("U")) const;
    // Inserts (id 0: a new key) or updates the row; a non-empty password is hashed. Returns the id.
    int Gravar(TOperador &op, const QString &novaSenha = {});
    // The operator's own change: the old password must match; the new one has at least 1 character.
    bool TrocarSenha(int id, const QString &senhaAtual, const QString &novaSenha);
    void DefinirSenha(int id, const QString &novaSenha);
    void Conceder(int idOperador, const QString &nomeForm, const QString &componente);
    void Revogar(int idOperador, const QString &nomeForm, const QString &componente);
    // The first login "Suporte" when the users table is empty; false with Erro() when not possible.
    bool CriarLoginInicial(const QString &email, const QString &senha);
    // True when the typed text is the login password of one of these operators, each active
    // and with a valid row (the check runs on the hashes, no password goes into SQL).
    bool SenhaDeAlgum(const QList<int> &ids, const QString &senha) const;
    bool ChaveValida(const TOperador &op) const;

    // A wrong password is answered late from the fourth wrong try in a row: 1, 2, 4 ... at most
    // 30 s (in ms; 0 before the fourth), so that guessing one takes long.
    static int EsperaDaRecusa(int recusasSeguidas);
    // A supervisor release on this machine, written to logs on the own connection with the logged
    // operator and the kind, never the typed text. A refusal answers the refusals of the kind on
    // this machine since its last release, this one included; a release starts them again.
    int RecusarLiberacao(const QString &tipo) const;
    void RegistrarLiberacao(const QString &tipo) const;

    // The (window, component) rights held by one user or profile, counting only rows whose check key holds.
    using Direitos = QSet<QPair<QString, QString>>;
    Direitos DireitosDe(int idOperador) const;
    TConexao &Conexao() const { return m_con; }
    // The module's own connection (opened again when it is not answering), for a write that is
    // committed at once without ending the shared connection's transaction (a spent release password).
    TConexao &ConexaoPropria() const { return registro(); }

    QString Erro() const { return m_erro; }
    QString IdLogin() const { return m_idLogin; }

private:
    QString chaveUsuario(const TOperador &op) const;
    QString chaveForm(int id, const QString &nomeForm, const QString &componente) const;
    QList<TOperador> select(const QString &where, const QVariantList &binds) const;
    int gravar(TConexao &con, TOperador &op, const QString &novaSenha);
    // The own connection, opened (again) when it is not answering.
    TConexao &registro() const;
    void commitRegistro() const;
    void log(int id, const QString &login, const QString &evento, const QString &mensagem) const;
    int contar(const QString &sql, const QVariantList &binds) const;
    void completarLogin(const TOperador &op);

    TConexao &m_con;
    mutable std::unique_ptr<TConexao> m_registro;   // written by const callers too (a release's trace)
    QByteArray m_secret;
    QString m_maquina;
    std::optional<TOperador> m_user;
    std::optional<TOperador> m_pendente;   // waiting for the forced password change
    int m_perfilValido = 0;                // the logged user's profile, when its row verifies
    int m_falhas = 0;
    int m_espera = 0;
    QString m_idLogin;
    QString m_erro;
};

// The program-wide values of the logged operator.
namespace Operador {
QString IdOperador();
QString NomeOperador();
void Definir(const QString &id, const QString &nome);
}
