/*
 * Generates the DELETE, INSERT and UPDATE text with which an edit query stores its rows, from the
 * columns that information_schema reports for its table. Create checks the query and its
 * connection, Colunas reads the columns, and anexar builds the three statements and hands them to
 * the query as its update object. In the text, :new_ parameters fill columns and :old_ parameters
 * pick the row. The list form of Create groups queries by connection, so their tables are read
 * together. Nothing is cached between calls.
 */
#include "core/FactorySQLUpdate.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/DbHelpers.h"
#include "core/EditQuery.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

QHash<QString, QList<TFieldsForUpdateSQL>> TFactorySQLUpdate::Colunas(TConexao &conexao, const QStringList &tabelas)
{
    QHash<QString, QList<TFieldsForUpdateSQL>> r;
    // Without a table the condition would read IN (), a syntax error at the server, so nothing is
    // sent.
    if (tabelas.isEmpty()) return r;
    // The schema and tables are bound values; within a table the order is the one the column
    // query has always given (key columns first).
    const QStringList sql = {
        QStringLiteral("SELECT"),
        QStringLiteral("  TABLE_NAME,"),
        QStringLiteral("  COLUMN_NAME,"),
        QStringLiteral("  IF(POSITION(\"PRI\" IN COLUMN_KEY) > 0, \"S\", \"N\") AS pk,"),
        QStringLiteral("  IF(POSITION(\"auto_increment\" IN EXTRA) > 0, \"S\", \"N\") AS autoInc"),
        QStringLiteral("FROM information_schema.`COLUMNS`"),
        QStringLiteral("WHERE"),
        QStringLiteral("  TABLE_SCHEMA = ?"),
        QStringLiteral("  AND TABLE_NAME IN (") + QStringList(tabelas.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
            QLatin1Char(')'),
        QStringLiteral("  AND COLUMN_NAME <> \"alterado\""),
        QStringLiteral("ORDER BY"),
        QStringLiteral("  TABLE_NAME,"),
        QStringLiteral("  pk DESC,"),
        QStringLiteral("  autoInc DESC,"),
        QStringLiteral("  COLUMN_NAME"),
    };
    QSqlQuery q(conexao.database());
    q.setForwardOnly(true);
    q.prepare(sql.join(QLatin1Char('\n')));
    // Values are bound by position, so the schema goes before the table names: two tables give IN
    // (?, ?) and three bound values.
    q.addBindValue(conexao.database().databaseName());
    for (const QString &t : tabelas) q.addBindValue(t);
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
    while (q.next()) {
        TFieldsForUpdateSQL f;
        f.Name = q.value(1).toString();
        f.PK = q.value(2).toString() == QLatin1String("S");
        f.AutoInc = q.value(3).toString() == QLatin1String("S");
        // Appending keeps the order of the rows: "S" sorts after "N", so pk DESC has already put
        // the key columns first. The lower-case key lets a lookup succeed when the server spells
        // the table name in another case than the query.
        r[q.value(0).toString().toLower()] << f;
    }
    return r;
}

QList<TFieldsForUpdateSQL> TFactorySQLUpdate::Colunas(TEditQuery &query)
{
    // The lookup must use the same lower-case form as the map's keys; a table that was not found
    // gives an empty list.
    const QString tabela = GetNomeTabela(query);
    return Colunas(*query.Connection(), {tabela}).value(tabela.toLower());
}

namespace {
// Condition lines that find a row by its key, without the word WHERE. Key columns id and loja give
// "  id = :old_id" and "  AND loja = :old_loja"; the other columns are passed over.
QStringList linhasChave(const QList<TFieldsForUpdateSQL> &campos)
{
    QStringList r;
    for (const auto &c : campos) {
        if (!c.PK) continue;
        r << (r.isEmpty() ? QStringLiteral("  ") : QStringLiteral("  AND ")) + c.Name + QStringLiteral(" = :old_") + c.Name;
    }
    return r;
}

// Each generated line ends in a comma, which SQL does not accept after the last one: "  a," and "
// b," become "  a," and "  b". An empty list is left alone.
void tirarVirgula(QStringList &l)
{
    if (!l.isEmpty() && l.last().endsWith(QLatin1Char(','))) l.last().chop(1);
}
}

QStringList TFactorySQLUpdate::DeleteSQL(const QString &tabela, const QList<TFieldsForUpdateSQL> &campos)
{
    return QStringList{QStringLiteral("DELETE FROM ") + tabela, QStringLiteral("WHERE")} + linhasChave(campos);
}

// Names and parameters are collected in the same loop, so the nth value belongs to the nth column.
// Auto-increment columns are listed like the others.
QStringList TFactorySQLUpdate::InsertSQL(const QString &tabela, const QList<TFieldsForUpdateSQL> &campos)
{
    QStringList r{QStringLiteral("INSERT INTO ") + tabela + QStringLiteral(" (")};
    QStringList cols, vals;
    for (const auto &c : campos) {
        cols << QStringLiteral("  ") + c.Name + QLatin1Char(',');
        vals << QStringLiteral("  :new_") + c.Name + QLatin1Char(',');
    }
    tirarVirgula(cols);
    tirarVirgula(vals);
    return r + cols + QStringList{QStringLiteral(") VALUES (")} + vals + QStringList{QStringLiteral(")")};
}

// A key column appears twice, as :new_ in SET and as :old_ in WHERE, so a row whose key was edited
// is still found by its former key.
QStringList TFactorySQLUpdate::ModifySQL(const QString &tabela, const QList<TFieldsForUpdateSQL> &campos)
{
    QStringList r{QStringLiteral("UPDATE ") + tabela, QStringLiteral("SET")};
    QStringList sets;
    for (const auto &c : campos) sets << QStringLiteral("  ") + c.Name + QStringLiteral(" = :new_") + c.Name + QLatin1Char(',');
    tirarVirgula(sets);
    return r + sets + QStringList{QStringLiteral("WHERE")} + linhasChave(campos);
}

namespace {
void conferir(const TEditQuery *query)
{
    if (!query) throw EParamError(QStringLiteral("Informe o objeto query"));
    if (!query->Connection()) throw EParamError(QStringLiteral("Informe o conector do query ") + query->Name());
}

// The query takes ownership of the new update object; the text is a snapshot of the columns passed
// in.
void anexar(TEditQuery &query, const QList<TFieldsForUpdateSQL> &campos)
{
    const QString tabela = GetNomeTabela(query);
    auto u = std::make_unique<TUpdateSQL>();
    u->DeleteSQL = TFactorySQLUpdate::DeleteSQL(tabela, campos);
    u->InsertSQL = TFactorySQLUpdate::InsertSQL(tabela, campos);
    u->ModifySQL = TFactorySQLUpdate::ModifySQL(tabela, campos);
    query.SetUpdateObject(std::move(u));
}
}

void TFactorySQLUpdate::Create(TEditQuery *query)
{
    conferir(query);
    anexar(*query, Colunas(*query));
}

void TFactorySQLUpdate::Create(const std::vector<TEditQuery *> &queries)
{
    // All queries are checked before the first one is touched, so a missing query or connection
    // raises with none of them changed.
    for (const TEditQuery *q : queries) conferir(q);
    // One read per connection (the shared queries all use the data module's).
    std::vector<TConexao *> conexoes;
    for (TEditQuery *q : queries)
        if (std::find(conexoes.begin(), conexoes.end(), q->Connection()) == conexoes.end()) conexoes.push_back(q->Connection());
    for (TConexao *c : conexoes) {
        QStringList tabelas;
        // Queries on the same table share one entry here, and each still gets its own update
        // object below.
        for (TEditQuery *q : queries)
            if (q->Connection() == c && !tabelas.contains(GetNomeTabela(*q))) tabelas << GetNomeTabela(*q);
        const QHash<QString, QList<TFieldsForUpdateSQL>> colunas = Colunas(*c, tabelas);
        for (TEditQuery *q : queries)
            if (q->Connection() == c) anexar(*q, colunas.value(GetNomeTabela(*q).toLower()));
    }
}
