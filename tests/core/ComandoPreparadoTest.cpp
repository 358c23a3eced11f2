#include "core/ComandoPreparado.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// What the server counted for this session (each reading a text statement, never a prepare).
qlonglong preparados(TConexao &c)
{
    QSqlQuery q(c.database());
    if (!q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'")) || !q.next()) return -1;
    return q.value(1).toLongLong();
}

// Runs "SELECT ? + 1" through a kept statement; -1 when it failed.
qlonglong somaUm(TConexao &c, qlonglong v)
{
    TComandoPreparado s(c.database(), QStringLiteral("SELECT ? + 1"));
    if (!s.preparado()) return -1;
    s->addBindValue(v);
    if (!s->exec() || !s->next()) return -1;
    return s->value(0).toLongLong();
}
}

TEST(TComandoPreparado, ARepeatedTextIsPreparedOncePerSessionAndAfreshAfterAReconnect)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    const qlonglong antes = preparados(c);
    EXPECT_EQ(somaUm(c, 1), 2);
    EXPECT_EQ(somaUm(c, 41), 42);
    EXPECT_EQ(somaUm(c, 9), 10);
    EXPECT_EQ(preparados(c) - antes, 1);   // the server prepared it once
    EXPECT_EQ(TComandoPreparado::Guardados(c.connectionName()), 1);

    // A reconnect is a new session, which knows none of the old one's statements.
    const qint64 sessao = c.connectionId();
    ASSERT_TRUE(c.reconnect());
    ASSERT_NE(c.connectionId(), sessao);
    EXPECT_EQ(TComandoPreparado::Guardados(c.connectionName()), 0);
    const qlonglong depois = preparados(c);
    EXPECT_EQ(somaUm(c, 99), 100);
    EXPECT_EQ(somaUm(c, 5), 6);
    EXPECT_EQ(preparados(c) - depois, 1);
}

TEST(TComandoPreparado, TheSameTextHeldTwiceAtOnceKeepsEachOnesRows)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    const QString sql = QStringLiteral("SELECT seq * ? FROM seq_1_to_3");
    TComandoPreparado fora(c.database(), sql);
    ASSERT_TRUE(fora.preparado());
    fora->addBindValue(10);
    ASSERT_TRUE(fora->exec());
    ASSERT_TRUE(fora->next());
    EXPECT_EQ(fora->value(0).toInt(), 10);
    {
        // Asked for while the outer one reads its rows: a statement of its own.
        TComandoPreparado dentro(c.database(), sql);
        ASSERT_TRUE(dentro.preparado());
        dentro->addBindValue(100);
        ASSERT_TRUE(dentro->exec());
        QList<int> lidos;
        while (dentro->next()) lidos << dentro->value(0).toInt();
        EXPECT_EQ(lidos, (QList<int>{100, 200, 300}));
    }
    QList<int> resto;
    while (fora->next()) resto << fora->value(0).toInt();
    EXPECT_EQ(resto, (QList<int>{20, 30}));
}

TEST(TComandoPreparado, AHolderFromBeforeAReconnectIsNotGivenBack)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    {
        auto velho = std::make_unique<TComandoPreparado>(c.database(), QStringLiteral("SELECT ? + 1"));
        ASSERT_TRUE(velho->preparado());
        ASSERT_TRUE(c.reconnect());
        velho.reset();   // its statement was the old session's
    }
    EXPECT_EQ(TComandoPreparado::Guardados(c.connectionName()), 0);
    EXPECT_EQ(somaUm(c, 1), 2);
}

TEST(TComandoPreparado, AStatementTheServerRefusesIsNotKept)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    {
        TComandoPreparado s(c.database(), QStringLiteral("SELECT FROM nada_assim WHERE"));
        EXPECT_FALSE(s.preparado());
        EXPECT_TRUE(s->lastError().isValid());
    }
    EXPECT_EQ(TComandoPreparado::Guardados(c.connectionName()), 0);
}
