/*
 * Keeps one process-wide provider, asked anew at every Acesso() call; until set, null.
 */
#include "lists/Acesso.h"

namespace lists {
namespace {
TAcessoProvider &provider()
{
    static TAcessoProvider p;
    return p;
}
}
void DefinirAcesso(TAcessoProvider p) { provider() = std::move(p); }
const TControleAcesso *Acesso() { return provider() ? provider()() : nullptr; }
}
