// integrador-sim --entrada DIR --saida DIR --estado DIR
#include "IntegradorSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

// Checks the three folders before building the simulator, so a bad call ends with 2; after that
// the exit code is the event loop's.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"entrada", "pasta de entrada (comandos)", "pasta"});
    p.addOption({"saida", "pasta de saída (respostas)", "pasta"});
    p.addOption({"estado", "pasta de estado do MF-e simulado e do controle", "pasta"});
    p.addHelpOption();
    p.process(app);
    if (!p.isSet("entrada") || !p.isSet("saida") || !p.isSet("estado")) {
        std::fprintf(stderr, "uso: integrador-sim --entrada PASTA --saida PASTA --estado PASTA\n");
        return 2;
    }
    TIntegradorSim sim(p.value("entrada"), p.value("saida"), p.value("estado"));
    sim.iniciar();
    // Printed only once iniciar() has returned, and flushed at once because stdout into a pipe is
    // block-buffered.
    std::printf("pronto\n");
    std::fflush(stdout);
    return app.exec();
}
