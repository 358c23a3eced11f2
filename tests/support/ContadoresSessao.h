#pragma once
#include "core/Connection.h"

#include <QSqlQuery>
#include <QString>

// The server's own counters for one connection (SHOW SESSION STATUS), so a test asserts what
// reached the server: the statements a step sent, its round trips and the rows it read. Each
// reading is one statement of its own, left out of the figures.
class TContadoresSessao {
public:
    explicit TContadoresSessao(TConexao &c) : m_con(c) { zerar(); }

    void zerar() { m_inicio = ler(); }
    // Statements executed (text queries and prepared executions) since zerar.
    qlonglong comandos() const { return ler().comandos - m_inicio.comandos - 1; }
    // Requests that wait for an answer: statements, preparations and resets of prepared ones.
    qlonglong idasEVoltas() const { return ler().idasEVoltas - m_inicio.idasEVoltas - 1; }
    // Table rows the server read since zerar (by index or by scan); the reading's own are alike
    // every time, so compare two steps rather than take the figure alone.
    qlonglong linhasLidas() const { return ler().linhas - m_inicio.linhas; }

private:
    struct Leitura {
        qlonglong comandos = 0, idasEVoltas = 0, linhas = 0;
    };
    Leitura ler() const
    {
        Leitura l;
        QSqlQuery q(m_con.database());
        if (!q.exec(QStringLiteral("SHOW SESSION STATUS WHERE Variable_name IN ('Questions', 'Com_stmt_prepare', 'Com_stmt_reset',"
                                   " 'Handler_read_first', 'Handler_read_key', 'Handler_read_next', 'Handler_read_prev',"
                                   " 'Handler_read_rnd', 'Handler_read_rnd_next')")))
            return l;
        while (q.next()) {
            const QString nome = q.value(0).toString();
            const qlonglong v = q.value(1).toLongLong();
            if (nome == QLatin1String("Questions")) {
                l.comandos += v;
                l.idasEVoltas += v;
            } else if (nome.startsWith(QLatin1String("Com_stmt"))) {
                l.idasEVoltas += v;
            } else {
                l.linhas += v;
            }
        }
        return l;
    }

    TConexao &m_con;
    Leitura m_inicio;
};
