#pragma once
#include "core/ComandoPreparado.h"
#include "core/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTime>
#include <QVariant>
#include <utility>
#include <vector>

// Reading and binding the shared database's values the way the sale records keep them:
// NULL reads as empty or 0; money kept in floating-point columns reads as the nearest
// four-decimal Currency; dates are whole days. Every value reaches SQL as a bound parameter.
namespace SqlValues {

QString text(const QSqlQuery &q, const char *col);
int integer(const QSqlQuery &q, const char *col);
qint64 int64(const QSqlQuery &q, const char *col);
Currency money(const QSqlQuery &q, const char *col);
QDate date(const QSqlQuery &q, const char *col);
QTime time(const QSqlQuery &q, const char *col);
QDateTime dateTime(const QSqlQuery &q, const char *col);

// Values to bind: money as an exact decimal text (the server converts it to the column's type),
// NULL of the right type when asked.
QVariant money(Currency c);
QVariant nullInt();
QVariant nullText();    // a text NULL (bindable keeps it NULL)
QVariant date(const QDate &d);     // invalid date: NULL
QVariant time(const QTime &t);     // invalid time: NULL

// Column lists of the INSERT ... SET / UPDATE ... SET statements: "  col = :col", then
// "  ,col = :col" per further column, each bound from the parameter of the same name.
using Coluna = std::pair<QString, QVariant>;
using Colunas = std::vector<Coluna>;
QString setLines(const Colunas &cols);
// A value ready to bind: an empty text stays an empty text (not NULL).
QVariant bindable(const QVariant &v);
// Binds every column, NULLs included, so no value of an earlier statement stays.
void bindAll(QSqlQuery &q, const Colunas &cols);
// n keys of a table (core/ChavesEstacao.h: a sale's tables from the station's blocks, outside the
// transaction; others from the key function in one statement); raises EMavoError when it gives fewer.
QList<qint64> nextKeys(const QSqlDatabase &db, const QString &tabela, int n);
// Keys of several tables likewise: `quantos` per table, each table's ascending, the tables taken
// in the order given; a table the function gave fewer has fewer.
QList<QList<qint64>> nextKeys(const QSqlDatabase &db, const QList<QPair<QString, int>> &quantos);
// One INSERT of several rows (every row with the columns of the first, in its order), in
// statements of at most `porComando` rows; values bound as they are (bindable() is the caller's).
void insertRows(const QSqlDatabase &db, const QString &tabela, const std::vector<Colunas> &linhas, int porComando = 200);

// Runs a prepared statement, raising EMavoError with the server's text when it fails; with no
// connection, "Sem conexão com o banco de dados." and the driver's text when there is one.
void exec(QSqlQuery &q);
// A statement without values, sent as text: one round trip, where a prepared one costs three
// (prepare, reset, execute). Raises as exec does.
void execText(QSqlQuery &q, const QString &sql);
// Prepares, raising with the server's text when the statement is refused (likewise).
void prepare(QSqlQuery &q, const QString &sql);
// The statement kept prepared on the connection (core/ComandoPreparado.h), raising likewise.
TComandoPreparado preparado(const QSqlDatabase &db, const QString &sql);
// After an UPDATE of one row by its key: the server counts changed rows only, so when none
// changed, the row is looked up; a missing row raises EMavoError naoEncontrado.
void exigirLinha(const QSqlQuery &update, const QSqlDatabase &db, const QString &tabela, const QString &chave,
                 qint64 id, const QString &naoEncontrado);

} // namespace SqlValues
