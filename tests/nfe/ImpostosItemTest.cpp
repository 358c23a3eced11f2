// The tax groups of an assembled item from the columns of its row: the ICMS codes and the fuel
// hand-over, the interstate share for a final consumer, IPI, import tax, PIS and COFINS, and the
// codes outside the layout refused with the column's name.
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "nfe/ImpostosItem.h"
#include "support/QtPrinters.h"
#include <gtest/gtest.h>
#include <functional>

using namespace fis;

namespace {

// Amounts are parsed from text, so the expected values do not pass through floating point.
Currency C(const char *v) { return Currency::parse(QString::fromLatin1(v)); }

// The row the cases start from, with every column as text. The base of 1000.00 keeps the results
// easy to follow, and a cstIPI of -1 means that the item has no IPI. Tests change single columns
// on a copy.
TLinhaItem linha(const QString &cstICMS)
{
    return TLinhaItem{{"cstICMS", cstICMS}, {"orig", "0"},          {"bcICMS", "1000.00"}, {"pICMS", "18.00"},
                      {"vICMS", "180.00"},  {"pICMSST", "18.00"},   {"pFCPSTRet", "2.00"}, {"cstIPI", "-1"},
                      {"cstPIS", "01"},     {"cstCOFINS", "01"},    {"codCfop", "5102"},   {"pICMSUFDest", "18.00"},
                      {"pFCPUFDest", "2.00"}};
}

// Returns the message of an EMavoError, or an empty string if nothing was raised. An exception of
// another type passes through and fails the test.
QString erroDe(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EMavoError &e) {
        return e.message();
    }
    return QString();
}

TEST(ImpostosItemTest, CodigosDoICMSERepasseDeCombustivel)
{
    struct Caso {
        const char *cst;
        bool nfe55;
        int anp;
        TfisCSTIcms esperadoCST;
        TfisCSOSNIcms esperadoCSOSN;
        const char *erro;
    };
    // Three-digit codes cover both lists: 060 is a CST and 102 a CSOSN, and the group's other
    // field stays empty. The two-digit form 60 is accepted, a single 6 is not. The listed fuel
    // codes turn 60 into cstRep60, but only for NF-e; the same code on an NFC-e, or with CST 00,
    // changes nothing.
    const Caso casos[] = {
        {"060", true, 0, cst60, csosnVazio, ""},
        {"060", true, 320102001, cstRep60, csosnVazio, ""},
        {"060", true, 820101020, cstRep60, csosnVazio, ""},
        {"060", false, 320102001, cst60, csosnVazio, ""},
        {"000", true, 320102001, cst00, csosnVazio, ""},
        {"102", true, 0, cstVazio, csosn102, ""},
        {"60", true, 0, cst60, csosnVazio, ""},
        {"00", false, 0, cst00, csosnVazio, ""},
        {"40", false, 0, cst40, csosnVazio, ""},
        {"60", true, 320102001, cstRep60, csosnVazio, ""},
        {"6", true, 0, cstVazio, csosnVazio, " CstICMS inválido"},
        {"55", true, 0, cstVazio, csosnVazio, " CstICMS inválido"},
        {"055", true, 0, cstVazio, csosnVazio, " CstICMS inválido"},
        {"999", true, 0, cstVazio, csosnVazio, " CstICMS inválido"},
        {"0x0", true, 0, cstVazio, csosnVazio, " CstICMS inválido"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.cst) + (c.nfe55 ? " NF-e " : " NFC-e ") + std::to_string(c.anp));
        TICMS icms;
        TContextoItem ctx;
        ctx.nfe55 = c.nfe55;
        const QString erro = erroDe([&] { PreencherICMSItem(icms, linha(c.cst), c.anp, ctx); });
        EXPECT_EQ(erro, QString::fromUtf8(c.erro));
        // After a refusal only the message matters; the contents of the group are not checked.
        if (!erro.isEmpty())
            continue;
        EXPECT_EQ(icms.CST, c.esperadoCST);
        EXPECT_EQ(icms.CSOSN, c.esperadoCSOSN);
        const bool st = c.esperadoCST == cst60 || c.esperadoCST == cstRep60;
        // For code 60 the rate is the sum of two columns, pICMSST 18 and pFCPSTRet 2, which gives
        // 20. Under the other codes it must stay zero.
        EXPECT_EQ(icms.pST, st ? Currency(20) : Currency());
    }
    // CSOSN 101 keeps its credit but no ICMS of its own
    TICMS icms;
    // The credit is taken from the row's ordinary ICMS columns, pICMS 18.00 and vICMS 180.00, so
    // the zeros checked below show that the same amounts are not declared twice.
    PreencherICMSItem(icms, linha("101"), 0, TContextoItem());
    EXPECT_EQ(icms.pCredSN, Currency(18));
    EXPECT_EQ(icms.vCredICMSSN, Currency(180));
    EXPECT_EQ(icms.pICMS, Currency());
    EXPECT_EQ(icms.vICMS, Currency());
    TICMS origem;
    EXPECT_EQ(erroDe([&] {
                  TLinhaItem l = linha("060");
                  l["orig"] = "X";
                  PreencherICMSItem(origem, l, 0, TContextoItem());
              }),
              QStringLiteral(" Orig inválido"));
}

TEST(ImpostosItemTest, PartilhaInterestadualParaConsumidorFinal)
{
    struct Caso {
        int ano;
        const char *ufEmit, *ufDest;
        int cPais;
        const char *pInter, *vDest, *vRemet;
    };
    // The destination rate is 18 on a base of 1000. From SP to RJ the interstate rate is 12, so
    // the difference of 6 points is 60.00. In 2019 all of it goes to the destination; in 2017 the
    // split is 60 to 40, giving 36.00 and 24.00. From SP to BA the rate is 7: in 2015 the 110.00
    // divides into 22.00 and 88.00. The last case has another country code and uses 4, so 14
    // points give 140.00.
    const Caso casos[] = {
        {2019, "SP", "RJ", 1058, "12", "60.00", "0"},
        {2017, "SP", "RJ", 1058, "12", "36.00", "24.00"},
        {2015, "SP", "BA", 1058, "7", "22.00", "88.00"},
        {2024, "BA", "SP", 1058, "12", "60.00", "0"},
        {2024, "SP", "BA", 1, "4", "140.00", "0"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::to_string(c.ano) + " " + c.ufEmit + "->" + c.ufDest);
        // The split depends on the year of the installed clock. A date in the middle of the year
        // keeps time zones from shifting it.
        TManualClock relogio(QDateTime(QDate(c.ano, 6, 1), QTime(12, 0), Qt::UTC));
        Clock::install(&relogio);
        TContextoItem ctx;
        ctx.consumidorFinalInterestadual = true;
        ctx.ufEmitente = QString::fromLatin1(c.ufEmit);
        ctx.ufDestinatario = QString::fromLatin1(c.ufDest);
        ctx.cPaisEmitente = c.cPais;
        TICMSUFDest u;
        PreencherICMSUFDestItem(u, linha("000"), ctx);
        // Removed before the clock object goes out of scope at the end of this pass.
        Clock::install(nullptr);
        EXPECT_EQ(u.vBCUFDest, Currency(1000));
        EXPECT_EQ(u.vBCFCPUFDest, Currency(1000));
        EXPECT_EQ(u.pICMSInter, C(c.pInter));
        // The poverty fund share is 2 percent of 1000 and is the same in every case, since it is
        // not divided between the states.
        EXPECT_EQ(u.vFCPUFDest, Currency(20));
        EXPECT_EQ(u.vICMSUFDest, C(c.vDest));
        EXPECT_EQ(u.vICMSUFRemet, C(c.vRemet));
    }
    TICMSUFDest nada;
    // A context left at its defaults does not ask for the share, so the group must stay at zero
    // although the row has all the rates.
    PreencherICMSUFDestItem(nada, linha("000"), TContextoItem());
    EXPECT_EQ(nada.vBCUFDest, Currency());
    EXPECT_EQ(nada.pICMSInter, Currency());
}

TEST(ImpostosItemTest, IPIImportacaoPISECOFINS)
{
    TImposto semIPI;
    // With cstIPI at -1 the IPI group is skipped, and not even the cEnq default seen below is
    // filled in.
    PreencherIPIIIPISCOFINSItem(semIPI, linha("000"));
    EXPECT_EQ(semIPI.IPI.cEnq, QString());
    EXPECT_EQ(semIPI.II.vII, Currency());
    EXPECT_EQ(semIPI.PIS.CST, pis01);
    EXPECT_EQ(semIPI.COFINS.CST, cof01);

    TLinhaItem l = linha("000");
    l["cstIPI"] = "50";
    l["bcIPI"] = "1000.00";
    l["pIPI"] = "10.00";
    l["vIPI"] = "100.00";
    // An import CFOP together with the import tax columns, so that the II group gets filled.
    l["codCfop"] = "3102";
    l["vII"] = "50.00";
    l["bcII"] = "900.00";
    l["cstPIS"] = "99";
    l["cstCOFINS"] = "9";   // a number column: 09
    TImposto im;
    PreencherIPIIIPISCOFINSItem(im, l);
    // The row has no column for this code, so 999 is the default given once the item does have
    // IPI.
    EXPECT_EQ(im.IPI.cEnq, QStringLiteral("999"));
    EXPECT_EQ(im.IPI.CST, ipi50);
    EXPECT_EQ(im.IPI.vIPI, Currency(100));
    EXPECT_EQ(im.II.vII, Currency(50));
    EXPECT_EQ(im.II.vBc, Currency(900));
    EXPECT_EQ(im.PIS.CST, pis99);
    EXPECT_EQ(im.COFINS.CST, cof09);

    struct Caso {
        const char *coluna, *valor, *erro;
    };
    // An empty cstIPI is refused, unlike -1, which means no IPI. The other values are numbers that
    // belong to no code of their tax.
    const Caso casos[] = {
        {"cstIPI", "7", " CstIPI inválido"},
        {"cstIPI", "", " CstIPI inválido"},
        {"cstPIS", "10", " CstPIS inválido"},
        {"cstCOFINS", "57", " CstCOFINS inválido"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.erro);
        // Each case spoils one column of a fresh valid row, so the message can only come from that
        // column.
        TLinhaItem m = linha("000");
        m[QString::fromLatin1(c.coluna)] = QString::fromLatin1(c.valor);
        TImposto x;
        EXPECT_EQ(erroDe([&] { PreencherIPIIIPISCOFINSItem(x, m); }), QString::fromUtf8(c.erro));
    }
}

} // namespace
