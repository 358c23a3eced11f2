// Stand-in counter scale on a pseudo-terminal. Prints the port to open on its first line, then
// takes one control line at a time on standard input (see README.md).
#include "ScaleSim.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {
void uso()
{
    std::cerr << "uso: scale_sim [--gramas N]\n"
                 "comandos: gramas N | peso KG | zero | instavel | negativo | sobrepeso | silencio |\n"
                 "          atrasado [MS] | liberar | corrompido | dividido | quadro | continuo MS |\n"
                 "          desligar | sair\n";
}
}

// Exit status 2 means a wrong option, 1 a pseudo-terminal that could not be set up, and 0 a normal
// end.
int main(int argc, char **argv)
{
    TScaleSim sim;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--gramas" && i + 1 < argc) {
            sim.definirGramas(std::stoi(argv[++i]));
        } else {
            uso();
            return 2;
        }
    }
    if (!sim.iniciar()) {
        std::cerr << sim.erro() << "\n";
        return 1;
    }
    // std::endl flushes, so a program reading this through a pipe gets the port before it sends
    // its first command.
    std::cout << sim.porta() << std::endl;
    std::string linha;
    // End of input stops the simulator just as "sair" does; the destructor of sim then ends the
    // thread and removes the link.
    while (std::getline(std::cin, linha)) {
        std::istringstream in(linha);
        std::string cmd;
        in >> cmd;
        // A blank line gets no reply, so a caller must not wait for an "ok" after one.
        if (cmd.empty()) continue;
        // A missing or non-numeric value reads as 0, so "gramas" alone empties the plate. In
        // "peso" the added 0.5 rounds to the nearest gram: 1.235 gives 1235 even if the product
        // falls just below it.
        if (cmd == "gramas") { int g = 0; in >> g; sim.definirGramas(g); }
        else if (cmd == "peso") { double kg = 0; in >> kg; sim.definirGramas(int(kg * 1000 + 0.5)); }
        else if (cmd == "zero") sim.definirGramas(0);
        else if (cmd == "instavel") sim.definirModo(TScaleSim::Modo::Instavel);
        else if (cmd == "negativo") sim.definirModo(TScaleSim::Modo::Negativo);
        else if (cmd == "sobrepeso") sim.definirModo(TScaleSim::Modo::Sobrepeso);
        else if (cmd == "silencio") sim.definirModo(TScaleSim::Modo::Silencio);
        else if (cmd == "atrasado") { int ms = 0; in >> ms; sim.definirAtraso(ms); sim.definirModo(TScaleSim::Modo::Atrasado); }
        else if (cmd == "liberar") sim.liberar();
        else if (cmd == "corrompido") sim.definirModo(TScaleSim::Modo::Corrompido);
        else if (cmd == "dividido") sim.definirModo(TScaleSim::Modo::Dividido);
        else if (cmd == "quadro") sim.enviarQuadro();
        else if (cmd == "continuo") { int ms = 0; in >> ms; sim.continuo(ms); }
        else if (cmd == "desligar") sim.desligar();
        else if (cmd == "sair") break;
        else { uso(); continue; }
        // Printed after the call has returned, so after "ok desligar" the port is already gone. An
        // unknown command gets the usage on standard error and no "ok".
        std::cout << "ok " << cmd << std::endl;
    }
    return 0;
}
