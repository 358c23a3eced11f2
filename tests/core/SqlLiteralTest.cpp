/*
 * Checks the escaping of text that is placed directly in SQL. One table of difficult values serves
 * both tests: the first compares the escaped form, the second inserts each value as a literal on
 * two servers and reads it back. The second also checks the session mode that the connection sets
 * up, since the escaping relies on it.
 */
#include "core/SqlLiteral.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
struct Hostile {
    const char *what;
    QString text;
    // The text expected between the quotes, without the quotes themselves.
    QString escaped;
};

QList<Hostile> hostileValues()
{
    const QChar nul(u'\0');
    // Backslashes must be doubled as well as apostrophes. If \' became only \'', the server would
    // read \' as an apostrophe and the next one would end the literal. A double quote and a
    // newline stay, as neither ends a literal in single quotes.
    return {
        {"apostrophe", QStringLiteral("O'Brien"), QStringLiteral("O''Brien")},
        {"trailing backslash", QStringLiteral("C:\\dados\\"), QStringLiteral("C:\\\\dados\\\\")},
        {"backslash before apostrophe", QStringLiteral("\\'; DROP TABLE t; -- "), QStringLiteral("\\\\''; DROP TABLE t; -- ")},
        {"only apostrophes", QStringLiteral("''"), QStringLiteral("''''")},
        {"NUL inside", QStringLiteral("a") + nul + QStringLiteral("b"), QStringLiteral("a\\0b")},
        {"double quote and newline", QStringLiteral("x\"y\nz"), QStringLiteral("x\"y\nz")},
        {"accented", QStringLiteral("Açúcar \u00e9 bom"), QStringLiteral("Açúcar \u00e9 bom")},
        {"empty", QString(), QString()},
    };
}
}

TEST(SqlLiteral, EscapesEveryCharacterThatCouldEndTheLiteral)
{
    for (const Hostile &h : hostileValues()) {
        EXPECT_EQ(SqlLiteral::escaped(h.text), h.escaped) << h.what;
        EXPECT_EQ(SqlLiteral::quoted(h.text), QLatin1Char('\'') + h.escaped + QLatin1Char('\'')) << h.what;
    }
}

// Stored and read back on the run's server and on one whose global mode turns backslash escapes
// off (a private server: the global mode would change every other test's sessions).
TEST(SqlLiteral, ServerStoresExactlyTheOriginalTextInEitherEscapeMode)
{
    TTestDatabase compartilhado;
    ASSERT_DB(compartilhado);
    TPrivateServer servidor;
    ASSERT_TRUE(servidor.ok());
    auto privado = servidor.database();
    ASSERT_DB(*privado);
    // A global mode applies to sessions opened afterwards, so this must run before the connection
    // in the table below is made.
    ASSERT_TRUE(privado->runSql(QStringLiteral("SET GLOBAL sql_mode = 'STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES';")));
    // modoMantido is a mode that must still be present: the connection has to take out the one
    // unwanted mode and not replace the whole list.
    struct Case { const char *servidor; std::unique_ptr<TConexao> con; const char *modoMantido; };
    Case cases[] = {
        {"modo padrão", compartilhado.newConnection(), "NO_ENGINE_SUBSTITUTION"},
        {"NO_BACKSLASH_ESCAPES", privado->newConnection(), "STRICT_TRANS_TABLES"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.servidor);
        ASSERT_TRUE(c.con->isOpen()) << c.con->lastErrorText().toStdString();
        QSqlQuery q(c.con->database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT @@SESSION.sql_mode")) && q.next());
        // With this mode on, a backslash is an ordinary character, and C:\\dados would be stored
        // with both backslashes.
        EXPECT_FALSE(q.value(0).toString().contains(QStringLiteral("NO_BACKSLASH_ESCAPES"))) << q.value(0).toString().toStdString();
        EXPECT_TRUE(q.value(0).toString().contains(QString::fromLatin1(c.modoMantido))) << q.value(0).toString().toStdString();
        // TEXT keeps trailing spaces, and one of the values ends with one.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE literais (id INT PRIMARY KEY, v TEXT)")));
        const QList<Hostile> valores = hostileValues();
        for (int i = 0; i < valores.size(); ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO literais VALUES (%1, %2)").arg(i).arg(SqlLiteral::quoted(valores[i].text))))
                << valores[i].what << " " << q.lastError().text().toStdString();
        for (int i = 0; i < valores.size(); ++i) {
            // Reads by a bound id and not through a literal, so a fault in the escaping cannot
            // hide itself on the way back.
            QSqlQuery l(c.con->database());
            l.prepare(QStringLiteral("SELECT v FROM literais WHERE id = ?"));
            l.addBindValue(i);
            ASSERT_TRUE(l.exec() && l.next()) << valores[i].what;
            // The empty value passes as well, since a null and an empty QString compare equal.
            EXPECT_EQ(l.value(0).toString(), valores[i].text) << valores[i].what;
        }
        EXPECT_TRUE(q.exec(QStringLiteral("DROP TABLE literais")));
    }
}
