#pragma once
#include <QString>
#include <functional>

class TConexao;

// A write the operator can repeat (a key of a window) commits with a mark of its own: a fresh id
// in the table mavopdv_gravacoes, inserted inside the write's transaction (rows older than a day
// are cleared). When the link goes at the COMMIT (a client-side error, 2000–2999) the server may
// or may not hold the write, and may still receive a COMMIT that was on its way. The routine then
// reconnects, ends the old session at the server (KILL, by the id kept from its opening), waits
// until it has left the process list, so that nothing of it lands later, and reads the mark. A
// server started again since has no old session to end (it went with the restart) and may have
// given its id to another station's: nothing is ended then.
//   found     — Gravada: the write is done; the road goes on as committed;
//   absent    — NaoGravada: nothing is stored; the road gives its state back and may offer again;
//   no answer — Incerta: nothing may be offered, sent or undone; Incerta() stays true and the same
//               key settles it first (Conferir).
// A refusal by the server (a trigger, a conflict at the COMMIT) is NaoGravada after a rollback.
// One object per road that can repeat, living as long as the road's state (the window's sale,
// the register window): it keeps the unknown write's mark and session. It never shows a box;
// Mensagem() is the cause for the road's own text.
class TGravacaoMarcada {
public:
    enum class TDesfecho { Gravada, NaoGravada, Incerta };

    explicit TGravacaoMarcada(TConexao &conexao) : m_conexao(conexao) {}
    TGravacaoMarcada(const TGravacaoMarcada &) = delete;
    TGravacaoMarcada &operator=(const TGravacaoMarcada &) = delete;

    // The whole write: each attempt is the mark, `tentativa` (writes, never commits; false or a
    // raise = failed) and the COMMIT settled as above, the attempt repeated from its start while
    // the server aborts it for a conflict with another station (ConflitoBanco::Repetir). A failed
    // or raising attempt is rolled back (the raise passes on). What the connection held before is
    // committed first, so a rollback takes only this write.
    // A write still unknown is looked up first: found, Gravada without running the attempt again;
    // unknown, Incerta again; absent, the attempt runs: it must write from the state the caller
    // had before the first one (a caller whose attempts change its own state settles with
    // Conferir first and gives that state back).
    TDesfecho Gravar(const std::function<bool()> &tentativa);

    // The pieces, for a road that runs its attempts itself (inside ConflitoBanco::Repetir):
    // the mark into the open transaction (false: not written, Mensagem() says why) ...
    bool Marcar();
    // ... and the COMMIT of what the connection holds, settled as above; without a mark of this
    // transaction it puts one in first (a failed mark is NaoGravada). NaoGravada leaves the
    // connection rolled back.
    TDesfecho Confirmar();

    // A write whose outcome is still unknown (its look-up failed).
    bool Incerta() const { return !m_pendente.isEmpty(); }
    // Asks the server again about the unknown write (reconnecting when the link is gone, ending
    // its old session first); Gravada when nothing is unknown. Never raises.
    TDesfecho Conferir();
    // Drops the unknown write without asking (its road was abandoned: the window closed).
    void Esquecer() { soltarPendente(); }
    // A road whose unknown write must outlive the program: named so, its mark and session are kept
    // in a file of the station's data folder (gravacoes/<nome>) until settled, and a later object
    // of the same name — after a restart — finds it unknown and asks first. Call once, before use.
    void Lembrar(const QString &nome);
    // The cause of the last NaoGravada or Incerta, as the operator reads it ("Sem conexão com o
    // banco de dados.", the server's refusal).
    QString Mensagem() const { return m_mensagem; }
    // The mark of the last attempt (tests and logs).
    QString Marca() const { return m_ultima; }

    // The table of the marks; rows older than this are cleared.
    static constexpr int kDiasMarca = 1;
    // How long the old session may take to leave the server (program clock, device wait).
    static constexpr int kEsperaSessaoMs = 10000;

private:
    TDesfecho conferir();
    void soltarPendente();
    void guardarPendente();
    void limparMarcasAntigas();

    TConexao &m_conexao;
    QString m_marca;          // the current attempt's mark, until its COMMIT
    QString m_ultima;         // the last attempt's mark
    QString m_pendente;       // the mark of the unknown write; empty when none
    qint64 m_sessaoPendente = -1;   // the session its COMMIT went on
    qint64 m_inicioPendente = -1;   // the start of the server that session was on; -1 unknown
    QString m_mensagem;
    QString m_arquivo;        // where the unknown write is kept (Lembrar); empty: in memory only
};
