#include "core/SqlLiteral.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
struct Hostile {
    const char *what;
    QString text;
    QString escaped;
};

QList<Hostile> hostileValues()
{
    const QChar nul(u'\0');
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

TEST(SqlLiteral, ServerReadsBackExactlyTheOriginalText)
{
    TTestDatabase db;
    ASSERT_DB(db);
    for (const Hostile &h : hostileValues()) {
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT ") + SqlLiteral::quoted(h.text) + QStringLiteral(" AS v, 1 AS fim")))
            << h.what << " " << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next()) << h.what;
        EXPECT_EQ(q.value(0).toString(), h.text) << h.what;
        EXPECT_EQ(q.value(1).toInt(), 1) << h.what;  // nothing after the literal was swallowed
    }
}
