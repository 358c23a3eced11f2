/*
 * Checks operators' logins and rights against keyed database rows and records each login, refusal,
 * logoff and supervisor release. Login finds the row, tests its check key and password, and either
 * finishes in completarLogin, waits in m_pendente for TrocarSenhaExpirada, or logs a refusal and
 * works out the delay. TemDireito then answers from m_user and m_perfilValido, which
 * completarLogin sets and Logoff clears. Two connections are in play: reads of operators and
 * rights, and the administration, use m_con, while the access trace goes through registro() and
 * ends with commitRegistro(). Rows are written by gravar and Conceder, which compute the keys that
 * ChaveValida, TemDireito and DireitosDe compare later.
 */
#include "access/ControleAcesso.h"

#include "access/PasswordHash.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/DbHelpers.h"
#include "core/InstallSettings.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace {
// select() reads these columns by position, 0 to 12, so a column added or moved here must be moved
// there too.
const QString kCols = QStringLiteral(
    "idOperador, nomeExibicao, login, email, tipo, operadorMaster, idGrupoOperadores, status, userExpired, "
    "dataExpiracao, userDaySun, senha, keyUsers");

void run(QSqlQuery &q)
{
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
}

// Binds go to the question marks in list order, and the query comes back already executed,
// standing before its first row. A failure to prepare or execute is raised as EMavoError, so
// callers need no check of their own.
QSqlQuery prepared(TConexao &con, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(con.database());
    if (!q.prepare(sql)) throw EMavoError(TextoErroBanco(q));
    for (const QVariant &b : binds) q.addBindValue(b);
    run(q);
    return q;
}

// These texts are stored in logs.evento and compared for equality when refusals are counted.
// Changing one makes the rows already written drop out of the counts.
const QString kRecusado = QStringLiteral("Tentativa recusada");
const QString kLiberacaoRecusada = QStringLiteral("Senha de liberação recusada");
const QString kLiberacao = QStringLiteral("Senha de liberação aceita");

// Set through Operador::Definir alone: Login and Logoff leave them as they are, so the caller must
// refresh them after either.
QString g_idOperador;
QString g_nomeOperador;
}

QByteArray TControleAcesso::defaultCheckSecret() { return QByteArrayLiteral("MavoPDV-QXRT5-acesso"); }

// The keys depend on this secret: rows keyed under one value fail ChaveValida under another, so
// changing the setting voids existing users, profiles and rights until they are written again.
QByteArray TControleAcesso::segredoDaEstacao()
{
    const QByteArray segredo = InstallSettings::value(QStringLiteral("SegredoAcesso")).toUtf8();
    return segredo.isEmpty() ? defaultCheckSecret() : segredo;
}

TControleAcesso::TControleAcesso(TConexao &con, const QByteArray &checkSecret, const QString &maquina)
    : m_con(con), m_secret(checkSecret), m_maquina(maquina)
{
}

// Logoff writes to the database and may throw. An exception leaving a destructor would end the
// program, so it is swallowed here.
TControleAcesso::~TControleAcesso()
{
    // The logged-users row goes at exit too.
    try {
        if (Logado()) Logoff();
    } catch (...) {
    }
}

// The key covers these fields in this fixed order, joined by "|"; for id 7 and login "ana" the
// text starts "U|7|ANA|". Changing the order, or a covered column without recomputing the key,
// makes the row invalid. Name, e-mail and diasExpiracao are not part of it. The "U|" prefix keeps
// user keys apart from the "M|" keys of rights.
QString TControleAcesso::chaveUsuario(const TOperador &op) const
{
    const QString data = QStringList{QString::number(op.id), op.login.toUpper(), op.senha, op.master ? "1" : "0", op.tipo,
                                     QString::number(op.grupo), QString::number(op.status), op.expira ? "1" : "0",
                                     op.dataExpiracao.isValid() ? op.dataExpiracao.toString(Qt::ISODate) : QString()}
                             .join(QLatin1Char('|'));
    return PasswordHash::hmacHex(m_secret, QStringLiteral("U|") + data);
}

// The three texts are filled in by one arg() call, so a value that itself holds "%3" is not
// expanded again. The id is part of the key, so a right copied to another operator does not
// verify.
QString TControleAcesso::chaveForm(int id, const QString &nomeForm, const QString &componente) const
{
    return PasswordHash::hmacHex(m_secret, QStringLiteral("M|%1|%2|%3|%4").arg(id).arg(QLatin1String(kModulo), nomeForm, componente));
}

bool TControleAcesso::ChaveValida(const TOperador &op) const { return !op.keyUsers.isEmpty() && op.keyUsers == chaveUsuario(op); }

// The where text is joined into the SQL as it is, so it must be fixed text, with values passed in
// binds. A NULL profile reads as 0 and a NULL expiry date as an invalid QDate, which the callers
// take as none.
QList<TOperador> TControleAcesso::select(const QString &where, const QVariantList &binds) const
{
    QSqlQuery q = prepared(m_con, QStringLiteral("SELECT ") + kCols + QStringLiteral(" FROM acesso_operadores ") + where, binds);
    QList<TOperador> out;
    while (q.next()) {
        TOperador op;
        op.id = q.value(0).toInt();
        op.nome = q.value(1).toString();
        op.login = q.value(2).toString();
        op.email = q.value(3).toString();
        op.tipo = q.value(4).toString();
        op.master = q.value(5).toInt() != 0;
        op.grupo = q.value(6).toInt();
        op.status = q.value(7).toInt();
        op.expira = q.value(8).toInt() != 0;
        op.dataExpiracao = q.value(9).toDate();
        op.diasExpiracao = q.value(10).toInt();
        op.senha = q.value(11).toString();
        op.keyUsers = q.value(12).toString();
        out << op;
    }
    return out;
}

std::optional<TOperador> TControleAcesso::Buscar(int id) const
{
    const auto l = select(QStringLiteral("WHERE idOperador = ?"), {id});
    if (l.isEmpty()) return std::nullopt;
    return l.first();
}

// Finds users, not profiles, ignoring case and outer spaces. If several rows share a login, the
// lowest idOperador wins.
std::optional<TOperador> TControleAcesso::BuscarPorLogin(const QString &login) const
{
    const auto l = select(QStringLiteral("WHERE tipo = 'U' AND UPPER(login) = UPPER(?) ORDER BY idOperador"), {login.trimmed()});
    if (l.isEmpty()) return std::nullopt;
    return l.first();
}

QList<TOperador> TControleAcesso::Listar(const QString &tipo) const
{
    return select(QStringLiteral("WHERE tipo = ? ORDER BY idOperador"), {tipo});
}

// Opened on first use with the shared connection's parameters, and pinged on each call so that a
// dropped link is opened again. Throws when it cannot be opened, so a login that cannot be
// recorded does not complete.
TConexao &TControleAcesso::registro() const
{
    if (!m_registro) m_registro = std::make_unique<TConexao>();
    if (!m_registro->isOpen() || !m_registro->ping())
        if (!m_registro->open(m_con.params()))
            throw EMavoError(QStringLiteral("Não foi possível registrar o acesso: ") + m_registro->lastErrorText());
    return *m_registro;
}

// Uses m_registro directly, so a call to registro() must come first; the callers get that through
// log() or prepared().
void TControleAcesso::commitRegistro() const
{
    if (!m_registro->Commit()) throw EMavoError(m_registro->lastErrorText());
}

// Leaves the row uncommitted, so the caller can group it with other writes before
// commitRegistro(). An id of 0 is stored as NULL, and the texts are cut to fixed lengths.
void TControleAcesso::log(int id, const QString &login, const QString &evento, const QString &mensagem) const
{
    prepared(registro(),
             QStringLiteral("INSERT INTO logs (idOperador, login, modulo, maquina, data, evento, mensagem) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {id > 0 ? QVariant(id) : QVariant(), login.left(30), QString::fromLatin1(kModulo), m_maquina.left(100),
              Clock::now(), evento, mensagem.left(250)});
}

// Counts on the own connection, so the refusal just logged there is included.
int TControleAcesso::contar(const QString &sql, const QVariantList &binds) const
{
    QSqlQuery q = prepared(registro(), sql, binds);
    return q.next() ? q.value(0).toInt() : 0;
}

int TControleAcesso::EsperaDaRecusa(int recusasSeguidas)
{
    if (recusasSeguidas < 4) return 0;
    // Four refusals give 1000 ms, five 2000, eight 16000; nine would give 32000 and is held at
    // 30000. The inner qMin stops the shift at 5, so a long run of refusals cannot overflow the
    // int.
    return qMin(30000, 1000 << qMin(recusasSeguidas - 4, 5));
}

int TControleAcesso::RecusarLiberacao(const QString &tipo) const
{
    // The machine name is cut as log() cuts it, or a long name would never match its stored rows.
    // The kind is compared whole, so it must fit the 250 characters log() keeps.
    const QString modulo = QString::fromLatin1(kModulo), maquina = m_maquina.left(100);
    log(IdUsuario(), m_user ? m_user->login : QString(), kLiberacaoRecusada, tipo);
    commitRegistro();
    // Counts rows with an idLog above the last accepted release of this kind, or above 0 if there
    // was none. With a release at idLog 10 and refusals at 11 and 12, the second refusal answers
    // 2.
    return contar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE modulo = ? AND maquina = ? AND evento = ? AND mensagem = ? AND idLog > "
                                 "(SELECT COALESCE(MAX(idLog), 0) FROM logs WHERE modulo = ? AND maquina = ? AND evento = ? AND mensagem = ?)"),
                  {modulo, maquina, kLiberacaoRecusada, tipo, modulo, maquina,
                   kLiberacao, tipo});
}

void TControleAcesso::RegistrarLiberacao(const QString &tipo) const
{
    log(IdUsuario(), m_user ? m_user->login : QString(), kLiberacao, tipo);
    commitRegistro();
}

// Two counts run side by side: m_falhas, in memory, counts refusals in a row whatever the name
// typed and decides TentativasEsgotadas; m_espera comes from the logs for this name and sets the
// delay.
TControleAcesso::Resultado TControleAcesso::Login(const QString &login, const QString &senha)
{
    m_erro.clear();
    m_espera = 0;
    std::optional<TOperador> op = BuscarPorLogin(login);
    Resultado r = Resultado::Recusado;
    // The hash runs for an unknown login too: the answer's time tells nothing.
    const bool senhaConfere = PasswordHash::verifyUniform(senha, op ? op->senha : QString());
    if (op && ChaveValida(*op) && senhaConfere) {
        // Status and expiry are looked at after the password and key have passed, so a wrong
        // password gets the same answer whatever the state of the account.
        if (op->status != 0) {
            r = Resultado::Inativo;
        } else if (op->expira && op->dataExpiracao.isValid() && op->dataExpiracao < Clock::today()) {
            // Nobody is logged in yet: m_user stays as it was and no row is written until
            // TrocarSenhaExpirada succeeds. The comparison is strict, so a password whose expiry
            // date is today still enters.
            m_pendente = op;
            m_falhas = 0;
            return Resultado::TrocarSenha;
        } else {
            m_falhas = 0;
            completarLogin(*op);
            return Resultado::Ok;
        }
    }
    // An inactive operator with the right password arrives here too and counts as a refusal, in
    // memory and in the logs.
    ++m_falhas;
    m_erro = r == Resultado::Inativo ? QStringLiteral("Usuário inativo.") : QStringLiteral("Usuário ou senha inválidos.");
    // Cut to the 30 characters log() stores, so that the count below finds the rows of a longer
    // name.
    const QString nome = login.trimmed().left(30);
    log(op ? op->id : 0, nome, kRecusado, m_erro);
    commitRegistro();
    // Counted by name, not in memory: a restart of the program does not start the guessing again.
    const QString modulo = QString::fromLatin1(kModulo);
    // A refusal counts if it is at most 15 minutes old and newer than the name's last "Login"
    // event. Four such rows, this one included, give a wait of 1000 ms.
    m_espera = EsperaDaRecusa(
        contar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE modulo = ? AND evento = ? AND UPPER(login) = UPPER(?) AND data >= ? "
                              "AND idLog > (SELECT COALESCE(MAX(idLog), 0) FROM logs WHERE modulo = ? AND evento = 'Login' "
                              "AND UPPER(login) = UPPER(?))"),
               {modulo, kRecusado, nome, Clock::now().addSecs(-15 * 60), modulo, nome}));
    return m_falhas >= kMaxTentativas ? Resultado::TentativasEsgotadas : r;
}

// Shared end of a normal login and of an expired-password change. The profile counts if its row is
// of tipo "P" and its key verifies; otherwise m_perfilValido stays 0 and the operator has just the
// rights granted directly.
void TControleAcesso::completarLogin(const TOperador &op)
{
    m_user = op;
    m_perfilValido = 0;
    if (op.grupo > 0)
        if (auto perfil = Buscar(op.grupo); perfil && perfil->tipo == QLatin1String("P") && ChaveValida(*perfil))
            m_perfilValido = perfil->id;
    // Names this session's row in acesso_logados; Logoff deletes by it, so other sessions of the
    // same operator keep theirs.
    m_idLogin = QUuid::createUuid().toString(QUuid::WithoutBraces);
    prepared(registro(), QStringLiteral("INSERT INTO acesso_logados (idLogin, idOperador, modulo, maquina, data) VALUES (?, ?, ?, ?, ?)"),
             {m_idLogin, op.id, QString::fromLatin1(kModulo), m_maquina.left(100), Clock::now()});
    // This event also restarts the refusal count that Login takes for the name, so its text must
    // match the one in that query. The commit below also stores the new password when coming from
    // TrocarSenhaExpirada.
    log(op.id, op.login, QStringLiteral("Login"), QString());
    commitRegistro();
}

// Works after Login has answered TrocarSenha. An empty password is refused but keeps m_pendente,
// so the operator can try again.
bool TControleAcesso::TrocarSenhaExpirada(const QString &novaSenha)
{
    if (!m_pendente) return false;
    if (novaSenha.isEmpty()) {
        m_erro = QStringLiteral("A nova senha deve ter pelo menos 1 caractere.");
        return false;
    }
    TOperador op = *m_pendente;
    // With 30 days, a change on 10 March expires on 9 April. With 0 days the date becomes invalid,
    // is stored as NULL, and Login no longer treats the password as expired.
    op.dataExpiracao = op.diasExpiracao > 0 ? Clock::today().addDays(op.diasExpiracao) : QDate();
    gravar(registro(), op, novaSenha);   // committed with the login below
    m_pendente.reset();
    completarLogin(op);
    return true;
}

void TControleAcesso::Logoff()
{
    m_pendente.reset();
    if (!m_user) return;
    // The copy is needed for the log row, since m_user is cleared before the database is touched.
    // If a write then throws, the operator is already out and holds no rights.
    const TOperador op = *m_user;
    m_user.reset();
    m_perfilValido = 0;
    prepared(registro(), QStringLiteral("DELETE FROM acesso_logados WHERE idLogin = ?"), {m_idLogin});
    log(op.id, op.login, QStringLiteral("Logoff"), QString());
    m_idLogin.clear();
    commitRegistro();
}

bool TControleAcesso::TemDireito(const QString &nomeForm, const QString &componente) const
{
    if (!m_user) return false;
    if (m_user->master) return true;
    // The query has two places for ids. Without a valid profile the second repeats the first, as
    // in IN (7, 7).
    QList<int> ids{m_user->id};
    if (m_perfilValido > 0) ids << m_perfilValido;
    QSqlQuery q = prepared(m_con,
                           QStringLiteral("SELECT idOperador, keyForm FROM acesso_menu WHERE modulo = ? AND nomeForm = ? AND menu = ? "
                                          "AND idOperador IN (?, ?)"),
                           {QString::fromLatin1(kModulo), nomeForm, componente, ids.value(0), ids.value(1, ids.value(0))});
    // The key is recomputed with the row's own idOperador, since the row may belong to the
    // operator or to the profile. One row that verifies is enough.
    while (q.next())
        if (q.value(1).toString() == chaveForm(q.value(0).toInt(), nomeForm, componente)) return true;
    return false;
}

// Lists stored rights for one id, without adding the profile's or the master's privilege: a master
// with no rows gets an empty set.
TControleAcesso::Direitos TControleAcesso::DireitosDe(int idOperador) const
{
    QSqlQuery q = prepared(m_con, QStringLiteral("SELECT nomeForm, menu, keyForm FROM acesso_menu WHERE modulo = ? AND idOperador = ?"),
                           {QString::fromLatin1(kModulo), idOperador});
    Direitos out;
    while (q.next())
        if (q.value(2).toString() == chaveForm(idOperador, q.value(0).toString(), q.value(1).toString()))
            out.insert({q.value(0).toString(), q.value(1).toString()});
    return out;
}

int TControleAcesso::Gravar(TOperador &op, const QString &novaSenha) { return gravar(m_con, op, novaSenha); }

// Fills op as it goes: the id, the hash and the key are handed back to the caller. An id that is
// given but not found is inserted under that same id. The commit is left to the caller.
int TControleAcesso::gravar(TConexao &con, TOperador &op, const QString &novaSenha)
{
    const bool novo = op.id <= 0 || !Buscar(op.id);
    if (op.id <= 0) {
        op.id = int(GetIdTabela(con, QStringLiteral("acesso_operadores")));
        if (op.id <= 0) throw EMavoError(QStringLiteral("Não foi possível obter o código do operador."));
    }
    // An empty password keeps the hash already in op. The key covers both id and hash, so it must
    // be computed after them.
    if (!novaSenha.isEmpty()) op.senha = PasswordHash::hash(novaSenha);
    op.keyUsers = chaveUsuario(op);
    // One list serves both statements: idOperador comes last because it is the last INSERT column
    // and the WHERE value of the UPDATE. Keep the three orders alike.
    const QVariantList values{op.nome.left(30), op.login.left(30), op.senha, op.email, op.tipo, op.master ? 1 : 0,
                              op.grupo > 0 ? QVariant(op.grupo) : QVariant(), op.status, op.expira ? 1 : 0,
                              op.dataExpiracao.isValid() ? QVariant(op.dataExpiracao) : QVariant(), op.diasExpiracao,
                              op.keyUsers, op.id};
    if (novo)
        prepared(con,
                 QStringLiteral("INSERT INTO acesso_operadores (nomeExibicao, login, senha, email, tipo, operadorMaster, "
                                "idGrupoOperadores, status, userExpired, dataExpiracao, userDaySun, keyUsers, idOperador) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 values);
    else
        prepared(con,
                 QStringLiteral("UPDATE acesso_operadores SET nomeExibicao = ?, login = ?, senha = ?, email = ?, tipo = ?, "
                                "operadorMaster = ?, idGrupoOperadores = ?, status = ?, userExpired = ?, dataExpiracao = ?, "
                                "userDaySun = ?, keyUsers = ? WHERE idOperador = ?"),
                 values);
    return op.id;
}

// A missing operator, an invalid row and a wrong password give the same message. The change goes
// to the shared connection and is not committed here.
bool TControleAcesso::TrocarSenha(int id, const QString &senhaAtual, const QString &novaSenha)
{
    m_erro.clear();
    auto op = Buscar(id);
    if (!op || !ChaveValida(*op) || !PasswordHash::verify(senhaAtual, op->senha)) {
        m_erro = QStringLiteral("Senha atual não confere.");
        return false;
    }
    if (novaSenha.length() < 1) {
        m_erro = QStringLiteral("A nova senha deve ter pelo menos 1 caractere.");
        return false;
    }
    Gravar(*op, novaSenha);
    return true;
}

// Sets a password without asking for the old one. Failures are thrown, not left in Erro(), and the
// caller commits.
void TControleAcesso::DefinirSenha(int id, const QString &novaSenha)
{
    auto op = Buscar(id);
    if (!op) throw EMavoError(QStringLiteral("Operador %1 não encontrado.").arg(id));
    if (novaSenha.isEmpty()) throw EMavoError(QStringLiteral("A nova senha deve ter pelo menos 1 caractere."));
    Gravar(*op, novaSenha);
}

void TControleAcesso::Conceder(int idOperador, const QString &nomeForm, const QString &componente)
{
    // Removing the right first keeps a repeated grant from leaving two rows.
    Revogar(idOperador, nomeForm, componente);
    prepared(m_con, QStringLiteral("INSERT INTO acesso_menu (idOperador, modulo, menu, nomeForm, keyForm) VALUES (?, ?, ?, ?, ?)"),
             {idOperador, QString::fromLatin1(kModulo), componente, nomeForm, chaveForm(idOperador, nomeForm, componente)});
}

void TControleAcesso::Revogar(int idOperador, const QString &nomeForm, const QString &componente)
{
    prepared(m_con, QStringLiteral("DELETE FROM acesso_menu WHERE idOperador = ? AND modulo = ? AND nomeForm = ? AND menu = ?"),
             {idOperador, QString::fromLatin1(kModulo), nomeForm, componente});
}

// Profiles count as rows too, so the login is created when the table is wholly empty; otherwise it
// answers true and writes nothing.
bool TControleAcesso::CriarLoginInicial(const QString &email, const QString &senha)
{
    m_erro.clear();
    QSqlQuery q = prepared(m_con, QStringLiteral("SELECT COUNT(*) FROM acesso_operadores"));
    if (q.next() && q.value(0).toInt() > 0) return true;
    if (email.trimmed().isEmpty() || senha.isEmpty()) {
        m_erro = QStringLiteral("Não há operadores cadastrados e o login inicial \"Suporte\" não pode ser criado: "
                                "informe o e-mail e a senha do suporte nas configurações da instalação.");
        return false;
    }
    TOperador op;
    op.nome = QStringLiteral("Suporte");
    op.login = QStringLiteral("Suporte");
    op.email = email.trimmed();
    op.master = true;
    Gravar(op, senha);
    // Unlike the other administration methods this one commits, which ends whatever transaction is
    // open on the shared connection.
    m_con.Commit();
    return true;
}

bool TControleAcesso::SenhaDeAlgum(const QList<int> &ids, const QString &senha) const
{
    if (ids.isEmpty() || senha.isEmpty()) return false;
    // Each candidate costs a full password hash until one matches; inactive operators and rows
    // with a bad key are passed over before that cost.
    for (int id : ids) {
        auto op = Buscar(id);
        if (op && op->status == 0 && ChaveValida(*op) && PasswordHash::verify(senha, op->senha)) return true;
    }
    return false;
}

namespace Operador {
QString IdOperador() { return g_idOperador; }
QString NomeOperador() { return g_nomeOperador; }
void Definir(const QString &id, const QString &nome)
{
    g_idOperador = id;
    g_nomeOperador = nome;
}
}
