/*
 * Reads and writes single values of the configuracoes table through parameterised queries on the
 * caller's connection. Both functions upper-case group and key before binding, so callers may use
 * either case, and run turns a failed query into an EMavoError.
 */
#include "access/SettingsTable.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace SettingsTable {

namespace {
void run(QSqlQuery &q)
{
    if (!q.exec()) throw EMavoError(q.lastError().text());
}
}

QString get(TConexao &con, const QString &grupo, const QString &chave, const QString &padrao)
{
    QSqlQuery q(con.database());
    q.prepare(QStringLiteral("SELECT valor FROM configuracoes WHERE grupo = ? AND chave = ? LIMIT 1"));
    q.addBindValue(grupo.toUpper());
    q.addBindValue(chave.toUpper());
    run(q);
    // A missing row and a NULL value both give the default; an empty text is returned as it is.
    if (!q.next() || q.value(0).isNull()) return padrao;
    return q.value(0).toString();
}

void set(TConexao &con, const QString &grupo, const QString &chave, const QString &valor)
{
    QSqlQuery q(con.database());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM configuracoes WHERE grupo = ? AND chave = ?"));
    q.addBindValue(grupo.toUpper());
    q.addBindValue(chave.toUpper());
    run(q);
    const bool exists = q.next() && q.value(0).toInt() > 0;
    QSqlQuery w(con.database());
    if (exists) {
        w.prepare(QStringLiteral("UPDATE configuracoes SET valor = ? WHERE grupo = ? AND chave = ?"));
        w.addBindValue(valor);
    } else {
        w.prepare(QStringLiteral("INSERT INTO configuracoes (valor, grupo, chave) VALUES (?, ?, ?)"));
        w.addBindValue(valor);
    }
    // Both statements take the value first, then group and key, so these two bindings serve either
    // one.
    w.addBindValue(grupo.toUpper());
    w.addBindValue(chave.toUpper());
    run(w);
}

}
