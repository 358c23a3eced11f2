#pragma once
// How the file-exchange stand-ins hand their answers over: each file written under "<name>.tmp" and
// renamed, in list order (the file that reveals the outcome last), now or later on an agenda (the
// program's timer, or a test's clock), the last file optionally first cut short or empty, as a peer
// still writing it.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <vector>

class QObject;

namespace fsim {

struct Arquivo {
    QString destino;
    QByteArray bytes;
};

struct Entrega {
    QList<Arquivo> arquivos;
    int atrasoMs = 0;          // control atraso=N (seconds)
    bool duasEtapas = false;   // control escrita=duas-etapas: the last file half first
    bool vazioAntes = false;   // control vazio=1: the last file empty first
    // The staging the control settings of a request ask for.
    void aplicarControle(const QMap<QString, QString> &ctl);
};

// Writes the files now, each under a temporary name and then renamed.
void gravar(const QList<Arquivo> &arquivos);
// Writes the files as an earlier run left them: in place, dated `quando`.
void deixarRestos(const QList<Arquivo> &arquivos, const QDateTime &quando);

// Runs a step after a pause.
class Agenda {
public:
    virtual ~Agenda() = default;
    virtual void depois(int ms, std::function<void()> passo) = 0;
};

// On the program's event loop.
class AgendaQt : public Agenda {
public:
    explicit AgendaQt(QObject &contexto) : m_contexto(contexto) {}
    void depois(int ms, std::function<void()> passo) override;

private:
    QObject &m_contexto;
};

// Steps run only when a test moves the clock on, in the order they fall due.
class AgendaManual : public Agenda {
public:
    void depois(int ms, std::function<void()> passo) override;
    void avancar(int ms);
    qint64 agoraMs() const { return m_agora; }
    bool vazia() const { return m_passos.empty(); }

private:
    struct Passo {
        qint64 quando;
        long ordem;
        std::function<void()> passo;
    };
    std::vector<Passo> m_passos;
    qint64 m_agora = 0;
    long m_ordem = 0;
};

class Entregador {
public:
    // `aoTerminar` runs once every answer is written after sairQuandoVazio().
    explicit Entregador(Agenda &agenda, std::function<void()> aoTerminar = {})
        : m_agenda(agenda), m_aoTerminar(std::move(aoTerminar)) {}
    void entregar(const Entrega &e);
    // For a single poll: finish once every answer is written.
    void sairQuandoVazio();

    static constexpr int kMomentoMs = 1000;   // how long a staged file stays incomplete

private:
    void terminar();
    Agenda &m_agenda;
    std::function<void()> m_aoTerminar;
    int m_pendentes = 0;
    bool m_sair = false;
};

} // namespace fsim
