#pragma once
#include "support/QtPrinters.h"
#include "core/Connection.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A database of its own for one test, on the run's throw-away server (socket in
// MAVOPDV_TEST_DB_SOCKET), built from db/schema.sql and db/schema.d/*.sql; dropped afterwards.
class TTestDatabase {
public:
    // extraSql: more files (relative to the source tree) or statements run after the schema.
    explicit TTestDatabase(const QStringList &extraSqlFiles = {});
    // On another server than the run's (its socket).
    TTestDatabase(const QString &socket, const QStringList &extraSqlFiles);
    ~TTestDatabase();

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString name() const { return m_name; }
    QString socket() const { return m_socket; }
    // The server's TCP port on 127.0.0.1 (written beside the socket by the server script).
    int port() const;
    TConexao::Params params() const;

    // The test's main connection (opened, autocommit off); more connections on demand.
    TConexao &conexao() { return *m_conn; }
    std::unique_ptr<TConexao> newConnection() const;

    // Runs SQL text through the mysql client (several statements, delimiters allowed).
    bool runSql(const QString &sql, QString *error = nullptr) const;
    bool runSqlFile(const QString &path, QString *error = nullptr) const;
    // One value of a query on a fresh autocommit connection, as text ("" when none).
    QString scalar(const QString &sql) const;

private:
    bool m_ok = false;
    QString m_error;
    QString m_name;
    QString m_socket;
    std::unique_ptr<TConexao> m_conn;
};

// In a TEST body: ASSERT_DB(db) fails the test when the database could not be made.
#define ASSERT_DB(db) ASSERT_TRUE((db).ok()) << (db).error().toStdString()

// A MariaDB server of the test's own, for tests that must not disturb the shared one
// (killing connections, stopping the server). Started on construction, removed on destruction.
class TPrivateServer {
public:
    // opcoes: more words for the server script's start ("--seed": the demo's database and durability).
    explicit TPrivateServer(const QStringList &opcoes = {});
    ~TPrivateServer();
    bool ok() const { return m_ok; }
    QString socket() const { return m_dir.path() + QStringLiteral("/mysql.sock"); }
    // A database on this server with the schema loaded.
    std::unique_ptr<TTestDatabase> database() const;
    void stop();

private:
    QTemporaryDir m_dir;   // in memory where possible (see the test server)
    bool m_ok = false;
    bool m_running = false;
};
