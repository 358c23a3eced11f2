// bench_startup [--port N] [--runs N]
// Each run starts this program twice as a child process: once through the program's own start-up
// (splash, company file, database check, main window) until the login window exists, once as a
// bare program that creates a QApplication, opens the same QMYSQL connection over TCP and runs one
// SELECT. Both report the time since the parent started them (CLOCK_MONOTONIC is shared between
// processes) and since their own main(); prints the medians and their ratio (goal: at most 2x).
// The start-up's deliberate waits (splash animation, company-choice auto close, status pauses) are
// set to zero. Without --port it starts a private server seeded with the demo shop
// (tools/mariadb/mariadb-local.sh start DIR --seed) and removes it afterwards; --port names a
// running server already seeded that way.
#include "app/FrmPrincipal.h"
#include "app/Startup.h"
#include "core/Startup.h"
#include "ui/MDI.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

const char *kUser = "mavopdv";
const char *kDatabase = "mavopdv";

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 g_mainNs = 0;

// One line for the parent, then out at once: tearing the program down is not part of start-up.
[[noreturn]] void report()
{
    const qint64 now = monotonicNs();
    const qint64 spawn = qgetenv("BENCH_T0_NS").toLongLong();
    std::printf("RESULT %.3f %.3f\n", spawn ? double(now - spawn) / 1e6 : -1.0, double(now - g_mainNs) / 1e6);
    std::fflush(stdout);
    std::_Exit(0);
}

void watchdog()
{
    QTimer::singleShot(120000, [] {
        std::fprintf(stderr, "the start-up did not reach the login window in two minutes\n");
        std::fflush(stderr);
        std::_Exit(3);
    });
}

int childApp(int argc, char **argv)
{
    QApplication app(argc, argv);
    TfrmAbertura::SetDuracaoAnimacao(0);
    TfrmSelecaoEmpresa::SetIntervaloFechamento(0);
    SetPausaStatusSplash(0);
    TfrmPrincipal::SetAutoAtualizar(false);
    TfrmPrincipal::SetVerificaOnline([] { return false; });
    watchdog();
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (TMDI::instance().FindForm(QStringLiteral("TfrmLoginWindow"))) report();
    });
    poll.start();
    TStartup::run(app);
    std::fprintf(stderr, "the start-up ended without a login window\n");
    return 2;
}

int childBare(int argc, char **argv, int port)
{
    QApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port);
    db.setUserName(QString::fromLatin1(kUser));
    db.setPassword(QString::fromLatin1(kUser));
    db.setDatabaseName(QString::fromLatin1(kDatabase));
    if (!db.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
        return 2;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT razaoSocial FROM empresa LIMIT 1"))) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return 2;
    }
    while (q.next()) {}
    report();
}

bool script(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(MAVOPDV_SOURCE_DIR_DEFAULT "/tools/mariadb/mariadb-local.sh"), args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Sample { double fromSpawn = -1, fromMain = -1; };

bool runChild(const QString &mode, int port, const QString &home, Sample &out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("MAVOPDV_HOME"), home);
    env.insert(QStringLiteral("BENCH_T0_NS"), QString::number(monotonicNs()));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setReadChannel(QProcess::StandardOutput);
    // The spawn moment goes in the environment just before the fork.
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, QStringLiteral("--port"), QString::number(port)});
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s child failed (exit %d):\n%s\n", qPrintable(mode), p.exitCode(), p.readAllStandardError().constData());
        return false;
    }
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    for (const QByteArray &l : lines) {
        if (!l.startsWith("RESULT ")) continue;
        const QList<QByteArray> f = l.split(' ');
        if (f.size() < 3) break;
        out.fromSpawn = f[1].toDouble();
        out.fromMain = f[2].toDouble();
        return true;
    }
    std::fprintf(stderr, "%s child gave no result\n", qPrintable(mode));
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    g_mainNs = monotonicNs();
    int port = 0, runs = 5;
    QString child;
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--child") child = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--port") port = std::atoi(argv[++i]);
        else if (a == "--runs") runs = std::max(1, std::atoi(argv[++i]));
    }
    if (child == QLatin1String("app")) return childApp(argc, argv);
    if (child == QLatin1String("bare")) return childBare(argc, argv, port);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir serverDir(QStringLiteral("/tmp/bench-startup-db-XXXXXX"));
    QTemporaryDir home(QStringLiteral("/tmp/bench-startup-home-XXXXXX"));
    bool ownServer = false;
    if (port == 0) {
        if (!serverDir.isValid() || !script({QStringLiteral("start"), serverDir.path(), QStringLiteral("--seed")})) {
            std::fprintf(stderr, "could not start a private MariaDB server\n");
            return 1;
        }
        ownServer = true;
        QFile f(serverDir.path() + QStringLiteral("/port"));
        if (f.open(QIODevice::ReadOnly)) port = f.readAll().trimmed().toInt();
    }

    int rc = 1;
    QProcess cfg;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAVOPDV_HOME"), home.path());
    cfg.setProcessEnvironment(env);
    cfg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cfg.start(QStringLiteral(MAVOPDV_DEMOCONFIG),
              {QStringLiteral("127.0.0.1"), QString::number(port), QString::fromLatin1(kDatabase), QString::fromLatin1(kUser),
               QString::fromLatin1(kUser)});
    if (port <= 0 || !home.isValid() || !cfg.waitForFinished(60000) || cfg.exitCode() != 0) {
        std::fprintf(stderr, "could not write the demo configuration file\n");
    } else {
        // One of each first: the first start of a fresh data folder and cold caches are not measured.
        Sample s;
        bool ok = runChild(QStringLiteral("bare"), port, home.path(), s) && runChild(QStringLiteral("app"), port, home.path(), s);
        std::vector<double> bSpawn, bMain, aSpawn, aMain;
        for (int i = 0; i < runs && ok; ++i) {
            ok = runChild(QStringLiteral("bare"), port, home.path(), s);
            bSpawn.push_back(s.fromSpawn);
            bMain.push_back(s.fromMain);
            ok = ok && runChild(QStringLiteral("app"), port, home.path(), s);
            aSpawn.push_back(s.fromSpawn);
            aMain.push_back(s.fromMain);
        }
        if (ok) {
            std::printf("runs: %d (median), offscreen, QMYSQL over 127.0.0.1:%d\n", runs, port);
            std::printf("                                          from spawn   from main()\n");
            std::printf("bare: QApplication + connection + SELECT  %8.2f ms  %8.2f ms\n", median(bSpawn), median(bMain));
            std::printf("program start-up to the login window      %8.2f ms  %8.2f ms\n", median(aSpawn), median(aMain));
            std::printf("ratio from main(): %.2fx\n", median(aMain) / median(bMain));
            std::printf("ratio: %.2fx (goal <= 2x)\n", median(aSpawn) / median(bSpawn));
            rc = 0;
        }
    }
    if (ownServer) script({QStringLiteral("stop"), serverDir.path()});
    return rc;
}
