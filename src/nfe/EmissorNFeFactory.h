#pragma once
#include "nfe/EmissorNFe.h"
#include <functional>

// The emitter the settings name (group NFe, key EmissorNFe, default 1): 0 in process, 1 UniNFe,
// 2 FxMonitor. Each back-end registers its GetInstance here; a kind nobody registered, or any
// other number, gives none. A configuration error is shown in the box "Emissor NFe" and gives
// none; while an emitter operation runs the answer is none, without a box, and nothing changes.
class TEmissorNFeFactory {
public:
    TEmissorNFeFactory() = delete;
    using TGetInstance = std::function<TEmissorNFe *(TTipoVendaXML, TConexao &, EmissorNFe::TTipoOperacao)>;
    // An empty one removes the kind.
    static void Registrar(int tipo, TGetInstance getInstance);
    static TEmissorNFe *GetEmissorNFe(TTipoVendaXML TipoVenda, TConexao &Conector, EmissorNFe::TTipoOperacao TipoOperacao);
};
