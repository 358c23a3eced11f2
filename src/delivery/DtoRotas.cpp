/*
 * Publishes the route's fields under fixed names, pairing a name with a member's address.
 */
#include "delivery/DtoRotas.h"

namespace delivery {

TRotasDto::TRotasDto()
{
    publish({
        {QLatin1StringView("IdRota"), &IdRota},
        {QLatin1StringView("Nome"), &Nome},
        {QLatin1StringView("TaxaEntrega"), &TaxaEntrega}
    });
}

}  // namespace delivery
