#include "LinhaComandoEmissor.h"
#include "UniNFeSim.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    fsim::LinhaComandoEmissor linha("Substituto do emissor por troca de pastas (envio, enviados, erro, retorno, aguardando)",
                                    {{"envio", "Pasta de envio (pedidos)."},
                                     {"enviadas", "Pasta dos documentos autorizados."},
                                     {"erro", "Pasta de erro."},
                                     {"retorno", "Pasta de retorno."},
                                     {"aguardando", "Pasta de aguardando."}});
    linha.adicionar({"formato-subpastas", "Formato das subpastas por periodo (yyyymm; nn = minutos).", "formato", "yyyymm"});
    linha.adicionar({"url-qrcode", "Endereco do QR Code.", "url", fsim::DadosQrCode().urlQrCode});
    linha.adicionar({"url-chave", "Endereco de consulta pela chave.", "url", fsim::DadosQrCode().urlChave});
    // A refused command line ends with exit code 2 before the state is opened.
    if (!linha.processar(app)) return 2;

    fsim::DadosQrCode qr = linha.qrCode();
    qr.urlQrCode = linha.valor("url-qrcode");
    qr.urlChave = linha.valor("url-chave");
    fsim::Estado est(linha.estado());
    // `sim` keeps references to the state, the identity and the trusted roots, so `est` and
    // `linha` must outlive it.
    UniNFeSim sim({linha.valor("envio"), linha.valor("enviadas"), linha.valor("erro"), linha.valor("retorno"),
                   linha.valor("aguardando")},
                  linha.valor("formato-subpastas"), est, fsim::Controle(linha.controle()), linha.diario(),
                  linha.relogio(), linha.identidade(), linha.confianca(), qr, linha.xsd());
    return linha.executar(app, [&] { sim.varrer(); }, sim.entregar);
}
