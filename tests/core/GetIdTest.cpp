#include "core/ChavesEstacao.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/DbHelpers.h"
#include "core/ErrorLog.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {
qint64 nextId(TConexao &c, const QString &table)
{
    QSqlQuery q(c.database());
    q.prepare(QStringLiteral("SELECT getId(?)"));
    q.addBindValue(table);
    if (!q.exec() || !q.next()) return -1;
    return q.value(0).toLongLong();
}
}

// The sale's tables take their keys from the station's blocks, outside its transaction: no
// transaction holds a counter row, and a rolled-back key leaves a gap.
TEST(GetId, ARolledBackKeyLeavesAGap)
{
    TTestDatabase db;
    ASSERT_DB(db);
    auto other = db.newConnection();
    ASSERT_TRUE(other->isOpen());
    QSqlQuery lockWait(other->database());
    ASSERT_TRUE(lockWait.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));

    const qint64 a1 = GetIdTabela(db.conexao(), QStringLiteral("vendas"));
    const qint64 a2 = GetIdTabela(db.conexao(), QStringLiteral("vendas"));
    EXPECT_GT(a1, 0);
    EXPECT_EQ(a2, a1 + 1);
    // The block is committed at once: another station is not held up and gets keys above it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ultimo FROM id_sequencia WHERE tabela = 'vendas'")),
              QString::number(a1 + ChavesEstacao::kBloco - 1));
    const qint64 b1 = GetIdTabela(*other, QStringLiteral("vendas"));
    EXPECT_EQ(b1, a1 + ChavesEstacao::kBloco);
    // Rolled back, the keys stay spent.
    db.conexao().Rollback();
    other->Rollback();
    EXPECT_EQ(GetIdTabela(db.conexao(), QStringLiteral("vendas")), a2 + 1);
    EXPECT_EQ(GetIdTabela(*other, QStringLiteral("vendas")), b1 + 1);

    // A need above the block comes whole, in order; the tables are asked in one call.
    const QList<QList<qint64>> k = ChavesEstacao::Tomar(db.conexao().database(), {{QStringLiteral("itens"), 70}, {QStringLiteral("vendas"), 1}});
    ASSERT_EQ(k.size(), 2);
    ASSERT_EQ(k[0].size(), 70);
    for (int i = 1; i < 70; ++i) EXPECT_EQ(k[0][i], k[0][i - 1] + 1);
    EXPECT_EQ(k[1], QList<qint64>{a2 + 2});

    // Tables outside the sale keep getId inside the transaction: its counter goes back with it.
    const qint64 c1 = GetIdTabela(db.conexao(), QStringLiteral("entrada_operadores"));
    EXPECT_EQ(nextId(*other, QStringLiteral("entrada_operadores")), -1) << "held by this station's transaction";
    db.conexao().Rollback();
    EXPECT_EQ(GetIdTabela(db.conexao(), QStringLiteral("entrada_operadores")), c1);
    db.conexao().Rollback();

    // A connection opened again starts a new block: the old one's tail is a gap.
    ASSERT_TRUE(db.conexao().reconnect());
    EXPECT_EQ(GetIdTabela(db.conexao(), QStringLiteral("vendas")), b1 + ChavesEstacao::kBloco);
}

// The second connection, lost, is opened again for the next block.
TEST(GetId, ALostKeyConnectionIsOpenedAgain)
{
    TTestDatabase db;
    ASSERT_DB(db);
    auto other = db.newConnection();
    const auto sessoes = [&] {
        QSqlQuery q(other->database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE()")));
        QList<qint64> s;
        while (q.next()) s << q.value(0).toLongLong();
        return s;
    };
    const QList<qint64> antes = sessoes();
    const qint64 a1 = GetIdTabela(db.conexao(), QStringLiteral("contas"));
    ASSERT_GT(a1, 0);
    QList<qint64> novas = sessoes();
    for (qint64 id : antes) novas.removeAll(id);
    ASSERT_EQ(novas.size(), 1) << "the key connection";
    QSqlQuery k(other->database());
    ASSERT_TRUE(k.exec(QStringLiteral("KILL %1").arg(novas.first())));
    const QList<qint64> resto = ChavesEstacao::Tomar(db.conexao().database(), {{QStringLiteral("contas"), ChavesEstacao::kBloco}}).first();
    ASSERT_EQ(resto.size(), ChavesEstacao::kBloco);
    EXPECT_EQ(resto.first(), a1 + 1);
    EXPECT_EQ(resto.last(), a1 + ChavesEstacao::kBloco);
}

// A counter row another transaction holds for longer than the wait (10 s), on both roads: a
// table of the station's blocks, and one raised inside the caller's transaction. The station
// gives up with the text the cashier reads, and takes its key once the row is free.
TEST(GetId, ACounterHeldPastTheWaitIsTold)
{
    for (const char *tabela : {"vendas", "entrada_operadores"}) {
        SCOPED_TRACE(tabela);
        TTestDatabase db;
        ASSERT_DB(db);
        auto outra = db.newConnection();
        QSqlQuery trava(outra->database());
        ASSERT_TRUE(trava.exec(QStringLiteral("INSERT INTO id_sequencia (tabela, ultimo) VALUES ('%1', 7)").arg(QLatin1String(tabela))));
        try {
            GetIdTabela(db.conexao(), QLatin1String(tabela));
            ADD_FAILURE() << "no error";
        } catch (const EMavoError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Outra estação está gravando no banco de dados. Tente novamente."));
        }
        db.conexao().Rollback();
        ASSERT_TRUE(outra->Commit());
        EXPECT_EQ(GetIdTabela(db.conexao(), QLatin1String(tabela)), 8);
        db.conexao().Rollback();
    }
}

// The key counters are replicated like every other table of the program: a replicated server
// (Galera) carries InnoDB tables only.
TEST(Schema, EveryTableIsInnoDB)
{
    TTestDatabase db;
    ASSERT_DB(db);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(TABLE_NAME, ':', ENGINE) ORDER BY TABLE_NAME) FROM information_schema.TABLES"
                                       " WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' AND ENGINE <> 'InnoDB'")),
              QString());
    EXPECT_NE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()")),
              QStringLiteral("0"));
}

TEST(GetId, StartsAboveTheTablesHighestKey)
{
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QStringLiteral("CREATE TABLE amostra (id BIGINT PRIMARY KEY); INSERT INTO amostra VALUES (41);"
                                         "CALL sincronizar_ids();")));
    EXPECT_EQ(nextId(db.conexao(), QStringLiteral("amostra")), 42);
    EXPECT_EQ(nextId(db.conexao(), QStringLiteral("AMOSTRA")), 43);
}

namespace {
// The error log's lines about key counters.
QStringList linhasDeContadores()
{
    QStringList r;
    QFile f(ArquivoLogErro());
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (const QString &l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (l.contains(QStringLiteral("contadores de chaves")) || l.contains(QStringLiteral("Contador de chaves")))
            r << l.mid(10).trimmed();   // without the time
    return r;
}

QString status(TConexao &c, const QString &sql, int coluna)
{
    QSqlQuery q(c.database());
    if (!q.exec(sql) || !q.next()) return QStringLiteral("<erro: %1>").arg(q.lastError().text());
    return q.value(coluna).toString();
}
}

// Stations take keys and commit their rows (three tables from their blocks, one by getId in its
// own transaction) while the start-up check runs again and again beside them: it stops none of
// them, takes no station's block for a raise, and logs exactly the counter it raised.
TEST(GetId, TheCounterCheckBesideSellingStationsLogsOnlyWhatItRaised)
{
    struct Caso {
        const char *nome;
        const char *carga;              // rows loaded behind getId before the stations start
        QStringList linhas;             // the error log's lines
        const char *amostra;            // the counter of `amostra` afterwards
    };
    const Caso casos[] = {
        {"nada abaixo", "INSERT INTO id_sequencia VALUES ('amostra', 40); INSERT INTO amostra VALUES (40);", {}, "40"},
        {"uma tabela acima do contador", "INSERT INTO id_sequencia VALUES ('amostra', 40); INSERT INTO amostra VALUES (140);",
         {QStringLiteral("Contador de chaves de amostra abaixo da maior chave da tabela: elevado de 40 para 140.")}, "140"},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        TTestHome home;
        TTestDatabase db;
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QStringLiteral("CREATE TABLE amostra (id BIGINT PRIMARY KEY) ENGINE=InnoDB;") +
                              QString::fromLatin1(caso.carga)));
        auto olhar = db.newConnection();
        const auto deadlocks = [&] { return status(*olhar, QStringLiteral("SHOW GLOBAL STATUS LIKE 'Innodb_deadlocks'"), 1); };
        const QString deadlocksAntes = deadlocks();

        constexpr int kEstacoes = 3, kChecagens = 15;
        std::atomic<int> checagens{0};
        std::mutex m;
        std::map<QString, std::vector<qint64>> chaves;
        QStringList falhas;
        std::vector<std::thread> estacoes;
        for (int i = 0; i < kEstacoes; ++i) {
            estacoes.emplace_back([&, i] {
                TConexao c;
                if (!c.open(db.params())) {
                    std::lock_guard<std::mutex> g(m);
                    falhas << c.lastErrorText();
                    return;
                }
                std::map<QString, std::vector<qint64>> minhas;
                // A sale's worth of keys each round, its rows committed; the item keys empty a
                // block every round, so blocks are taken all the while the checks run.
                for (int volta = 0; volta < 5 || checagens.load() < kChecagens; ++volta) {
                    try {
                        const QList<QList<qint64>> k = ChavesEstacao::Tomar(
                            c.database(), {{QStringLiteral("vendas"), 1}, {QStringLiteral("itens"), 60}, {QStringLiteral("contas"), 2}});
                        const qint64 turno = GetIdTabela(c, QStringLiteral("entrada_operadores"));
                        QSqlQuery q(c.database());
                        const auto inserir = [&](const QString &sql, qint64 id) {
                            q.prepare(sql);
                            q.addBindValue(id);
                            if (!q.exec()) throw EMavoError(q.lastError().text());
                        };
                        inserir(QStringLiteral("INSERT INTO vendas (idVenda) VALUES (?)"), k[0].value(0));
                        for (qint64 id : k[1]) inserir(QStringLiteral("INSERT INTO itens (idMovimentacaoItem) VALUES (?)"), id);
                        for (qint64 id : k[2]) inserir(QStringLiteral("INSERT INTO contas (idConta) VALUES (?)"), id);
                        inserir(QStringLiteral("INSERT INTO entrada_operadores (idEntradaOperador) VALUES (?)"), turno);
                        if (!c.Commit()) throw EMavoError(c.lastErrorText());
                        minhas[QStringLiteral("vendas")].push_back(k[0].value(0));
                        for (qint64 id : k[1]) minhas[QStringLiteral("itens")].push_back(id);
                        for (qint64 id : k[2]) minhas[QStringLiteral("contas")].push_back(id);
                        minhas[QStringLiteral("entrada_operadores")].push_back(turno);
                    } catch (const std::exception &e) {
                        c.Rollback();
                        std::lock_guard<std::mutex> g(m);
                        falhas << QString::fromUtf8(e.what());
                    }
                }
                std::lock_guard<std::mutex> g(m);
                for (auto &[t, ids] : minhas) chaves[t].insert(chaves[t].end(), ids.begin(), ids.end());
            });
        }
        for (; checagens.load() < kChecagens; ++checagens) SincronizarContadores(db.conexao());
        for (auto &t : estacoes) t.join();

        EXPECT_TRUE(falhas.isEmpty()) << falhas.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(linhasDeContadores(), caso.linhas);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT ultimo FROM id_sequencia WHERE tabela = 'amostra'")), QString::fromLatin1(caso.amostra));
        // Every key once, each one's row committed.
        for (const auto &[tabela, ids] : chaves) {
            SCOPED_TRACE(tabela.toStdString());
            EXPECT_EQ(std::set<qint64>(ids.begin(), ids.end()).size(), ids.size());
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabela)), QString::number(ids.size()));
        }
        EXPECT_EQ(chaves.size(), 4u);
        // No deadlock in this database (another test's, on the same server, is not this one's).
        if (deadlocks() != deadlocksAntes) {
            EXPECT_FALSE(status(*olhar, QStringLiteral("SHOW ENGINE INNODB STATUS"), 2).section(QStringLiteral("LATEST DETECTED DEADLOCK"), 1)
                             .section(QStringLiteral("TRANSACTIONS"), 0, 0)
                             .contains(db.name()))
                << "a deadlock here";
        }
    }
}
