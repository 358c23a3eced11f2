// bench_startup [--port N] [--runs N]
// Each run starts this program twice as a child process: once through the program's own start-up
// (splash, company file, database check, main window) until the login window exists, once as a
// bare program that creates a QApplication, opens the same QMYSQL connection over TCP and runs one
// SELECT. Both report the time since the parent started them (CLOCK_MONOTONIC is shared between
// processes) and since their own main(); prints the medians and their ratio (goal: at most 2x).
// Then the same with 100 000 more products (in product groups, with their stock rows), beside the
// demo's own catalogue (goal: at most 1.2x); each start-up's round trips come from the server's
// statement counters read before and after it.
// The start-up's deliberate waits (splash animation, company-choice auto close, status pauses) are
// set to zero. Without --port it starts a private server seeded with the demo shop
// (tools/mariadb/mariadb-local.sh start DIR --seed) and removes it afterwards; --port names a
// running server already seeded that way.
#include "EstacaoDemo.h"
#include "app/FrmPrincipal.h"
#include "app/Startup.h"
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

bool runChild(const QString &mode, int port, const QString &home, Sample &out);

// The parent's own connection to the server, for the catalogue and the counters.
QSqlDatabase parentConnection(int port)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("parent"));
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port);
    db.setUserName(QString::fromLatin1(kUser));
    db.setPassword(QString::fromLatin1(kUser));
    db.setDatabaseName(QString::fromLatin1(kDatabase));
    if (!db.open()) std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
    return db;
}

// Requests the server has answered since it started (statements, preparations, resets); the
// reading itself is one statement.
long long roundTrips(QSqlDatabase &db)
{
    QSqlQuery q(db);
    long long n = 0;
    if (q.exec(QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN ('Questions', 'Com_stmt_prepare', 'Com_stmt_reset')")))
        while (q.next()) n += q.value(1).toLongLong();
    return n;
}

bool addCatalogue(QSqlDatabase &db)
{
    QSqlQuery q(db);
    const QStringList sql{
        QStringLiteral("INSERT INTO grupo_produtos (idGrupoProduto, descricao, Tipo, SubTipo, tpFracionado, tpRestaurante) VALUES"
                       " (9001, 'BENCH MERCEARIA', 'P', '00', 'N', 'N'), (9002, 'BENCH BEBIDAS', 'P', '04', 'N', 'N')"),
        QStringLiteral("INSERT INTO produtos (idProduto, nome, status, idgrupoProduto, codBarras, un, valVenda, tpManufatura, cstICMS, pICMS, ncm)"
                       " SELECT 1000000 + seq, CONCAT('PRODUTO ', seq), 'A', 9001 + seq % 2, CONCAT('789', LPAD(seq, 10, '0')), 'UN',"
                       " 1 + seq % 97, '-', '00', 18, '22021000' FROM seq_1_to_100000"),
        QStringLiteral("INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) SELECT 1000000 + seq, 1, 100 FROM seq_1_to_100000"),
        QStringLiteral("ANALYZE TABLE produtos, produtos_estoque"),
    };
    for (const QString &s : sql)
        if (!q.exec(s)) {
            std::fprintf(stderr, "%s\n%s\n", qPrintable(s), qPrintable(q.lastError().text()));
            return false;
        }
    return true;
}

struct Series {
    std::vector<double> bSpawn, bMain, aSpawn, aMain;
    long long bTrips = 0, aTrips = 0;   // of the last run
};

// One of each first (cold caches are not measured), then `runs` alternated pairs.
bool measure(int runs, int port, const QString &home, QSqlDatabase &db, Series &out)
{
    Sample s;
    if (!runChild(QStringLiteral("bare"), port, home, s) || !runChild(QStringLiteral("app"), port, home, s)) return false;
    for (int i = 0; i < runs; ++i) {
        long long t0 = roundTrips(db);
        if (!runChild(QStringLiteral("bare"), port, home, s)) return false;
        out.bTrips = roundTrips(db) - t0 - 1;
        out.bSpawn.push_back(s.fromSpawn);
        out.bMain.push_back(s.fromMain);
        t0 = roundTrips(db);
        if (!runChild(QStringLiteral("app"), port, home, s)) return false;
        out.aTrips = roundTrips(db) - t0 - 1;
        out.aSpawn.push_back(s.fromSpawn);
        out.aMain.push_back(s.fromMain);
    }
    return true;
}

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
    // The station's files as the demo writes them: the installation's secrets and the database.
    qputenv("MAVOPDV_HOME", home.path().toLocal8Bit());
    bool configurado = false;
    try {
        demo::CriarSegredosInstalacao();
        TConexao::Params banco;
        banco.port = port;
        banco.database = QString::fromLatin1(kDatabase);
        banco.user = banco.password = QString::fromLatin1(kUser);
        demo::ApontarBanco(banco);
        configurado = port > 0 && home.isValid();
    } catch (...) {
        configurado = false;
    }
    if (!configurado) {
        std::fprintf(stderr, "could not write the demo configuration file\n");
    } else {
        QSqlDatabase db = parentConnection(port);
        Series demo, grande;
        bool ok = db.isOpen() && measure(runs, port, home.path(), db, demo) && addCatalogue(db) && measure(runs, port, home.path(), db, grande);
        if (ok) {
            std::printf("runs: %d (median), offscreen, QMYSQL over 127.0.0.1:%d\n", runs, port);
            std::printf("                                          from spawn   from main()   round trips\n");
            std::printf("bare: QApplication + connection + SELECT  %8.2f ms  %8.2f ms  %8lld\n", median(demo.bSpawn), median(demo.bMain), demo.bTrips);
            std::printf("program start-up to the login window      %8.2f ms  %8.2f ms  %8lld   (the demo's catalogue)\n",
                        median(demo.aSpawn), median(demo.aMain), demo.aTrips);
            std::printf("the same with 100 000 more products       %8.2f ms  %8.2f ms  %8lld\n", median(grande.aSpawn), median(grande.aMain),
                        grande.aTrips);
            std::printf("ratio from main(): %.2fx\n", median(demo.aMain) / median(demo.bMain));
            std::printf("ratio: %.2fx (goal <= 2x)\n", median(demo.aSpawn) / median(demo.bSpawn));
            std::printf("100 000 more products beside the demo's: %.2fx (goal <= 1.2x)\n", median(grande.aSpawn) / median(demo.aSpawn));
            rc = 0;
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("parent"));
    }
    if (ownServer) script({QStringLiteral("stop"), serverDir.path()});
    return rc;
}
