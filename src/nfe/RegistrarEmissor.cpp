#include "nfe/RegistrarEmissor.h"

#include "core/EmissorNFe.h"
#include "nfe/EmissorNFeFactory.h"

namespace nfe {

void registrarEmissor()
{
    EmissorNFe::Registrar([](EmissorNFe::TTipoVendaXML tipo, TConexao &con, EmissorNFe::TTipoOperacao operacao) -> IEmissorNFe * {
        return TEmissorNFeFactory::GetEmissorNFe(tipo, con, operacao);
    });
}

} // namespace nfe
