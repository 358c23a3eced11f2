/*
 * Declares the enums of NF-e and NFC-e notes together with the functions that turn them into
 * codes, numbers and printed descriptions. Writers take the value and return text; the StrTo
 * readers take a bool reference first, through which they report whether the text was understood.
 * The functions ending in Descricao serve people, not parsing, and have no reader. Each enum's
 * members are matched to codes in the implementation, so a change here must be followed there.
 */
#pragma once
#include "fiscal_xml/Conversao.h"

// Code tables that only the NF-e / NFC-e use.

enum TfisFinalidadeNFe { fnNormal, fnComplementar, fnAjuste, fnDevolucao };
// What a request is about; it selects the service name through LayOutToServico and the schema
// through LayOutToSchema.
enum TLayOut {
    LayNfeRecepcao, LayNfeRetRecepcao, LayNfeCancelamento, LayNfeInutilizacao, LayNfeConsulta, LayNfeStatusServico,
    LayNfeCadastro, LayNFeCCe, LayNFeEvento, LayNFeEventoAN, LayNFeConsNFeDest, LayNFeDownloadNFe, LayNfeAutorizacao,
    LayNfeRetAutorizacao, LayAdministrarCSCNFCe, LayDistDFeInt, LayNFCeEPEC
};
// The order is binding: SchemaNFeToStr uses the value as an index into its name table and takes
// schManifDestOperNaoRealizada as the last. Add a member before that one, with its name at the
// same place in the table.
enum TSchemaNFe {
    schErro, schNfe, schcancNFe, schInutNFe, schEnvCCe, schEnvEventoCancNFe, schEnvConfRecebto, schEnvEPEC,
    schconsReciNFe, schconsSitNFe, schconsStatServ, schconsCad, schenvEvento, schconsNFeDest, schdownloadNFe,
    schretEnviNFe, schadmCscNFCe, schdistDFeInt, scheventoEPEC, schCancSubst, schPedProrrog1, schPedProrrog2,
    schCanPedProrrog1, schCanPedProrrog2, schManifDestConfirmacao, schManifDestCiencia, schManifDestDesconhecimento,
    schManifDestOperNaoRealizada
};
enum TStatusFxNFe {
    stIdle, stNFeStatusServico, stNFeRecepcao, stNFeRetRecepcao, stNFeConsulta, stNFeCancelamento, stNFeInutilizacao,
    stNFeRecibo, stNFeCadastro, stNFeEmail, stNFeCCe, stNFeEvento, stConsNFeDest, stDownloadNFe, stAdmCSCNFCe,
    stDistDFeInt, stEnvioWebService
};
enum TfisModeloDF { moNFe, moNFCe };
// DblToVersaoDF and VersaoDFToDbl name each member explicitly, so a new version needs its own
// threshold and case, and a text in VersaoDFToStr.
enum TfisVersaoDF { ve200, ve300, ve310, ve400 };
enum TfisVersaoQrCode { veqr000, veqr100, veqr200 };
enum TfisTipoOperacao { toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros };
enum TfisCondicaoVeiculo { cvAcabado, cvInacabado, cvSemiAcabado };
enum TfisTipoArma { taUsoPermitido, taUsoRestrito };
enum TfisIndEscala { ieRelevante, ieNaoRelevante, ieNenhum };
// The members follow the codes 0 to 4 and then 9, so the last one's value differs from its code.
enum TfisModalidadeFrete {
    mfContaEmitente, mfContaDestinatario, mfContaTerceiros, mfProprioRemetente, mfProprioDestinatario, mfSemFrete
};
enum TfisInformacoesDePagamento { eipNunca, eipAdicionais, eipQuadro };

QString FinNFeToStr(TfisFinalidadeNFe v);
TfisFinalidadeNFe StrToFinNFe(bool &ok, const QString &s);
QString ModeloDFToStr(TfisModeloDF v);
TfisModeloDF StrToModeloDF(bool &ok, const QString &s);
QString ModeloDFToPrefixo(TfisModeloDF v);
QString VersaoDFToStr(TfisVersaoDF v);
double VersaoDFToDbl(TfisVersaoDF v);
// Accepts any number, rounding down to a known version, so ok cannot serve to detect a wrong one.
TfisVersaoDF DblToVersaoDF(bool &ok, double versao);
QString VersaoQrCodeToStr(TfisVersaoQrCode v);
double VersaoQrCodeToDbl(TfisVersaoQrCode v);
QString TipoOperacaoToStr(TfisTipoOperacao v);
TfisTipoOperacao StrToTipoOperacao(bool &ok, const QString &s);
QString CondicaoVeiculoToStr(TfisCondicaoVeiculo v);
TfisCondicaoVeiculo StrToCondicaoVeiculo(bool &ok, const QString &s);
QString TipoArmaToStr(TfisTipoArma v);
TfisTipoArma StrToTipoArma(bool &ok, const QString &s);
QString IndEscalaToStr(TfisIndEscala v);
TfisIndEscala StrToIndEscala(bool &ok, const QString &s);
QString ModalidadeFreteToStr(TfisModalidadeFrete v);
TfisModalidadeFrete StrToModalidadeFrete(bool &ok, const QString &s);

QString LayOutToServico(TLayOut v);
TLayOut ServicoToLayOut(bool &ok, const QString &s);
TSchemaNFe LayOutToSchema(TLayOut v);
// Gives the schema's own name without its prefix, whereas SchemaEventoToStr gives an event code
// such as "e110111".
QString SchemaNFeToStr(TSchemaNFe v);
QString SchemaEventoToStr(TSchemaNFe v);

// NF-e event codes; the reader registered for the document kind "NFe".
TfisTpEvento StrToTpEventoNFe(bool &ok, const QString &s);

// Texts printed on the DANFE.
QString TipoOperacaoToDescricao(TfisTipoOperacao v);
QString CondicaoVeiculoToDescricao(TfisCondicaoVeiculo v);
QString TipoArmaToDescricao(TfisTipoArma v);
QString CondicaoVINToDescricao(const QString &s);
QString RestricaoVeiculoToDescricao(int v);
QString EspecieVeiculoToDescricao(int v);
// Takes the code as text and, like TipoCombustivelToDescricao, tolerates surrounding spaces and
// leading zeros.
QString CorDENATRANToDescricao(const QString &s);
QString TipoVeiculoToDescricao(int v);
QString TipoCombustivelToDescricao(const QString &s);
QString ModalidadeFreteToDescricao(TfisModalidadeFrete v, TfisVersaoDF versao);
