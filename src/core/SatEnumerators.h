/*
 * Scoped enumerations with no explicit values, so a member's number is its position counted from
 * zero. A new member goes at the end: inserting one earlier renumbers those after it and changes
 * what stored numbers mean.
 */
#pragma once

// SAT/MFE enumerations, stored as their ordinal numbers.
enum class TSatModelo { smNenhum, smDinamico_cdecl, smDinamico_stdcall, mfe_Integrador_XML };
enum class TTipoAmbiente { taProducao, taHomologacao };
enum class TRegimeTributario { rtSimplesNacional, rtNormal };
// rtiNenhum is 5, not 0: a zeroed value reads as rtiMicroempresaMunicipal.
enum class TRegimeTributarioISSQN { rtiMicroempresaMunicipal, rtiEstimativa, rtiSociedadeProfissionais, rtiCooperativa, rtiMEI, rtiNenhum };
enum class TSatTipoInterface { stiETHE, stiWIFI };
enum class TSatTipoLan { stlDHCP, stlPPPoE, stlIPFIX };
enum class TCriptWiFi { cwfNONE, cwfWEP, cwfWPA_PERSONAL, cwfWPA_ENTERPRISE };
enum class TSatTipoCodigo { stcAtivacao, stcAtivacaoEmergencia };
enum class TSatEstadoOperacao { sepDESBLOQUEADO, sepBLOQUEIO_SEFAZ, sepBLOQUEIO_CONTRIBUINTE, sepBLOQUEIO_AUTONOMO, sepBLOQUEIO_DESATIVACAO };
enum class TSatNivelBateria { snbALTO, snbMEDIO, snbBAIXO };
enum class TSatStatusLan { sslCONECTADO, sslNAO_CONECTADO };
