#include "core/ChavesEstacao.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/DbHelpers.h"
#include "core/DeviceWait.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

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

    // Other tables keep getId inside the transaction: its counter goes back with it.
    const qint64 c1 = GetIdTabela(db.conexao(), QStringLiteral("comissoes"));
    EXPECT_EQ(nextId(*other, QStringLiteral("comissoes")), -1) << "held by this station's transaction";
    db.conexao().Rollback();
    EXPECT_EQ(GetIdTabela(db.conexao(), QStringLiteral("comissoes")), c1);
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

// A counter raised inside another station's transaction is waited for in a device wait (the
// windows paint, the keep-alive skips), then the station is told to try again; a counter freed
// meanwhile gives the next key, one or several in one statement.
TEST(GetId, ACounterAnotherStationHoldsIsWaitedForThenToldBusy)
{
    TTestDatabase db;
    ASSERT_DB(db);
    auto outra = db.newConnection();
    TManualClock relogio(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    bool emEspera = false;
    relogio.onAdvance = [&](int) { emEspera = emEspera || DeviceWait::active(); };
    const qint64 delaOutra = GetIdTabela(*outra, QStringLiteral("comissoes"));
    ASSERT_GT(delaOutra, 0);
    Clock::install(&relogio);
    try {
        ChavesNaTransacao(db.conexao().database(), QStringLiteral("comissoes"), 1);
        ADD_FAILURE() << "no error while the counter is held";
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Outra estação está gravando no banco de dados. Tente novamente."));
    }
    EXPECT_GE(relogio.elapsedMs(), 10000);
    EXPECT_TRUE(emEspera);
    Clock::install(nullptr);
    ASSERT_TRUE(outra->Commit());
    EXPECT_EQ(ChavesNaTransacao(db.conexao().database(), QStringLiteral("comissoes"), 3),
              (QList<qint64>{delaOutra + 1, delaOutra + 2, delaOutra + 3}));
    db.conexao().Rollback();
}
