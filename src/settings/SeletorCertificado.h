#pragma once
#include "core/ReturnRecords.h"

#include <functional>

class TConexao;

// The NF-e certificate choice of the general settings window: the emitter's certificate dialog
// (the token's certificates), registered by the program once the emitter is installed. Value =
// the chosen certificate's serial number; HasError when none was chosen or the emitter failed
// (the emitter has told the operator).
namespace SeletorCertificado {
using Seletor = std::function<TReturnString(TConexao &)>;
// An empty one removes it.
void Registrar(Seletor seletor);
// Without a registered emitter: HasError, nothing shown.
TReturnString Selecionar(TConexao &conexao);
}
