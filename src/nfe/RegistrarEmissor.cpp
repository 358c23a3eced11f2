/*
 * Connects the sale code to the emitters: the factory maps 1, 2 and 0 to their GetInstance
 * functions, and two callbacks let a sale obtain an emitter and have its note built.
 */
#include "nfe/RegistrarEmissor.h"

#include "nfe/EmissorFxMonitor.h"
#include "nfe/EmissorFxNFe.h"
#include "nfe/EmissorNFe.h"
#include "nfe/EmissorNFeFactory.h"
#include "nfe/EmissorUniNFe.h"
#include "nfe/RaizXML.h"
#include "sale/EmissorNFe.h"

namespace nfe {

void registrarEmissor()
{
    TEmissorNFeFactory::Registrar(1, &TEmissorUniNFe::GetInstance);
    TEmissorNFeFactory::Registrar(2, &TEmissorFxMonitor::GetInstance);
    EmissorNFe::Registrar([](EmissorNFe::TTipoVendaXML tipo, TConexao &con, EmissorNFe::TTipoOperacao operacao) -> IEmissorNFe * {
        return TEmissorNFeFactory::GetEmissorNFe(tipo, con, operacao);
    });
    TEmissorNFeFactory::Registrar(0, &TEmissorFxNFe::GetInstance);
    // A sale's note is assembled into the emitter's own component, so it is sent as configured.
    TEmissorNFe::RegistrarGeradorXML([](TFxNFe &fxNFe, TConexao &conexao, qint64 idMovimentacao) {
        TRaizXML raiz(conexao, &fxNFe);
        raiz.Movimentacao = idMovimentacao;
        // Salvar raises on failure, so the name below is returned only for a file that was
        // written.
        raiz.Salvar();
        return raiz.FileName();
    });
}

} // namespace nfe
