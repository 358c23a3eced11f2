// bench_ibptax [--socket PATH] [--rows N] [--runs N]
// Refreshes a table of N lines (default 12,000; one in twelve a service, NBS) into `ncm` of a
// database with the program's schema: IBPTax::Ler of the text made in memory + IBPTax::Gravar in
// one transaction + commit, beside a bare loop of one prepared upsert per row of the same rows in
// one transaction + commit. Each run writes new percentages, so every row is really updated; the
// first load into the empty table is measured apart. Prints the medians and their ratio
// (goal: at most 3x). Without --socket it starts a private server with
// tools/mariadb/mariadb-local.sh and removes it afterwards.
#include "BenchServer.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "maintenance/IBPTax.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Row {
    QString codigo, ex, descricao;
    int tipo;
    double nacional, importados, estadual, municipal;
};

// The rows of generation `g`: same codes, percentages that change with g.
std::vector<Row> rowsOf(int n, int g)
{
    std::vector<Row> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        Row r;
        r.tipo = (i % 12 == 11) ? 1 : 0;
        r.codigo = r.tipo == 1 ? QStringLiteral("1%1").arg(i, 8, 10, QLatin1Char('0'))
                               : QStringLiteral("%1").arg(10000000 + i * 7, 8, 10, QLatin1Char('0'));
        r.ex = (i % 40 == 0) ? QStringLiteral("01") : QString();
        r.descricao = QStringLiteral("Produto de classificação fiscal número %1 - partes e acessórios").arg(i);
        if (i % 5 == 0) r.descricao += QStringLiteral(", de uso exclusivo ou principal em máquinas e aparelhos elétricos, n.e.");
        r.nacional = 4.2 + (i % 30) / 10.0 + g / 100.0;
        r.importados = 6.1 + (i % 20) / 10.0 + g / 100.0;
        r.estadual = 18.0 + g / 100.0;
        r.municipal = (i % 3 == 0) ? 2.0 + g / 100.0 : 0.0;
        out.push_back(std::move(r));
    }
    return out;
}

QByteArray csvOf(const std::vector<Row> &rows)
{
    QString s = QStringLiteral("codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio\n");
    for (const Row &r : rows)
        s += r.codigo + QLatin1Char(';') + r.ex + QLatin1Char(';') + QString::number(r.tipo) + QLatin1Char(';') + r.descricao
             + QLatin1Char(';') + QString::number(r.nacional, 'f', 2) + QLatin1Char(';') + QString::number(r.importados, 'f', 2)
             + QLatin1Char(';') + QString::number(r.estadual, 'f', 2) + QLatin1Char(';') + QString::number(r.municipal, 'f', 2)
             + QStringLiteral(";01/01/2026\n");
    return s.toUtf8();
}

// The reference: what any program must do at the least, one prepared upsert per row.
int bare(TConexao &c, const std::vector<Row> &rows)
{
    QSqlQuery q(c.database());
    if (!q.prepare(QStringLiteral(
            "INSERT INTO ncm (codNcm, descricao, pInternacional, pNacional, pEstadual, pMunicipal) VALUES (?, ?, ?, ?, ?, ?) "
            "ON DUPLICATE KEY UPDATE descricao = VALUES(descricao), pInternacional = VALUES(pInternacional), "
            "pNacional = VALUES(pNacional), pEstadual = VALUES(pEstadual), pMunicipal = VALUES(pMunicipal)")))
        return -1;
    int n = 0;
    for (const Row &r : rows) {
        if (r.tipo == 1) continue;
        q.bindValue(0, r.codigo);
        q.bindValue(1, r.descricao.left(100));
        q.bindValue(2, r.importados);
        q.bindValue(3, r.nacional);
        q.bindValue(4, r.estadual);
        q.bindValue(5, r.municipal);
        if (!q.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return -1;
        }
        ++n;
    }
    return c.Commit() ? n : -1;
}

int program(TConexao &c, const QByteArray &csv)
{
    try {
        const QList<TIBPTaxLinha> linhas = IBPTax::Ler(csv);
        const int n = IBPTax::Gravar(c, linhas);
        return c.Commit() ? n : -1;
    } catch (const EMavoError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        c.Rollback();
        return -1;
    }
}

// The table holds generation g: every product row, its percentages.
bool check(TConexao &c, const std::vector<Row> &rows, int expected)
{
    QSqlQuery q(c.database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*), SUM(pEstadual), MAX(CHAR_LENGTH(descricao)) FROM ncm")) || !q.next()) return false;
    double sum = 0;
    for (const Row &r : rows)
        if (r.tipo != 1) sum += r.estadual;
    return q.value(0).toInt() == expected && std::abs(q.value(1).toDouble() - sum) < 0.01 && q.value(2).toInt() <= 100;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString socket;
    int rows = 12000, runs = 7;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--socket")) socket = args[++i];
        else if (args[i] == QLatin1String("--rows")) rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs")) runs = std::max(1, args[++i].toInt());
    }

    // A server of its own unless one is given; stopped after every connection is closed.
    std::unique_ptr<bench::PrivateServer> server;
    if (!bench::serverFor(socket, server)) return 1;

    int rc = 1;
    {
        const QString dbName = QStringLiteral("bench_ibptax_%1").arg(QCoreApplication::applicationPid());
        TConexao admin;
        TConexao::Params p;
        p.socket = socket;
        p.user = benchDbUser();
        if (admin.open(p) && bench::exec(admin, QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(dbName))
            && bench::loadSchema(socket, dbName)) {
            TConexao c;
            p.database = dbName;
            if (c.open(p) && bench::exec(c, QStringLiteral("DELETE FROM ncm")) && c.Commit()) {
                int expected = 0;
                for (const Row &r : rowsOf(rows, 0))
                    if (r.tipo != 1) ++expected;
                // Each measurement gets its own generation of values; the texts are made beforehand.
                const int gens = 2 * runs + 2;
                std::vector<std::vector<Row>> data;
                std::vector<QByteArray> csv;
                for (int g = 0; g < gens; ++g) {
                    data.push_back(rowsOf(rows, g));
                    csv.push_back(csvOf(data.back()));
                }
                QElapsedTimer t;
                bool ok = true;
                t.start();
                ok = program(c, csv[0]) == expected && check(c, data[0], expected);
                const double firstProgram = double(t.nsecsElapsed()) / 1e6;
                ok = ok && bench::exec(c, QStringLiteral("DELETE FROM ncm")) && c.Commit();
                t.restart();
                ok = ok && bare(c, data[1]) == expected && check(c, data[1], expected);
                const double firstBare = double(t.nsecsElapsed()) / 1e6;
                std::vector<double> tBare, tProgram;
                for (int i = 0; i < runs && ok; ++i) {
                    const int g = 2 + 2 * i;
                    t.restart();
                    ok = bare(c, data[size_t(g)]) == expected;
                    tBare.push_back(double(t.nsecsElapsed()) / 1e6);
                    ok = ok && check(c, data[size_t(g)], expected);
                    t.restart();
                    ok = ok && program(c, csv[size_t(g + 1)]) == expected;
                    tProgram.push_back(double(t.nsecsElapsed()) / 1e6);
                    ok = ok && check(c, data[size_t(g + 1)], expected);
                }
                if (ok) {
                    const double b = bench::median(tBare), e = bench::median(tProgram);
                    std::printf("lines: %d (%d products, %d services), runs: %d (median)\n", rows, expected, rows - expected, runs);
                    std::printf("into the empty table: bare %8.2f ms, IBPTax::Ler + Gravar %8.2f ms\n", firstBare, firstProgram);
                    std::printf("bare prepared upserts + commit:           %8.2f ms\n", b);
                    std::printf("IBPTax::Ler + IBPTax::Gravar + commit:    %8.2f ms\n", e);
                    std::printf("ratio: %.2fx (goal <= 3x)\n", e / b);
                    rc = 0;
                } else {
                    std::fprintf(stderr, "a run did not leave the table as written\n");
                }
            }
        } else {
            std::fprintf(stderr, "could not create the benchmark database\n");
        }
        bench::exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(dbName));
    }
    return rc;
}
