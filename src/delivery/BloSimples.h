#pragma once
#include "core/Blo.h"
#include "delivery/DtoCidades.h"
#include "delivery/DtoRotas.h"
#include "delivery/DtoVendasEventos.h"

// Business objects of the delivery tables that need nothing beyond the framework's default
// select, list and insert. They never commit.
namespace delivery {

class TCidadesBlo : public TBLO<TCidadesDto> {
public:
    using TBLO::TBLO;
};

class TRotasBlo : public TBLO<TRotasDto> {
public:
    using TBLO::TBLO;
};

class TVendasEventosBlo : public TBLO<TVendasEventosDto> {
public:
    using TBLO::TBLO;
};

}  // namespace delivery
