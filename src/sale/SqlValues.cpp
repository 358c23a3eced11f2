/*
 * Translates between query results and the types the sale code uses, builds column lists and
 * multi-row inserts, and runs statements so that a refusal becomes an exception. Readers take a
 * column by name from the current row. Writers pair column names with values in a Colunas list:
 * setLines turns it into SQL text and bindAll binds the same list, so both must get the same one.
 * Preparing and running go through the small wrappers at the end, which raise ESQLError.
 */
#include "sale/SqlValues.h"
#include "core/ChavesEstacao.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"

#include <QSqlError>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace {
// A database error, reported with the server's own text.
class ESQLError : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("ESQLError"); }
};

// Column names are looked up in the current row, so the query must already stand on one.
QVariant value(const QSqlQuery &q, const char *col)
{
    return q.value(QString::fromLatin1(col));
}
}

namespace SqlValues {

QString text(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    return v.isNull() ? QString() : v.toString();
}

int integer(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    return v.isNull() ? 0 : v.toInt();
}

qint64 int64(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    return v.isNull() ? 0 : v.toLongLong();
}

// NULL gives 0. A text that does not parse as Currency falls through to the conversion by double.
Currency money(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    if (v.isNull()) return Currency();
    Currency c;
    // DECIMAL columns come back as text: parse them exactly; floating-point columns as double.
    if (v.typeId() == QMetaType::QString && Currency::tryParse(v.toString(), c)) return c;
    return Currency::fromDouble(v.toDouble());
}

// A column with a time part gives its day only; NULL gives an invalid date, which the binding
// version of date writes back as NULL.
QDate date(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    if (v.isNull()) return QDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return v.toDate();
}

QTime time(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    if (v.isNull()) return QTime();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().time();
    return v.toTime();
}

QDateTime dateTime(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    return v.isNull() ? QDateTime() : v.toDateTime();
}

QVariant money(Currency c)
{
    return QVariant(c.toPlainString());
}

QVariant nullInt()
{
    return QVariant(QMetaType(QMetaType::LongLong));
}

QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

QVariant date(const QDate &d)
{
    return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : nullInt();
}

QVariant time(const QTime &t)
{
    return t.isValid() ? QVariant(t.toString(QStringLiteral("HH:mm:ss"))) : nullInt();
}

// For columns a and b the result is "  a = :a", a line break and "  ,b = :b". The parameter
// carries the column's name, which is what bindAll relies on.
QString setLines(const Colunas &cols)
{
    QString s;
    bool first = true;
    for (const auto &c : cols) {
        if (!first) s += QLatin1Char('\n');
        s += (first ? QStringLiteral("  ") : QStringLiteral("  ,")) + c.first + QStringLiteral(" = :") + c.first;
        first = false;
    }
    return s;
}

// A null QString inside a variant does not make the variant null, yet a driver may bind it as
// NULL. It is therefore swapped for an empty string, while the typed null from nullText passes
// unchanged.
QVariant bindable(const QVariant &v)
{
    // An empty text is written as an empty text, never as NULL.
    if (v.typeId() == QMetaType::QString && !v.isNull() && v.toString().isNull()) return QVariant(QStringLiteral(""));
    return v;
}

void bindAll(QSqlQuery &q, const Colunas &cols)
{
    for (const auto &c : cols) q.bindValue(QLatin1Char(':') + c.first, bindable(c.second));
}

QList<QList<qint64>> nextKeys(const QSqlDatabase &db, const QList<QPair<QString, int>> &quantos)
{
    return ChavesEstacao::Tomar(db, quantos);
}

// Asking for 0 or fewer keys returns an empty list without touching the database. Otherwise the
// caller gets exactly n keys or an exception.
QList<qint64> nextKeys(const QSqlDatabase &db, const QString &tabela, int n)
{
    if (n <= 0) return {};
    const QList<qint64> keys = nextKeys(db, {{tabela, n}}).first();
    if (keys.size() != n) throw EMavoError(QStringLiteral("Não foi possível obter a id de %1.").arg(tabela));
    return keys;
}

// The columns of the first row fix the statement, and each later row must have the same names in
// the same order, because values are bound by position. porComando must be above 0, since the loop
// advances by it.
void insertRows(const QSqlDatabase &db, const QString &tabela, const std::vector<Colunas> &linhas, int porComando)
{
    if (linhas.empty()) return;
    QStringList nomes;
    for (const auto &c : linhas.front()) nomes << c.first;
    const QString marcas = QLatin1Char('(') + QStringList(nomes.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString cabeca = QStringLiteral("INSERT INTO %1 (%2) VALUES\n").arg(tabela, nomes.join(QStringLiteral(", ")));
    std::optional<TComandoPreparado> c;
    int preparadas = 0;   // rows of the prepared statement
    for (size_t inicio = 0; inicio < linhas.size(); inicio += size_t(porComando)) {
        const int n = int(std::min(linhas.size() - inicio, size_t(porComando)));
        // A statement is prepared again only when the number of rows changes: 450 rows at 200 each
        // run as 200, 200 and 50, with two preparations.
        if (n != preparadas) {
            c.reset();
            c.emplace(preparado(db, cabeca + QStringList(n, marcas).join(QStringLiteral(",\n"))));
            preparadas = n;
        }
        QSqlQuery &q = **c;
        for (int r = 0; r < n; ++r) {
            const Colunas &linha = linhas[inicio + size_t(r)];
            if (linha.size() != size_t(nomes.size())) throw EMavoError(QStringLiteral("%1: linhas com colunas diferentes.").arg(tabela));
            for (size_t c = 0; c < linha.size(); ++c) {
                // Checked before binding: with positional marks, a column in another order would
                // put its value into the wrong field.
                if (linha[c].first != nomes.at(int(c))) throw EMavoError(QStringLiteral("%1: linhas com colunas diferentes.").arg(tabela));
                q.addBindValue(linha[c].second);
            }
        }
        exec(q);
    }
}

void exec(QSqlQuery &q)
{
    if (!q.exec()) throw ESQLError(TextoErroBanco(q));
}

void execText(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql)) throw ESQLError(TextoErroBanco(q));
}

void prepare(QSqlQuery &q, const QString &sql)
{
    if (!q.prepare(sql)) throw ESQLError(TextoErroBanco(q));
}

TComandoPreparado preparado(const QSqlDatabase &db, const QString &sql)
{
    TComandoPreparado c(db, sql);
    if (!c.preparado()) throw ESQLError(TextoErroBanco(*c));
    return c;
}

// Saving a row with the values it already has changes 0 rows; the count then finds it and the
// method returns quietly. Only a count of 0 raises.
void exigirLinha(const QSqlQuery &update, const QSqlDatabase &db, const QString &tabela, const QString &chave,
                 qint64 id, const QString &naoEncontrado)
{
    if (update.numRowsAffected() > 0) return;
    // Table and key are the caller's own names, never outside input.
    QSqlQuery q(db);
    prepare(q, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(tabela, chave));
    q.addBindValue(id);
    exec(q);
    if (!q.next() || q.value(0).toLongLong() == 0) throw EMavoError(naoEncontrado);
}

} // namespace SqlValues
