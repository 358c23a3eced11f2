/*
 * Keeps the hook in an atomic; one load serves both test and call, so a concurrent removal cannot
 * null it between.
 */
#include "core/PontoDeTeste.h"

#include <atomic>

namespace {
std::atomic<PontoDeTeste::TGancho> g_gancho{nullptr};
}

namespace PontoDeTeste {

void Instalar(TGancho gancho) { g_gancho.store(gancho); }

void Passar(const char *ponto)
{
    if (TGancho g = g_gancho.load()) g(ponto);
}

} // namespace PontoDeTeste
