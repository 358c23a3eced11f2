#include "app/Registro.h"
#include "core/ConfigTable.h"
#include "core/DataModule.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "sat/SatConfigurador.h"
#include "settings/RegistrarJanelas.h"
#include "tef/DPOS.h"
#include "tef/TEF.h"
#include "topup/RegistrarJanelas.h"
#include "vfpe/RegistrarJanelas.h"

void RegistrarServicos()
{
    // The SAT settings kept in the table reach it through the program's connection.
    SetConexaoDados(&TDM1::GetInstance().ZConnection());
    // The CF-e extract the SAT interface creates for the receipt-printer kind.
    fimp::registrarExtratos();
    // The SAT device (1) and the MF-e (2) back-ends for the main window's TSatFactory::GetTSat.
    SatConfigurador::RegistrarBackends();
    // The card client of TEF/Tipo 0.
    TTEFFactory::Registrar(0, [] { return std::make_shared<TDPOS>(); });
    // The validator's sending window, opened from the main menu's "Transmitir VFP-e".
    vfpe::registrarJanelas();
    settings::registrarJanelas();
    topup::registrarJanelas();
}
