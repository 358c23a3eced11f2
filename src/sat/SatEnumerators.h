/*
 * Defines the enumerations shared by the SAT layer and the conversions between tax codes and their
 * texts. Since values are kept as ordinals, inserting or moving an enumerator changes the meaning
 * of data already stored. For the tax codes it would also break the match with the text tables,
 * which are indexed by the same ordinals.
 */
#pragma once
#include <QString>
#include <optional>

// The CF-e code tables; ordinals are stored and relied on: keep the declaration order.

enum class TIndicadorRegra { irArredondamento, irTruncamento, irSem };

// Ordinals run from 0 for omNacional to 8 for the last origin.
enum class TOrigemMercadoria {
    omNacional,
    omEstrangeiraImportacaoDireta,
    omEstrangeiraAdquiridaBrasil,
    omNacionalConteudoImportacaoSuperior40,
    omNacionalProcessosBasicos,
    omNacionalConteudoImportacaoInferiorIgual40,
    omEstrangeiraImportacaoDiretaSemSimilar,
    omEstrangeiraAdquiridaBrasilSemSimilar,
    omNacionalConteudoImportacaoSuperior70,
};

// One list for both tax regimes: the icms and cst names are CST codes, the csosn names those of
// Simples Nacional. Ordinals follow the ICMS text table, so icms20 is 3 and csosn500 is 26.
enum class TCstCsosn {
    icmsVazio,
    icms00, icms10, icms20, icms30, icms40, icms41, icms45, icms50, icms51, icms60, icms70, icms80, icms81, icms90,
    cstPart10, cstPart90, cstRep41,
    csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400, csosn500, csosn900,
};

enum class TCstPis {
    pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49,
    pis50, pis51, pis52, pis53, pis54, pis55, pis56,
    pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67,
    pis70, pis71, pis72, pis73, pis74, pis75,
    pis98, pis99, pisVazio,
};

// Has to stay parallel to TCstPis, position by position, because both read the same text table:
// pis49 and cof49 are both 9.
enum class TCstCofins {
    cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49,
    cof50, cof51, cof52, cof53, cof54, cof55, cof56,
    cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67,
    cof70, cof71, cof72, cof73, cof74, cof75,
    cof98, cof99, cofVazio,
};

namespace SatCst {
// The stored text of each code ("" for the empty ones).
QString toString(TCstCsosn v);
QString toString(TCstPis v);
QString toString(TCstCofins v);
// The first code whose text equals `cst` exactly; none when no text is equal.
std::optional<TCstCsosn> icmsFromString(const QString &cst);
std::optional<TCstPis> pisFromString(const QString &cst);
std::optional<TCstCofins> cofinsFromString(const QString &cst);
}

// SAT/MFE enumerations, stored as their ordinal numbers.
enum class TSatModelo { smNenhum, smDinamico_cdecl, smDinamico_stdcall, mfe_Integrador_XML };
enum class TTipoAmbiente { taProducao, taHomologacao };
enum class TRegimeTributario { rtSimplesNacional, rtNormal };
enum class TRegimeTributarioISSQN { rtiMicroempresaMunicipal, rtiEstimativa, rtiSociedadeProfissionais, rtiCooperativa, rtiMEI, rtiNenhum };
enum class TSatTipoInterface { stiETHE, stiWIFI };
enum class TSatTipoLan { stlDHCP, stlPPPoE, stlIPFIX };
enum class TCriptWiFi { cwfNONE, cwfWEP, cwfWPA_PERSONAL, cwfWPA_ENTERPRISE };
// Not sent to the device as an ordinal: TSatFx::TrocarCodigoAtivacao turns stcAtivacao into option
// 1 and stcAtivacaoEmergencia into 2.
enum class TSatTipoCodigo { stcAtivacao, stcAtivacaoEmergencia };
enum class TSatEstadoOperacao { sepDESBLOQUEADO, sepBLOQUEIO_SEFAZ, sepBLOQUEIO_CONTRIBUINTE, sepBLOQUEIO_AUTONOMO, sepBLOQUEIO_DESATIVACAO };
enum class TSatNivelBateria { snbALTO, snbMEDIO, snbBAIXO };
enum class TSatStatusLan { sslCONECTADO, sslNAO_CONECTADO };
