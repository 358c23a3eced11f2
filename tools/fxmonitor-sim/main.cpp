/*
 * Turns the command line into a configured command-file monitor and hands its poll to the shared
 * runner, whose result becomes the exit code. The folder names and three extra options are
 * declared here; the rest come ready-made from the command-line helper.
 */
#include "FxMonitorSim.h"
#include "LinhaComandoEmissor.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    fsim::LinhaComandoEmissor linha("Substituto do monitor de arquivos de comando (comandos, respostas, troca, enviadas)",
                                    {{"comandos", "Pasta dos arquivos de comando."},
                                     {"respostas", "Pasta das respostas."},
                                     {"troca", "Pasta de troca dos XML."},
                                     {"enviadas", "Pasta dos documentos enviados."}});
    linha.adicionar({"dfe", "Documentos da distribuicao (uma subpasta por CNPJ/CPF).", "pasta"});
    linha.adicionar({"uf", "Codigo da UF da empresa.", "n", "35"});
    linha.adicionar({"ambiente", "Ambiente (1 producao, 2 homologacao).", "n", "2"});
    if (!linha.processar(app)) return 2;

    // Declared before the simulator because that keeps a reference to this state, as it does to
    // the identity and trust it is given, so they must outlive it.
    fsim::Estado est(linha.estado());
    FxMonitorSim sim({linha.valor("comandos"), linha.valor("respostas"), linha.valor("troca"), linha.valor("enviadas")},
                     est, fsim::Controle(linha.controle()), linha.relogio(), linha.identidade(), linha.confianca(),
                     linha.qrCode(),
                     {linha.diario(), linha.valor("dfe"), linha.valor("uf").toInt(), linha.valor("ambiente"), linha.xsd()});
    return linha.executar(app, [&] { sim.varrer(); }, sim.entregar);
}
