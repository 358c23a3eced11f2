// The in-memory records of a sale: item and sale totals, payment-line dates, sales-plan intervals.
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "sale/ItemVendaDto.h"
#include "sale/PlanoVendasDto.h"
#include "sale/VendaDto.h"
#include "sale/VendaFormaPgtoDto.h"

#include <gtest/gtest.h>

namespace {
// Checks the arithmetic and bookkeeping of the sale records in memory, with no database. An item
// works out its own subtotal, surcharges, discounts and commissions; a sale adds up its items and
// takes off what was paid in advance; a sales plan turns its interval text into days. Amounts
// enter as text through the Currency parser, so the expected values are exact decimals and not
// floating-point approximations. The payment-line tests measure age against an installed manual
// clock, which has to be in place before a date setter runs.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// Sets price, quantity and kind alone, so the other amounts keep what a new record starts with.
// The item is returned by unique_ptr because the lists take ownership of what they are given.
std::unique_ptr<TItemVendaDto> item(const char *valUn, const char *qtde, const char *tipo = "P")
{
    auto i = std::make_unique<TItemVendaDto>();
    i->ValUn = C(valUn);
    i->Qtde = C(qtde);
    i->Tipo = QString::fromLatin1(tipo);
    return i;
}
}

TEST(ItemVendaDto, ClearValuesAndClone)
{
    TItemVendaDto i;
    EXPECT_EQ(i.Cancelado, QStringLiteral("N"));
    EXPECT_TRUE(i.CobrarTaxaServico);
    EXPECT_FALSE(i.UsoProlongado);
    i.Nome = QStringLiteral("CAFÉ");
    i.VDesRateio = C("1.5");
    i.Cancelado = QStringLiteral("S");
    i.CobrarTaxaServico = false;
    auto c = i.Clone();
    EXPECT_EQ(c->Nome, i.Nome);
    EXPECT_EQ(c->VDesRateio, C("1.5"));
    EXPECT_EQ(c->Cancelado, QStringLiteral("S"));
    // Clear goes back to the starting values, which are not all empty: Cancelado becomes "N" and
    // CobrarTaxaServico becomes true. The clone is read once more afterwards to show that it
    // shares nothing with the cleared record.
    i.Clear();
    EXPECT_TRUE(i.Nome.isEmpty());
    EXPECT_EQ(i.Cancelado, QStringLiteral("N"));
    EXPECT_TRUE(i.CobrarTaxaServico);
    EXPECT_EQ(c->Nome, QStringLiteral("CAFÉ"));
}

TEST(ItemVendaDto, SubtotalRoundsOnceFromTheExactProductAndCutsFuel)
{
    struct Case { const char *valUn, *qtde, *tipo, *subtotal; };
    // 1.999 x 3 is 5.997, which kind "C" in either letter case cuts to 5.99 and kind "P" rounds to
    // 6.00. Both 0.125 and 0.135 lie exactly between two cents and go to the even one, 0.12 and
    // 0.14.
    const Case cases[] = {
        {"1.999", "3", "C", "5.99"},   // fuel is cut
        {"1.999", "3", "c", "5.99"},
        {"1.999", "3", "P", "6.00"},
        {"2.0299", "0.5", "P", "1.01"}, // 1.01495: rounding the four-decimal product 1.0150 would give 1.02
        {"0.125", "1", "P", "0.12"},   // exact half to the even neighbour
        {"0.135", "1", "P", "0.14"},
        {"10", "0", "P", "0"},
    };
    for (const Case &c : cases) {
        auto i = item(c.valUn, c.qtde, c.tipo);
        EXPECT_EQ(i->GetSubTotal(false), C(c.subtotal)) << c.valUn << " x " << c.qtde << " " << c.tipo;
        EXPECT_EQ(i->GetVEntrada(false), C(c.subtotal));
    }
}

TEST(ItemVendaDto, TotalsPercentagesAndCommissions)
{
    auto i = item("10", "2");
    // An amount per unit that is added to the price when the argument is true: 10 + 0.5 = 10.5,
    // and 10.5 x 2 = 21.
    i->VComissao3 = C("0.5");
    i->VAcrescimo = C("1");
    i->VAcrRateio = C("0.5");
    i->VTaxaRateio = C("0.25");
    i->VDesconto = C("2");
    i->VDesRateio = C("0.1");
    i->PComissaoVendedor = C("10");
    i->PComissaoGrupoProdutos = C("5");
    i->PComissaoTabelaPreco = C("1");
    EXPECT_EQ(i->GetValUn(true), C("10.5"));
    EXPECT_EQ(i->GetSubTotal(true), C("21"));
    EXPECT_EQ(i->GetVAcrescimoTotal(), C("1.75"));
    EXPECT_EQ(i->GetVDescontoTotal(), C("2.1"));
    // 21 + 1.75 - 2.1 = 20.65 with the per-unit share, 20 + 1.75 - 2.1 = 19.65 without it.
    // Surcharges and discounts are the same in both.
    EXPECT_EQ(i->GetTotal(true), C("20.65"));
    EXPECT_EQ(i->GetTotal(false), C("19.65"));
    EXPECT_EQ(i->GetComissao3(), C("1"));
    // Commissions never include the outside parties' share.
    EXPECT_EQ(i->GetVComissaoVendedor(), C("1.965"));
    // The base is the 19.65 from above: 5 % gives 0.9825 and 1 % gives 0.1965. Commissions keep
    // four decimals instead of being rounded to cents.
    EXPECT_EQ(i->GetVComissaoGrupoProdutos(), C("0.9825"));
    EXPECT_EQ(i->GetVComissaoTabelaPreco(), C("0.1965"));
    // 1.75 / 21 = 0.0833 (four decimals) x 100
    EXPECT_EQ(i->GetPAcrescimoTotal(), C("8.33"));
    // 2.1 / 21 = 0.1, so the divisor is the subtotal with the share included; dividing by 20 would
    // give 10.5.
    EXPECT_EQ(i->GetPDescontoTotal(), C("10"));
    // A price of zero makes the subtotal zero, and both percentages then answer zero instead of
    // dividing by it, even though a surcharge is present.
    auto zero = item("0", "3");
    zero->VAcrescimo = C("1");
    EXPECT_EQ(zero->GetPAcrescimoTotal(), Currency());
    EXPECT_EQ(zero->GetPDescontoTotal(), Currency());
}

TEST(ItemVendaDto, M2TextUsesADecimalComma)
{
    TItemVendaDto i;
    i.QtdeM2 = C("2.5");
    i.AlturaM2 = C("1.2");
    i.LarguraM2 = C("0.8");
    // Quantity, height and width in that order, without padding zeros, so a whole quantity shows
    // no comma at all.
    EXPECT_EQ(i.GetM2(), QStringLiteral("2,5 X 1,2 X 0,8"));
    i.QtdeM2 = C("3");
    EXPECT_EQ(i.GetM2(), QStringLiteral("3 X 1,2 X 0,8"));
}

TEST(ListaItensVendaDto, FindIncludesCancelledItemsAndFirstMatchWins)
{
    TListaItensVendaDto l;
    auto a = item("1", "1");
    a->IdItem = 1; a->IdProduto = 7; a->IdEstoque = 1; a->Cancelado = QStringLiteral("S");
    auto b = item("1", "1");
    b->IdItem = 2; b->IdProduto = 7; b->IdEstoque = 2;
    // Taken before the moves below, which leave a and b empty. The list keeps the same objects, so
    // these pointers can be compared with what it finds.
    TItemVendaDto *pa = a.get(), *pb = b.get();
    l.Add(std::move(a));
    l.Add(std::move(b));
    EXPECT_EQ(l.Find(1), pa);
    EXPECT_EQ(l.Find(2), pb);
    EXPECT_EQ(l.Find(3), nullptr);
    EXPECT_EQ(l.FindProduto(7), pa);
    EXPECT_EQ(l.FindProduto(8), nullptr);
    // Product 7 is in both items, so the second is reached only when the stock is part of the
    // search.
    EXPECT_EQ(l.FindProdutoEstoque(7, 2), pb);
    EXPECT_EQ(l.FindProdutoEstoque(7, 3), nullptr);
}

TEST(VendaDto, TotalsCountOnlyItemsCancelledExactlyN)
{
    TVendaDto v;
    EXPECT_EQ(v.Tipo, QStringLiteral("NOR"));
    EXPECT_EQ(v.TipoFrete, 1);
    EXPECT_EQ(v.TpDeliveryWeb, -1);
    EXPECT_EQ(v.Status, TStatusVenda::svTodos);

    auto a = item("10", "2");
    a->VAcrRateio = C("1");
    a->CustoUn = C("4");
    a->PesoBruto = C("0.5");
    a->PesoLiquido = C("0.4");
    a->VComissao3 = C("1");
    auto b = item("5", "1");
    b->VDesRateio = C("0.5");
    v.Itens.Add(std::move(a));
    v.Itens.Add(std::move(b));
    // Each of these items would add 100 to the subtotal if it counted. An empty text, a lower-case
    // "n" and an unknown letter therefore leave an item out just as "S" does.
    for (const char *letter : {"S", "", "n", "X"}) {
        auto off = item("100", "1");
        off->Cancelado = QString::fromLatin1(letter);
        off->CustoUn = C("50");
        off->PesoBruto = C("9");
        v.Itens.Add(std::move(off));
    }
    EXPECT_EQ(v.GetQtdeItens(), 2);
    EXPECT_EQ(v.GetSubTotal(false), C("25"));
    // Per-unit values are multiplied by the quantity: the share of 1 x 2 lifts 25 to 27, the cost
    // is 4 x 2 = 8 and the gross weight 0.5 x 2 = 1.
    EXPECT_EQ(v.GetSubTotal(true), C("27"));
    EXPECT_EQ(v.GetVAcrescimoTotal(), C("1"));
    EXPECT_EQ(v.GetVDescontoTotal(), C("0.5"));
    EXPECT_EQ(v.GetCustoVenda(), C("8"));
    EXPECT_EQ(v.GetTotalPesoBruto(), C("1"));
    EXPECT_EQ(v.GetTotalPesoLiquido(), C("0.8"));
    EXPECT_EQ(v.GetComissao3(), C("2"));
    EXPECT_EQ(v.GetTotal(false, false, false), C("25.5"));

    v.VJuros = C("3");
    v.Frete = C("7");
    auto p = std::make_unique<TPgtoAntecipado>();
    p->Valor = C("10");
    v.LstPgtoParcial.Add(std::move(p));
    EXPECT_EQ(v.GetTotalPagoAntecipado(), C("10"));
    // The advance payment comes off without an argument asking for it: 27 + 1 - 0.5 - 10 = 17.5.
    // The second argument adds the interest of 3, the third the freight of 7.
    EXPECT_EQ(v.GetTotal(true, false, false), C("17.5"));
    EXPECT_EQ(v.GetTotal(true, true, false), C("20.5"));
    EXPECT_EQ(v.GetTotal(true, true, true), C("27.5"));
}

TEST(VendaDto, EmptySaleAndClear)
{
    TVendaDto v;
    auto p = std::make_unique<TPgtoAntecipado>();
    p->Valor = C("4");
    v.LstPgtoParcial.Add(std::move(p));
    v.VJuros = C("1");
    v.Frete = C("2");
    // The total is not held at zero: with no items, the 4 paid in advance gives -4, and interest 1
    // plus freight 2 bring it to -1.
    EXPECT_EQ(v.GetTotal(false, false, false), C("-4"));
    EXPECT_EQ(v.GetTotal(false, true, true), C("-1"));
    EXPECT_EQ(v.GetPAcrescimoTotal(), Currency());
    EXPECT_EQ(v.GetPDescontoTotal(), Currency());

    v.Vale = 77;
    v.TpDeliveryWeb = 2;
    v.Tipo = QStringLiteral("ESP");
    v.DeleteItems << 3;
    v.Itens.Add(item("1", "1"));
    v.Clear();
    // Vale is the one value set here that survives Clear; code that reuses a sale record has to
    // reset it separately.
    EXPECT_EQ(v.Vale, 77);
    EXPECT_EQ(v.TpDeliveryWeb, -1);
    EXPECT_EQ(v.Tipo, QStringLiteral("NOR"));
    EXPECT_EQ(v.Itens.Count(), 0);
    EXPECT_TRUE(v.DeleteItems.isEmpty());
    EXPECT_EQ(v.LstPgtoParcial.Count(), 0);
    EXPECT_EQ(v.Frete, Currency());
}

TEST(VendaStatus, LettersReadExactly)
{
    struct Case { const char *letra; TStatusVenda s; };
    // The loop reads each pair in both directions. The empty text belongs to svTodos, which is
    // also the answer for an unrecognised letter, so svTodos alone does not tell the two apart.
    const Case cases[] = {
        {"", TStatusVenda::svTodos}, {"D", TStatusVenda::svDisponivel}, {"I", TStatusVenda::svInativa},
        {"M", TStatusVenda::svMontando}, {"A", TStatusVenda::svAberta}, {"C", TStatusVenda::svCancelada},
        {"F", TStatusVenda::svFinalizada}, {"T", TStatusVenda::svTransferida}, {"N", TStatusVenda::svEmitidoNF},
        {"1", TStatusVenda::svAfericao}, {"V", TStatusVenda::svVerificada}, {"E", TStatusVenda::svEntregar},
        {"R", TStatusVenda::svReservado}, {"P", TStatusVenda::svPendente},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VendaStatus::deLetra(QString::fromLatin1(c.letra)), c.s) << c.letra;
        EXPECT_EQ(VendaStatus::letra(c.s), QString::fromLatin1(c.letra));
    }
    for (const char *unknown : {"f", "a", "Z", "FF"})
        EXPECT_EQ(VendaStatus::deLetra(QString::fromLatin1(unknown)), TStatusVenda::svTodos) << unknown;
}

// Fixes today at 15 March 2026 for the age checks. The installed clock is a member of the fixture,
// so TearDown has to uninstall it before that member is destroyed.
class FormaPgtoDates : public ::testing::Test {
protected:
    void SetUp() override { Clock::install(&clock); }
    void TearDown() override { Clock::install(nullptr); }
    TManualClock clock{QDateTime(QDate(2026, 3, 15), QTime(10, 0))};
};

TEST_F(FormaPgtoDates, OneHundredTwentyMonthsBackIsTheOldestDayAccepted)
{
    const QDate limite(2016, 3, 15);
    TFormaPgtoDto f;
    // Has to come before SetVencimento, because the kind of line decides whether the due date is
    // checked.
    f.Tipo = TTipoFormaPgto::Parcela;
    f.SetLancamento(QDateTime(limite, QTime(0, 0)));
    f.SetPagamento(limite);
    f.SetVencimento(limite);
    EXPECT_EQ(f.Vencimento(), limite);

    struct Case { std::function<void()> set; const char *msg; };
    const QDate antes = limite.addDays(-1);
    // Each setter has its own message. The limit is a whole day: midnight of 15 March passes,
    // 23:59 of the day before does not. A null date is refused as too old.
    const Case cases[] = {
        {[&] { f.SetLancamento(QDateTime(antes, QTime(23, 59))); }, "A data de lançamento é muito antiga."},
        {[&] { f.SetPagamento(antes); }, "A data de pagamento é muito antiga."},
        {[&] { f.SetVencimento(antes); }, "A data de vencimento é muito antiga."},
        {[&] { f.SetPagamento(QDate()); }, "A data de pagamento é muito antiga."},
    };
    for (const Case &c : cases) {
        try {
            c.set();
            ADD_FAILURE() << "accepted: " << c.msg;
        } catch (const EParamError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.msg));
        }
    }
    // Refused values leave the old ones.
    EXPECT_EQ(f.Pagamento(), limite);
    EXPECT_EQ(f.Lancamento().date(), limite);

    // Only instalment lines check the due date.
    TFormaPgtoDto entrada;
    entrada.Tipo = TTipoFormaPgto::Entrada;
    entrada.SetVencimento(QDate(1990, 1, 1));
    EXPECT_EQ(entrada.Vencimento(), QDate(1990, 1, 1));
}

TEST_F(FormaPgtoDates, CloneCopiesOldDatesAndTheCopyChecksAfterwards)
{
    TFormaPgtoDto f;
    f.SetPagamento(QDate(2020, 1, 1));
    f.Tipo = TTipoFormaPgto::Parcela;
    f.CodTipoPg = QStringLiteral("01");
    f.Valor = C("12.34");
    f.ValTroco = C("1");
    f.TrasacaoEfetuada = true;
    f.RatearComissao = false;
    f.SetTipoNFCe(TTipoNFCe::CartaoDebito);
    // The oldest accepted day moves to 1 January 2030. Clone still carries the 2020 date over, so
    // copying does not go through the check, while the setter on the copy refuses that same date.
    clock.set(QDateTime(QDate(2040, 1, 1), QTime(0, 0)));   // now the dates are too old
    auto c = f.Clone();
    EXPECT_EQ(c->Pagamento(), QDate(2020, 1, 1));
    EXPECT_EQ(c->Valor, C("12.34"));
    EXPECT_EQ(c->ValTroco, C("1"));
    EXPECT_TRUE(c->TrasacaoEfetuada);
    EXPECT_FALSE(c->RatearComissao);
    EXPECT_EQ(c->TipoNFCe(), TTipoNFCe::CartaoDebito);
    EXPECT_THROW(c->SetPagamento(QDate(2020, 1, 1)), EParamError);
    c->Clear();
    EXPECT_EQ(c->ValTroco, Currency());
    EXPECT_TRUE(c->RatearComissao);
    EXPECT_EQ(c->Tipo, TTipoFormaPgto::Sem);
}

TEST(ListaFormaPgto, FindAndFindIndex)
{
    TListaFormaPgto l;
    EXPECT_FALSE(l.FindIndex(0));
    for (const char *cod : {"01", "AB", "ab"}) {
        auto f = std::make_shared<TFormaPgtoDto>();
        f->CodTipoPg = QString::fromLatin1(cod);
        l.Add(f);
    }
    // The search distinguishes letter case: "ab" skips the earlier "AB".
    EXPECT_EQ(l.Find(QStringLiteral("ab")), l[2]);
    EXPECT_EQ(l.Find(QStringLiteral("AB")), l[1]);
    EXPECT_EQ(l.Find(QStringLiteral("02")), nullptr);
    // FindIndex tells whether a position exists, so Count() and -1 fail, as does 0 on the empty
    // list above.
    EXPECT_TRUE(l.FindIndex(l.Count() - 1));
    EXPECT_FALSE(l.FindIndex(l.Count()));
    EXPECT_FALSE(l.FindIndex(-1));
}

TEST(PlanoVendasDto, InstalmentsFromTheIntervalText)
{
    struct Case { const char *intervalo; QList<int> dias; };
    // In these literals each pair of backslashes is one separator character. A piece that is not a
    // number counts as 30 days, and so does an empty one, which is why "30" with a trailing
    // separator gives two instalments.
    const Case cases[] = {
        {"", {}},
        {"30", {30}},
        {"30\\60\\90", {30, 60, 90}},
        {"7\\x\\21", {7, 30, 21}},
        {"30\\", {30, 30}},
        {"30\\\\60", {30, 30}},   // two backslashes count once; the 60 is never reached
    };
    for (const Case &c : cases) {
        TPlanoVendasDto p;
        p.Intervalo = QString::fromLatin1(c.intervalo);
        EXPECT_EQ(p.GetQtdeParcelas(), c.dias.size()) << c.intervalo;
        EXPECT_EQ(p.GetIntervalo(), c.dias) << c.intervalo;
    }
}
