#pragma once
#include "core/ReturnRecords.h"

#include <QString>

// What the sale screens tell the delivery-order manager of a web order: it was delivered. The
// delivery folder registers its manager at start-up; with none registered there is nobody to
// tell. The manager is borrowed, never owned.
enum class TStatusOrder { soDelivered };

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
