/*
 * Defines the enumerations for the coded fields of the fiscal documents, the templates that
 * convert them, and the functions other code calls. A typical call goes from a named function to a
 * template, which walks a code list and a value list in step. Readers report success through ok
 * and still return a usable enumerator on failure, so ok has to be checked before the value is
 * trusted. Event kinds are read through converters registered per document kind, and schema names
 * raise an exception when unknown. The order of the enumerators matters for the schemas, which are
 * found by index, while the code tables go by their own lists.
 */
#pragma once
#include "fiscal_xml/TipoCampo.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

// Code tables of the fiscal documents: every coded field is an enumeration here and turns into
// its layout code (and back) through a pair of parallel lists of codes and values.

// Generic pair. Writing: the last pair holding the value wins; absent gives "".
// Reading: letter case ignored, the last matching pair wins; no match gives the first value
// of the list and ok false.
template <class T>
QString ValorEnumToStr(T valor, std::initializer_list<const char *> codigos, std::initializer_list<T> valores)
{
    // Stays empty when no pair holds the value, which looks the same as a value whose code is "".
    // The caller cannot tell the two apart from the text.
    QString r;
    auto c = codigos.begin();
    // Stops at the end of the shorter list, so a missing code does not read out of bounds; the
    // values left over at the end simply have no code. There is no early exit, which is what makes
    // the last pair win.
    for (auto v = valores.begin(); v != valores.end() && c != codigos.end(); ++v, ++c)
        if (*v == valor)
            r = QString::fromUtf8(*c);
    return r;
}

// A code text equal to s, letter case aside. Codes in ASCII (nearly all) are compared in place.
inline bool CodigoIgual(const QString &s, const char *codigo)
{
    // Measures the code and looks for a byte outside ASCII in one pass. Such a byte belongs to a
    // multi-byte UTF-8 character, where byte positions no longer match those of s, so that case
    // goes to the general comparison.
    qsizetype tamanho = 0;
    for (const char *p = codigo; *p; ++p, ++tamanho)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return s.compare(QString::fromUtf8(codigo), Qt::CaseInsensitive) == 0;
    // letter case folded one character for one, as the general comparison folds it
    if (s.size() != tamanho)
        return false;
    // Both lengths are equal here, so one index serves both texts. Comparing in place avoids
    // building a QString for each code tried. For "10PART" against "10part", 'P' (0x50) plus 0x20
    // gives 'p' (0x70) and the texts match.
    for (qsizetype i = 0; i < tamanho; ++i) {
        char16_t c = s[i].unicode();
        char16_t a = char16_t(static_cast<unsigned char>(codigo[i]));
        // ASCII letters are folded by adding 0x20, and other characters by Qt's table. The second
        // part matters because a few characters outside ASCII fold to an ASCII letter: the Kelvin
        // sign U+212A becomes 'k', as it does in the general comparison.
        c = c < 0x80 ? (c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c) : char16_t(QChar::toCaseFolded(char32_t(c)));
        a = a >= u'A' && a <= u'Z' ? char16_t(a + 0x20) : a;
        if (c != a)
            return false;
    }
    // An empty code has length 0 and reaches this point without a comparison, so "" matches an
    // empty or null s and nothing else.
    return true;
}

template <class T>
T StrToValorEnum(bool &ok, const QString &s, std::initializer_list<const char *> codigos,
                 std::initializer_list<T> valores)
{
    // Cleared first, so a value left over from an earlier call cannot pass for success.
    ok = false;
    // The fallback is the first value of the list, not the enumerator with ordinal 0: for
    // StrToRegTrib that is RTRegimeNormal, whose ordinal is 1. An empty list gives T().
    T r = valores.size() ? *valores.begin() : T();
    auto c = codigos.begin();
    for (auto v = valores.begin(); v != valores.end() && c != codigos.end(); ++v, ++c)
        if (CodigoIgual(s, *c)) {
            // The scan goes on after a match, so a later pair with the same code replaces this
            // one. Read with the CST write list, "10" would end as cstPart10 instead of cst10,
            // which is why that table has a separate read list.
            r = *v;
            ok = true;
        }
    return r;
}

// These are unscoped enumerations, so their names share one scope and must be unique across all of
// them. Prefixes do repeat: ip is also used by TfisIndicadorProcesso, and ti by three different
// types.
enum TfisIndicadorPagamento { ipVista, ipPrazo, ipOutras, ipNenhum };
enum TfisTipoImpressao { tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica };
// The code is the ordinal plus one: teNormal is 0 and is written "1", teOffLine is 8 and is
// written "9". Use TipoEmissaoToStr where the layout code is needed, not a cast.
enum TfisTipoEmissao { teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine };
// taProducao is what StrToTipoAmbiente returns for an unreadable text, with ok false; ignoring ok
// would treat such a text as production.
enum TfisTipoAmbiente { taProducao, taHomologacao };
enum TfisProcessoEmissao { peAplicativoContribuinte, peAvulsaFisco, peAvulsaContribuinte, peContribuinteAplicativoFisco };
enum TfisOrigemMercadoria {
    oeNacional, oeEstrangeiraImportacaoDireta, oeEstrangeiraAdquiridaBrasil, oeNacionalConteudoImportacaoSuperior40,
    oeNacionalProcessosBasicos, oeNacionalConteudoImportacaoInferiorIgual40, oeEstrangeiraImportacaoDiretaSemSimilar,
    oeEstrangeiraAdquiridaBrasilSemSimilar, oeNacionalConteudoImportacaoSuperior70
};
enum TfisCSOSNIcms {
    csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400, csosn500, csosn900
};
// The two-digit kinds come first, followed by kinds that need more than a plain code. cstPart10,
// cstPart90, cstRep41, cstRep60 and cstICMSOutraUF are written with a code that a plain CST also
// uses, so writing and reading back loses them: cstPart10 goes out as "10" and returns as cst10.
enum TfisCSTIcms {
    cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81, cst90,
    cstPart10, cstPart90, cstRep41, cstVazio, cstICMSOutraUF, cstICMSSN, cstRep60
};
enum TfisDeterminacaoBaseIcms { dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao, dbiNenhum };
enum TfisDeterminacaoBaseIcmsST {
    dbisPrecoTabelado, dbisListaNegativa, dbisListaPositiva, dbisListaNeutra, dbisMargemValorAgregado, dbisPauta,
    dbisValordaOperacao
};
// Codes run from "1" to "12" and then jump: mdiOlimpiadaRio2016 is "16" and mdiSolicitadoFisco is
// "90", although their ordinals are 12 and 13.
enum TfisMotivoDesoneracaoICMS {
    mdiTaxi, mdiDeficienteFisico, mdiProdutorAgropecuario, mdiFrotistaLocadora, mdiDiplomaticoConsular,
    mdiAmazoniaLivreComercio, mdiSuframa, mdiVendaOrgaosPublicos, mdiOutros, mdiDeficienteCondutor,
    mdiDeficienteNaoCondutor, mdiOrgaoFomento, mdiOlimpiadaRio2016, mdiSolicitadoFisco
};
// Not in ascending order: 00, 49, 50 and 99 lead. Comparing enumerators with < therefore says
// nothing about the codes.
enum TfisCstIpi { ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53, ipi54, ipi55 };
// Has to stay in step with TfisCstCofins, as both are paired with the same code list.
enum TfisCstPis {
    pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49, pis50, pis51, pis52, pis53, pis54, pis55,
    pis56, pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67, pis70, pis71, pis72, pis73, pis74, pis75, pis98, pis99
};
enum TfisCstCofins {
    cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49, cof50, cof51, cof52, cof53, cof54, cof55,
    cof56, cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67, cof70, cof71, cof72, cof73, cof74, cof75, cof98, cof99
};
enum TfisIndicadorProcesso { ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipOutros };
enum TfisCRT { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };
// The ordinals are the reverse of the codes: itSomaTotalNFe is 0 but is written "1". A
// zero-initialised field thus means that the item counts towards the total, while an unreadable
// text gives itNaoSomaTotalNFe.
enum TfisIndicadorTotal { itSomaTotalNFe, itNaoSomaTotalNFe };
enum TfisECFModRef { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };
enum TfisISSQNcSitTrib {
    ISSQNcSitTribVazio, ISSQNcSitTribNORMAL, ISSQNcSitTribRETIDA, ISSQNcSitTribSUBSTITUTA, ISSQNcSitTribISENTA
};
enum TfisDestinoOperacao { doInterna, doInterestadual, doExterior };
enum TfisConsumidorFinal { cfNao, cfConsumidorFinal };
enum TfisPresencaComprador {
    pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio, pcPresencialForaEstabelecimento, pcOutros
};
// PIX (17) goes last, so the older kinds keep their ordinals.
enum TfisFormaPagamento {
    // The ordinal is no guide to the code: fpOutro is 12 and is written "99",
    // fpPagamentoInstantaneo is 13 and is written "17".
    fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja, fpValeAlimentacao, fpValeRefeicao,
    fpValePresente, fpValeCombustivel, fpDuplicataMercantil, fpBoletoBancario, fpSemPagamento, fpOutro,
    fpPagamentoInstantaneo
};
enum TfisBandeiraCartao {
    bcVisa, bcMasterCard, bcAmericanExpress, bcSorocred, bcDinersClub, bcElo, bcHipercard, bcAura, bcCabal, bcOutros
};
enum TfisRegTrib { RTSimplesNacional, RTRegimeNormal };
// RTISSNenhum is last here though its code is "0", so a zero-initialised field means
// RTISSMicroempresaMunicipal, which is written "1".
enum TfisRegTribISSQN {
    RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais, RTISSCooperativa, RTISSMEI, RTISSMEEPP,
    RTISSNenhum
};
enum TfisindRatISSQN { irSim, irNao };
enum TfisindRegra { irArredondamento, irTruncamento };
// A separate type from TfisFormaPagamento although many codes agree. Ordinals differ from the
// tenth entry on: 9 is mpOutros here and fpDuplicataMercantil there, so do not cast between them.
enum TfisCodigoMP {
    mpDinheiro, mpCheque, mpCartaodeCredito, mpCartaodeDebito, mpCreditoLoja, mpValeAlimentacao, mpValeRefeicao,
    mpValePresente, mpValeCombustivel, mpOutros
};
enum TfisindIEDest { inContribuinte, inIsento, inNaoContribuinte };
// Codes are "1" to "12" without a leading zero; "01" does not match and gives tvMaritima with ok
// false.
enum TfisTipoViaTransp {
    tvMaritima, tvFluvial, tvLacustre, tvAerea, tvPostal, tvFerroviaria, tvRodoviaria, tvConduto, tvMeiosProprios,
    tvEntradaSaidaFicta, tvCourier, tvHandcarry
};
enum TfisTipoIntermedio { tiContaPropria, tiContaOrdem, tiEncomenda };
enum TfisindISS {
    iiExigivel, iiNaoIncidencia, iiIsencao, iiExportacao, iiImunidade, iiExigSuspDecisaoJudicial, iiExigSuspProcessoAdm
};
enum TfisindIncentivo { iiSim, iiNao };
enum TfisTipoAutor { taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros };
enum TfisIndOperacao { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };
enum TSituacaoDFe { snAutorizado, snDenegado, snCancelado, snEncerrado };
enum TpcteModal { mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal };
// tiNaoInformado is ordinal 0 and is written as an empty text, so a zero-initialised field stands
// for a value that was not given.
enum TtpIntegra { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };
enum TfisTipoNFe { tnEntrada, tnSaida };

// Enumerations kept without codes.
enum TfisTagAssinatura { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };
enum TForcarGeracaoTag { fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre };
enum TDetFormato { tdetInteger, tdetMascara };
enum TfisPercentualTributos { ptValorProdutos, ptValorNF, ptPersonalizado };
enum TPosRecibo { prCabecalho, prRodape, prEsquerda };
enum TPosReciboLayout { prlPadrao, prlBarra };
enum TfisImprimeDescAcrescItem { idaiSempre, idaiNunca, idaiComValor };
enum TImprimirUnidQtdeValor { iuComercial, iuTributavel, iuComercialETributavel };
enum TfisindISSRet { iirSim, iirNao };
// StrToSchemaDFe casts an array index to this type, so a new schema must be added at the same
// position here and in kSchemasDFe.
enum TSchemaDFe {
    schresNFe, schresEvento, schprocNFe, schprocEventoNFe, schresCTe, schprocCTe, schprocCTeOS, schprocEventoCTe,
    schresMDFe, schprocMDFe, schprocEventoMDFe, schresBPe, schprocBPe, schprocEventoBPe
};

// Event kinds, in their fixed order (64 values).
enum TfisTpEvento {
    // Several kinds stand for one code in different documents, such as teEncerramento and
    // teCancSubst with "110112". Adding a kind also means adding its row to kEventos, where a
    // static_assert checks the number of rows.
    teNaoMapeado, teCCe, teCancelamento, teManifDestConfirmacao, teManifDestCiencia, teManifDestDesconhecimento,
    teManifDestOperNaoRealizada, teEncerramento, teEPEC, teInclusaoCondutor, teMultiModal, teRegistroPassagem,
    teRegistroPassagemBRId, teEPECNFe, teRegistroCTe, teRegistroPassagemNFeCancelado, teRegistroPassagemNFeRFID,
    teCTeCancelado, teMDFeCancelado, teVistoriaSuframa, tePedProrrog1, tePedProrrog2, teCanPedProrrog1,
    teCanPedProrrog2, teEventoFiscoPP1, teEventoFiscoPP2, teEventoFiscoCPP1, teEventoFiscoCPP2, teRegistroPassagemNFe,
    teConfInternalizacao, teCTeAutorizado, teMDFeAutorizado, tePrestDesacordo, teGTV, teMDFeAutorizado2,
    teNaoEmbarque, teMDFeCancelado2, teMDFeAutorizadoComCTe, teRegPasNfeProMDFe, teRegPasNfeProMDFeCte,
    teRegPasAutMDFeComCte, teCancelamentoMDFeAutComCTe, teAverbacaoExportacao, teAutCteComplementar,
    teCancCteComplementar, teCTeSubstituicao, teCTeAnulacao, teLiberacaoEPEC, teLiberacaoPrazoCanc,
    teAutorizadoRedespacho, teautorizadoRedespIntermed, teAutorizadoSubcontratacao, teautorizadoServMultimodal,
    teCancSubst, teAlteracaoPoltrona, teComprEntrega, teCancComprEntrega, teInclusaoDFe, teAutorizadoSubstituicao,
    teAutorizadoAjuste, teLiberacaoPrazoCancelado, tePagamentoOperacao, teExcessoBagagem, teEncerramentoFisco
};

// The pairs below follow one contract: the writer gives "" for a value without a code, and the
// reader sets ok on both outcomes and ignores letter case. Blanks are not trimmed, so " 1" does
// not match "1".
QString IndicadorPagamentoToStr(TfisIndicadorPagamento v);
TfisIndicadorPagamento StrToIndicadorPagamento(bool &ok, const QString &s);
QString TipoImpressaoToStr(TfisTipoImpressao v);
TfisTipoImpressao StrToTipoImpressao(bool &ok, const QString &s);
QString TipoEmissaoToStr(TfisTipoEmissao v);
TfisTipoEmissao StrToTipoEmissao(bool &ok, const QString &s);
QString TipoAmbienteToStr(TfisTipoAmbiente v);
TfisTipoAmbiente StrToTipoAmbiente(bool &ok, const QString &s);
QString ProcessoEmissaoToStr(TfisProcessoEmissao v);
TfisProcessoEmissao StrToProcessoEmissao(bool &ok, const QString &s);
QString OrigemMercadoriaToStr(TfisOrigemMercadoria v);
TfisOrigemMercadoria StrToOrigemMercadoria(bool &ok, const QString &s);
QString CSOSNIcmsToStr(TfisCSOSNIcms v);
// Reads "" as csosnVazio with ok true. "0", the text written for csosnVazio, is not in the read
// list and gives csosnVazio with ok false.
TfisCSOSNIcms StrToCSOSNIcms(bool &ok, const QString &s);
QString CSOSNIcmsToStrTagPos(TfisCSOSNIcms v);
QString CSOSNIcmsToStrTagPosText(TfisCSOSNIcms v);
QString CSTIcmsToStr(TfisCSTIcms v);
// The special kinds are read from texts of their own, such as "10part", "41rep" or "91" for
// cstICMSOutraUF. An empty text gives cstVazio with ok true, an unknown one the same value with ok
// false.
TfisCSTIcms StrToCSTIcms(bool &ok, const QString &s);
QString CSTICMSToStrTagPos(TfisCSTIcms v);
QString DeterminacaoBaseIcmsToStr(TfisDeterminacaoBaseIcms v);
TfisDeterminacaoBaseIcms StrToDeterminacaoBaseIcms(bool &ok, const QString &s);
QString DeterminacaoBaseIcmsSTToStr(TfisDeterminacaoBaseIcmsST v);
TfisDeterminacaoBaseIcmsST StrToDeterminacaoBaseIcmsST(bool &ok, const QString &s);
QString MotivoDesoneracaoICMSToStr(TfisMotivoDesoneracaoICMS v);
TfisMotivoDesoneracaoICMS StrToMotivoDesoneracaoICMS(bool &ok, const QString &s);
QString CstIpiToStr(TfisCstIpi v);
TfisCstIpi StrToCstIpi(bool &ok, const QString &s);
QString CstPisToStr(TfisCstPis v);
TfisCstPis StrToCstPis(bool &ok, const QString &s);
QString CstCofinsToStr(TfisCstCofins v);
TfisCstCofins StrToCstCofins(bool &ok, const QString &s);
QString IndicadorProcessoToStr(TfisIndicadorProcesso v);
TfisIndicadorProcesso StrToIndicadorProcesso(bool &ok, const QString &s);
QString IndicadorProcessoToDescricao(TfisIndicadorProcesso v);
QString CRTToStr(TfisCRT v);
// An empty text counts as read and gives crtRegimeNormal with ok true; an unknown one gives the
// same value with ok false.
TfisCRT StrToCRT(bool &ok, const QString &s);
QString IndicadorTotalToStr(TfisIndicadorTotal v);
TfisIndicadorTotal StrToIndicadorTotal(bool &ok, const QString &s);
QString ECFModRefToStr(TfisECFModRef v);
TfisECFModRef StrToECFModRef(bool &ok, const QString &s);
QString ISSQNcSitTribToStr(TfisISSQNcSitTrib v);
TfisISSQNcSitTrib StrToISSQNcSitTrib(bool &ok, const QString &s);
QString DestinoOperacaoToStr(TfisDestinoOperacao v);
TfisDestinoOperacao StrToDestinoOperacao(bool &ok, const QString &s);
QString ConsumidorFinalToStr(TfisConsumidorFinal v);
TfisConsumidorFinal StrToConsumidorFinal(bool &ok, const QString &s);
QString PresencaCompradorToStr(TfisPresencaComprador v);
TfisPresencaComprador StrToPresencaComprador(bool &ok, const QString &s);
QString FormaPagamentoToStr(TfisFormaPagamento v);
TfisFormaPagamento StrToFormaPagamento(bool &ok, const QString &s);
QString FormaPagamentoToDescricao(TfisFormaPagamento v);
QString BandeiraCartaoToStr(TfisBandeiraCartao v);
TfisBandeiraCartao StrToBandeiraCartao(bool &ok, const QString &s);
QString BandeiraCartaoToDescricao(TfisBandeiraCartao v);
QString RegTribToStr(TfisRegTrib v);
TfisRegTrib StrToRegTrib(bool &ok, const QString &s);
QString RegTribISSQNToStr(TfisRegTribISSQN v);
TfisRegTribISSQN StrToRegTribISSQN(bool &ok, const QString &s);
QString IndRatISSQNToStr(TfisindRatISSQN v);
TfisindRatISSQN StrToIndRatISSQN(bool &ok, const QString &s);
QString IndRegraToStr(TfisindRegra v);
TfisindRegra StrToIndRegra(bool &ok, const QString &s);
QString CodigoMPToStr(TfisCodigoMP v);
TfisCodigoMP StrToCodigoMP(bool &ok, const QString &s);
QString CodigoMPToDescricao(TfisCodigoMP v);
QString indIEDestToStr(TfisindIEDest v);
TfisindIEDest StrToindIEDest(bool &ok, const QString &s);
QString TipoViaTranspToStr(TfisTipoViaTransp v);
TfisTipoViaTransp StrToTipoViaTransp(bool &ok, const QString &s);
QString TipoIntermedioToStr(TfisTipoIntermedio v);
TfisTipoIntermedio StrToTipoIntermedio(bool &ok, const QString &s);
QString indISSToStr(TfisindISS v);
TfisindISS StrToindISS(bool &ok, const QString &s);
QString IndIncentivoToStr(TfisindIncentivo v);
TfisindIncentivo StrToIndIncentivo(bool &ok, const QString &s);
QString TipoAutorToStr(TfisTipoAutor v);
TfisTipoAutor StrToTipoAutor(bool &ok, const QString &s);
QString IndOperacaoToStr(TfisIndOperacao v);
TfisIndOperacao StrToIndOperacao(bool &ok, const QString &s);
// Read only; there is no function that writes this value back.
TSituacaoDFe StrToSituacaoDFe(bool &ok, const QString &s);
TpcteModal StrToModal(bool &ok, const QString &s);
QString tpIntegraToStr(TtpIntegra v);
TtpIntegra StrTotpIntegra(bool &ok, const QString &s);
QString TipoNFeToStr(TfisTipoNFe v);
TfisTipoNFe StrToTipoNFe(bool &ok, const QString &s);

// Two-letter state of a numeric UF code (the 27 states); "" for any other number.
QString CodigoUFToStr(int codigo);

// Event kinds: six-digit code and the name of the kind's event folder ("" for the kinds without one).
QString TpEventoToStr(TfisTpEvento v);
// Gives "" for seven kinds, among them teInclusaoDFe and tePagamentoOperacao, so test the result
// before building a folder or tag name from it.
QString TpEventoToNome(TfisTpEvento v);

// Event codes are read per document kind ("NFe", ...). A kind's name is upper-cased; a second
// registration under the same name does nothing. Thread-safe.
using TConversorTpEvento = std::function<TfisTpEvento(bool &ok, const QString &codigo)>;
// The converter is called without the registry lock and possibly from several threads at once, so
// it has to cope with parallel calls and must set ok itself. To replace the built-in "NFe" reader,
// register before the first StrToTpEventoDFe call, because later attempts under that name are
// ignored.
void RegistrarConversorTpEvento(const TConversorTpEvento &conversor, const QString &tipoDFe);
// teNaoMapeado and ok false when no converter is registered for the kind.
TfisTpEvento StrToTpEventoDFe(bool &ok, const QString &codigo, const QString &tipoDFe);

// Schema of a distribution-service document by file or schema name ("resNFe_v1.01" -> schresNFe).
// Raises EFxDFeException for a name that is not a TSchemaDFe value.
TSchemaDFe StrToSchemaDFe(const QString &s);
