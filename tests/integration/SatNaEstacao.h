#pragma once
// A CF-e station on the stand-in SAT device: the station's SAT settings as the settings window
// stores them, and the SAT interface the program prepares from them.
#include "core/Globais.h"
#include "sat/ConfigSat.h"
#include "sat/SatBase.h"
#include "sat/SatConfigurador.h"
#include "sat/SatFx.h"

#include <QString>
#include <gtest/gtest.h>

namespace satteste {

inline const QString kEmitente = QStringLiteral("11222333000181");
inline const QString kSoftwareHouse = QStringLiteral("16716114000172");
inline const QString kAssinatura = QStringLiteral("c2lnbkFDIGRvIHRlc3Rl");

// The station's SAT settings: the stand-in library, its log, register 1, the files under `diretorioXML`.
inline void configurar(const QString &arquivoLog, const QString &diretorioXML)
{
    TSatConfig &s = TConfigSATBlo::GetInstance().Sat();
    s.SetModelo(TSatModelo::smDinamico_cdecl);
    s.SetNomeDLL(QStringLiteral(SATSIM_LIB));
    s.SetArqLog(arquivoLog);
    s.SetCodigoAtivacao(QStringLiteral("cod-ativ-1"));
    s.SetNumeroCaixa(1);
    s.SetCnpjSH(kSoftwareHouse);
    s.SetAssinatura(kAssinatura);
    s.SetversaoDadosEnt(QStringLiteral("0.07"));
    s.SetDiretorioXML(diretorioXML);
}

// The SAT interface as start-up prepares it (its extract follows the receipt-printer kind), the
// device activated for the shop and associated with the software house when `ativar`.
inline void preparar(bool ativar)
{
    TSat::DeleteInstance();
    InstanciaSat = SatConfigurador::Preparar(TSatFx::GetInstance());
    if (!ativar) return;
    ISat &sat = *InstanciaSat;
    sat.Ativar(kEmitente, 35);
    ASSERT_EQ(sat.GetResposta().CodigoDeRetorno, 4000) << sat.GetResposta().MensagemRetorno.toStdString();
    sat.AssociarAssinatura(kEmitente, kSoftwareHouse, kAssinatura);
    ASSERT_EQ(sat.GetResposta().CodigoDeRetorno, 13000) << sat.GetResposta().MensagemRetorno.toStdString();
}

} // namespace satteste
