#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TEditQuery;

// One column of a table for the generated statements.
class TFieldsForUpdateSQL {
public:
    QString Name;
    bool PK = false;
    bool AutoInc = false;
    void Clear() { Name.clear(); PK = false; AutoInc = false; }
};

// Builds the delete, insert and modify statements of a query's table from the server's column
// list (key columns first; the column `alterado` never takes part) and attaches them.
class TFactorySQLUpdate {
public:
    // Raises "Informe o objeto query" / "Informe o conector do query <name>"; column-query
    // errors reach the caller.
    static void Create(TEditQuery *query);
    static QList<TFieldsForUpdateSQL> Colunas(TEditQuery &query);
    static QStringList DeleteSQL(const QString &tabela, const QList<TFieldsForUpdateSQL> &campos);
    static QStringList InsertSQL(const QString &tabela, const QList<TFieldsForUpdateSQL> &campos);
    static QStringList ModifySQL(const QString &tabela, const QList<TFieldsForUpdateSQL> &campos);

    TFactorySQLUpdate() = delete;
};
