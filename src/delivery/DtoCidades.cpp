/*
 * Hands the base class each field of a city row, by name.
 */
#include "delivery/DtoCidades.h"

namespace delivery {

TCidadesDto::TCidadesDto()
{
    publish({
        {QLatin1StringView("CodCidade"), &CodCidade},
        {QLatin1StringView("Uf"), &Uf},
        {QLatin1StringView("Cidade"), &Cidade}
    });
}

}  // namespace delivery
