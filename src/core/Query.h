#pragma once
#include "core/ClassErrors.h"
#include "core/Connection.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

// A server error (number and text) raised by the query object.
class ESqlError : public EMavoError {
public:
    ESqlError(const QString &text, int number) : EMavoError(text), m_number(number) {}
    explicit ESqlError(const QSqlError &e);
    int number() const { return m_number; }
    QString className() const override { return QStringLiteral("ESqlError"); }

private:
    int m_number = 0;
};

// The server's text of an error (the driver's when the server gave none).
QString sqlErrorText(const QSqlError &e);

// A query with named parameters (":nome") on the borrowed connection. Values are kept by name:
// when the SQL text changes, a parameter of the new text that had a value keeps it, so several
// statements can run in turn over the same values. A statement that means a parameter to be
// NULL sets it (SetNull) rather than leaving it unset; a parameter that never got a value makes
// the statement fail instead of running with a guess. Values always go to the server bound.
class TQuery {
public:
    explicit TQuery(TConexao *aConexao);

    void SetSQL(const QString &aText);
    void SetSQL(const QStringList &aLines) { SetSQL(aLines.join(QLatin1Char('\n'))); }
    const QString &SQL() const { return m_sql; }
    // The parameter names of the current text, in order of first appearance.
    const QStringList &ParamNames() const { return m_names; }

    // Currency goes as its exact decimal text; an invalid QDate/QDateTime goes as NULL.
    void SetParam(const QString &aName, const QVariant &aValue);
    void SetNull(const QString &aName);
    QVariant Param(const QString &aName) const { return m_values.value(aName); }
    bool HasValue(const QString &aName) const { return m_values.contains(aName); }
    void ClearParams() { m_values.clear(); }

    // Runs the statement; raises ESqlError.
    void ExecSQL();
    // Runs a select and leaves it before its first row; raises ESqlError.
    void Open();
    bool Next();
    QVariant Value(const QString &aColumn) const;
    QVariant Value(int aIndex) const { return m_query.value(aIndex); }
    bool IsNull(const QString &aColumn) const;
    QSqlRecord Record() const { return m_query.record(); }
    int RowsAffected() const { return m_query.numRowsAffected(); }
    void Close() { m_query.finish(); }
    QSqlQuery &Query() { return m_query; }

private:
    void run();

    TConexao *m_conexao;
    QString m_sql;
    QString m_positional;       // the text with "?" in place of each parameter
    QStringList m_occurrences;  // the parameter name of each "?"
    QStringList m_names;
    QHash<QString, QVariant> m_values;
    QSqlQuery m_query;
};
