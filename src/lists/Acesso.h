#pragma once
#include <functional>

class TControleAcesso;

// Where the list and record windows find the logged operator's rights module (the main window
// owns it). Without one, every component under rights stays disabled.
namespace lists {
using TAcessoProvider = std::function<const TControleAcesso *()>;
void DefinirAcesso(TAcessoProvider provider);
const TControleAcesso *Acesso();
}
