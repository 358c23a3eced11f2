/*
 * Gives SatExtratos and DANFEs one factory for each layout class named here. A factory builds a
 * new layout each time it is run and returns it in a unique_ptr, so whoever runs it owns the
 * object.
 */
#include "fiscal_print/RegistrarExtratos.h"

#include "fiscal_print/FxNFeDANFCeFortes.h"
#include "fiscal_print/FxNFeDANFeESCPOS.h"
#include "fiscal_print/FxNFeDANFeRLClass.h"
#include "fiscal_print/FxSATExtratoESCPOS.h"
#include "fiscal_print/FxSATExtratoFortes.h"

namespace fimp {

void registrarExtratos()
{
    SatExtratos::RegistrarESCPOS([] { return std::make_unique<TFxSATExtratoESCPOS>(); });
    SatExtratos::RegistrarFortes([] { return std::make_unique<TFxSATExtratoFortes>(); });
    DANFEs::RegistrarFortes([] { return std::make_unique<TFxNFeDANFCeFortes>(); });
    DANFEs::RegistrarESCPOS([] { return std::make_unique<TFxNFeDANFeESCPOS>(); });
    DANFEs::RegistrarRL([] { return std::make_unique<TFxNFeDANFeRL>(); });
}

} // namespace fimp
