#include "core/FactorySQLUpdate.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/DbHelpers.h"
#include "core/EditQuery.h"

#include <QSqlError>
#include <QSqlQuery>

QList<TFieldsForUpdateSQL> TFactorySQLUpdate::Colunas(TEditQuery &query)
{
    // The schema and table are bound values; the lines are kept as the column query reads.
    const QStringList sql = {
        QStringLiteral("SELECT"),
        QStringLiteral("  COLUMN_NAME,"),
        QStringLiteral("  IF(POSITION(\"PRI\" IN COLUMN_KEY) > 0, \"S\", \"N\") AS pk,"),
        QStringLiteral("  IF(POSITION(\"auto_increment\" IN EXTRA) > 0, \"S\", \"N\") AS autoInc"),
        QStringLiteral("FROM information_schema.`COLUMNS`"),
        QStringLiteral("WHERE"),
        QStringLiteral("  TABLE_SCHEMA = ?"),
        QStringLiteral("  AND TABLE_NAME = ?"),
        QStringLiteral("  AND COLUMN_NAME <> \"alterado\""),
        QStringLiteral("ORDER BY"),
        QStringLiteral("  pk DESC,"),
        QStringLiteral("  autoInc DESC,"),
        QStringLiteral("  COLUMN_NAME"),
    };
    QSqlQuery q(query.Connection()->database());
    q.prepare(sql.join(QLatin1Char('\n')));
    q.addBindValue(query.Connection()->database().databaseName());
    q.addBindValue(GetNomeTabela(query));
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
    QList<TFieldsForUpdateSQL> r;
    while (q.next()) {
        TFieldsForUpdateSQL f;
        f.Name = q.value(0).toString();
        f.PK = q.value(1).toString() == QLatin1String("S");
        f.AutoInc = q.value(2).toString() == QLatin1String("S");
        r << f;
    }
    return r;
}

namespace {
QStringList linhasChave(const QList<TFieldsForUpdateSQL> &campos)
{
    QStringList r;
    for (const auto &c : campos) {
        if (!c.PK) continue;
        r << (r.isEmpty() ? QStringLiteral("  ") : QStringLiteral("  AND ")) + c.Name + QStringLiteral(" = :old_") + c.Name;
    }
    return r;
}

void tirarVirgula(QStringList &l)
{
    if (!l.isEmpty() && l.last().endsWith(QLatin1Char(','))) l.last().chop(1);
}
}

QStringList TFactorySQLUpdate::DeleteSQL(const QString &tabela, const QList<TFieldsForUpdateSQL> &campos)
{
    return QStringList{QStringLiteral("DELETE FROM ") + tabela, QStringLiteral("WHERE")} + linhasChave(campos);
}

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

QStringList TFactorySQLUpdate::ModifySQL(const QString &tabela, const QList<TFieldsForUpdateSQL> &campos)
{
    QStringList r{QStringLiteral("UPDATE ") + tabela, QStringLiteral("SET")};
    QStringList sets;
    for (const auto &c : campos) sets << QStringLiteral("  ") + c.Name + QStringLiteral(" = :new_") + c.Name + QLatin1Char(',');
    tirarVirgula(sets);
    return r + sets + QStringList{QStringLiteral("WHERE")} + linhasChave(campos);
}

void TFactorySQLUpdate::Create(TEditQuery *query)
{
    if (!query) throw EParamError(QStringLiteral("Informe o objeto query"));
    if (!query->Connection()) throw EParamError(QStringLiteral("Informe o conector do query ") + query->Name());
    const QList<TFieldsForUpdateSQL> campos = Colunas(*query);
    const QString tabela = GetNomeTabela(*query);
    auto u = std::make_unique<TUpdateSQL>();
    u->DeleteSQL = DeleteSQL(tabela, campos);
    u->InsertSQL = InsertSQL(tabela, campos);
    u->ModifySQL = ModifySQL(tabela, campos);
    query->SetUpdateObject(std::move(u));
}
