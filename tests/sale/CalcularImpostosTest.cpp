/*
 * Checks the tax arithmetic of a sale line and the text of a company address against figures
 * worked by hand. Inputs go in through setters and through the reference each tax accessor
 * returns, then one Calcular call fills the bases and values that are read back. Amounts enter and
 * leave as decimal strings, so no comparison passes through a double, and trailing zeros drop out:
 * 10.00 reads as 10. Refused input and Limpar are tested for what they leave alone as well as for
 * what they change.
 */
#include "core/ClassErrors.h"
#include "sale/CalcularImpostos.h"
#include "sale/EnderecoEmpresa.h"

#include <functional>
#include <gtest/gtest.h>

namespace {
Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }
std::string S(Currency c) { return c.toPlainString().toStdString(); }
}

// The first row by hand: 2 x 50 = 100 is the base of both IPI and ICMS, giving 10 and 18. The
// substitution base adds the IPI and then the 40 percent of PercentAgr, (100 + 10) x 1.4 = 154.
// Its 18 percent is 27.72, and less the ICMS of 18 that leaves 9.72.
TEST(TcalcularImpostos, IcmsIpiAndSubstitution)
{
    struct Case { const char *stRate; const char *freight; int modality; const char *icmsBc; const char *stBc; const char *stValue; };
    const Case cases[] = {
        {"18", "0", 0, "100", "154", "9.72"},
        {"10", "0", 0, "100", "154", "0"},     // 15.40 - 18.00 is negative
        {"18", "5", 1, "100", "154", "9.72"},  // freight paid by the buyer adds nothing
        {"18", "5", 0, "105", "161", "10.08"}, // (110 + 5) x 1.4 = 161 -> 28.98 - 18.90
    };
    for (const Case &c : cases) {
        TcalcularImpostos t;
        t.SetQtde(C("2"));
        t.SetValorUnit(C("50"));
        // The modality decides whether the amount counts: 5 under modality 0 lifts the ICMS base
        // to 105, the same 5 under modality 1 leaves it at 100.
        t.SetFrete(c.modality, C(c.freight));
        t.IPI().Aliquota = C("10");
        t.ICMS().Aliquota = C("18");
        t.ICMSST().PercentAgr = C("40");
        t.ICMSST().Aliquota = C(c.stRate);
        t.Calcular();
        // IPI is charged on the goods alone, so its base stays at 100 even in the row where
        // freight enters the ICMS base.
        EXPECT_EQ(S(t.IPI().BC), "100");
        EXPECT_EQ(S(t.IPI().Valor), "10");
        EXPECT_EQ(S(t.ICMS().BC), c.icmsBc) << c.freight;
        EXPECT_EQ(S(t.ICMSST().BC), c.stBc) << c.stRate << " " << c.freight;
        EXPECT_EQ(S(t.ICMSST().Valor), c.stValue) << c.stRate << " " << c.freight;
        EXPECT_TRUE(t.FCP().BC.isZero() && t.FCP().Valor.isZero());  // rate 0: untouched
        t.Calcular();  // the same inputs, the same results
        EXPECT_EQ(S(t.ICMSST().Valor), c.stValue);
    }
}

TEST(TcalcularImpostos, PisCofinsReductionAndFcp)
{
    TcalcularImpostos t;
    t.SetQtde(C("3"));
    t.SetValorUnit(C("10"));
    t.SetValorDesconto(C("1"));
    t.PIS().Aliquota = C("1.65");
    t.COMFINS().Aliquota = C("7.6");
    t.ICMS().Aliquota = C("18");
    t.ICMS().PercentRed = C("33.33");
    t.FCP().Aliquota = C("2");
    // The discount comes off before any rate: 30 - 1 = 29. PIS is 29 x 1.65% = 0.4785 -> 0.48 and
    // COMFINS is 29 x 7.6% = 2.204 -> 2.2. GetSubTotal still answers the 30 before the discount.
    t.Calcular();
    EXPECT_EQ(S(t.GetSubTotal()), "30");
    EXPECT_EQ(S(t.PIS().BC), "29");
    EXPECT_EQ(S(t.PIS().Valor), "0.48");
    EXPECT_EQ(S(t.COMFINS().Valor), "2.2");
    // PercentRed shrinks the base, which is rounded before the rate applies: 29 x (1 - 0.3333) =
    // 19.3343 -> 19.33, then 18 percent is 3.4794 -> 3.48. FCP ignores the reduction and takes its
    // 2 percent of the full 29.
    EXPECT_EQ(S(t.ICMS().BC), "19.33");
    EXPECT_EQ(S(t.ICMS().Valor), "3.48");
    EXPECT_EQ(S(t.FCP().BC), "29");
    EXPECT_EQ(S(t.FCP().Valor), "0.58");

    t.PIS().CST = QStringLiteral("01");
    t.ICMS().CST = QStringLiteral("00");
    // Limpar is a partial reset: quantity, unit price, rates and results go to zero and the ICMS
    // CST is emptied, yet the PIS CST and the discount survive into the next calculation.
    t.Limpar();
    EXPECT_TRUE(t.Qtde().isZero() && t.ValorUnit().isZero());
    EXPECT_TRUE(t.ICMS().CST.isEmpty() && t.ICMS().PercentRed.isZero() && t.ICMS().Valor.isZero());
    EXPECT_TRUE(t.PIS().Aliquota.isZero() && t.FCP().Valor.isZero());
    EXPECT_EQ(t.PIS().CST, QStringLiteral("01"));
    EXPECT_EQ(S(t.ValorDesconto()), "1");
}

TEST(TcalcularImpostos, RefusedInputsStayUnchanged)
{
    TcalcularImpostos t;
    // Each field starts with an accepted, nonzero value, so a setter that stored its argument
    // before checking it would show in the reads at the end.
    t.SetQtde(C("2"));
    t.SetValorUnit(C("3"));
    t.SetValorDesconto(C("1"));
    t.SetValorOutrasDespesas(C("1"));
    t.SetValorSeguro(C("1"));
    t.SetFrete(0, C("1"));
    struct Case { std::function<void()> set; const char *message; };
    const Case cases[] = {
        {[&] { t.SetQtde(Currency()); }, "A quantidade deve ser maior que zero."},
        {[&] { t.SetQtde(C("-1")); }, "A quantidade deve ser maior que zero."},
        {[&] { t.SetValorUnit(C("-0.01")); }, "O valor unitário deve ser maior ou igual a ZERO."},
        {[&] { t.SetValorDesconto(C("-1")); }, "O valor do desconto deve ser maior ou igual a ZERO."},
        {[&] { t.SetValorOutrasDespesas(C("-1")); }, "O valor de outras despesas deve ser maior ou igual a ZERO."},
        {[&] { t.SetValorSeguro(C("-1")); }, "O valor do seguro deve ser maior ou igual a ZERO."},
        {[&] { t.SetFrete(1, C("-1")); }, "O valor do frete deve ser maior ou igual a ZERO."},
    };
    for (const Case &c : cases) {
        try {
            c.set();
            ADD_FAILURE() << c.message;
        } catch (const EParamError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(S(t.Qtde()), "2");
    EXPECT_EQ(S(t.ValorUnit()), "3");
    EXPECT_EQ(S(t.ValorDesconto()), "1");
    EXPECT_EQ(S(t.ValorOutrasDespesas()), "1");
    EXPECT_EQ(S(t.ValorSeguro()), "1");
    EXPECT_EQ(S(t.Frete()), "1");
    // SetFrete takes two values and must refuse them together: the failed call carried modality 1,
    // and the earlier 0 is still there.
    EXPECT_EQ(t.ModFrete(), 0);
}

// A street without a number gets SN, a number without a street is dropped, and so is a state
// without a city. City and state are joined by a spaced hyphen after other parts, but by a bare
// one when they stand alone.
TEST(EnderecoEmpresa, JoinsTheFilledParts)
{
    struct Case { const char *rua, *numero, *bairro, *cidade, *uf, *expected; };
    const Case cases[] = {
        {"RUA A", "", "CENTRO", "CIDADE", "SP", "RUA A, SN, CENTRO, CIDADE - SP"},
        {"", "", "", "CIDADE", "SP", "CIDADE-SP"},
        {"RUA A", "10", "", "", "SP", "RUA A, 10"},
        {"", "10", "CENTRO", "CIDADE", "SP", "CENTRO, CIDADE - SP"},
        {"", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EnderecoEmpresa(QString::fromUtf8(c.rua), QString::fromUtf8(c.numero), QString::fromUtf8(c.bairro),
                                  QString::fromUtf8(c.cidade), QString::fromUtf8(c.uf)),
                  QString::fromUtf8(c.expected));
    }
}

// The two substitution poverty funds follow the FCP's rule, each with its own rate; a rate of
// 0 leaves its holder at 0.
TEST(TcalcularImpostos, FcpStAndRetainedFcpSt)
{
    struct Caso { const char *st, *ret; const char *bcSt, *vSt, *bcRet, *vRet; };
    const Caso casos[] = {
        {"1.5", "3", "29", "0.44", "29", "0.87"},
        {"2", "0", "29", "0.58", "0", "0"},
        {"0", "0.25", "0", "0", "29", "0.07"},
    };
    // The base is 3 x 10 - 1 = 29 for both funds: 1.5 percent gives 0.435 -> 0.44 and 0.25 percent
    // gives 0.0725 -> 0.07.
    for (const Caso &k : casos) {
        SCOPED_TRACE(std::string(k.st) + "/" + k.ret);
        TcalcularImpostos t;
        t.SetQtde(C("3"));
        t.SetValorUnit(C("10"));
        t.SetValorDesconto(C("1"));
        t.FCPST().Aliquota = C(k.st);
        t.FCPSTRet().Aliquota = C(k.ret);
        t.Calcular();
        EXPECT_EQ(S(t.FCPST().BC), k.bcSt);
        EXPECT_EQ(S(t.FCPST().Valor), k.vSt);
        EXPECT_EQ(S(t.FCPSTRet().BC), k.bcRet);
        EXPECT_EQ(S(t.FCPSTRet().Valor), k.vRet);
        EXPECT_EQ(S(t.FCP().Valor), "0");
    }
}
