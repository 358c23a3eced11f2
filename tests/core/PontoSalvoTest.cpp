/*
 * Writes rows before, inside and after savepoints on one transaction, and reads them back both
 * over that same connection and after the commit.
 */
#include "core/Connection.h"
#include "core/PontoSalvo.h"
#include "core/Query.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

// A savepoint undoes only what was written after it; a released one keeps it and cannot be undone.
TEST(PontoSalvo, UndoesOnlyWhatCameAfterItAndKeepsTheRestOfTheTransaction)
{
    TTestDatabase db;
    ASSERT_DB(db);
    // Savepoints need a transactional engine. On one without transactions, row 2 would stay after
    // the undo.
    ASSERT_TRUE(db.runSql(QStringLiteral("CREATE TABLE amostra (id INT PRIMARY KEY) ENGINE=InnoDB;")));
    TConexao &c = db.conexao();
    QSqlQuery q(c.database());
    const auto inserir = [&q](int id) { ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO amostra VALUES (%1)").arg(id))); };
    // Reads over the connection that made the inserts, so rows not yet committed are seen. A
    // failed query gives an empty string, which the check below does not match.
    const auto ids = [&c] {
        QSqlQuery l(c.database());
        QStringList r;
        if (l.exec(QStringLiteral("SELECT id FROM amostra ORDER BY id")))
            while (l.next()) r << l.value(0).toString();
        return r.join(QLatin1Char(','));
    };

    inserir(1);
    {
        TPontoSalvo ponto(c, QStringLiteral("teste_desfeito"));
        inserir(2);
        ponto.desfazer();
    }
    EXPECT_EQ(ids(), QStringLiteral("1"));
    TPontoSalvo mantido(c, QStringLiteral("teste_mantido"));
    inserir(3);
    mantido.liberar();
    EXPECT_THROW(mantido.desfazer(), ESqlError);
    ASSERT_TRUE(c.Commit());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(id ORDER BY id) FROM amostra")), QStringLiteral("1,3"));
}
