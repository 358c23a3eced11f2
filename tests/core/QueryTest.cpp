/*
 * Exercises the query class in two ways: the scan for parameter names alone, and then a chain of
 * statements run by one object against a test database. The chain depends on its order, since
 * later statements use values set for earlier ones. Failures must arrive as exceptions that tell
 * what went wrong.
 */
#include "core/Query.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

TEST(Query, NamedParametersOutsideQuotesAndComments)
{
    // No connection is needed, because setting the text and listing its names run nothing on a
    // server.
    TQuery q(nullptr);
    struct Case { const char *sql; QStringList names; };
    // A name is listed once, in order of first use: :a stands twice in the first case and gives a,
    // b. Strings, backticks and all three comment forms are skipped, and the := of an assignment
    // is no parameter. In the last case \' does not close the string, so :nao is still inside it.
    const Case cases[] = {
        {"SELECT * FROM t WHERE a = :a AND b = :b OR a2 = :a", {"a", "b"}},
        {"SELECT ':nao', \":nem\", `:col` FROM t WHERE x = :sim", {"sim"}},
        {"SELECT 'it''s :x' -- :comentario\n , :y /* :z */ # :w", {"y"}},
        {"SET @v := 1; SELECT CAST(x AS CHAR) FROM t WHERE h = '10:30' AND y = :ano", {"ano"}},
        {"SELECT 'a\\':nao' , :depois", {"depois"}},
    };
    for (const Case &c : cases) {
        q.SetSQL(QString::fromUtf8(c.sql));
        EXPECT_EQ(q.ParamNames(), c.names) << c.sql;
    }
}

TEST(Query, ValuesStayByNameAcrossStatementsAndUnsetParametersFail)
{
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QStringLiteral("CREATE TABLE q_venda (id INT PRIMARY KEY, valor DOUBLE, obs VARCHAR(40), dia DATE);")));
    TQuery q(&db.conexao());
    q.SetSQL(QStringList{QStringLiteral("INSERT INTO q_venda SET"), QStringLiteral("  id = :id,"),
                         QStringLiteral("  valor = :valor,"), QStringLiteral("  obs = :obs,"), QStringLiteral("  dia = :dia")});
    q.SetParam(QStringLiteral("id"), 1);
    q.SetParam(QStringLiteral("valor"), QVariant::fromValue(Currency::parse(QStringLiteral("0.1"))));
    q.SetParam(QStringLiteral("obs"), QStringLiteral("O'Brien\\ ; DROP TABLE q_venda"));
    q.SetParam(QStringLiteral("dia"), QDate());  // no date goes as NULL
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 1);

    // The next statement of the same object keeps "valor" and "obs"; "id" changes.
    q.SetSQL(QStringLiteral("UPDATE q_venda SET valor = :valor * 3, obs = :obs WHERE id = :id"));
    q.SetParam(QStringLiteral("id"), 1);
    q.ExecSQL();
    q.SetSQL(QStringLiteral("SELECT valor, obs, dia FROM q_venda WHERE id = :id"));
    q.Open();
    ASSERT_TRUE(q.Next());
    // 0.1 * 3 in binary doubles; the comparison allows 4 units in the last place.
    EXPECT_DOUBLE_EQ(q.Value(QStringLiteral("valor")).toDouble(), 0.30000000000000004);
    EXPECT_EQ(q.Value(QStringLiteral("obs")).toString(), QStringLiteral("O'Brien\\ ; DROP TABLE q_venda"));
    EXPECT_TRUE(q.IsNull(QStringLiteral("dia")));
    EXPECT_THROW(q.Value(QStringLiteral("nada")), ESqlError);

    // A parameter meant to be NULL is set so; one never given stops the statement.
    q.SetSQL(QStringLiteral("UPDATE q_venda SET obs = :obs, dia = :novo WHERE id = :id"));
    q.SetNull(QStringLiteral("obs"));
    try {
        q.ExecSQL();
        FAIL() << "ran with an unset parameter";
    } catch (const ESqlError &e) {
        // obs was set to NULL on purpose and id still has its value, so novo is the one name to
        // report.
        EXPECT_TRUE(e.message().contains(QStringLiteral("novo"))) << e.message().toStdString();
    }
    // The failed run leaves the object usable: giving the missing value is enough, with no need to
    // set the text or the other parameters again.
    q.SetParam(QStringLiteral("novo"), QDate(2024, 3, 5));
    q.ExecSQL();
    EXPECT_EQ(db.conexao().lastErrorNumber(), 0);

    q.SetSQL(QStringLiteral("SELECT * FROM tabela_inexistente"));
    try {
        q.Open();
        FAIL();
    } catch (const ESqlError &e) {
        EXPECT_EQ(e.number(), 1146);  // the server's number is kept
        EXPECT_TRUE(e.message().contains(QStringLiteral("tabela_inexistente")));
    }
}
