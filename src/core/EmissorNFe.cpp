#include "core/EmissorNFe.h"

namespace EmissorNFe {
namespace {
Fabrica &fabrica()
{
    static Fabrica f;
    return f;
}
}

void Registrar(Fabrica f) { fabrica() = std::move(f); }

IEmissorNFe *GetEmissorNFe(TTipoVendaXML TipoVenda, TConexao &Conector, TTipoOperacao TipoOperacao)
{
    return fabrica() ? fabrica()(TipoVenda, Conector, TipoOperacao) : nullptr;
}
}
