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

TEST(GetId, AKeyIsTheTransactionsUntilItCommitsOrRollsBack)
{
    TTestDatabase db;
    ASSERT_DB(db);
    auto other = db.newConnection();
    ASSERT_TRUE(other->isOpen());
    QSqlQuery lockWait(other->database());
    ASSERT_TRUE(lockWait.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));

    // The counter is raised inside the transaction: another station waits for it (here: refused
    // after its wait) and never gets a key this one holds.
    const qint64 a1 = nextId(db.conexao(), QStringLiteral("vendas"));
    const qint64 a2 = nextId(db.conexao(), QStringLiteral("vendas"));
    EXPECT_GT(a1, 0);
    EXPECT_EQ(a2, a1 + 1);
    EXPECT_EQ(nextId(*other, QStringLiteral("vendas")), -1);
    EXPECT_GT(nextId(*other, QStringLiteral("itens")), 0) << "another table's counter is not held";
    // Rolled back, the keys go back with the rows that would have used them; committed, they are taken.
    db.conexao().Rollback();
    EXPECT_EQ(nextId(*other, QStringLiteral("vendas")), a1);
    other->Commit();
    EXPECT_EQ(nextId(db.conexao(), QStringLiteral("vendas")), a1 + 1);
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
