/*
 * Keeps one process-wide pointer; a new registration replaces the last, and callers must expect
 * null.
 */
#include "core/StatusDelivery.h"

namespace StatusDelivery {
namespace {
IStatusDelivery *g_manipulador = nullptr;
}

void Registrar(IStatusDelivery *manipulador) { g_manipulador = manipulador; }
IStatusDelivery *Manipulador() { return g_manipulador; }
}
