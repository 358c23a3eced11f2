/*
 * Checks the conversions between fiscal document codes and their C++ values in both directions.
 * Readers take a success flag and a text and return an enum value, falling back to a fixed value
 * with the flag false when the text is unknown; writers turn a value into its code, name or
 * description. Two tables pin single cases, including values whose written code belongs to another
 * value, and a template helper then walks whole enums, writing and rereading them. The remaining
 * tests cover the generic lookup pair, case-insensitive comparison, layout versions, event
 * converters registered per document type, and schema names.
 */
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/ConversaoNFe.h"
#include "fiscal_xml/FxDFeException.h"
#include <clocale>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

// The whole suite also runs under LC_ALL=pt_BR.UTF-8; there the locale must really be set.
TEST(Ambiente, LocaleExigidoPeloTesteEstaAtivo)
{
    // An unset variable yields an empty array, so an ordinary run skips this test. Only a run that
    // names a locale in the variable demands that it is active.
    const QByteArray exigido = qgetenv("MAVOPDV_EXIGIR_LOCALE");
    if (exigido.isEmpty())
        GTEST_SKIP() << "execução sem locale exigido";
    // The empty name makes setlocale take the locale from the environment. It returns null when
    // that locale cannot be set, and the fatal assertion below then ends the test before a
    // std::string is built from the null pointer.
    const char *atual = std::setlocale(LC_ALL, "");
    ASSERT_NE(atual, nullptr) << "não foi possível ativar " << exigido.constData();
    // A substring search is used because the returned name may contain more than the requested
    // locale, for instance when the categories differ.
    EXPECT_NE(std::string(atual).find(exigido.constData()), std::string::npos) << atual;
}

namespace {
// One row: write the value, read a text, and what the read must give.
struct TLeitura {
    // Label printed on failure. The rows share one loop, so this text is what identifies the
    // failing one.
    const char *tabela;
    const char *texto;
    // Held as int so that rows for unrelated enum types fit in the same array.
    int esperado;
    // Needed beside the value because a fallback can equal a genuine result: for CRT both "" and
    // "4" give crtRegimeNormal, but only "" counts as a success.
    bool ok;
    // Type-erased reader: it receives the success flag by reference, as the real conversion
    // functions do, and returns the enum value as an int.
    std::function<int(bool &, const QString &)> ler;
};

// Adapts a reader that returns an enum to the int signature of the table. The function is captured
// by value, so the returned object stays usable after this call ends. F is deduced from the
// argument, which therefore has to be a single function and not an overloaded name.
template <class T, class F>
std::function<int(bool &, const QString &)> L(F f)
{
    return [f](bool &ok, const QString &s) { return int(f(ok, s)); };
}
} // namespace

// Runs the reading table: known codes, codes in another letter case, empty texts and unknown
// texts. An empty text is no error in the rows that use it; it gives a value of its own such as
// cstVazio or ipNenhum, or a default such as crtRegimeNormal.
TEST(Conversao, LeituraDeCodigosComFallbackECaixa)
{
    // Some codes here are accepted on reading but not produced on writing. "91" reads as
    // cstICMSOutraUF and "10part" as cstPart10, while the writing test expects "90" and "10" for
    // those two values. RegTrib accepts both "0" and "3" for RTRegimeNormal. Codes must match in
    // full: "3" is not accepted for "03" in FormaPagamento and falls back to fpDinheiro with the
    // flag false.
    const TLeitura casos[] = {
        {"CSTIcms 91", "91", cstICMSOutraUF, true, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CSTIcms 10part", "10part", cstPart10, true, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CSTIcms 10PART", "10PART", cstPart10, true, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CSTIcms 90part", "90part", cstPart90, true, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CSTIcms 41rep", "41rep", cstRep41, true, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CSTIcms 60rep", "60rep", cstRep60, true, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CSTIcms 90", "90", cst90, true, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CSTIcms 41", "41", cst41, true, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CSTIcms 60", "60", cst60, true, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CSTIcms sn", "sn", cstICMSSN, true, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CSTIcms vazio", "", cstVazio, true, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CSTIcms 99", "99", cstVazio, false, L<TfisCSTIcms>(StrToCSTIcms)},
        {"CRT vazio", "", crtRegimeNormal, true, L<TfisCRT>(StrToCRT)},
        {"CRT 4", "4", crtRegimeNormal, false, L<TfisCRT>(StrToCRT)},
        {"CRT 1", "1", crtSimplesNacional, true, L<TfisCRT>(StrToCRT)},
        {"RegTrib 0", "0", RTRegimeNormal, true, L<TfisRegTrib>(StrToRegTrib)},
        {"RegTrib 3", "3", RTRegimeNormal, true, L<TfisRegTrib>(StrToRegTrib)},
        {"RegTrib 1", "1", RTSimplesNacional, true, L<TfisRegTrib>(StrToRegTrib)},
        {"RegTrib 2", "2", RTRegimeNormal, false, L<TfisRegTrib>(StrToRegTrib)},
        {"CSOSN 0", "0", csosnVazio, false, L<TfisCSOSNIcms>(StrToCSOSNIcms)},
        {"CSOSN vazio", "", csosnVazio, true, L<TfisCSOSNIcms>(StrToCSOSNIcms)},
        {"CSOSN 500", "500", csosn500, true, L<TfisCSOSNIcms>(StrToCSOSNIcms)},
        {"TipoEmissao 1", "1", teNormal, true, L<TfisTipoEmissao>(StrToTipoEmissao)},
        {"TipoEmissao A", "A", teNormal, false, L<TfisTipoEmissao>(StrToTipoEmissao)},
        {"TipoEmissao 9", "9", teOffLine, true, L<TfisTipoEmissao>(StrToTipoEmissao)},
        {"FormaPagamento 03", "03", fpCartaoCredito, true, L<TfisFormaPagamento>(StrToFormaPagamento)},
        {"FormaPagamento 3", "3", fpDinheiro, false, L<TfisFormaPagamento>(StrToFormaPagamento)},
        {"IndRat s", "s", irSim, true, L<TfisindRatISSQN>(StrToIndRatISSQN)},
        {"IndRat n", "n", irNao, true, L<TfisindRatISSQN>(StrToIndRatISSQN)},
        {"IndRegra t", "t", irTruncamento, true, L<TfisindRegra>(StrToIndRegra)},
        {"RegTribISSQN 0", "0", RTISSNenhum, true, L<TfisRegTribISSQN>(StrToRegTribISSQN)},
        {"RegTribISSQN 7", "7", RTISSNenhum, false, L<TfisRegTribISSQN>(StrToRegTribISSQN)},
        {"RegTribISSQN 6", "6", RTISSMEEPP, true, L<TfisRegTribISSQN>(StrToRegTribISSQN)},
        {"IndicadorTotal 1", "1", itSomaTotalNFe, true, L<TfisIndicadorTotal>(StrToIndicadorTotal)},
        {"IndicadorTotal x", "x", itNaoSomaTotalNFe, false, L<TfisIndicadorTotal>(StrToIndicadorTotal)},
        {"IndicadorPagamento vazio", "", ipNenhum, true, L<TfisIndicadorPagamento>(StrToIndicadorPagamento)},
        {"ISSQNcSitTrib i", "i", ISSQNcSitTribISENTA, true, L<TfisISSQNcSitTrib>(StrToISSQNcSitTrib)},
        {"ECFModRef 2d", "2d", ECFModRef2D, true, L<TfisECFModRef>(StrToECFModRef)},
        {"Pis 99", "99", pis99, true, L<TfisCstPis>(StrToCstPis)},
        {"Pis 10", "10", pis01, false, L<TfisCstPis>(StrToCstPis)},
        {"Cofins 75", "75", cof75, true, L<TfisCstCofins>(StrToCstCofins)},
        {"Ipi 55", "55", ipi55, true, L<TfisCstIpi>(StrToCstIpi)},
        {"Ipi 56", "56", ipi00, false, L<TfisCstIpi>(StrToCstIpi)},
        {"Motivo 16", "16", mdiOlimpiadaRio2016, true, L<TfisMotivoDesoneracaoICMS>(StrToMotivoDesoneracaoICMS)},
        {"Motivo 90", "90", mdiSolicitadoFisco, true, L<TfisMotivoDesoneracaoICMS>(StrToMotivoDesoneracaoICMS)},
        {"CodigoMP 99", "99", mpOutros, true, L<TfisCodigoMP>(StrToCodigoMP)},
        {"Incentivo 2", "2", iiNao, true, L<TfisindIncentivo>(StrToIndIncentivo)},
        {"Origem 8", "8", oeNacionalConteudoImportacaoSuperior70, true, L<TfisOrigemMercadoria>(StrToOrigemMercadoria)},
        {"Situacao 4", "4", snEncerrado, true, L<TSituacaoDFe>(StrToSituacaoDFe)},
        {"Modal 06", "06", mdMultimodal, true, L<TpcteModal>(StrToModal)},
        {"tpIntegra vazio", "", tiNaoInformado, true, L<TtpIntegra>(StrTotpIntegra)},
        {"TipoAutor 9", "9", taOutros, true, L<TfisTipoAutor>(StrToTipoAutor)},
        {"ViaTransp 12", "12", tvHandcarry, true, L<TfisTipoViaTransp>(StrToTipoViaTransp)},
        {"indIEDest 9", "9", inNaoContribuinte, true, L<TfisindIEDest>(StrToindIEDest)},
        {"ModeloDF 99", "99", moNFe, false, L<TfisModeloDF>(StrToModeloDF)},
        {"ModeloDF 65", "65", moNFCe, true, L<TfisModeloDF>(StrToModeloDF)},
        {"IndEscala vazio", "", ieNenhum, true, L<TfisIndEscala>(StrToIndEscala)},
        {"IndEscala n", "n", ieNaoRelevante, true, L<TfisIndEscala>(StrToIndEscala)},
        {"ModalidadeFrete 9", "9", mfSemFrete, true, L<TfisModalidadeFrete>(StrToModalidadeFrete)},
        {"ModalidadeFrete 5", "5", mfContaEmitente, false, L<TfisModalidadeFrete>(StrToModalidadeFrete)},
        {"TipoOperacao 0", "0", toOutros, true, L<TfisTipoOperacao>(StrToTipoOperacao)},
        {"Servico recepcaoevento", "recepcaoevento", LayNFeEventoAN, true, L<TLayOut>(ServicoToLayOut)},
        {"Servico NfeAutorizacao", "NfeAutorizacao", LayNfeAutorizacao, true, L<TLayOut>(ServicoToLayOut)},
        {"Servico x", "x", LayNfeRecepcao, false, L<TLayOut>(ServicoToLayOut)},
        {"EventoNFe 110112", "110112", teCancSubst, true, L<TfisTpEvento>(StrToTpEventoNFe)},
        {"EventoNFe 610610", "610610", teMDFeAutorizado, true, L<TfisTpEvento>(StrToTpEventoNFe)},
        {"EventoNFe 110113", "110113", teNaoMapeado, false, L<TfisTpEvento>(StrToTpEventoNFe)},
    };
    for (const auto &c : casos) {
        // The flag starts as the opposite of the expected result, so a reader that forgets to set
        // it fails the row instead of passing by luck.
        bool ok = !c.ok;
        EXPECT_EQ(c.ler(ok, QString::fromUtf8(c.texto)), c.esperado) << c.tabela;
        EXPECT_EQ(ok, c.ok) << c.tabela;
    }
}

// Pins the exact output of the writers, above all where a value cannot be recovered from its text.
// cstPart90 and cstICMSOutraUF both give "90", for example, and teCTeAutorizado gives "000000".
TEST(Conversao, EscritaDeCodigosIncluindoOsSoLidos)
{
    // The writers run while this array is being built, so the loop only compares finished strings.
    // Unknown input has several outcomes here: an empty text for CodigoUFToStr(90), a bare "NÃO
    // DEFINIDA" for CondicaoVINToDescricao("X"), and the given code followed directly by the
    // notice for others, as in 5 giving "5NÃO DEFINIDO". The freight description also depends on
    // the version: mfContaEmitente is "0 - EMITENTE" under ve310 but "0 - REMETENTE" under ve400.
    const std::pair<QString, const char *> casos[] = {
        {CSTIcmsToStr(cstICMSOutraUF), "90"}, {CSTIcmsToStr(cstPart10), "10"}, {CSTIcmsToStr(cstPart90), "90"},
        {CSTIcmsToStr(cstRep41), "41"},       {CSTIcmsToStr(cstRep60), "60"},  {CSTIcmsToStr(cstVazio), ""},
        {CSTIcmsToStr(cstICMSSN), "SN"},      {CSOSNIcmsToStr(csosnVazio), "0"}, {CRTToStr(crtRegimeNormal), "3"},
        {RegTribToStr(RTRegimeNormal), "3"},  {RegTribISSQNToStr(RTISSNenhum), "0"},
        {IndicadorTotalToStr(itSomaTotalNFe), "1"}, {IndEscalaToStr(ieNenhum), ""},
        {FormaPagamentoToStr(fpSemPagamento), "90"}, {BandeiraCartaoToStr(bcOutros), "99"},
        {CSTICMSToStrTagPos(cst41), "06"},    {CSTICMSToStrTagPos(cst45), ""}, {CSTICMSToStrTagPos(cstRep60), "10b"},
        {CSTICMSToStrTagPos(cstPart90), "10a"}, {CSOSNIcmsToStrTagPos(csosn400), "102"},
        {CSOSNIcmsToStrTagPos(csosn203), "202"}, {CSOSNIcmsToStrTagPos(csosnVazio), ""},
        {CSOSNIcmsToStrTagPosText(csosn300), "10d"}, {CSOSNIcmsToStrTagPosText(csosn900), "10h"},
        {FormaPagamentoToDescricao(fpCartaoCredito), "Cartão de Crédito"},
        {CodigoMPToDescricao(mpValeCombustivel), "Vale Combustível"},
        {IndicadorProcessoToDescricao(ipJusticaFederal), "JUSTIÇA FEDERAL"},
        {BandeiraCartaoToDescricao(bcDinersClub), "Diners Club"},
        {CodigoUFToStr(35), "SP"}, {CodigoUFToStr(90), ""}, {CodigoUFToStr(17), "TO"},
        {TpEventoToStr(teCCe), "110110"}, {TpEventoToStr(teCTeAutorizado), "000000"},
        {TpEventoToStr(teNaoMapeado), "-99999"}, {TpEventoToStr(teEncerramentoFisco), "310112"},
        {TpEventoToNome(teCancSubst), "CancelamentoPorSubstituicao"},
        {TpEventoToNome(teautorizadoRedespIntermed), "AutorizadoRedespIntermed"},
        {TpEventoToNome(teautorizadoServMultimodal), "AutorizadoServMultimodal"},
        {TpEventoToNome(teAlteracaoPoltrona), "AlteracaoPoltrona"}, {TpEventoToNome(teComprEntrega), ""},
        {TpEventoToNome(tePagamentoOperacao), ""}, {TpEventoToNome(teExcessoBagagem), "ExcessoBagagem"},
        {VersaoDFToStr(ve310), "3.10"}, {ModeloDFToPrefixo(moNFCe), "NFCe"}, {ModeloDFToPrefixo(moNFe), "NFe"},
        {LayOutToServico(LayNfeConsulta), "NfeConsultaProtocolo"}, {SchemaNFeToStr(schconsReciNFe), "consReciNFe"},
        {SchemaNFeToStr(schNfe), "Nfe"}, {SchemaNFeToStr(LayOutToSchema(LayNfeRetAutorizacao)), "retEnviNFe"},
        {SchemaEventoToStr(schEnvCCe), "e110110"}, {SchemaEventoToStr(schNfe), ""},
        {TipoOperacaoToDescricao(toVendaConcessionaria), "1-VENDA CONCESSIONÁRIA"},
        {CondicaoVINToDescricao("R"), "R-REMARCADO"}, {CondicaoVINToDescricao("X"), "NÃO DEFINIDA"},
        {RestricaoVeiculoToDescricao(5), "5NÃO DEFINIDO"}, {RestricaoVeiculoToDescricao(9), "9-OUTRAS"},
        {EspecieVeiculoToDescricao(7), "07-COLEÇÃO"}, {EspecieVeiculoToDescricao(8), "8NÃO DEFINIDA"},
        {CorDENATRANToDescricao("AZ"), "AZNÃO DEFINIDA"}, {CorDENATRANToDescricao("02"), "02-AZUL"},
        {TipoVeiculoToDescricao(26), "26-MOTOR-CASA"}, {TipoVeiculoToDescricao(0), "0NÃO DEFINIDO"},
        {TipoCombustivelToDescricao("18"), "18-GASOLINA/ELÉTRICO"}, {TipoCombustivelToDescricao("x"), "xNÃO DEFINIDO"},
        {ModalidadeFreteToDescricao(mfContaEmitente, ve310), "0 - EMITENTE"},
        {ModalidadeFreteToDescricao(mfContaEmitente, ve400), "0 - REMETENTE"},
        {ModalidadeFreteToDescricao(mfContaDestinatario, ve400), "1 - DESTINATARIO"},
    };
    // Both sides are compared as QString, with the expected literal decoded from UTF-8, so
    // accented descriptions do not depend on the active locale.
    for (const auto &[obtido, esperado] : casos)
        EXPECT_EQ(obtido, QString::fromUtf8(esperado));
}

// The loops count through enum values as integers, so they rely on the enumerators having no gaps
// and keeping their order. A value added between the bounds is covered at once; one added after
// the upper bound is not. In the last loop teNaoMapeado also satisfies the length of six, because
// "-99999" counts its minus sign.
TEST(Conversao, CodigosEscritosLidosDeVolta)
{
    // Every value with its own code reads back as itself.
    for (int v = ipVista; v <= ipNenhum; ++v) {
        bool ok;
        EXPECT_EQ(StrToIndicadorPagamento(ok, IndicadorPagamentoToStr(TfisIndicadorPagamento(v))), v);
    }
    for (int v = pis01; v <= pis99; ++v) {
        bool ok;
        EXPECT_EQ(StrToCstPis(ok, CstPisToStr(TfisCstPis(v))), v);
        EXPECT_TRUE(ok);
    }
    // Stops at cst90 because the variants share written codes with plain values: cstPart90 is
    // written as "90", which reads back as cst90.
    for (int v = cst00; v <= cst90; ++v) {
        bool ok;
        EXPECT_EQ(StrToCSTIcms(ok, CSTIcmsToStr(TfisCSTIcms(v))), v);
    }
    // Checks only that each layout has a service name. Names shared by several layouts could not
    // be read back to each of them.
    for (int v = LayNfeRecepcao; v <= LayNFCeEPEC; ++v)
        EXPECT_FALSE(LayOutToServico(TLayOut(v)).isEmpty()) << v;
    // Six-digit code for every event kind.
    for (int v = teNaoMapeado; v <= teEncerramentoFisco; ++v)
        EXPECT_EQ(TpEventoToStr(TfisTpEvento(v)).size(), 6) << v;
}

// Exercises the generic pair that works on two parallel lists, texts and values matched by
// position, with small local enum values instead of fiscal ones.
TEST(Conversao, ParGenericoUltimoVenceEFallback)
{
    enum E { a, b, c };
    // b stands at positions 0 and 2, whose texts are "1" and "3"; the last match wins, so "3" is
    // returned.
    EXPECT_EQ(ValorEnumToStr<E>(b, {"1", "2", "3"}, {b, a, b}), "3");
    // A value absent from the list gives an empty text and no error.
    EXPECT_EQ(ValorEnumToStr<E>(c, {"1", "2"}, {a, b}), "");
    bool ok = true;
    // An unknown text returns the first value of the list, here b, and clears the flag. That is
    // not the enum's zero value, so the order of the list decides the fallback.
    EXPECT_EQ(StrToValorEnum<E>(ok, "x", {"1", "2"}, {b, c}), b);
    EXPECT_FALSE(ok);
    // The text equals the second entry exactly and the first one apart from case; the later entry
    // must win, giving c. The flag is still false from the previous call, so the next check proves
    // that a success sets it to true.
    EXPECT_EQ(StrToValorEnum<E>(ok, "X", {"x", "X"}, {b, c}), c);
    EXPECT_TRUE(ok);
}

// Codes are matched as the general case-insensitive comparison matches them, whatever the text.
TEST(Conversao, CodigoComparadoComoAComparacaoGeral)
{
    // Mixes empty, numeric, ASCII and accented codes, so both a comparison of plain ASCII and one
    // that needs Unicode case folding are exercised.
    const char *codigos[] = {"", "0", "01", "ab", "AB", "tPag", "Não", "s", "k", "99"};
    // The hard texts are those where ASCII rules and Unicode folding disagree: the long s folds to
    // "s" and the Kelvin sign U+212A folds to "k". Surrounding blanks, a missing accent and
    // Arabic-Indic digits must still count as different.
    const QString textos[] = {"",   "0",  "01", "1",  "010", "Ab", "aB", "TPAG", "tpag", "NÃO", "não",
                              "Nao", "ſ", "S", "\u212A", "K", " 01", "01 ", "٠١"};
    // Compares every code with every text and takes the expected answer from QString::compare, so
    // no result is written by hand. A faster comparison may replace CodigoIgual only if it agrees
    // on all these pairs.
    for (const char *c : codigos)
        for (const QString &t : textos)
            EXPECT_EQ(CodigoIgual(t, c), t.compare(QString::fromUtf8(c), Qt::CaseInsensitive) == 0)
                << c << " | " << t.toStdString();
}

// Maps a number to the highest version that does not exceed it, with ve200 as the floor: 3.09 is
// below 3.1 and gives ve300, 5 gives ve400, and -1 gives ve200.
TEST(Conversao, VersoesDoLeiaute)
{
    const std::pair<double, TfisVersaoDF> casos[] = {{3.09, ve300}, {3.1, ve310}, {5, ve400}, {1.1, ve200},
                                                     {2, ve200},    {3, ve300},   {4, ve400}, {-1, ve200}};
    for (const auto &[n, v] : casos) {
        // Starts false to show that the call sets it. Numbers that match no version exactly, such
        // as 5 or -1, still count as a success here, unlike unknown text codes.
        bool ok = false;
        EXPECT_EQ(DblToVersaoDF(ok, n), v) << n;
        EXPECT_TRUE(ok);
    }
    EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve310), 3.1);
    EXPECT_DOUBLE_EQ(VersaoQrCodeToDbl(veqr200), 2);
    EXPECT_DOUBLE_EQ(VersaoQrCodeToDbl(veqr000), 0);
}

// Event codes are looked up through a converter chosen by document type. The name is matched
// without regard to case, as "NFE", "nfe" and "NFe" reach the same converter.
TEST(Conversao, RegistroDeEventosPorTipoDeDocumento)
{
    bool ok = false;
    EXPECT_EQ(StrToTpEventoDFe(ok, "210200", "NFE"), teManifDestConfirmacao);
    EXPECT_TRUE(ok);
    // A second registration under a known name changes nothing.
    RegistrarConversorTpEvento([](bool &k, const QString &) { k = true; return teGTV; }, "nfe");
    // The lambda above would have returned teGTV for any code, so getting the old value back shows
    // that the first converter is still in use.
    EXPECT_EQ(StrToTpEventoDFe(ok, "210200", "NFe"), teManifDestConfirmacao);
    // A new name is accepted, and its converter decides alone which codes are known: this one
    // takes only "110170". It is registered in lower case and found as "CTE".
    RegistrarConversorTpEvento([](bool &k, const QString &s) { k = s == "110170"; return k ? teGTV : teNaoMapeado; },
                               "cte");
    EXPECT_EQ(StrToTpEventoDFe(ok, "110170", "CTE"), teGTV);
    EXPECT_TRUE(ok);
    // The same code under a document type without a converter gives teNaoMapeado. The flag was
    // true after the previous call, so the check below proves that it is cleared.
    EXPECT_EQ(StrToTpEventoDFe(ok, "110170", "BPe"), teNaoMapeado);
    EXPECT_FALSE(ok);
}

TEST(Conversao, NomesDeSchemaDFe)
{
    // The version suffix from "_v" on is dropped and "sch" is put in front, so "resNFe_v1.01" is
    // looked up as "schresNFe". A name that already starts with "sch" gets no second prefix, and
    // letter case does not matter.
    EXPECT_EQ(StrToSchemaDFe("resNFe_v1.01"), schresNFe);
    EXPECT_EQ(StrToSchemaDFe("procNFe"), schprocNFe);
    EXPECT_EQ(StrToSchemaDFe("schprocEventoBPe"), schprocEventoBPe);
    EXPECT_EQ(StrToSchemaDFe("PROCCTEOS_v3.00"), schprocCTeOS);
    // Unlike the code readers, this conversion has no flag and throws on an unknown name. A try
    // block is used because the message is checked too: it quotes the normalized name "schresXYZ",
    // not the text passed in.
    try {
        StrToSchemaDFe("resXYZ_v1.00");
        FAIL() << "deveria recusar";
    } catch (const EFxDFeException &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("\"schresXYZ\" não é um valor TSchemaDFe válido."));
    }
}

namespace {
// Every value with a code of its own reads back as itself, with success; `aliases` are the values
// written with another value's code (they read back as that value).
template <class T>
void idaEVolta(const char *nome, QString (*escrever)(T), T (*ler)(bool &, const QString &), int ultimo,
               std::initializer_list<int> aliases = {})
{
    // Counts from zero, so the enum must start there and have no gaps up to the given last value.
    // T is deduced from both function pointers, which makes the compiler reject a writer and a
    // reader of different enums.
    for (int v = 0; v <= ultimo; ++v) {
        // Skipped values get no check at all, so an entry added to the alias list removes that
        // value from the test.
        if (std::find(aliases.begin(), aliases.end(), v) != aliases.end())
            continue;
        // Reset for each value, so a success left over from the previous one cannot hide a failed
        // read.
        bool ok = false;
        const QString codigo = escrever(T(v));
        EXPECT_EQ(int(ler(ok, codigo)), v) << nome << " valor " << v << " código " << codigo.toStdString();
        EXPECT_TRUE(ok) << nome << " valor " << v;
        // A second read with the code in lower case, so "SN" for cstICMSSN also has to be
        // recognized as "sn".
        bool ok2 = false;
        EXPECT_EQ(int(ler(ok2, codigo.toLower())), v) << nome << " em minúsculas";
    }
}
} // namespace

// Walks each enum from zero to the last value named in the call. When an enum grows at its end,
// the bound here must move with it or the new value goes untested.
TEST(Conversao, TodasAsTabelasIdaEVolta)
{
    idaEVolta("IndicadorPagamento", IndicadorPagamentoToStr, StrToIndicadorPagamento, ipNenhum);
    idaEVolta("TipoImpressao", TipoImpressaoToStr, StrToTipoImpressao, tiMsgEletronica);
    idaEVolta("TipoEmissao", TipoEmissaoToStr, StrToTipoEmissao, teOffLine);
    idaEVolta("TipoAmbiente", TipoAmbienteToStr, StrToTipoAmbiente, taHomologacao);
    idaEVolta("ProcessoEmissao", ProcessoEmissaoToStr, StrToProcessoEmissao, peContribuinteAplicativoFisco);
    idaEVolta("OrigemMercadoria", OrigemMercadoriaToStr, StrToOrigemMercadoria, oeNacionalConteudoImportacaoSuperior70);
    // csosnVazio is left out because it is written as "0", and reading "0" returns csosnVazio but
    // with the flag false, which the helper would report as a failure.
    idaEVolta("CSOSNIcms", CSOSNIcmsToStr, StrToCSOSNIcms, csosn900, {csosnVazio});
    // The values left out are written with the code of a plain one; cstICMSOutraUF, for example,
    // becomes "90" and reads back as cst90. cstICMSSN and cstVazio have codes of their own, "SN"
    // and the empty text, and so stay in.
    idaEVolta("CSTIcms", CSTIcmsToStr, StrToCSTIcms, cstRep60, {cstPart10, cstPart90, cstRep41, cstICMSOutraUF, cstRep60});
    idaEVolta("DeterminacaoBaseIcms", DeterminacaoBaseIcmsToStr, StrToDeterminacaoBaseIcms, dbiNenhum);
    idaEVolta("DeterminacaoBaseIcmsST", DeterminacaoBaseIcmsSTToStr, StrToDeterminacaoBaseIcmsST, dbisValordaOperacao);
    idaEVolta("MotivoDesoneracaoICMS", MotivoDesoneracaoICMSToStr, StrToMotivoDesoneracaoICMS, mdiSolicitadoFisco);
    idaEVolta("CstIpi", CstIpiToStr, StrToCstIpi, ipi55);
    idaEVolta("CstPis", CstPisToStr, StrToCstPis, pis99);
    idaEVolta("CstCofins", CstCofinsToStr, StrToCstCofins, cof99);
    idaEVolta("IndicadorProcesso", IndicadorProcessoToStr, StrToIndicadorProcesso, ipOutros);
    idaEVolta("CRT", CRTToStr, StrToCRT, crtRegimeNormal);
    idaEVolta("IndicadorTotal", IndicadorTotalToStr, StrToIndicadorTotal, itNaoSomaTotalNFe);
    idaEVolta("ECFModRef", ECFModRefToStr, StrToECFModRef, ECFModRef2D);
    idaEVolta("ISSQNcSitTrib", ISSQNcSitTribToStr, StrToISSQNcSitTrib, ISSQNcSitTribISENTA);
    idaEVolta("DestinoOperacao", DestinoOperacaoToStr, StrToDestinoOperacao, doExterior);
    idaEVolta("ConsumidorFinal", ConsumidorFinalToStr, StrToConsumidorFinal, cfConsumidorFinal);
    idaEVolta("PresencaComprador", PresencaCompradorToStr, StrToPresencaComprador, pcOutros);
    idaEVolta("FormaPagamento", FormaPagamentoToStr, StrToFormaPagamento, fpPagamentoInstantaneo);
    // A round trip only proves that writer and reader agree with each other; the same wrong code
    // in both would pass. The literal "17" is therefore fixed here.
    EXPECT_EQ(FormaPagamentoToStr(fpPagamentoInstantaneo), QStringLiteral("17"));
    EXPECT_EQ(FormaPagamentoToDescricao(fpPagamentoInstantaneo), QStringLiteral("Pagamento Instantâneo (PIX)"));
    idaEVolta("BandeiraCartao", BandeiraCartaoToStr, StrToBandeiraCartao, bcOutros);
    idaEVolta("RegTrib", RegTribToStr, StrToRegTrib, RTRegimeNormal);
    idaEVolta("RegTribISSQN", RegTribISSQNToStr, StrToRegTribISSQN, RTISSNenhum);
    idaEVolta("IndRatISSQN", IndRatISSQNToStr, StrToIndRatISSQN, irNao);
    idaEVolta("IndRegra", IndRegraToStr, StrToIndRegra, irTruncamento);
    idaEVolta("CodigoMP", CodigoMPToStr, StrToCodigoMP, mpOutros);
    idaEVolta("indIEDest", indIEDestToStr, StrToindIEDest, inNaoContribuinte);
    idaEVolta("TipoViaTransp", TipoViaTranspToStr, StrToTipoViaTransp, tvHandcarry);
    idaEVolta("TipoIntermedio", TipoIntermedioToStr, StrToTipoIntermedio, tiEncomenda);
    idaEVolta("indISS", indISSToStr, StrToindISS, iiExigSuspProcessoAdm);
    idaEVolta("IndIncentivo", IndIncentivoToStr, StrToIndIncentivo, iiNao);
    idaEVolta("TipoAutor", TipoAutorToStr, StrToTipoAutor, taOutros);
    idaEVolta("IndOperacao", IndOperacaoToStr, StrToIndOperacao, ioRevogaCSC);
    idaEVolta("tpIntegra", tpIntegraToStr, StrTotpIntegra, tiPagNaoIntegrado);
    idaEVolta("TipoNFe", TipoNFeToStr, StrToTipoNFe, tnSaida);
    idaEVolta("FinNFe", FinNFeToStr, StrToFinNFe, fnDevolucao);
    idaEVolta("ModeloDF", ModeloDFToStr, StrToModeloDF, moNFCe);
    idaEVolta("TipoOperacao", TipoOperacaoToStr, StrToTipoOperacao, toOutros);
    idaEVolta("CondicaoVeiculo", CondicaoVeiculoToStr, StrToCondicaoVeiculo, cvSemiAcabado);
    idaEVolta("TipoArma", TipoArmaToStr, StrToTipoArma, taUsoRestrito);
    idaEVolta("IndEscala", IndEscalaToStr, StrToIndEscala, ieNenhum);
    idaEVolta("ModalidadeFrete", ModalidadeFreteToStr, StrToModalidadeFrete, mfSemFrete);
    // The two layouts left out do not read back as themselves. A service name maps to a single
    // layout; the reading table expects "recepcaoevento" to give LayNFeEventoAN.
    idaEVolta("LayOut", LayOutToServico, ServicoToLayOut, LayNFCeEPEC, {LayNFeCCe, LayNFeEvento});
}
