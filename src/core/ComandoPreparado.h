#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>

// A statement kept prepared on its connection for the next use of the same text: the Qt MySQL
// driver costs three round trips for a statement prepared afresh (prepare, reset, execute) and
// two for one prepared before. The server's prepared statements belong to its session, so a
// connection's are dropped whenever TConexao opens or closes it (a reconnect's session has none).
//
//     TComandoPreparado c(db, sql);   // from the connection's kept ones, or prepared now
//     c->addBindValue(...);
//     SqlValues::exec(*c);
//
// Held by one user at a time: the same text asked for while another holder has it is prepared
// apart. Back to the connection when the holder ends (its rows released); a statement the server
// refused to prepare is not kept. One thread per connection, like the connection itself.
class TComandoPreparado {
public:
    TComandoPreparado(const QSqlDatabase &db, const QString &sql);
    ~TComandoPreparado();
    TComandoPreparado(TComandoPreparado &&) noexcept;
    TComandoPreparado &operator=(TComandoPreparado &&) noexcept;
    TComandoPreparado(const TComandoPreparado &) = delete;
    TComandoPreparado &operator=(const TComandoPreparado &) = delete;

    // Whether the statement is prepared (when not, the query holds the server's error).
    bool preparado() const { return m_preparado; }
    QSqlQuery &operator*() { return *m_q; }
    QSqlQuery *operator->() { return m_q.get(); }

    // Drops a connection's kept statements (TConexao::open and close).
    static void Esquecer(const QString &nomeConexao);
    // How many statements a connection keeps (tests).
    static int Guardados(const QString &nomeConexao);

private:
    QString m_conexao;
    QString m_sql;
    quint64 m_geracao = 0;
    std::unique_ptr<QSqlQuery> m_q;
    bool m_preparado = false;
};
