/*
 * Publishes the event row's six fields by name; a field added to the class needs an entry here
 * too.
 */
#include "delivery/DtoVendasEventos.h"

namespace delivery {

TVendasEventosDto::TVendasEventosDto()
{
    publish({
        {QLatin1StringView("Id"), &Id},
        {QLatin1StringView("Code"), &Code},
        {QLatin1StringView("CorrelationId"), &CorrelationId},
        {QLatin1StringView("CreatedAt"), &CreatedAt},
        {QLatin1StringView("Integrated"), &Integrated},
        {QLatin1StringView("TpDeliveryWeb"), &TpDeliveryWeb}
    });
}

}  // namespace delivery
