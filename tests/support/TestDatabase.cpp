/*
 * Gives each test a database of its own on a MariaDB server reached through a Unix socket, and can
 * run a separate server for a test. Construction creates the database, feeds the schema files to
 * the command-line client and then opens the main connection. The first failure ends it and leaves
 * its text in error(), so ok() must be checked before conexao() is used. Destruction closes that
 * connection and drops the database. The private server is started and stopped by a shell script,
 * and hands out databases built the same way.
 */
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <cstdio>
#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <pwd.h>
#include <unistd.h>

namespace {
// The server's install gives its administrator account to the user who ran it (socket-authenticated).
QString contaAdministrador()
{
    // The effective user counts, since socket authentication compares the account with the user
    // the client runs as. A user id without a passwd entry yields null, hence the fallback.
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}
}

namespace {
QAtomicInt g_seq;

// Falls back to a bare name when neither program is found, so the failure surfaces in runSql() as
// a client that cannot start.
QString clientBinary()
{
    for (const char *b : {"mariadb", "mysql"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(b));
        if (!p.isEmpty()) return p;
    }
    return QStringLiteral("mysql");
}
}

TTestDatabase::TTestDatabase(const QStringList &extraSqlFiles)
    : TTestDatabase(qEnvironmentVariable("MAVOPDV_TEST_DB_SOCKET"), extraSqlFiles)
{
}

TTestDatabase::TTestDatabase(const QString &socket, const QStringList &extraSqlFiles)
{
    m_socket = socket;
    // Returning here leaves m_name empty, which tells the destructor that there is nothing to
    // drop.
    if (m_socket.isEmpty() || !QFile::exists(m_socket)) {
        m_error = QStringLiteral("test database server not running (MAVOPDV_TEST_DB_SOCKET=%1); run through ctest").arg(m_socket);
        return;
    }
    // The process id separates test programs running at once, the counter separates databases
    // within one: process 4711 makes t_4711_0, then t_4711_1.
    m_name = QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(g_seq.fetchAndAddRelaxed(1));
    QString err;
    // The DROP clears a leftover of the same name, possible when process ids are reused and
    // databases were kept.
    if (!runSql(QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 CHARACTER SET utf8mb4;").arg(m_name), &err)) {
        m_error = err;
        return;
    }
    QStringList files{TestEnv::sourceDir() + QStringLiteral("/db/schema.sql")};
    QDir d(TestEnv::sourceDir() + QStringLiteral("/db/schema.d"));
    // Sorted by name, so the files load in a fixed order, after schema.sql and before the test's
    // own files.
    for (const QString &f : d.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) files << d.filePath(f);
    for (const QString &f : extraSqlFiles) files << (QDir::isAbsolutePath(f) ? f : TestEnv::sourceDir() + QLatin1Char('/') + f);
    for (const QString &f : files) {
        if (!runSqlFile(f, &err)) { m_error = f + QStringLiteral(": ") + err; return; }
    }
    m_conn = newConnection();
    if (!m_conn->isOpen()) { m_error = m_conn->lastErrorText(); return; }
    m_ok = true;
}

TTestDatabase::~TTestDatabase()
{
    // The connection goes first: a transaction still open on it could hold locks that make the
    // DROP wait.
    m_conn.reset();
    if (!m_name.isEmpty() && qEnvironmentVariableIsEmpty("MAVOPDV_KEEP_DB"))
        runSql(QStringLiteral("DROP DATABASE IF EXISTS %1;").arg(m_name));
}

int TTestDatabase::port() const
{
    // Gives 0 when the file cannot be read or does not hold a number.
    QFile f(QFileInfo(m_socket).absolutePath() + QStringLiteral("/port"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed().toInt() : 0;
}

TConexao::Params TTestDatabase::params() const
{
    TConexao::Params p;
    p.socket = m_socket;
    p.user = contaAdministrador();
    p.database = m_name;
    return p;
}

std::unique_ptr<TConexao> TTestDatabase::newConnection() const
{
    auto c = std::make_unique<TConexao>();
    // The result of open() is not passed on; callers check isOpen() on the returned connection.
    c->open(params());
    return c;
}

bool TTestDatabase::runSql(const QString &sql, QString *error) const
{
    QProcess p;
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + m_socket, QStringLiteral("-u") + contaAdministrador(),
                     QStringLiteral("--default-character-set=utf8mb4")};
    // The creating batch starts with DROP DATABASE and must run without a selected database,
    // because the client would refuse to connect to one that does not exist yet. The match is
    // case-sensitive.
    if (!m_name.isEmpty() && !sql.startsWith(QStringLiteral("DROP DATABASE"))) args << m_name;
    p.start(clientBinary(), args);
    if (!p.waitForStarted(10000)) { if (error) *error = QStringLiteral("cannot start mysql client"); return false; }
    p.write(sql.toUtf8());
    // End of input makes the client finish and exit; with the channel left open it would keep
    // waiting for more SQL.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString saida = QString::fromUtf8(p.readAllStandardError());
        if (error) *error = saida;
        else std::fprintf(stderr, "SQL failed: %s\n", qPrintable(saida));   // the test's output shows why
        return false;
    }
    return true;
}

bool TTestDatabase::runSqlFile(const QString &path, QString *error) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) { if (error) *error = QStringLiteral("cannot read ") + path; return false; }
    return runSql(QString::fromUtf8(f.readAll()), error);
}

QString TTestDatabase::scalar(const QString &sql) const
{
    TConexao c;
    // A failed connection, a failed query and a result without rows all give the same empty text,
    // so a caller cannot tell them apart.
    if (!c.open(params())) return QString();
    QSqlQuery q(c.database());
    if (!q.exec(sql) || !q.next()) return QString();
    return q.value(0).toString();
}

namespace {
bool runScript(const QStringList &args)
{
    QProcess p;
    p.start(TestEnv::sourceDir() + QStringLiteral("/tools/mariadb/mariadb-local.sh"), args);
    // waitForFinished() is also false when the script could not be started at all, so that counts
    // as a failure too.
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // The script's own words say why a server did not start.
    if (!ok) fprintf(stderr, "mariadb-local.sh %s: %s%s\n", qPrintable(args.join(QLatin1Char(' '))),
                     p.readAllStandardOutput().constData(), p.readAllStandardError().constData());
    return ok;
}
}

TPrivateServer::TPrivateServer(const QStringList &opcoes)
    : m_dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) + QStringLiteral("/mavopdv-priv-XXXXXX"))
{
    // Short path: a socket path is limited to about 100 characters.
    m_ok = m_dir.isValid() && runScript(QStringList{QStringLiteral("start"), m_dir.path()} + opcoes);
    // Kept apart from m_ok so that the stop script runs once, even when a test calls stop() before
    // destruction; ok() stays true afterwards.
    m_running = m_ok;
}

TPrivateServer::~TPrivateServer() { stop(); }

void TPrivateServer::stop()
{
    if (m_running) runScript({QStringLiteral("stop"), m_dir.path()});
    m_running = false;
}

std::unique_ptr<TTestDatabase> TPrivateServer::database() const
{
    // Destroy the returned database before stopping the server, as its destructor still needs the
    // server for the DROP.
    return std::make_unique<TTestDatabase>(socket(), QStringList{});
}
