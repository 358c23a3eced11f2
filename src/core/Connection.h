#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <functional>

class QSqlDriver;
class QSqlQuery;

// The text the operator reads for a failed statement: the server's own, or, when the link to the
// server is gone (the driver then often has no text at all), "Sem conexão com o banco de dados."
// followed by the driver's text when there is one.
QString TextoErroBanco(const QSqlError &erro, const QSqlDriver *driver);
QString TextoErroBanco(const QSqlQuery &q);

// The data module's connection, borrowed by every business object.
// QMYSQL over a socket or host/port, utf8mb4, compression on, no auto-commit,
// READ COMMITTED: a transaction is always open and callers commit explicitly. Backslashes
// escape inside literals whatever the server's own sql_mode.
class TConexao {
public:
    struct Params {
        QString host = QStringLiteral("127.0.0.1");
        int port = 3306;
        QString socket;        // used instead of host/port when set
        QString user;
        QString password;
        QString database;
    };

    explicit TConexao(const QString &connectionName = QString());
    ~TConexao();
    TConexao(const TConexao &) = delete;
    TConexao &operator=(const TConexao &) = delete;

    bool open(const Params &params);
    void close();
    bool isOpen() const;
    const Params &params() const { return m_params; }
    // Points the connection at a server without opening it (a later reconnect uses them).
    void setParams(const Params &params) { m_params = params; }
    QString connectionName() const { return m_name; }
    QSqlDatabase database() const;

    // True when the server accepted it (the error is kept otherwise).
    bool Commit();
    bool Rollback();
    bool ping();
    // Closes and opens again with the same parameters, then re-applies the session settings.
    bool reconnect();

    // The last server error: number (0 = none) and text (TextoErroBanco's, so a lost link says so).
    int lastErrorNumber() const { return m_errorNumber; }
    QString lastErrorText() const { return m_errorText; }

    // Session variables kept across reconnects (the operator's @IdUser and @User).
    void setSessionVariable(const QString &name, const QVariant &value);
    QVariant sessionVariable(const QString &name) const;

    // Runs after every successful open, reconnects included (the update-lock test hangs here).
    void setAfterConnect(std::function<void(TConexao &)> handler) { m_afterConnect = std::move(handler); }
    // The server's version text ("10.11.6-MariaDB-0+deb12u1"); empty when it cannot be read.
    QString serverVersion();
    // This session's id at the server (for administrative tools); -1 when unknown.
    qint64 connectionId();

private:
    bool applySession();
    void keepError(const QSqlError &e);

    QString m_name;
    Params m_params;
    QList<QPair<QString, QVariant>> m_sessionVars;
    int m_errorNumber = 0;
    QString m_errorText;
    std::function<void(TConexao &)> m_afterConnect;
};
