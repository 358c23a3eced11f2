#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class TConexao;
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
    // Every query of the list, its tables' columns read in one statement per connection (the
    // data module's start-up); same errors as Create.
    static void Create(const std::vector<TEditQuery *> &queries);
    static QList<TFieldsForUpdateSQL> Colunas(TEditQuery &query);
    // The columns of several tables of the connection's database, keyed by the table name in
    // lower case, each list in the order Colunas gives; a table the server does not know is absent.
    static QHash<QString, QList<TFieldsForUpdateSQL>> Colunas(TConexao &conexao, const QStringList &tabelas);
    static QStringList DeleteSQL(const QString &tabela, const QList<TFieldsForUpdateSQL> &campos);
    static QStringList InsertSQL(const QString &tabela, const QList<TFieldsForUpdateSQL> &campos);
    static QStringList ModifySQL(const QString &tabela, const QList<TFieldsForUpdateSQL> &campos);

    TFactorySQLUpdate() = delete;
};
