/*
 * Holds the one factory that builds the emitter and sorts the result of a send into authorized,
 * denied, or failed with or without permission to cancel.
 */
#include "core/EmissorNFe.h"

namespace EmissorNFe {
namespace {
Fabrica &fabrica()
{
    // Built on first call, so Registrar works even from another file's static initializer.
    static Fabrica f;
    return f;
}
}

void Registrar(Fabrica f) { fabrica() = std::move(f); }

IEmissorNFe *GetEmissorNFe(TTipoVendaXML TipoVenda, TConexao &Conector, TTipoOperacao TipoOperacao)
{
    return fabrica() ? fabrica()(TipoVenda, Conector, TipoOperacao) : nullptr;
}

TDesfechoEnvio ConferirEnvio(IEmissorNFe &emissor, const TReturnBoolean &enviado)
{
    TDesfechoEnvio d;
    if (!enviado.HasError && enviado.Value) {
        d.Autorizada = true;
        return d;
    }
    d.Mensage = enviado.Mensage;
    if (emissor.DenegadaNFe()) {
        d.Denegada = true;
        return d;
    }
    // After a duplicate or an unanswered send the note may already be authorized, so VerificarNFe
    // is asked before PodeCancelar can become true.
    if (!emissor.DuplicidadeNFe() && !emissor.SemRespostaDaAutoridade()) {
        d.PodeCancelar = true;
        return d;
    }
    const TReturnBoolean consulta = emissor.VerificarNFe();
    if (!consulta.HasError && consulta.Value) {
        d.Autorizada = true;
        d.Mensage.clear();
        return d;
    }
    if (!consulta.Mensage.isEmpty()) d.Mensage = consulta.Mensage;
    d.Denegada = emissor.DenegadaNFe();
    d.PodeCancelar = !d.Denegada && !emissor.SemRespostaDaAutoridade();
    return d;
}
}
