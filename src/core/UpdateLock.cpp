/*
 * Keeps a lock between stations as a row in table block, and ends the server's other connections
 * on request. Testing, taking and releasing the lock all start from serialAtual, which reads the
 * first row and reports whether there is one. Database errors pass to the caller as EMavoError,
 * except in ChecaPermissaoConexao.
 */
#include "core/UpdateLock.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/DbHelpers.h"
#include "core/MachineId.h"

#include <QList>
#include <QSqlError>
#include <QSqlQuery>

TTravaAtualizacao::TTravaAtualizacao(TConexao &conexao) : m_con(conexao) {}

// The flag tells an empty table from a row whose serial is empty, which the returned text alone
// cannot.
QString TTravaAtualizacao::serialAtual(bool *haLinha)
{
    QSqlQuery q(m_con.database());
    if (!q.exec(QStringLiteral("SELECT serial FROM block"))) throw EMavoError(TextoErroBanco(q));
    *haLinha = q.next();
    return *haLinha ? q.value(0).toString() : QString();
}

bool TTravaAtualizacao::ChecaPermissaoConexao()
{
    try {
        bool haLinha = false;
        const QString serial = serialAtual(&haLinha);
        if (!haLinha) return true;
        return serial == GetSerialMaquina();
    } catch (const std::exception &) {
        return true;
    }
}

void TTravaAtualizacao::BloquearBanco()
{
    bool haLinha = false;
    serialAtual(&haLinha);
    // Any row ends the call quietly, another machine's too, so a normal return does not prove that
    // this machine holds the lock.
    if (haLinha) return;
    ExecutarSQL(m_con, QStringLiteral("INSERT INTO block SET serial = ?"), {GetSerialMaquina()}, false);
    if (!m_con.Commit()) throw EMavoError(m_con.lastErrorText());
}

void TTravaAtualizacao::LiberaConexoes()
{
    bool haLinha = false;
    const QString serial = serialAtual(&haLinha);
    if (!haLinha || serial != GetSerialMaquina()) return;
    // There is no WHERE clause: the serial test before it is what keeps another machine's lock in
    // place.
    ExecutarSQL(m_con, QStringLiteral("DELETE FROM block"), false);
    if (!m_con.Commit()) throw EMavoError(m_con.lastErrorText());
}

void TTravaAtualizacao::DerrubarConexoes()
{
    // The server's own list, not a table of the shop database; our connection stays.
    QSqlQuery lista(m_con.database());
    if (!lista.exec(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() "
                                   "AND COMMAND NOT IN ('Daemon', 'Binlog Dump') AND USER NOT IN ('system user', 'event_scheduler')")))
        throw EMavoError(TextoErroBanco(lista));
    // The ids are collected before the first KILL, so connections opened after the query are not
    // in the list.
    QList<qint64> ids;
    while (lista.next()) ids << lista.value(0).toLongLong();
    for (qint64 id : ids) {
        QSqlQuery k(m_con.database());
        // A connection that ended meanwhile is no error.
        if (!k.exec(QStringLiteral("KILL %1").arg(id)) && k.lastError().nativeErrorCode() != QLatin1String("1094"))
            throw EMavoError(TextoErroBanco(k));
        m_con.Commit();
    }
}
