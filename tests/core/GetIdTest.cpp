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

TEST(GetId, TwoOpenTransactionsGetDistinctKeysWithoutWaiting)
{
    TTestDatabase db;
    ASSERT_DB(db);
    auto other = db.newConnection();
    ASSERT_TRUE(other->isOpen());
    QSqlQuery lockWait(other->database());
    ASSERT_TRUE(lockWait.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));

    // Both stations hold an open transaction that took a key.
    const qint64 a1 = nextId(db.conexao(), QStringLiteral("vendas"));
    const qint64 b1 = nextId(*other, QStringLiteral("vendas"));
    const qint64 a2 = nextId(db.conexao(), QStringLiteral("vendas"));
    EXPECT_GT(a1, 0);
    EXPECT_NE(a1, b1);
    EXPECT_NE(b1, a2);
    EXPECT_LT(a1, a2);
    // A rolled-back key is never handed out again.
    db.conexao().Rollback();
    EXPECT_GT(nextId(*other, QStringLiteral("vendas")), a2);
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
