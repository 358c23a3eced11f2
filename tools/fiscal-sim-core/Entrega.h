#pragma once
// How the file-exchange stand-ins hand their answers over: each file written under "<name>.tmp" and
// renamed, in list order (the file that reveals the outcome last), now or later on the program's
// own timer, the last file optionally first cut short or empty, as a peer still writing it.

#include <QByteArray>
#include <QList>
#include <QString>

class QCoreApplication;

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
};

// Writes the files now, each under a temporary name and then renamed.
void gravar(const QList<Arquivo> &arquivos);

class Entregador {
public:
    explicit Entregador(QCoreApplication &app) : m_app(app) {}
    void entregar(const Entrega &e);
    // For a single poll: quit the application once every answer is written.
    void sairQuandoVazio();

    static constexpr int kMomentoMs = 1000;   // how long a staged file stays incomplete

private:
    void terminar();
    QCoreApplication &m_app;
    int m_pendentes = 0;
    bool m_sair = false;
};

} // namespace fsim
