/*
 * Names the delivery platforms and keeps the one registered order manager for the whole process.
 */
#include "sale/StatusDelivery.h"

QString GetNomeDeliveryWeb(int tipo)
{
    switch (tipo) {
    case int(TTipoDeliveryWeb::td2Me): return QStringLiteral("Supermenu");
    case int(TTipoDeliveryWeb::tdIfood): return QStringLiteral("Ifood");
    default: return QStringLiteral("Manual");
    }
}

namespace StatusDelivery {
namespace {
// Borrowed, and null until registered; whoever registers it must remove it before destroying it.
IStatusDelivery *g_manipulador = nullptr;
}

void Registrar(IStatusDelivery *manipulador) { g_manipulador = manipulador; }
IStatusDelivery *Manipulador() { return g_manipulador; }
}
