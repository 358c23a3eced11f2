// bench_entity [--socket PATH] [--rows N] [--runs N]
// Reads N rows (default 10,000) of ten columns twice per run: through TBLO::SelectAll into a
// mirrored TObjLst, and through a bare QSqlQuery loop into plain structs; prints the median
// times and their ratio (goal: at most 2x). Without --socket it starts a private server with
// tools/mariadb/mariadb-local.sh and removes it afterwards.
#include "BenchServer.h"
#include "core/Blo.h"
#include "core/Connection.h"
#include "core/ObjLstModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>
#include <vector>

namespace Bench {
// Gives the namespace the meta-object that Q_ENUM_NS needs to register the enum. Since this sits
// in a source file, the generated moc file has to be included at the end.
Q_NAMESPACE
enum class TCor { Azul, Verde, Vermelho };
Q_ENUM_NS(TCor)
}

// The entity side of the comparison: one typed field for each column of bench_entidade. The bare
// loop reads the generated SELECT by position, in the order from id to cor, so a column added,
// removed or moved here must also change in PlainRow, in the CREATE TABLE and in the INSERT.
class TBenchDto : public TDto {
    MAVO_DTO(TBenchDto, "bench_entidade")
public:
    TInt64Field Id{this, QStringLiteral("id"), QStringLiteral("Id"), TKeyField::AutoInc, 0};
    TIntegerField Codigo{this, QStringLiteral("codigo"), QStringLiteral("Código"), TKeyField::Normal, 0};
    TStringField Nome{this, QStringLiteral("nome"), QStringLiteral("Nome"), TKeyField::Normal, QString(), 60};
    TStringField Descricao{this, QStringLiteral("descricao"), QStringLiteral("Descrição"), TKeyField::Normal, QString(), 100};
    // The column is a DOUBLE while the field holds a Currency, so the entity path has a conversion
    // that the bare loop, which keeps a double, does not have.
    TCurrencyField Valor{this, QStringLiteral("valor"), QStringLiteral("Valor"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Quantidade{this, QStringLiteral("quantidade"), QStringLiteral("Qtde"), TKeyField::Normal, Currency(), 3};
    TBooleanField Ativo{this, QStringLiteral("ativo"), QStringLiteral("Ativo"), TKeyField::Normal, false};
    TDateField Data{this, QStringLiteral("data"), QStringLiteral("Data"), TKeyField::Normal, QDate()};
    TDateTimeField Momento{this, QStringLiteral("momento"), QStringLiteral("Momento"), TKeyField::Normal, QDateTime()};
    // The table stores a number from seq MOD 3, so the values 0, 1 and 2 fall on Azul, Verde and
    // Vermelho.
    TEnumField<Bench::TCor> Cor{this, QStringLiteral("cor"), QStringLiteral("Cor"), TKeyField::Normal, Bench::TCor::Azul, 8};

    TBenchDto()
    {
        // Ties each name to the address of its member. It runs in the constructor body, when all
        // the fields have already been built.
        publish({{QLatin1StringView("Id"), &Id}, {QLatin1StringView("Codigo"), &Codigo},
                 {QLatin1StringView("Nome"), &Nome}, {QLatin1StringView("Descricao"), &Descricao},
                 {QLatin1StringView("Valor"), &Valor}, {QLatin1StringView("Quantidade"), &Quantidade},
                 {QLatin1StringView("Ativo"), &Ativo}, {QLatin1StringView("Data"), &Data},
                 {QLatin1StringView("Momento"), &Momento}, {QLatin1StringView("Cor"), &Cor}});
    }
};

namespace {

// The bare loop fills this by position from a braced list, so the members must keep the order of
// the selected columns.
struct PlainRow {
    qint64 id;
    int codigo;
    QString nome;
    QString descricao;
    double valor;
    double quantidade;
    bool ativo;
    QDate data;
    QDateTime momento;
    int cor;
};

// CPU time of this thread in ms: the client's own work, less sensitive to a loaded machine.
double cpuMs()
{
    // Waiting for the server does not count, nor does the work of other threads. Seconds and
    // nanoseconds are joined into milliseconds: 1 s and 500,000 ns give 1000.5. Only the
    // difference between two calls means anything.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

// Creates a database and fills one table, then reads it three ways per run: bare, as entities with
// a mirror, and as entities without one. rc turns 0 only after every run has read the full number
// of rows; each other way out leaves it at 1.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QString socket;
    int rows = 10000, runs = 7;
    const QStringList args = app.arguments();
    // Stops one argument early so that each option has a value after it; an option in last place
    // is ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--socket")) socket = args[++i];
        else if (args[i] == QLatin1String("--rows")) rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs")) runs = std::max(1, args[++i].toInt());
    }

    // A server of its own unless one is given; stopped after every connection is closed.
    std::unique_ptr<bench::PrivateServer> server;
    if (!bench::serverFor(socket, server)) return 1;

    // The block closes the connections before a private server, declared outside it, is stopped.
    int rc = 1;
    {
        // The process id in the name keeps benchmarks that run at the same time on one given
        // server out of each other's tables.
        const QString dbName = QStringLiteral("bench_entity_%1").arg(QCoreApplication::applicationPid());
        TConexao admin;
        TConexao::Params p;
        p.socket = socket;
        p.user = benchDbUser();
        // The admin connection opens without a database, since the one to use does not exist yet;
        // p gets its name only after the CREATE.
        if (admin.open(p) && bench::exec(admin, QStringLiteral("CREATE DATABASE %1").arg(dbName))) {
            TConexao c;
            p.database = dbName;
            // The INSERT names no columns, so its values must follow the order of the CREATE
            // TABLE. Row 1 gets codigo 1, valor 0.01, quantidade 0.001, ativo 'N', the date
            // 2024-01-02, the time 08:01 and cor 1.
            if (c.open(p)
                && bench::exec(c, QStringLiteral("CREATE TABLE bench_entidade (id BIGINT PRIMARY KEY, codigo INT, nome VARCHAR(60),"
                                          " descricao VARCHAR(100), valor DOUBLE, quantidade DOUBLE, ativo CHAR(1), data DATE,"
                                          " momento DATETIME, cor INT)"))
                && bench::exec(c, QStringLiteral("INSERT INTO bench_entidade SELECT seq, seq MOD 1000, CONCAT('PRODUTO ', seq),"
                                          " CONCAT('Descrição longa do produto número ', seq), seq / 100, seq / 1000,"
                                          " IF(seq MOD 2 = 0, 'S', 'N'), '2024-01-01' + INTERVAL (seq MOD 365) DAY,"
                                          " '2024-01-01 08:00:00' + INTERVAL seq MINUTE, seq MOD 3 FROM seq_1_to_%1").arg(rows))
                && bench::exec(c, QStringLiteral("COMMIT"))) {
                TBLO<TBenchDto> blo(&c);
                // Asks for the mirror table; the entity lambda below counts its rows through
                // FDMenTable, so it depends on this setting.
                blo.SetCreateDataSet(true);
                // The bare loop runs the statement the entity layer generates, so both name the
                // same columns in the same order.
                const QString sql = blo.GetDefaultSelect().join(QLatin1Char('\n'));
                // Returns the number of rows read, or -1 on failure, so that the comparison with
                // rows fails. The vector is built and destroyed inside the call and so counts in
                // the time.
                auto bare = [&]() -> qsizetype {
                    std::vector<PlainRow> out;
                    QSqlQuery q(c.database());
                    // Tells the driver that rows are read once from first to last, so it need not
                    // keep them for moving back. It has to be set before exec.
                    q.setForwardOnly(true);
                    if (!q.exec(sql)) return -1;
                    while (q.next())
                        out.push_back({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString(),
                                       q.value(3).toString(), q.value(4).toDouble(), q.value(5).toDouble(),
                                       q.value(6).toString() == QLatin1String("S"), q.value(7).toDate(),
                                       q.value(8).toDateTime(), q.value(9).toInt()});
                    return qsizetype(out.size());
                };
                auto entity = [&]() -> qsizetype {
                    TReturnObjLst<TBenchDto> r = blo.SelectAll();
                    if (r.HasError) {
                        std::fprintf(stderr, "%s\n", qPrintable(r.Mensage));
                        return -1;
                    }
                    return r.Value->FDMenTable()->rowCount();
                };
                // A second TBLO, left without the mirror setting, shows how much of the time the
                // mirror takes. It counts the list's own objects, as there is no mirror table to
                // ask.
                TBLO<TBenchDto> plainBlo(&c);
                auto entityNoMirror = [&]() -> qsizetype {
                    TReturnObjLst<TBenchDto> r = plainBlo.SelectAll();
                    return r.HasError ? -1 : r.Value->Count();
                };
                // One untimed call of each reader warms the caches. The results are ignored here
                // because the timed loop checks each one again.
                bare();
                entity();
                entityNoMirror();
                std::vector<double> tBare, tEntity, cBare, cEntity, tPlain;
                bool ok = true;
                for (int i = 0; i < runs && ok; ++i) {
                    QElapsedTimer t;
                    // CPU time and elapsed time are taken around the same call: the gap between
                    // them is mostly time spent waiting for the server.
                    double c0 = cpuMs();
                    t.start();
                    ok = bare() == rows;
                    tBare.push_back(double(t.nsecsElapsed()) / 1e6);
                    cBare.push_back(cpuMs() - c0);
                    c0 = cpuMs();
                    t.restart();
                    // After a failed read the && skips the remaining readers of that run. Their
                    // near-zero times still enter the lists, but ok is then false and no median is
                    // printed.
                    ok = ok && entity() == rows;
                    tEntity.push_back(double(t.nsecsElapsed()) / 1e6);
                    cEntity.push_back(cpuMs() - c0);
                    t.restart();
                    ok = ok && entityNoMirror() == rows;
                    tPlain.push_back(double(t.nsecsElapsed()) / 1e6);
                }
                if (ok) {
                    // The elapsed ratio printed last is the one held against the goal; the CPU
                    // ratio above it compares only this thread's own work.
                    const double b = bench::median(tBare), e = bench::median(tEntity);
                    std::printf("rows: %d x 10 columns, runs: %d (median)\n", rows, runs);
                    std::printf("bare QSqlQuery loop into structs:      %8.2f ms (client CPU %8.2f ms)\n", b, bench::median(cBare));
                    std::printf("TBLO::SelectAll into mirrored TObjLst: %8.2f ms (client CPU %8.2f ms)\n", e, bench::median(cEntity));
                    std::printf("(the same without a mirror:     %8.2f ms)\n", bench::median(tPlain));
                    std::printf("client CPU ratio: %.2fx\n", bench::median(cEntity) / bench::median(cBare));
                    std::printf("ratio: %.2fx (goal <= 2x)\n", e / b);
                    rc = 0;
                } else {
                    std::fprintf(stderr, "a run did not read every row\n");
                }
            }
        }
        // Runs after c has been closed, and also when a step above failed. On a server given with
        // --socket nothing else here would remove the database.
        bench::exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(dbName));
    }
    return rc;
}

#include "EntityBench.moc"
