#pragma once
#include "core/Connection.h"

#include <QSqlQuery>

// Makes the server refuse every COMMIT (and ROLLBACK) of a connection while it lives: the
// connection's work runs inside an XA transaction, which a plain COMMIT cannot end. Encerrar()
// (or the destructor) rolls that work back, so none of it is ever stored.
class TCommitRecusado {
public:
    explicit TCommitRecusado(TConexao &conexao) : m_con(conexao)
    {
        m_con.Commit();
        m_ativo = executar(QStringLiteral("XA START 'mavo_commit_recusado'"));
    }
    ~TCommitRecusado() { Encerrar(); }
    TCommitRecusado(const TCommitRecusado &) = delete;
    TCommitRecusado &operator=(const TCommitRecusado &) = delete;

    bool ok() const { return m_ativo; }
    void Encerrar()
    {
        if (!m_ativo) return;
        executar(QStringLiteral("XA END 'mavo_commit_recusado'"));
        executar(QStringLiteral("XA ROLLBACK 'mavo_commit_recusado'"));
        m_ativo = false;
    }

private:
    bool executar(const QString &sql)
    {
        QSqlQuery q(m_con.database());
        return q.exec(sql);
    }
    TConexao &m_con;
    bool m_ativo = false;
};
