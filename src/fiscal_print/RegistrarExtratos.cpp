#include "fiscal_print/RegistrarExtratos.h"

#include "fiscal_print/FxSATExtratoESCPOS.h"

namespace fimp {

void registrarExtratos()
{
    SatExtratos::RegistrarESCPOS([] { return std::make_unique<TFxSATExtratoESCPOS>(); });
}

} // namespace fimp
