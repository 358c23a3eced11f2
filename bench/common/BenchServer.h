#pragma once
// What the database benchmarks share: a private server started with the project's script,
// the program's schema, the median of a series and a statement that reports its error.
#include "core/Connection.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>
#include <pwd.h>
#include <unistd.h>

// The server's install gives its administrator account to the user who ran it (socket-authenticated).
inline QString benchDbUser()
{
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

namespace bench {

inline bool serverScript(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(MAVOPDV_SOURCE_DIR_DEFAULT "/tools/mariadb/mariadb-local.sh"), args);
    return p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A server of the benchmark's own (in memory where possible), removed at the end.
class PrivateServer {
public:
    PrivateServer()
        : m_dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
                QStringLiteral("/mavopdv-bench-XXXXXX"))
    {
        m_ok = m_dir.isValid() && serverScript({QStringLiteral("start"), m_dir.path()});
    }
    ~PrivateServer()
    {
        if (m_ok) serverScript({QStringLiteral("stop"), m_dir.path()});
    }
    bool ok() const { return m_ok; }
    QString socket() const { return m_dir.path() + QStringLiteral("/mysql.sock"); }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// The program's schema, through the server's own client as the demo database gets it.
inline bool loadSchema(const QString &socket, const QString &db)
{
    QByteArray sql;
    const QString root = QStringLiteral(MAVOPDV_SOURCE_DIR_DEFAULT "/db");
    QStringList files{root + QStringLiteral("/schema.sql")};
    for (const QString &f : QDir(root + QStringLiteral("/schema.d")).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        files << root + QStringLiteral("/schema.d/") + f;
    for (const QString &f : files) {
        QFile in(f);
        if (!in.open(QIODevice::ReadOnly)) return false;
        sql += in.readAll() + '\n';
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket,
                                        QStringLiteral("-u") + benchDbUser(), db});
    if (!p.waitForStarted(30000)) return false;
    p.write(sql);
    p.closeWriteChannel();
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The server given by --socket, else one of the benchmark's own kept in `own` (false, with a
// message, when it cannot start).
inline bool serverFor(QString &socket, std::unique_ptr<PrivateServer> &own)
{
    if (!socket.isEmpty()) return true;
    own = std::make_unique<PrivateServer>();
    if (!own->ok()) {
        std::fprintf(stderr, "could not start a private MariaDB server\n");
        return false;
    }
    socket = own->socket();
    return true;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline bool exec(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// A bound INSERT into `tabela` for every column of `modelo`, values bound in column order.
inline bool prepararInsercao(QSqlQuery &q, const QString &tabela, const QSqlRecord &modelo)
{
    QStringList colunas, marcas;
    for (int i = 0; i < modelo.count(); ++i) {
        colunas << QStringLiteral("`%1`").arg(modelo.fieldName(i));
        marcas << QStringLiteral("?");
    }
    return q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tabela, colunas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))));
}

} // namespace bench
