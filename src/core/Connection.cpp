#include "core/Connection.h"

#include "core/ChavesEstacao.h"
#include "core/Clock.h"
#include "core/ComandoPreparado.h"
#include "core/DeviceWait.h"
#include "core/ErroBanco.h"
#include "core/UserInteraction.h"

#include <QAtomicInt>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <random>

namespace {
QAtomicInt g_connectionSeq;
// The conflict noted by the thread's statements since its operation's attempt began.
thread_local bool t_conflito = false;
thread_local int t_tentativas = 0;
std::atomic<long long> g_repeticoes{0};
std::atomic<int> g_pausaMaxima{320};
std::function<int(int)> g_sorteio;   // set by tests before the operations run
QMutex g_limitesMutex;
TConexao::Limites g_limites;
}

namespace ConflitoBanco {

// A lock wait that ran out (1205) is no conflict: the other station still holds the row, and a
// blind repeat would only wait again (core/EsperaTrava.h waits for such a row).
bool Repetivel(int codigoServidor) { return codigoServidor == 1213; }

void Notar(int codigoServidor)
{
    if (Repetivel(codigoServidor)) t_conflito = true;
}

void Notar(const QSqlError &erro) { Notar(erro.nativeErrorCode().toInt()); }

QString Texto() { return QStringLiteral("A gravação no banco de dados conflitou com a de outra estação. Tente novamente."); }

int PausaMs(int repeticao, qint64 tentativaMs)
{
    const qint64 base = std::max<qint64>(10, tentativaMs);
    const int teto = int(std::min<qint64>(base << (std::clamp(repeticao, 1, 6) - 1), g_pausaMaxima.load()));
    if (teto <= 0) return 0;
    if (g_sorteio) return std::clamp(g_sorteio(teto), 1, teto);
    thread_local std::minstd_rand gerador(std::random_device{}());
    return 1 + int(gerador() % unsigned(teto));
}

void SetSorteioPausa(std::function<int(int teto)> sorteio) { g_sorteio = std::move(sorteio); }

bool Repetir(TConexao &conexao, const std::function<bool()> &tentativa)
{
    for (int n = 1;; ++n) {
        t_conflito = false;
        t_tentativas = n;
        bool ok = false;
        const qint64 inicio = Clock::elapsedMs();
        // What the attempt tells the user is told once, by the last attempt.
        TAvisosDaTentativa avisos;
        try {
            // Unwatched when the mark cannot be written: the attempt then meets the same failure.
            conexao.VigiarTransacao();
            ok = tentativa();
        } catch (...) {
            if (!t_conflito) conexao.ConferirVigiaAgora();
            conexao.PararVigia();
            if (!t_conflito || n >= kTentativas) {
                avisos.Mostrar();
                throw;
            }
        }
        // A cluster that aborted the transaction while it sat between statements says so only at
        // the next one, and a layer may have read that as another failure; the statements after
        // it then ran in a new transaction and met rows of the other station's commit (a key it
        // took too: "Duplicate entry"). A failed attempt whose watch is gone had that conflict.
        if (!ok && !t_conflito) conexao.ConferirVigiaAgora();
        conexao.PararVigia();
        if (ok) return true;
        if (!t_conflito || n >= kTentativas) return false;
        avisos.Descartar();
        conexao.Rollback();
        g_repeticoes.fetch_add(1, std::memory_order_relaxed);
        // The window keeps painting meanwhile (no user input), and the keep-alive skips its turn.
        DeviceWait::sleep(PausaMs(n, Clock::elapsedMs() - inicio));
        // On a cluster node, the repeat starts once the node has applied what the cluster already
        // committed (the other station's transaction among it), or it reads the rows as they were
        // and conflicts again. The wait comes with a read of a table (the key counters, which
        // every operation here writes); a server without a cluster answers at once.
        QSqlQuery espera(conexao.database());
        espera.exec(QStringLiteral("SET STATEMENT wsrep_sync_wait = 1 FOR SELECT COUNT(*) FROM id_sequencia"));
    }
}

void SetPausaMaximaMs(int ms) { g_pausaMaxima = ms; }

long long RepeticoesFeitas() { return g_repeticoes.load(std::memory_order_relaxed); }

int TentativasDaUltima() { return t_tentativas; }

} // namespace ConflitoBanco

QString TextoErroBanco(const QSqlError &erro, const QSqlDriver *driver)
{
    const QString texto = erro.text().trimmed();
    const int codigo = erro.nativeErrorCode().toInt();
    ConflitoBanco::Notar(codigo);
    if (ConflitoBanco::Repetivel(codigo) || codigo == 1205) return ConflitoBanco::Texto();
    if (driver && !ErroBanco::semLink(erro, driver)) return erro.text();
    ErroBanco::registrar(ErroBanco::semConexao(), texto);
    return ErroBanco::semConexao();
}

QString TextoErroBanco(const QSqlQuery &q) { return TextoErroBanco(q.lastError(), q.driver()); }

TConexao::TConexao(const QString &connectionName)
    : m_name(connectionName.isEmpty() ? QStringLiteral("mavopdv_%1").arg(g_connectionSeq.fetchAndAddRelaxed(1))
                                      : connectionName)
{
}

TConexao::~TConexao()
{
    close();
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase TConexao::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool TConexao::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

void TConexao::keepError(const QSqlError &e)
{
    m_errorNumber = e.nativeErrorCode().toInt();
    if (m_errorNumber == 0 && e.isValid()) m_errorNumber = -1;
    m_errorText = TextoErroBanco(e, database().driver());   // notes a conflict too
}

bool TConexao::open(const Params &params)
{
    m_params = params;
    close();
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
    db.setDatabaseName(params.database);
    db.setUserName(params.user);
    db.setPassword(params.password);
    // Compression pays on a shop's network; on this machine's own server it only costs
    // (every statement pays the zlib set-up).
    const bool local = !params.socket.isEmpty() || params.host == QLatin1String("127.0.0.1") ||
                       params.host == QLatin1String("::1") || params.host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    QString options = local ? QStringLiteral("MYSQL_OPT_RECONNECT=0") : QStringLiteral("CLIENT_COMPRESS=1;MYSQL_OPT_RECONNECT=0");
    // A second connection cloned from this one (the station's keys) inherits them.
    const Limites l = limites();
    options += QStringLiteral(";MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%3")
                   .arg(std::max(1, l.conectarS)).arg(std::max(1, l.lerS)).arg(std::max(1, l.escreverS));
    if (!params.socket.isEmpty()) {
        options += QStringLiteral(";UNIX_SOCKET=") + params.socket;
    } else {
        db.setHostName(params.host);
        db.setPort(params.port);
    }
    db.setConnectOptions(options);
    m_vigiaCriada = false;
    m_vigia = 0;
    if (!db.open()) {
        keepError(db.lastError());
        return false;
    }
    if (!applySession()) return false;
    if (m_afterConnect) m_afterConnect(*this);
    return true;
}

bool TConexao::applySession()
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    const QStringList stmts = {
        QStringLiteral("SET NAMES utf8mb4"),
        QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"),
        QStringLiteral("SET autocommit = 0"),
        ComandoLimites(),
        // Our literals escape backslashes (core/SqlLiteral.h): a server running NO_BACKSLASH_ESCAPES
        // would store them doubled. The server's other modes stay.
        QStringLiteral("SET SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
                       "',NO_BACKSLASH_ESCAPES,', ','))"),
    };
    for (const QString &s : stmts) {
        if (!q.exec(s)) { keepError(q.lastError()); return false; }
    }
    for (const auto &[name, value] : m_sessionVars) {
        q.prepare(QStringLiteral("SET @%1 = ?").arg(name));
        q.addBindValue(value);
        if (!q.exec()) { keepError(q.lastError()); return false; }
    }
    // Kept now: once the link is gone the server can no longer be asked. The server's start is its
    // clock less its uptime, both taken at the statement's start, so it stays the same second for
    // the whole run of the server whatever its clock does meanwhile.
    if (!q.exec(QStringLiteral("SELECT CONNECTION_ID(), UNIX_TIMESTAMP() - (SELECT VARIABLE_VALUE FROM"
                               " information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'UPTIME')")) ||
        !q.next()) {
        keepError(q.lastError());
        return false;
    }
    m_idSessao = q.value(0).toLongLong();
    m_inicioServidor = q.value(1).isNull() ? -1 : q.value(1).toLongLong();
    m_errorNumber = 0;
    m_errorText.clear();
    return true;
}

void TConexao::SetLimites(const Limites &limites)
{
    QMutexLocker trava(&g_limitesMutex);
    g_limites = limites;
}

TConexao::Limites TConexao::limites()
{
    QMutexLocker trava(&g_limitesMutex);
    return g_limites;
}

QString TConexao::ComandoLimites()
{
    const Limites l = limites();
    return QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, idle_write_transaction_timeout = %2")
        .arg(std::max(1, l.travaS))
        .arg(std::max(1, l.ociosaS));
}

void TConexao::setSessionVariable(const QString &name, const QVariant &value)
{
    // Only plain identifiers: the name becomes part of the statement.
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) return;
    bool found = false;
    for (auto &p : m_sessionVars)
        if (p.first == name) { p.second = value; found = true; }
    if (!found) m_sessionVars.append({name, value});
    if (isOpen()) {
        QSqlQuery q(database());
        q.prepare(QStringLiteral("SET @%1 = ?").arg(name));
        q.addBindValue(value);
        if (!q.exec()) keepError(q.lastError());
    }
}

void TConexao::close()
{
    ChavesEstacao::Esquecer(m_name);
    TComandoPreparado::Esquecer(m_name);
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = database();
        if (db.isOpen()) db.close();
    }
}

bool TConexao::VigiarTransacao()
{
    m_vigia = 0;
    QSqlQuery q(database());
    if (!m_vigiaCriada) {
        // Temporary and transactional: the session's own, never replicated, rolled back with the transaction.
        if (!q.exec(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS mavopdv_vigia (id TINYINT NOT NULL PRIMARY KEY, "
                                   "marca BIGINT NOT NULL) ENGINE=InnoDB"))) {
            keepError(q.lastError());
            return false;
        }
        m_vigiaCriada = true;
    }
    const qint64 marca = ++m_marcas;
    if (!q.exec(QStringLiteral("REPLACE INTO mavopdv_vigia (id, marca) VALUES (1, %1)").arg(marca))) {
        keepError(q.lastError());
        return false;
    }
    m_vigia = marca;
    return true;
}

int TConexao::conferirVigia()
{
    if (m_vigia == 0) return 1;
    const qint64 marca = m_vigia;
    m_vigia = 0;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT marca FROM mavopdv_vigia WHERE id = 1"))) {
        if (!ConflitoBanco::Repetivel(q.lastError().nativeErrorCode().toInt())) return -1;
    } else if (q.next() && q.value(0).toLongLong() == marca) {
        return 1;
    }
    ConflitoBanco::Notar(1213);
    return 0;
}

bool TConexao::Commit()
{
    QSqlQuery q(database());
    if (conferirVigia() == 0) {
        // What is left is the part after the abort, in a transaction of its own: none of it stays.
        q.exec(QStringLiteral("ROLLBACK"));
        m_errorNumber = 1213;
        m_errorText = ConflitoBanco::Texto();
        return false;
    }
    if (!q.exec(QStringLiteral("COMMIT"))) { keepError(q.lastError()); return false; }
    return true;
}

bool TConexao::Rollback()
{
    conferirVigia();
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("ROLLBACK"))) { keepError(q.lastError()); return false; }
    return true;
}

QVariant TConexao::sessionVariable(const QString &name) const
{
    for (const auto &p : m_sessionVars)
        if (p.first == name) return p.second;
    return QVariant();
}

QString TConexao::serverVersion()
{
    if (!isOpen()) return QString();
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT VERSION()")) || !q.next()) { keepError(q.lastError()); return QString(); }
    return q.value(0).toString();
}

bool TConexao::ping()
{
    if (!isOpen()) return false;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT 1"))) { keepError(q.lastError()); return false; }
    return true;
}

bool TConexao::reconnect()
{
    const Params p = m_params;
    return open(p);
}
