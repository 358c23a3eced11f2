/*
 * Turns enumeration values into the short code texts of the fiscal XML layouts and reads such
 * texts back. The macros stamp out a writer and a reader from parallel lists of codes and values,
 * which the header's two templates scan from front to back. Event kinds take another path: a table
 * supplies code and name for writing, while reading goes through a converter looked up by document
 * kind, because some kinds share one code. The map of converters is shared between threads and
 * sits behind a mutex, and the NF-e converter is put in before the first lookup. Schema names are
 * matched against an array whose order mirrors their enumeration.
 */
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/ConversaoNFe.h"
#include "fiscal_xml/FxDFeException.h"
#include <QHash>
#include <mutex>

// The parentheses of L(...) keep a whole list together as one macro argument. A bare {"0", "1"}
// handed to CONV would be split at its comma, because the preprocessor does not treat braces as
// grouping.
#define L(...) {__VA_ARGS__}
// A pair whose write and read lists are the same.
#define CONV(T, ToStr, StrTo, C, V)                                                                          \
    QString ToStr(T v) { return ValorEnumToStr<T>(v, C, V); }                                                \
    T StrTo(bool &ok, const QString &s) { return StrToValorEnum<T>(ok, s, C, V); }
// A pair with extra texts that are only read: the read list starts with the fallback value.
#define CONV2(T, ToStr, StrTo, WC, WV, RC, RV)                                                               \
    QString ToStr(T v) { return ValorEnumToStr<T>(v, WC, WV); }                                              \
    T StrTo(bool &ok, const QString &s) { return StrToValorEnum<T>(ok, s, RC, RV); }

// Position alone ties a code to its value, so a new entry goes at the same place in both lists;
// nothing compares their lengths. The first value doubles as the result for an unreadable text, so
// putting another value first changes that fallback. Here "" is a real code: it reads as ipNenhum
// with ok true, whereas "7" gives ipVista with ok false.
CONV(TfisIndicadorPagamento, IndicadorPagamentoToStr, StrToIndicadorPagamento, L("0", "1", "2", ""),
     L(ipVista, ipPrazo, ipOutras, ipNenhum))
CONV(TfisTipoImpressao, TipoImpressaoToStr, StrToTipoImpressao, L("0", "1", "2", "3", "4", "5"),
     L(tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica))
CONV(TfisTipoEmissao, TipoEmissaoToStr, StrToTipoEmissao, L("1", "2", "3", "4", "5", "6", "7", "8", "9"),
     L(teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine))
CONV(TfisTipoAmbiente, TipoAmbienteToStr, StrToTipoAmbiente, L("1", "2"), L(taProducao, taHomologacao))
CONV(TfisProcessoEmissao, ProcessoEmissaoToStr, StrToProcessoEmissao, L("0", "1", "2", "3"),
     L(peAplicativoContribuinte, peAvulsaFisco, peAvulsaContribuinte, peContribuinteAplicativoFisco))
CONV(TfisOrigemMercadoria, OrigemMercadoriaToStr, StrToOrigemMercadoria, L("0", "1", "2", "3", "4", "5", "6", "7", "8"),
     L(oeNacional, oeEstrangeiraImportacaoDireta, oeEstrangeiraAdquiridaBrasil, oeNacionalConteudoImportacaoSuperior40,
       oeNacionalProcessosBasicos, oeNacionalConteudoImportacaoInferiorIgual40, oeEstrangeiraImportacaoDiretaSemSimilar,
       oeEstrangeiraAdquiridaBrasilSemSimilar, oeNacionalConteudoImportacaoSuperior70))
// csosnVazio is written "0" but read back only from the empty text.
CONV2(TfisCSOSNIcms, CSOSNIcmsToStr, StrToCSOSNIcms,
      L("0", "101", "102", "103", "201", "202", "203", "300", "400", "500", "900"),
      L(csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400, csosn500, csosn900),
      L("", "101", "102", "103", "201", "202", "203", "300", "400", "500", "900"),
      L(csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400, csosn500, csosn900))
// The partition / repasse / other-UF kinds share written codes with plain CSTs, which read back
// as the plain ones; the kinds themselves are read from their own texts.
CONV2(TfisCSTIcms, CSTIcmsToStr, StrToCSTIcms,
      L("00", "10", "20", "30", "40", "41", "45", "50", "51", "60", "70", "80", "81", "90", "10", "90", "41", "", "90",
        "SN", "60"),
      L(cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81, cst90, cstPart10,
        cstPart90, cstRep41, cstVazio, cstICMSOutraUF, cstICMSSN, cstRep60),
      L("", "00", "10", "20", "30", "40", "41", "45", "50", "51", "60", "70", "80", "81", "90", "10part", "90part",
        "41rep", "91", "SN", "60rep"),
      L(cstVazio, cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81, cst90,
        cstPart10, cstPart90, cstRep41, cstICMSOutraUF, cstICMSSN, cstRep60))

QString CSTICMSToStrTagPos(TfisCSTIcms v)
{
    // Several CSTs share one position, so the text cannot be turned back into a single CST: cst40,
    // cst41 and cst50 all give "06", cstPart10 and cstPart90 give "10a", cstRep41 and cstRep60
    // give "10b". cst45, cstVazio, cstICMSOutraUF and cstICMSSN have no pair and come out as "".
    return ValorEnumToStr<TfisCSTIcms>(
        v, L("02", "03", "04", "05", "06", "06", "06", "07", "08", "09", "10", "11", "12", "10a", "10a", "10b", "10b"),
        L(cst00, cst10, cst20, cst30, cst40, cst41, cst50, cst51, cst60, cst70, cst80, cst81, cst90, cstPart10,
          cstPart90, cstRep41, cstRep60));
}

// Reduces a CSOSN to the code that stands for its group: 102, 103, 300 and 400 give "102", 202 and
// 203 give "202", and 101, 201, 500 and 900 stand for themselves. The result can therefore differ
// from CSOSNIcmsToStr, which writes csosn300 as "300". csosnVazio has no group and gives "".
QString CSOSNIcmsToStrTagPos(TfisCSOSNIcms v)
{
    // The values leave enumeration order here: csosn300 and csosn400 sit right after csosn103 so
    // that they line up with the repeated "102".
    return ValorEnumToStr<TfisCSOSNIcms>(
        v, L("101", "102", "102", "102", "102", "201", "202", "202", "500", "900"),
        L(csosn101, csosn102, csosn103, csosn300, csosn400, csosn201, csosn202, csosn203, csosn500, csosn900));
}

// Uses the same groups and the same value order as CSOSNIcmsToStrTagPos, with another text per
// group: csosn102, 103, 300 and 400 give "10d". A CSOSN that changes group has to be moved in both
// functions, or the two results contradict each other.
QString CSOSNIcmsToStrTagPosText(TfisCSOSNIcms v)
{
    return ValorEnumToStr<TfisCSOSNIcms>(
        v, L("10c", "10d", "10d", "10d", "10d", "10e", "10f", "10f", "10g", "10h"),
        L(csosn101, csosn102, csosn103, csosn300, csosn400, csosn201, csosn202, csosn203, csosn500, csosn900));
}

// An empty text is a valid code in this table but not in the ST table that follows: here it reads
// as dbiNenhum with ok true, there as dbisPrecoTabelado with ok false. Further down, CST_PC_CODES
// serves both PIS and COFINS, so both value lists must hold its 33 entries in the same order; a
// code added to it needs a value in each.
CONV(TfisDeterminacaoBaseIcms, DeterminacaoBaseIcmsToStr, StrToDeterminacaoBaseIcms, L("0", "1", "2", "3", ""),
     L(dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao, dbiNenhum))
CONV(TfisDeterminacaoBaseIcmsST, DeterminacaoBaseIcmsSTToStr, StrToDeterminacaoBaseIcmsST,
     L("0", "1", "2", "3", "4", "5", "6"),
     L(dbisPrecoTabelado, dbisListaNegativa, dbisListaPositiva, dbisListaNeutra, dbisMargemValorAgregado, dbisPauta,
       dbisValordaOperacao))
CONV(TfisMotivoDesoneracaoICMS, MotivoDesoneracaoICMSToStr, StrToMotivoDesoneracaoICMS,
     L("1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "16", "90"),
     L(mdiTaxi, mdiDeficienteFisico, mdiProdutorAgropecuario, mdiFrotistaLocadora, mdiDiplomaticoConsular,
       mdiAmazoniaLivreComercio, mdiSuframa, mdiVendaOrgaosPublicos, mdiOutros, mdiDeficienteCondutor,
       mdiDeficienteNaoCondutor, mdiOrgaoFomento, mdiOlimpiadaRio2016, mdiSolicitadoFisco))
CONV(TfisCstIpi, CstIpiToStr, StrToCstIpi,
     L("00", "49", "50", "99", "01", "02", "03", "04", "05", "51", "52", "53", "54", "55"),
     L(ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53, ipi54, ipi55))
#define CST_PC_CODES                                                                                         \
    L("01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50", "51", "52", "53", "54", "55", "56", "60",   \
      "61", "62", "63", "64", "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99")
CONV(TfisCstPis, CstPisToStr, StrToCstPis, CST_PC_CODES,
     L(pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49, pis50, pis51, pis52, pis53, pis54, pis55,
       pis56, pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67, pis70, pis71, pis72, pis73, pis74, pis75, pis98,
       pis99))
CONV(TfisCstCofins, CstCofinsToStr, StrToCstCofins, CST_PC_CODES,
     L(cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49, cof50, cof51, cof52, cof53, cof54, cof55,
       cof56, cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67, cof70, cof71, cof72, cof73, cof74, cof75, cof98,
       cof99))
CONV(TfisIndicadorProcesso, IndicadorProcessoToStr, StrToIndicadorProcesso, L("0", "1", "2", "3", "9"),
     L(ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipOutros))

QString IndicadorProcessoToDescricao(TfisIndicadorProcesso v)
{
    // These texts are for people and have no reader. The values repeat the order of the code table
    // above. Letters such as Ç and Ê come out right only while this source is compiled as UTF-8,
    // since ValorEnumToStr decodes the literals with fromUtf8.
    return ValorEnumToStr<TfisIndicadorProcesso>(
        v, L("SEFAZ", "JUSTIÇA FEDERAL", "JUSTIÇA ESTADUAL", "SECEX / RFB", "OUTROS"),
        L(ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipOutros));
}

// The read list opens with "3" to make crtRegimeNormal the fallback. The closing "" gives the same
// value but with ok true, so an absent regime counts as read while "9" does not. In the total
// indicator below, the codes run against the enumeration: "0" belongs to itNaoSomaTotalNFe, whose
// ordinal is 1.
CONV2(TfisCRT, CRTToStr, StrToCRT, L("1", "2", "3"), L(crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal),
      L("3", "1", "2", ""), L(crtRegimeNormal, crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal))
CONV(TfisIndicadorTotal, IndicadorTotalToStr, StrToIndicadorTotal, L("0", "1"), L(itNaoSomaTotalNFe, itSomaTotalNFe))
CONV(TfisECFModRef, ECFModRefToStr, StrToECFModRef, L("", "2B", "2C", "2D"),
     L(ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D))
CONV(TfisISSQNcSitTrib, ISSQNcSitTribToStr, StrToISSQNcSitTrib, L("", "N", "R", "S", "I"),
     L(ISSQNcSitTribVazio, ISSQNcSitTribNORMAL, ISSQNcSitTribRETIDA, ISSQNcSitTribSUBSTITUTA, ISSQNcSitTribISENTA))
CONV(TfisDestinoOperacao, DestinoOperacaoToStr, StrToDestinoOperacao, L("1", "2", "3"),
     L(doInterna, doInterestadual, doExterior))
CONV(TfisConsumidorFinal, ConsumidorFinalToStr, StrToConsumidorFinal, L("0", "1"), L(cfNao, cfConsumidorFinal))
CONV(TfisPresencaComprador, PresencaCompradorToStr, StrToPresencaComprador, L("0", "1", "2", "3", "4", "5", "9"),
     L(pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio, pcPresencialForaEstabelecimento,
       pcOutros))
#define FP_VALUES                                                                                            \
    L(fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja, fpValeAlimentacao, fpValeRefeicao,      \
      fpValePresente, fpValeCombustivel, fpDuplicataMercantil, fpBoletoBancario, fpSemPagamento, fpOutro,           \
      fpPagamentoInstantaneo)
CONV(TfisFormaPagamento, FormaPagamentoToStr, StrToFormaPagamento,
     L("01", "02", "03", "04", "05", "10", "11", "12", "13", "14", "15", "90", "99", "17"), FP_VALUES)

QString FormaPagamentoToDescricao(TfisFormaPagamento v)
{
    // FP_VALUES is shared with the code table, so a new payment kind is added there once and then
    // needs a code and a description at the same position. fpPagamentoInstantaneo, for example, is
    // fourteenth in all three lists and gives "17" there and the PIX text here.
    return ValorEnumToStr<TfisFormaPagamento>(
        v, L("Dinheiro", "Cheque", "Cartão de Crédito", "Cartão de Débito", "Crédito Loja", "Vale Alimentação",
             "Vale Refeição", "Vale Presente", "Vale Combustível", "Duplicata Mercantil", "Boleto Bancário",
             "Sem Pagamento", "Outro", "Pagamento Instantâneo (PIX)"),
        FP_VALUES);
}

// One value list feeds both the codes and the printed names of the card brands; reordering it
// means reordering both text lists with it.
#define BC_VALUES L(bcVisa, bcMasterCard, bcAmericanExpress, bcSorocred, bcDinersClub, bcElo, bcHipercard, bcAura, bcCabal, bcOutros)
// Codes are compared as text, leading zero included: "1" is not "01" and reads as bcVisa with ok
// false. An unlisted code such as "55" is not mapped to bcOutros either; only "99" is.
CONV(TfisBandeiraCartao, BandeiraCartaoToStr, StrToBandeiraCartao,
     L("01", "02", "03", "04", "05", "06", "07", "08", "09", "99"), BC_VALUES)

QString BandeiraCartaoToDescricao(TfisBandeiraCartao v)
{
    // A value outside the ten listed gives "" here, not "Outros".
    return ValorEnumToStr<TfisBandeiraCartao>(
        v, L("Visa", "MasterCard", "AmericanExpress", "Sorocred", "Diners Club", "Elo", "Hipercard", "Aura", "Cabal",
             "Outros"),
        BC_VALUES);
}

// "0" is accepted on reading but not written: a text of "0" becomes RTRegimeNormal and goes out
// again as "3". An empty or unknown text also gives RTRegimeNormal, but with ok false. In the
// ISSQN table that follows, RTISSNenhum comes first because it owns "0" and serves as the
// fallback, although it is the last enumerator.
CONV2(TfisRegTrib, RegTribToStr, StrToRegTrib, L("1", "3"), L(RTSimplesNacional, RTRegimeNormal), L("3", "1", "0"),
      L(RTRegimeNormal, RTSimplesNacional, RTRegimeNormal))
CONV(TfisRegTribISSQN, RegTribISSQNToStr, StrToRegTribISSQN, L("0", "1", "2", "3", "4", "5", "6"),
     L(RTISSNenhum, RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais, RTISSCooperativa,
       RTISSMEI, RTISSMEEPP))
CONV(TfisindRatISSQN, IndRatISSQNToStr, StrToIndRatISSQN, L("S", "N"), L(irSim, irNao))
CONV(TfisindRegra, IndRegraToStr, StrToIndRegra, L("A", "T"), L(irArredondamento, irTruncamento))
#define MP_VALUES                                                                                            \
    L(mpDinheiro, mpCheque, mpCartaodeCredito, mpCartaodeDebito, mpCreditoLoja, mpValeAlimentacao, mpValeRefeicao,   \
      mpValePresente, mpValeCombustivel, mpOutros)
CONV(TfisCodigoMP, CodigoMPToStr, StrToCodigoMP, L("01", "02", "03", "04", "05", "10", "11", "12", "13", "99"),
     MP_VALUES)

QString CodigoMPToDescricao(TfisCodigoMP v)
{
    // The texts agree with FormaPagamentoToDescricao where the two code sets overlap, apart from
    // "99", which is "Outros" here and "Outro" there. This set has no "14", "15", "17" or "90", so
    // StrToCodigoMP turns "17" into mpDinheiro with ok false.
    return ValorEnumToStr<TfisCodigoMP>(
        v, L("Dinheiro", "Cheque", "Cartão de Crédito", "Cartão de Débito", "Crédito Loja", "Vale Alimentação",
             "Vale Refeição", "Vale Presente", "Vale Combustível", "Outros"),
        MP_VALUES);
}

// The codes jump from "2" to "9", so a code cannot be worked out from the ordinal:
// inNaoContribuinte has ordinal 2. The author table further down has gaps as well, going from "3"
// to "5" and from "6" to "9".
CONV(TfisindIEDest, indIEDestToStr, StrToindIEDest, L("1", "2", "9"), L(inContribuinte, inIsento, inNaoContribuinte))
CONV(TfisTipoViaTransp, TipoViaTranspToStr, StrToTipoViaTransp,
     L("1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"),
     L(tvMaritima, tvFluvial, tvLacustre, tvAerea, tvPostal, tvFerroviaria, tvRodoviaria, tvConduto, tvMeiosProprios,
       tvEntradaSaidaFicta, tvCourier, tvHandcarry))
CONV(TfisTipoIntermedio, TipoIntermedioToStr, StrToTipoIntermedio, L("1", "2", "3"),
     L(tiContaPropria, tiContaOrdem, tiEncomenda))
CONV(TfisindISS, indISSToStr, StrToindISS, L("1", "2", "3", "4", "5", "6", "7"),
     L(iiExigivel, iiNaoIncidencia, iiIsencao, iiExportacao, iiImunidade, iiExigSuspDecisaoJudicial,
       iiExigSuspProcessoAdm))
CONV(TfisindIncentivo, IndIncentivoToStr, StrToIndIncentivo, L("1", "2"), L(iiSim, iiNao))
CONV(TfisTipoAutor, TipoAutorToStr, StrToTipoAutor, L("1", "2", "3", "5", "6", "9"),
     L(taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros))
CONV(TfisIndOperacao, IndOperacaoToStr, StrToIndOperacao, L("1", "2", "3"), L(ioConsultaCSC, ioNovoCSC, ioRevogaCSC))

TSituacaoDFe StrToSituacaoDFe(bool &ok, const QString &s)
{
    // Check ok before using the result: an unknown or empty code comes back as snAutorizado, which
    // looks like a real authorisation.
    return StrToValorEnum<TSituacaoDFe>(ok, s, L("1", "2", "3", "4"),
                                        L(snAutorizado, snDenegado, snCancelado, snEncerrado));
}

TpcteModal StrToModal(bool &ok, const QString &s)
{
    // Codes need their leading zero: "1" does not match "01" and falls back to mdRodoviario, the
    // same value that "01" gives, so only ok tells the two apart.
    return StrToValorEnum<TpcteModal>(ok, s, L("01", "02", "03", "04", "05", "06"),
                                      L(mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal));
}

// An absent value is legitimate for the integration type: "" reads as tiNaoInformado with ok true
// and is written back as "". The entry/exit type has no empty code, so "" there gives tnEntrada
// with ok false.
CONV(TtpIntegra, tpIntegraToStr, StrTotpIntegra, L("", "1", "2"), L(tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado))
CONV(TfisTipoNFe, TipoNFeToStr, StrToTipoNFe, L("0", "1"), L(tnEntrada, tnSaida))

QString CodigoUFToStr(int codigo)
{
    // The cases follow the alphabetical order of the state names, not of the numbers, which makes
    // a missing state easy to spot. 35 gives "SP", for example.
    switch (codigo) {
    case 12: return QStringLiteral("AC");
    case 27: return QStringLiteral("AL");
    case 16: return QStringLiteral("AP");
    case 13: return QStringLiteral("AM");
    case 29: return QStringLiteral("BA");
    case 23: return QStringLiteral("CE");
    case 53: return QStringLiteral("DF");
    case 32: return QStringLiteral("ES");
    case 52: return QStringLiteral("GO");
    case 21: return QStringLiteral("MA");
    case 51: return QStringLiteral("MT");
    case 50: return QStringLiteral("MS");
    case 31: return QStringLiteral("MG");
    case 15: return QStringLiteral("PA");
    case 25: return QStringLiteral("PB");
    case 41: return QStringLiteral("PR");
    case 26: return QStringLiteral("PE");
    case 22: return QStringLiteral("PI");
    case 33: return QStringLiteral("RJ");
    case 24: return QStringLiteral("RN");
    case 43: return QStringLiteral("RS");
    case 11: return QStringLiteral("RO");
    case 14: return QStringLiteral("RR");
    case 42: return QStringLiteral("SC");
    case 35: return QStringLiteral("SP");
    case 28: return QStringLiteral("SE");
    case 17: return QStringLiteral("TO");
    // An unknown number is not an error here: 0 or 99 gives an empty string, so a caller that
    // needs a real state has to test for that.
    default: return QString();
    }
}

namespace {
// Both texts point at string literals, which live as long as the program. The code is kept as text
// because a number would lose the leading zeros of "000000".
struct TEventoInfo {
    TfisTpEvento tipo;
    const char *codigo;
    const char *nome;
};
// A code does not identify a kind: "110112", "110115", "110116", "240140", "240150" and "240170"
// each stand in two rows. A search by code would stop at the first row, so "110112" would give
// teEncerramento even for teCancSubst. That is why this table is used for writing only and
// StrToTpEventoDFe asks a converter chosen by document kind. The lookups compare tipo, so row
// order does not affect them.
const TEventoInfo kEventos[] = {
    {teNaoMapeado, "-99999", "NaoMapeado"},
    {teCCe, "110110", "CCe"},
    {teCancelamento, "110111", "Cancelamento"},
    {teManifDestConfirmacao, "210200", "ManifDestConfirmacao"},
    {teManifDestCiencia, "210210", "ManifDestCiencia"},
    {teManifDestDesconhecimento, "210220", "ManifDestDesconhecimento"},
    {teManifDestOperNaoRealizada, "210240", "ManifDestOperNaoRealizada"},
    {teEncerramento, "110112", "Encerramento"},
    {teEPEC, "110113", "EPEC"},
    {teInclusaoCondutor, "110114", "InclusaoCondutor"},
    {teMultiModal, "110160", "MultiModal"},
    {teRegistroPassagem, "310620", "RegistroPassagem"},
    {teRegistroPassagemBRId, "510620", "RegistroPassagemBRId"},
    {teEPECNFe, "110140", "EPECNFe"},
    {teRegistroCTe, "610600", "RegistroCTe"},
    {teRegistroPassagemNFeCancelado, "610501", "RegistroPassagemNFeCancelado"},
    {teRegistroPassagemNFeRFID, "610550", "RegistroPassagemNFeRFID"},
    {teCTeCancelado, "610601", "CTeCancelado"},
    {teMDFeCancelado, "610611", "MDFeCancelado"},
    {teVistoriaSuframa, "990900", "VistoriaSuframa"},
    {tePedProrrog1, "111500", "PedProrrog1"},
    {tePedProrrog2, "111501", "PedProrrog2"},
    {teCanPedProrrog1, "111502", "CanPedProrrog1"},
    {teCanPedProrrog2, "111503", "CanPedProrrog2"},
    {teEventoFiscoPP1, "411500", "EventoFiscoPP1"},
    {teEventoFiscoPP2, "411501", "EventoFiscoPP2"},
    {teEventoFiscoCPP1, "411502", "EventoFiscoCPP1"},
    {teEventoFiscoCPP2, "411503", "EventoFiscoCPP2"},
    {teRegistroPassagemNFe, "610500", "RegistroPassagemNFe"},
    {teConfInternalizacao, "990910", "ConfInternalizacao"},
    {teCTeAutorizado, "000000", "CTeAutorizado"},
    {teMDFeAutorizado, "610610", "MDFeAutorizado"},
    {tePrestDesacordo, "610110", "PrestDesacordo"},
    {teGTV, "110170", "GTV"},
    {teMDFeAutorizado2, "310610", "MDFeAutorizado2"},
    {teNaoEmbarque, "110115", "NaoEmbarque"},
    {teMDFeCancelado2, "310611", "MDFeCancelado2"},
    {teMDFeAutorizadoComCTe, "610614", "MDFeAutorizadoComCTe"},
    {teRegPasNfeProMDFe, "610510", "RegPasNfeProMDFe"},
    {teRegPasNfeProMDFeCte, "610514", "RegPasNfeProMDFeCte"},
    {teRegPasAutMDFeComCte, "610554", "RegPasAutMDFeComCte"},
    {teCancelamentoMDFeAutComCTe, "610615", "CancelamentoMDFeAutComCTe"},
    {teAverbacaoExportacao, "790700", "AverbacaoExportacao"},
    {teAutCteComplementar, "240130", "AutCteComplementar"},
    {teCancCteComplementar, "240131", "CancCteComplementar"},
    {teCTeSubstituicao, "240140", "CTeSubstituicao"},
    {teCTeAnulacao, "240150", "CTeAnulacao"},
    {teLiberacaoEPEC, "240160", "LiberacaoEPEC"},
    {teLiberacaoPrazoCanc, "240170", "LiberacaoPrazoCanc"},
    {teAutorizadoRedespacho, "440130", "AutorizadoRedespacho"},
    {teautorizadoRedespIntermed, "440140", "AutorizadoRedespIntermed"},
    {teAutorizadoSubcontratacao, "440150", "AutorizadoSubcontratacao"},
    {teautorizadoServMultimodal, "440160", "AutorizadoServMultimodal"},
    {teCancSubst, "110112", "CancelamentoPorSubstituicao"},
    {teAlteracaoPoltrona, "110116", "AlteracaoPoltrona"},
    {teComprEntrega, "110180", ""},
    {teCancComprEntrega, "110181", ""},
    {teInclusaoDFe, "110115", ""},
    {teAutorizadoSubstituicao, "240140", ""},
    {teAutorizadoAjuste, "240150", ""},
    {teLiberacaoPrazoCancelado, "240170", ""},
    {tePagamentoOperacao, "110116", ""},
    {teExcessoBagagem, "110117", "ExcessoBagagem"},
    {teEncerramentoFisco, "310112", "EncerramentoFisco"},
};
// Counts rows without looking at which kinds they hold, so a row repeated in place of another
// would still pass. A new event kind needs an enumerator, a row here and a higher number.
static_assert(sizeof(kEventos) / sizeof(kEventos[0]) == 64, "every event kind has a row");

// The mutex guards conversores: hold it for reads as well as inserts, because an insert can rehash
// the table under a reader. Keys are stored in upper case, "NFE" for "NFe".
struct TRegistroEventos {
    std::mutex mutex;
    QHash<QString, TConversorTpEvento> conversores;
};

// A local static is built on the first call, and the language makes that safe across threads. A
// registration made from another file's static initialiser therefore finds the map ready, whatever
// the order of initialisation.
TRegistroEventos &registro()
{
    static TRegistroEventos r;
    return r;
}

// The NF-e reader is registered on first use, not by a static initialiser, which the linker
// would drop from a static library whose file nothing else references.
void registrarPadroes()
{
    // call_once lets one thread register while others arriving at the same time wait, so nobody
    // goes on to search a map that still lacks the NF-e reader.
    static std::once_flag once;
    // Goes through the public function and so takes the registry mutex; a caller that already held
    // it would deadlock. If a converter for "NFe" was registered earlier, that one stays, since
    // the first registration wins.
    std::call_once(once, [] { RegistrarConversorTpEvento(&StrToTpEventoNFe, QStringLiteral("NFe")); });
}

// Must keep the exact order of TSchemaDFe: StrToSchemaDFe converts the index found here straight
// into that enumeration. An entry inserted in one place only would shift the schemas after it
// without a compile error.
const char *const kSchemasDFe[] = {"schresNFe", "schresEvento", "schprocNFe", "schprocEventoNFe", "schresCTe",
                                   "schprocCTe", "schprocCTeOS", "schprocEventoCTe", "schresMDFe", "schprocMDFe",
                                   "schprocEventoMDFe", "schresBPe", "schprocBPe", "schprocEventoBPe"};
} // namespace

// Looks the kind up by a linear scan. teNaoMapeado has a row too, so it gives "-99999" and not an
// empty text.
QString TpEventoToStr(TfisTpEvento v)
{
    for (const auto &e : kEventos)
        if (e.tipo == v)
            return QString::fromLatin1(e.codigo);
    // Reached only for a number cast to the enumeration that matches no row.
    return QString();
}

// An empty result has two sources: a row whose name is empty, such as teComprEntrega, or a value
// without a row. teCancSubst gives "CancelamentoPorSubstituicao", so the name cannot be derived
// from the enumerator.
QString TpEventoToNome(TfisTpEvento v)
{
    for (const auto &e : kEventos)
        if (e.tipo == v)
            return QString::fromLatin1(e.nome);
    return QString();
}

void RegistrarConversorTpEvento(const TConversorTpEvento &conversor, const QString &tipoDFe)
{
    auto &r = registro();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Folding the name here and again in the lookup makes "nfe", "NFe" and "NFE" one entry; both
    // sides have to fold alike.
    const QString chave = tipoDFe.toUpper();
    // QHash::insert would replace an existing entry, so this test is what keeps the first
    // converter. Test and insert share one lock, so two threads cannot both find the name free.
    if (!r.conversores.contains(chave))
        r.conversores.insert(chave, conversor);
}

TfisTpEvento StrToTpEventoDFe(bool &ok, const QString &codigo, const QString &tipoDFe)
{
    // Has to come before the lock below: the first call registers through
    // RegistrarConversorTpEvento, which locks the same non-recursive mutex.
    registrarPadroes();
    TConversorTpEvento conv;
    {
        auto &r = registro();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Copies the converter so that it runs after the lock is released; a slow one does not
        // block other threads, and one that uses the registry itself does not deadlock. For an
        // unknown kind, value() returns an empty function.
        conv = r.conversores.value(tipoDFe.toUpper());
    }
    // Calling an empty std::function would throw std::bad_function_call, so an unknown document
    // kind is reported through ok instead.
    if (!conv) {
        ok = false;
        return teNaoMapeado;
    }
    // From here both ok and the result are the converter's; ok is not set beforehand, so a
    // converter has to set it on each path.
    return conv(ok, codigo);
}

TSchemaDFe StrToSchemaDFe(const QString &s)
{
    // Cuts the version off at the first underscore: "resNFe_v1.01" has it at index 6 and leaves
    // "resNFe". With no underscore the whole text is the name, so "resNFe.xsd" keeps its extension
    // and matches nothing.
    const int p = s.indexOf(QLatin1Char('_'));
    QString nome = p >= 0 ? s.left(p) : s;
    if (!nome.startsWith(QLatin1String("sch"), Qt::CaseInsensitive))
        nome.prepend(QLatin1String("sch"));
    // "resNFe" has become "schresNFe" by now and matches index 0, which is schresNFe. Letter case
    // is ignored.
    for (int i = 0; i < int(sizeof(kSchemasDFe) / sizeof(kSchemasDFe[0])); ++i)
        if (nome.compare(QLatin1String(kSchemasDFe[i]), Qt::CaseInsensitive) == 0)
            return TSchemaDFe(i);
    // The message shows the name after cutting and prefixing, not the caller's text: an empty
    // argument is reported as "sch".
    throw EFxDFeException(QStringLiteral("\"%1\" não é um valor TSchemaDFe válido.").arg(nome));
}

