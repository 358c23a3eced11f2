#include "app/Registro.h"
#include "app/SeletorCertificadoNFe.h"
#include "core/ConfigTable.h"
#include "core/DataModule.h"
#include "delivery/RegistrarJanelas.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "nfe/RegistrarEmissor.h"
#include "sale/PagamentosTEFVenda.h"
#include "sat/SatConfigurador.h"
#include "settings/RegistrarJanelas.h"
#include "tef/DPOS.h"
#include "tef/SiTef.h"
#include "tef/TEF.h"
#include "topup/RegistrarJanelas.h"
#include "vfpe/RegistrarJanelas.h"

void RegistrarServicos()
{
    // The SAT settings kept in the table reach it through the program's connection.
    SetConexaoDados(&TDM1::GetInstance().ZConnection());
    // The CF-e extract the SAT interface and the NFC-e DANFE the emitter create for the receipt-printer kind.
    fimp::registrarExtratos();
    // The SAT device (1) and the MF-e (2) back-ends for the main window's TSatFactory::GetTSat.
    SatConfigurador::RegistrarBackends();
    // The card clients of TEF/Tipo 0 (DPOS) and 1 (SiTef, reading its store code on the program's connection).
    TTEFFactory::Registrar(0, [] { return std::make_shared<TDPOS>(); });
    TTEFFactory::Registrar(1, [] { return std::make_shared<TSITEF>(TDM1::GetInstance().ZConnection()); });
    // At their start both clients ask the committed sales about the payments a previous run left
    // unconfirmed, so a paid one is confirmed rather than undone.
    IPagamentosTEF::Registrar(std::make_shared<TPagamentosTEFVenda>(TDM1::GetInstance().ZConnection()));
    // The validator's sending window, opened from the main menu's "Transmitir VFP-e".
    vfpe::registrarJanelas();
    settings::registrarJanelas();
    topup::registrarJanelas();
    // The delivery window the main menu's "Delivery Web" opens.
    delivery::registrarJanelas(TDM1::GetInstance().ZConnection());
    // The NF-e/NFC-e emitter the counter sale and the settings ask for.
    nfe::registrarEmissor();
    RegistrarSeletorCertificadoNFe();
}
