#pragma once
#include "core/ReturnRecords.h"

#include <QString>

// The web delivery platforms and the order statuses pushed to them. The ordinal of the platform
// is what `vendas.tpDeliveryWeb` and `vendas_eventos.tpDeliveryWeb` store (-1: no platform).
enum class TTipoDeliveryWeb { td2Me = 0, tdIfood = 1 };
enum class TStatusOrder { soIntegrated = 0, soApproved, soDispatch, soDelivered, soRefused, soCancelled };

// "Supermenu" for 0, "Ifood" for 1, "Manual" for any other value.
QString GetNomeDeliveryWeb(int tipo);

// What the sale screens tell the delivery-order manager of a web order (that it was delivered).
// The delivery folder registers its manager at start-up; with none registered there is nobody to
// tell. The manager is borrowed, never owned.
class IStatusDelivery {
public:
    virtual ~IStatusDelivery() = default;
    // plataforma: the sale's TpDeliveryWeb; correlationId: the order's id at that platform.
    virtual TReturnBoolean SetStatusOrder(int plataforma, const QString &correlationId, TStatusOrder status) = 0;
};

namespace StatusDelivery {
void Registrar(IStatusDelivery *manipulador);   // nullptr removes it
IStatusDelivery *Manipulador();
}
