/*
 * Turns the enumerated values of NF-e and NFC-e notes into their code texts, reads codes back, and
 * gives the descriptions printed for people. The two-way tables keep codes and enumerators in
 * parallel lists handed to ValorEnumToStr and StrToValorEnum, so position alone ties a code to its
 * value. A web service layout leads on to a service name or to a schema, and a schema to its own
 * name or its event code. Descriptions chosen by a plain number go through porNumero, with
 * lerInteiro first where the number arrives as text. The functions hold no changing state and can
 * be called in any order.
 */
#include "fiscal_xml/ConversaoNFe.h"

// Lets a braced list travel through a macro as one argument. Parentheses protect the commas from
// the preprocessor and braces do not, so a bare {"1", "2"} given to CONV would be split into two
// arguments.
#define L(...) {__VA_ARGS__}
// Defines the writer and the reader of one enum from the same C and V lists, so the two directions
// cannot drift apart. Entry i of C belongs to entry i of V: insert, remove or move entries in both
// together.
#define CONV(T, ToStr, StrTo, C, V)                                                                          \
    QString ToStr(T v) { return ValorEnumToStr<T>(v, C, V); }                                                \
    T StrTo(bool &ok, const QString &s) { return StrToValorEnum<T>(ok, s, C, V); }

// The C++ value of an enumerator is not its code, so a cast cannot replace these functions:
// toVendaConcessionaria is 0 but is written "1", while "0" is toOutros, and mfSemFrete is 5 but is
// written "9".
CONV(TfisFinalidadeNFe, FinNFeToStr, StrToFinNFe, L("1", "2", "3", "4"),
     L(fnNormal, fnComplementar, fnAjuste, fnDevolucao))
CONV(TfisModeloDF, ModeloDFToStr, StrToModeloDF, L("55", "65"), L(moNFe, moNFCe))
CONV(TfisTipoOperacao, TipoOperacaoToStr, StrToTipoOperacao, L("1", "2", "3", "0"),
     L(toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros))
CONV(TfisCondicaoVeiculo, CondicaoVeiculoToStr, StrToCondicaoVeiculo, L("1", "2", "3"),
     L(cvAcabado, cvInacabado, cvSemiAcabado))
CONV(TfisTipoArma, TipoArmaToStr, StrToTipoArma, L("0", "1"), L(taUsoPermitido, taUsoRestrito))
CONV(TfisIndEscala, IndEscalaToStr, StrToIndEscala, L("S", "N", ""), L(ieRelevante, ieNaoRelevante, ieNenhum))
CONV(TfisModalidadeFrete, ModalidadeFreteToStr, StrToModalidadeFrete, L("0", "1", "2", "3", "4", "9"),
     L(mfContaEmitente, mfContaDestinatario, mfContaTerceiros, mfProprioRemetente, mfProprioDestinatario, mfSemFrete))

QString ModeloDFToPrefixo(TfisModeloDF v)
{
    // Only moNFCe is tested, so any other value takes the NFe prefix.
    return v == moNFCe ? QStringLiteral("NFCe") : QStringLiteral("NFe");
}

// The texts carry two decimals, which formatting the number from VersaoDFToDbl would not give by
// itself: ve310 is "3.10" here and 3.1 there.
QString VersaoDFToStr(TfisVersaoDF v)
{
    return ValorEnumToStr<TfisVersaoDF>(v, L("2.00", "3.00", "3.10", "4.00"), L(ve200, ve300, ve310, ve400));
}

double VersaoDFToDbl(TfisVersaoDF v)
{
    switch (v) {
    case ve200: return 2.0;
    case ve300: return 3.0;
    case ve310: return 3.1;
    case ve400: return 4.0;
    }
    // Reached only by a value outside the enum, such as one cast from an integer; 0.0 is no
    // version's number.
    return 0.0;
}

// Takes the highest known version not above the number, so 3.05 gives ve300 and 5.0 gives ve400;
// anything below 3.0, even 1.0, gives ve200. No input is refused: ok is true whatever the number.
TfisVersaoDF DblToVersaoDF(bool &ok, double versao)
{
    ok = true;
    if (versao < 3.0)
        return ve200;
    // The test must stay strict and use the same literal as VersaoDFToDbl, so that 3.1 goes on to
    // ve310. A 3.1 that has passed through a float is about 3.0999999 and lands on ve300.
    if (versao < 3.1)
        return ve300;
    if (versao < 4.0)
        return ve310;
    return ve400;
}

QString VersaoQrCodeToStr(TfisVersaoQrCode v)
{
    return ValorEnumToStr<TfisVersaoQrCode>(v, L("0", "1", "2"), L(veqr000, veqr100, veqr200));
}

double VersaoQrCodeToDbl(TfisVersaoQrCode v)
{
    // veqr000 has no branch of its own: it shares 0.0 with any value outside the enum.
    return v == veqr100 ? 1.0 : v == veqr200 ? 2.0 : 0.0;
}

// Shared by LayOutToServico and ServicoToLayOut and paired by position with SERVICOS. A new layout
// needs an entry at the same place in both lists, and a case in LayOutToSchema.
#define LAYOUTS                                                                                              \
    L(LayNfeRecepcao, LayNfeRetRecepcao, LayNfeCancelamento, LayNfeInutilizacao, LayNfeConsulta, LayNfeStatusServico, \
      LayNfeCadastro, LayNFeCCe, LayNFeEvento, LayNFeEventoAN, LayNFeConsNFeDest, LayNFeDownloadNFe,                 \
      LayNfeAutorizacao, LayNfeRetAutorizacao, LayAdministrarCSCNFCe, LayDistDFeInt, LayNFCeEPEC)
// "RecepcaoEvento" stands three times on purpose of position: LayNFeCCe, LayNFeEvento and
// LayNFeEventoAN are served under one name, and dropping a repeat would shift every later name
// onto the wrong layout.
#define SERVICOS                                                                                             \
    L("NfeRecepcao", "NfeRetRecepcao", "NfeCancelamento", "NfeInutilizacao", "NfeConsultaProtocolo",             \
      "NfeStatusServico", "NfeConsultaCadastro", "RecepcaoEvento", "RecepcaoEvento", "RecepcaoEvento",            \
      "NfeConsultaDest", "NfeDownloadNF", "NfeAutorizacao", "NfeRetAutorizacao", "AdministrarCSCNFCe",            \
      "NFeDistribuicaoDFe", "EventoEPEC")

QString LayOutToServico(TLayOut v)
{
    return ValorEnumToStr<TLayOut>(v, SERVICOS, LAYOUTS);
}

// Not a full inverse of LayOutToServico: "RecepcaoEvento" belongs to three layouts, so the name
// alone cannot tell a caller which of them was meant.
TLayOut ServicoToLayOut(bool &ok, const QString &s)
{
    return StrToValorEnum<TLayOut>(ok, s, SERVICOS, LAYOUTS);
}

// Several layouts may share a schema: both LayNfeRecepcao and LayNfeAutorizacao give schNfe, and
// the three event layouts give schenvEvento, so the layout cannot be recovered from the result.
TSchemaNFe LayOutToSchema(TLayOut v)
{
    // Without a default label the compiler can warn when a new TLayOut member has no case; a value
    // that matches none falls through to schErro.
    switch (v) {
    case LayNfeRecepcao: return schNfe;
    case LayNfeRetRecepcao: return schconsReciNFe;
    case LayNfeCancelamento: return schcancNFe;
    case LayNfeInutilizacao: return schInutNFe;
    case LayNfeConsulta: return schconsSitNFe;
    case LayNfeStatusServico: return schconsStatServ;
    case LayNfeCadastro: return schconsCad;
    case LayNFeCCe:
    case LayNFeEvento:
    case LayNFeEventoAN: return schenvEvento;
    case LayNFeConsNFeDest: return schconsNFeDest;
    case LayNFeDownloadNFe: return schdownloadNFe;
    case LayNfeAutorizacao: return schNfe;
    case LayNfeRetAutorizacao: return schretEnviNFe;
    case LayAdministrarCSCNFCe: return schadmCscNFCe;
    case LayDistDFeInt: return schdistDFeInt;
    case LayNFCeEPEC: return scheventoEPEC;
    }
    return schErro;
}

QString SchemaNFeToStr(TSchemaNFe v)
{
    // Indexed directly by the enum value, so the names must follow the declaration order of
    // TSchemaNFe exactly.
    static const char *const nomes[] = {
        "schErro", "schNfe", "schcancNFe", "schInutNFe", "schEnvCCe", "schEnvEventoCancNFe", "schEnvConfRecebto",
        "schEnvEPEC", "schconsReciNFe", "schconsSitNFe", "schconsStatServ", "schconsCad", "schenvEvento",
        "schconsNFeDest", "schdownloadNFe", "schretEnviNFe", "schadmCscNFCe", "schdistDFeInt", "scheventoEPEC",
        "schCancSubst", "schPedProrrog1", "schPedProrrog2", "schCanPedProrrog1", "schCanPedProrrog2",
        "schManifDestConfirmacao", "schManifDestCiencia", "schManifDestDesconhecimento",
        "schManifDestOperNaoRealizada"};
    // Catches a name added or forgotten, but not two names swapped, since only the count is
    // compared with the last enumerator.
    static_assert(sizeof(nomes) / sizeof(nomes[0]) == schManifDestOperNaoRealizada + 1, "one name per schema");
    const int i = int(v);
    // A value cast from outside the enum would index past the table; it gives a null string
    // instead.
    if (i < 0 || i > int(schManifDestOperNaoRealizada))
        return QString();
    // Skips the three letters "sch" that begin each name, so schcancNFe gives "cancNFe" and
    // schErro gives "Erro".
    return QString::fromLatin1(nomes[i] + 3);
}

QString SchemaEventoToStr(TSchemaNFe v)
{
    // Covers only the schemas tied to one event. The cancellation code e110111 hangs on
    // schcancNFe, not on schEnvEventoCancNFe, which has no entry here.
    return ValorEnumToStr<TSchemaNFe>(
        v, L("e110110", "e110111", "e110112", "e110140", "e111500", "e111501", "e111502", "e111503", "e210200",
             "e210210", "e210220", "e210240"),
        L(schEnvCCe, schcancNFe, schCancSubst, schEnvEPEC, schPedProrrog1, schPedProrrog2, schCanPedProrrog1,
          schCanPedProrrog2, schManifDestConfirmacao, schManifDestCiencia, schManifDestDesconhecimento,
          schManifDestOperNaoRealizada));
}

TfisTpEvento StrToTpEventoNFe(bool &ok, const QString &s)
{
    // The "-99999" entry is the text form of teNaoMapeado itself. The later codes do not follow
    // numeric order, so only the matching place in the second list counts.
    return StrToValorEnum<TfisTpEvento>(
        ok, s,
        L("-99999", "110110", "110111", "110112", "110140", "111500", "111501", "111502", "111503", "210200", "210210",
          "210220", "210240", "610600", "610614", "790700", "990900", "990910", "110180", "610554", "610510", "610615",
          "610610"),
        L(teNaoMapeado, teCCe, teCancelamento, teCancSubst, teEPECNFe, tePedProrrog1, tePedProrrog2, teCanPedProrrog1,
          teCanPedProrrog2, teManifDestConfirmacao, teManifDestCiencia, teManifDestDesconhecimento,
          teManifDestOperNaoRealizada, teRegistroCTe, teMDFeAutorizadoComCTe, teAverbacaoExportacao,
          teVistoriaSuframa, teConfInternalizacao, teComprEntrega, teRegPasAutMDFeComCte, teRegPasNfeProMDFe,
          teCancelamentoMDFeAutComCTe, teMDFeAutorizado));
}

QString TipoOperacaoToDescricao(TfisTipoOperacao v)
{
    return ValorEnumToStr<TfisTipoOperacao>(
        v, L("1-VENDA CONCESSIONÁRIA", "2-FAT. DIRETO CONS. FINAL", "3-VENDA DIRETA", "0-OUTROS"),
        L(toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros));
}

QString CondicaoVeiculoToDescricao(TfisCondicaoVeiculo v)
{
    return ValorEnumToStr<TfisCondicaoVeiculo>(v, L("1-ACABADO", "2-INACABADO", "3-SEMI-ACABADO"),
                                               L(cvAcabado, cvInacabado, cvSemiAcabado));
}

QString TipoArmaToDescricao(TfisTipoArma v)
{
    return ValorEnumToStr<TfisTipoArma>(v, L("0-USO PERMITIDO", "1-USO RESTRITO"), L(taUsoPermitido, taUsoRestrito));
}

QString CondicaoVINToDescricao(const QString &s)
{
    // The match is exact: a lower-case "r" or a letter with a space beside it ends as undefined.
    if (s == QLatin1String("R"))
        return QStringLiteral("R-REMARCADO");
    if (s == QLatin1String("N"))
        return QStringLiteral("N-NORMAL");
    return QStringLiteral("NÃO DEFINIDA");
}

namespace {
// Picks a text by position, counting from 1, and returns resto for a number outside the list. With
// seven texts, 7 gives the last one while 0 and 8 give resto. The digits inside a text play no
// part in the choice, so a text inserted midway renumbers all after it.
QString porNumero(int v, std::initializer_list<const char *> textos, const QString &resto)
{
    // textos[i] belongs to the number i + 1
    if (v >= 1 && v <= int(textos.size()))
        return QString::fromUtf8(textos.begin()[v - 1]);
    return resto;
}

// Unreadable text becomes 0, which lies below porNumero's range and so leads to the fallback text.
// Leading zeros are harmless in base 10: " 08" gives 8.
int lerInteiro(const QString &s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}
} // namespace

QString RestricaoVeiculoToDescricao(int v)
{
    // Uses a switch rather than porNumero because the codes start at 0 and jump from 4 to 9.
    switch (v) {
    case 0: return QStringLiteral("0-NÃO HÁ");
    case 1: return QStringLiteral("1-ALIENAÇÃO FIDUCIÁRIA");
    case 2: return QStringLiteral("2-RESERVA DE DOMICÍLIO");
    case 3: return QStringLiteral("3-RESERVA DE DOMÍNIO");
    case 4: return QStringLiteral("4-PENHOR DE VEÍCULOS");
    case 9: return QStringLiteral("9-OUTRAS");
    default: return QString::number(v) + QStringLiteral("NÃO DEFINIDO");
    }
}

QString EspecieVeiculoToDescricao(int v)
{
    return porNumero(v, L("01-PASSAGEIRO", "02-CARGA", "03-MISTO", "04-CORRIDA", "05-TRAÇÃO", "06-ESPECIAL", "07-COLEÇÃO"),
                     QString::number(v) + QStringLiteral("NÃO DEFINIDA"));
}

QString CorDENATRANToDescricao(const QString &s)
{
    // The fallback repeats the text as received, not the number read, so an unreadable code stays
    // visible in the output. For example "04" reads as 4 and gives "04-BRANCA".
    return porNumero(lerInteiro(s),
                     L("01-AMARELO", "02-AZUL", "03-BEGE", "04-BRANCA", "05-CINZA", "06-DOURADA", "07-GRENÁ",
                       "08-LARANJA", "09-MARROM", "10-PRATA", "11-PRETA", "12-ROSA", "13-ROXA", "14-VERDE",
                       "15-VERMELHA", "16-FANTASIA"),
                     s + QStringLiteral("NÃO DEFINIDA"));
}

QString TipoVeiculoToDescricao(int v)
{
    return porNumero(v,
                     L("01-BICICLETA", "02-CICLOMOTOR", "03-MOTONETA", "04-MOTOCICLETA", "05-TRICICLO", "06-AUTOMÓVEL",
                       "07-MICROONIBUS", "08-ONIBUS", "09-BONDE", "10-REBOQUE", "11-SEMI-REBOQUE", "12-CHARRETE",
                       "13-CAMIONETA", "14-CAMINHÃO", "15-CARROÇA", "16-CARRO DE MÃO", "17-CAMINHÃO TRATOR",
                       "18-TRATOR DE RODAS", "19-TRATOR DE ESTEIRAS", "20-TRATOR MISTO", "21-QUADRICICLO",
                       "22-CHASSI/PLATAFORMA", "23-CAMINHONETE", "24-SIDE-CAR", "25-UTILITÁRIO", "26-MOTOR-CASA"),
                     QString::number(v) + QStringLiteral("NÃO DEFINIDO"));
}

QString TipoCombustivelToDescricao(const QString &s)
{
    return porNumero(lerInteiro(s),
                     L("01-ÁLCOOL", "02-GASOLINA", "03-DIESEL", "04-GASOGÊNIO", "05-GÁS METANO",
                       "06-ELETRICO/F INTERNA", "07-ELETRICO/F EXTERNA", "08-GASOLINA/GNC", "09-ÁLCOOL/GNC",
                       "10-DIESEL / GNC", "11-VIDE CAMPO OBSERVAÇÃO", "12-ÁLCOOL/GNV", "13-GASOLINA/GNV",
                       "14-DIESEL/GNV", "15-GÁS NATURAL VEICULAR", "16-ÁLCOOL/GASOLINA", "17-GASOLINA/ÁLCOOL/GNV",
                       "18-GASOLINA/ELÉTRICO"),
                     s + QStringLiteral("NÃO DEFINIDO"));
}

// The version changes the wording of codes 0 and 1 only. Just ve400 is compared, so a version
// added to the enum later would take the older wording until these tests are widened.
QString ModalidadeFreteToDescricao(TfisModalidadeFrete v, TfisVersaoDF versao)
{
    switch (v) {
    case mfContaEmitente:
        return versao == ve400 ? QStringLiteral("0 - REMETENTE") : QStringLiteral("0 - EMITENTE");
    case mfContaDestinatario:
        return versao == ve400 ? QStringLiteral("1 - DESTINATARIO") : QStringLiteral("1 - DEST/REM");
    case mfContaTerceiros: return QStringLiteral("2 - TERCEIROS");
    case mfProprioRemetente: return QStringLiteral("3 - PROP/REMT");
    case mfProprioDestinatario: return QStringLiteral("4 - PROP/DEST");
    case mfSemFrete: return QStringLiteral("9 - SEM FRETE");
    }
    return QString();
}
