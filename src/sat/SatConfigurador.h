#pragma once
// What the factory does with the back-end it obtains: fills the configuration records from the
// SAT settings and the company record, hands them over and starts the back-end.
#include "sat/Sat.h"

#include <memory>

namespace SatConfigurador {
// The SAT settings as the back-end's records (the company's CNPJ, IE padded to 12, IM).
TConfigSat ConfigSat();
TConfigRede ConfigRede();
TConfigImpressao ConfigImpressao();
// SetConfigSat, SetConfigRede, SetConfigImpressao, then Iniciar (whose answer is not looked at).
std::shared_ptr<ISat> Preparar(std::shared_ptr<ISat> sat);
// Registers the SAT device (1) and MF-e (2) back-ends with TSatFactory.
void RegistrarBackends();
}
