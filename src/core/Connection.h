#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <functional>

class QSqlDriver;
class QSqlQuery;
class TConexao;

// The one text the operator reads for a failed statement: the server's own; when the link to the
// server is gone or it cannot be reached, "Sem conexão com o banco de dados." alone (the driver's
// text goes to the error log: core/ErroBanco.h); for a conflict with another station's
// transaction, ConflitoBanco::Texto(). The error is noted (ConflitoBanco::Notar).
QString TextoErroBanco(const QSqlError &erro, const QSqlDriver *driver);
QString TextoErroBanco(const QSqlQuery &q);

// Conflicts between transactions. A deadlock on one server, or on a cluster another node's commit
// of the same rows, aborts a transaction at any statement or at its commit (1213). Repeating the
// whole transaction from its start then goes through. A lock wait that ran out (1205) is no
// conflict and is not repeated (its text is the conflict's). Every failed statement's error is noted for the thread that ran it (TextoErroBanco, the
// query errors and the connection's own statements note it), so an operation learns that its
// attempt failed for a conflict whatever text its layers made of it.
namespace ConflitoBanco {
bool Repetivel(int codigoServidor);
void Notar(const QSqlError &erro);
void Notar(int codigoServidor);
// "A gravação no banco de dados conflitou com a de outra estação. Tente novamente."
QString Texto();
// How many attempts an operation gets, and the pause before a repeat: drawn at random, its ceiling
// first the failed attempt's own length (10 ms at least), doubling with each repeat, at most
// 320 ms. The station that won runs its next attempt about as long as the loser's, so a pause
// shorter than the hold of that station's row would bring the loser to the row right behind it,
// to lose again; drawn over a whole attempt, the two meet no more often than any two stations.
// The pause is a device wait (core/DeviceWait.h): the window keeps painting.
constexpr int kTentativas = 100;
int PausaMs(int repeticao, qint64 tentativaMs = 0);
// Tests: the draw, given the ceiling (the pause is kept within 1 .. ceiling); empty = at random.
void SetSorteioPausa(std::function<int(int teto)> sorteio);
// The pause's last ceiling (320 ms; 0 in tests that run out the attempts).
void SetPausaMaximaMs(int ms);
// Runs one attempt of an operation whose transaction it is: it writes and commits, and on a failure
// rolls back or leaves the connection to be rolled back (true = done). When the attempt failed,
// returned false or raised, and one of its statements met a conflict, the connection is rolled
// back and the attempt is run again after a pause, at most kTentativas attempts in all; the last
// attempt's outcome (its false, or its error) is the operation's, and only its notices to the user
// are shown (core/UserInteraction.h, TAvisosDaTentativa). A failure without a conflict is
// never repeated. Nothing outside the database may happen inside an attempt before its commit,
// and its rollback takes whatever the connection held before the first attempt: the caller
// commits its earlier writes first.
bool Repetir(TConexao &conexao, const std::function<bool()> &tentativa);
// The repeats made so far in this process (figures of the cluster test).
long long RepeticoesFeitas();
// The attempts of this thread's last repeated operation (figures of the cluster test).
int TentativasDaUltima();
}

// The data module's connection, borrowed by every business object.
// QMYSQL over a socket or host/port, utf8mb4, compression on, no auto-commit,
// READ COMMITTED: a transaction is always open and callers commit explicitly. Backslashes
// escape inside literals whatever the server's own sql_mode.
// The link is bounded (Limites): a server that stopped answering, or a pulled cable, is a lost
// link after a read's bound, as a closed one is; a lock wait ends (1205) before that bound; and a
// station that vanished with a written transaction open is ended by the server, so no row it held
// stays taken from the other stations.
class TConexao {
public:
    struct Limites {
        int conectarS = 5;      // connecting
        int lerS = 10;          // each read of an answer, each write of a statement
        int escreverS = 10;
        int travaS = 5;         // innodb_lock_wait_timeout: under the read's bound, so a wait is 1205, not a lost link
        int ociosaS = 30;       // idle_write_transaction_timeout: above the longest write step
    };
    // The bounds of the connections opened from now on (process-wide; tests shorten them).
    static void SetLimites(const Limites &limites);
    static Limites limites();
    // The statement that sets a session's lock-wait and idle bounds (the key connection runs it too).
    static QString ComandoLimites();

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

    // True when the server accepted it (the error is kept otherwise). A watched transaction that
    // the server aborted is refused (rolled back, 1213) rather than committed in part.
    bool Commit();
    bool Rollback();
    // Watches the transaction that starts now (ConflitoBanco::Repetir does it for each attempt): a
    // cluster aborts an idle transaction for another node's commit and says so only at the next
    // statement, which a layer may take for another failure, and the statements after it then
    // run in a new transaction. A mark written inside the watched transaction must still be
    // there at its commit or rollback; when it is gone, the conflict is noted and a commit is
    // refused. Two more round trips per watched transaction; it ends at the commit or rollback.
    bool VigiarTransacao();
    void PararVigia() { m_vigia = 0; }
    // Checks the watched transaction now and stops watching it: false when the server aborted it
    // (the conflict noted). For a last stretch on a row other stations want, whose statements up to
    // the commit each report an abort themselves: the check is not paid while the row is held.
    bool ConferirVigiaAgora() { return conferirVigia() != 0; }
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
    // This session's id at the server, read when it opened (so it is known after the link went:
    // the marked write ends that session by it, core/GravacaoMarcada.h); -1 when never open.
    qint64 connectionId() const { return m_idSessao; }
    // When the server this session opened on was started (Unix seconds, the server's clock), -1
    // unknown: one value for every session of one run of the server, another after its restart,
    // whose session ids start again.
    qint64 inicioServidor() const { return m_inicioServidor; }

private:
    bool applySession();
    void keepError(const QSqlError &e);
    // Whether the watched transaction is still the server's: 1 yes (or none watched), 0 aborted,
    // -1 cannot tell (the link is gone: the commit or rollback says so itself).
    int conferirVigia();

    QString m_name;
    Params m_params;
    QList<QPair<QString, QVariant>> m_sessionVars;
    int m_errorNumber = 0;
    QString m_errorText;
    std::function<void(TConexao &)> m_afterConnect;
    bool m_vigiaCriada = false;   // this session's mark table exists
    qint64 m_marcas = 0;
    qint64 m_vigia = 0;           // the mark of the watched transaction; 0 = none watched
    qint64 m_idSessao = -1;       // CONNECTION_ID() of the session, read at its opening
    qint64 m_inicioServidor = -1; // the server's start, read with it
};
