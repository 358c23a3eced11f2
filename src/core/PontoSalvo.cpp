/*
 * Issues the savepoint statements on the connection's database, each through a fresh query, and
 * turns a refusal into an exception.
 */
#include "core/PontoSalvo.h"
#include "core/Connection.h"
#include "core/Query.h"

#include <QSqlError>
#include <QSqlQuery>

TPontoSalvo::TPontoSalvo(TConexao &conexao, const QString &nome) : m_conexao(conexao), m_nome(nome)
{
    exec(QStringLiteral("SAVEPOINT ") + m_nome);
}

void TPontoSalvo::liberar() { exec(QStringLiteral("RELEASE SAVEPOINT ") + m_nome); }

// The savepoint itself survives this statement; only the writes after it go.
void TPontoSalvo::desfazer() { exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_nome); }

void TPontoSalvo::exec(const QString &sql)
{
    QSqlQuery q(m_conexao.database());
    if (!q.exec(sql)) throw ESqlError(q.lastError());
}
