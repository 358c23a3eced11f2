/*
 * Checks the arithmetic and the containers of the SAT sale objects without a device or a database.
 * Amounts are rounded or truncated when they are set on a product, the item works out its
 * subtotal, total and tax share from those stored values, and the sale sums its items and
 * payments. Spreading a sale-wide discount or surcharge runs the other way, from the sale down
 * into a share on each item. The expected figures are written as decimal text and parsed to
 * Currency, so no binary floating point enters the comparisons.
 */
#include "sat/SatDto.h"
#include "sat/SatErros.h"

#include <functional>
#include <gtest/gtest.h>

namespace {
Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }
// The text form has no trailing zeros, so 3.0000 compares as "3" and 29.10 as "29.1".
std::string S(Currency c) { return c.toPlainString().toStdString(); }
}

TEST(TProdutoSATDto, StoresValuesByTheItemsRule)
{
    struct Case { bool fuel; const char *price; const char *discount; const char *outro; const char *qty;
                  const char *sPrice; const char *sDiscount; const char *sOutro; const char *sQty; };
    const Case cases[] = {
        {false, "2.9995", "0.125", "0.135", "993.637", "3", "0.12", "0.14", "993.637"},
        {true, "2.9995", "0.125", "0.135", "993.637", "2.999", "0.12", "0.13", "993.637"},
        {false, "0.0005", "0.005", "0.015", "0.0001", "0", "0", "0.02", "0.0001"},
    };
    for (const Case &c : cases) {
        TProdutoSATDto p;
        p.EhCombustivel = c.fuel;
        p.SetValUnitario(C(c.price));
        p.SetValDesconto(C(c.discount));
        p.SetValOutro(C(c.outro));
        p.SetQuantidade(C(c.qty));
        EXPECT_EQ(S(p.ValUnitario()), c.sPrice) << c.fuel;
        EXPECT_EQ(S(p.ValDesconto()), c.sDiscount) << c.fuel;
        EXPECT_EQ(S(p.ValOutro()), c.sOutro) << c.fuel;
        EXPECT_EQ(S(p.Quantidade()), c.sQty) << c.fuel;
        EXPECT_EQ(p.GetIndRegra(), c.fuel ? TIndicadorRegra::irTruncamento : TIndicadorRegra::irArredondamento);
    }
    // The flag counts as it is when the value is set.
    TProdutoSATDto late;
    // The price was already rounded to 3 when the flag changes, and it is not worked out again.
    // Code that fills a product must therefore set EhCombustivel before the amounts.
    late.SetValUnitario(C("2.9995"));
    late.EhCombustivel = true;
    EXPECT_EQ(S(late.ValUnitario()), "3");
}

TEST(TProdutoSATDto, SubtotalAndTotal)
{
    struct Case { bool fuel; const char *qty; const char *price; const char *discount; const char *outro;
                  const char *subtotal; const char *total; };
    const Case cases[] = {
        {false, "3", "0.333", "0", "0", "1", "1"},
        {true, "3", "0.333", "0", "0", "0.99", "0.99"},
        {false, "1", "10", "0.5", "0.2", "10", "9.7"},
        // The exact product is taken once: 0.9991 x 1.116 = 1.1149956 -> 1.11 (its Currency product 1.1150 gives 1.12)
        {false, "0.9991", "1.116", "0", "0", "1.11", "1.11"},
        {true, "993.637", "5.799", "0", "0", "5762.10", "5762.10"},
    };
    for (const Case &c : cases) {
        TProdutoSATDto p;
        p.EhCombustivel = c.fuel;
        p.SetQuantidade(C(c.qty));
        p.SetValUnitario(C(c.price));
        p.SetValDesconto(C(c.discount));
        p.SetValOutro(C(c.outro));
        // Compared as Currency and not through S, because an expected text such as "5762.10" would
        // not match a form without trailing zeros.
        EXPECT_EQ(p.GetSubtotal(), C(c.subtotal)) << c.qty << " x " << c.price;
        EXPECT_EQ(p.GetTotal(), C(c.total)) << c.qty << " x " << c.price;
    }
}

TEST(TProdutoSATDto, NegativeValuesAreRefusedAndKeepTheOldValue)
{
    TProdutoSATDto p;
    p.SetQuantidade(C("1"));
    p.SetValUnitario(C("1"));
    p.SetValDesconto(C("1"));
    p.SetValOutro(C("1"));
    TFormaPgtoSATDto pg;
    // Parsing brings this to 1.2346. The payment setter adds no rounding to cents, unlike the
    // discount setter of a product.
    pg.SetValor(C("1.23456"));
    struct Case { std::function<void()> set; const char *message; };
    const Case cases[] = {
        {[&] { p.SetQuantidade(C("-1")); }, "A quantidade deve ser maior ou igual a zero."},
        {[&] { p.SetValUnitario(C("-1")); }, "O valor unitário deve ser maior ou igual a zero."},
        {[&] { p.SetValDesconto(C("-1")); }, "O valor de desconto deve ser maior ou igual a zero."},
        {[&] { p.SetValOutro(C("-1")); }, "O valor de outros deve ser maior ou igual a zero."},
        {[&] { pg.SetValor(C("-0.01")); }, "O valor deve ser maior ou igual a zero."},
    };
    for (const Case &c : cases) {
        try {
            c.set();
            ADD_FAILURE() << c.message;
        } catch (const ESat &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    // Each of the four values was 1 before the refused calls, so a sum of 4 shows that the setters
    // threw without storing the negative amount.
    EXPECT_EQ(S(p.Quantidade() + p.ValUnitario() + p.ValDesconto() + p.ValOutro()), "4");
    EXPECT_EQ(S(pg.Valor()), "1.2346");  // stored as given (Currency keeps four decimals)
    pg.Clear();
    EXPECT_EQ(pg.Codigo, 1);
}

TEST(TSATDto, SumsLawValueAndList)
{
    TSATDto venda;
    for (int i = 0; i < 3; ++i) {
        TItemSATDto *it = venda.Itens.Add();
        EXPECT_EQ(it->Item, i + 1);
        it->Produto.SetQuantidade(C("1"));
        it->Produto.SetValUnitario(C("10"));
        it->Produto.SetValDesconto(C("0.5"));
        it->Produto.SetValOutro(C("0.2"));
        it->Impostos.Lei12741.Nacional = C("10");
        it->Impostos.Lei12741.Estadual = C("5");
        it->Impostos.Lei12741.Municipal = C("2");
        it->Impostos.ICMS.Valor = C("1.8");
    }
    // The three percentages add up to 17 and apply to the item total after discount and other
    // charges: 9.7 x 0.17 = 1.649. The result is not cut to cents, so the sale's figure is exactly
    // three times that, 4.947.
    EXPECT_EQ(S(venda.Itens.GetObject(0).GetValorLei12741()), "1.649");
    EXPECT_EQ(S(venda.GetValorLei12741()), "4.947");
    EXPECT_EQ(S(venda.GetSubtotal()), "30");
    EXPECT_EQ(S(venda.GetTotal()), "29.1");
    EXPECT_EQ(S(venda.GetDesconto()), "1.5");
    EXPECT_EQ(S(venda.GetAcrecimo()), "0.6");
    EXPECT_EQ(S(venda.GetValorICMS()), "5.4");
    venda.Pagamento.Add()->SetValor(C("20"));
    auto pg = std::make_unique<TFormaPgtoSATDto>();
    pg->SetValor(C("9.1"));
    // Adding a ready-made object hands over its ownership and returns its zero-based position,
    // here 1 for the second payment.
    EXPECT_EQ(venda.Pagamento.Add(std::move(pg)), 1);
    EXPECT_EQ(S(venda.GetTotalPago()), "29.1");

    // Deleting renumbers what follows: the former item 3 becomes item 2, and the next item created
    // by the list gets 3 with no gap.
    venda.Itens.Delete(1);
    EXPECT_EQ(venda.Itens.GetObject(0).Item, 1);
    EXPECT_EQ(venda.Itens.GetObject(1).Item, 2);
    EXPECT_EQ(venda.Itens.Add()->Item, 3);
    auto kept = std::make_unique<TItemSATDto>();
    // An item built outside the list keeps its own number, so 42 stays although its position is 3.
    kept->Item = 42;
    EXPECT_EQ(venda.Itens.Add(std::move(kept)), 3);
    EXPECT_EQ(venda.Itens.GetObject(3).Item, 42);

    // The list holds four items at this point, so 4 is the first index past the end; the two bad
    // values cover both sides of the range.
    for (int bad : {-1, 4}) {
        EXPECT_THROW(venda.Itens.GetObject(bad), ESat) << bad;
        EXPECT_THROW(venda.Itens.SetObject(bad, std::make_unique<TItemSATDto>()), ESat) << bad;
        EXPECT_THROW(venda.Pagamento.GetObject(bad), ESat) << bad;
    }

    venda.Chave = QStringLiteral("CFe1");
    venda.NumCFe = 7;
    venda.NumSerie = 900000001;
    venda.Destinatario.Endereco.Cidade = QStringLiteral("X");
    venda.Clear();
    EXPECT_EQ(venda.Itens.Count(), 0);
    EXPECT_EQ(venda.Pagamento.Count(), 0);
    EXPECT_TRUE(venda.Chave.isEmpty() && venda.NumCFe == 0 && venda.NumSerie == 0);
    EXPECT_TRUE(venda.Destinatario.Endereco.Cidade.isEmpty());
}

// Spreading 1 over three equal items gives 0.33 each, 0.99 in all, and the missing cent goes to
// the first of them. The shares must add up to the exact amount, or the document's total would
// differ from the sale's.
TEST(TSATDto, ApportionsToTheCent)
{
    struct Case { std::vector<const char *> prices; bool discount; const char *value; std::vector<const char *> shares; };
    const Case cases[] = {
        {{"1", "1", "1"}, true, "1", {"0.34", "0.33", "0.33"}},
        {{"1", "1", "1"}, false, "1", {"0.34", "0.33", "0.33"}},
        {{"10", "30", "30"}, true, "1", {"0.14", "0.43", "0.43"}},  // ratio 0.0143; 0.99 given, 0.01 to the first 30
        {{"10", "20"}, true, "0", {"0", "0"}},
    };
    for (const Case &c : cases) {
        TSATDto venda;
        for (const char *p : c.prices) {
            TItemSATDto *it = venda.Itens.Add();
            it->Produto.SetQuantidade(C("1"));
            it->Produto.SetValUnitario(C(p));
            // Both shares start at 9, so the test can tell a share that was overwritten or cleared
            // from one that was never touched.
            it->Produto.ValRatAcr = C("9");  // the other side is cleared
            it->Produto.ValRatDesc = C("9");
        }
        if (c.discount) venda.SetDesconto(C(c.value)); else venda.SetAcrecimo(C(c.value));
        for (size_t i = 0; i < c.shares.size(); ++i) {
            const TProdutoSATDto &p = venda.Itens.GetObject(int(i)).Produto;
            EXPECT_EQ(S(c.discount ? p.ValRatDesc : p.ValRatAcr), c.shares[i]) << c.value << " item " << i;
            EXPECT_TRUE((c.discount ? p.ValRatAcr : p.ValRatDesc).isZero());
        }
        EXPECT_EQ(S(c.discount ? venda.GetRatDesconto() : venda.GetRatAcrecimo()), S(C(c.value)));
    }

    // Nothing to spread over: refused, shares untouched.
    TSATDto vazia;
    EXPECT_THROW(vazia.SetDesconto(C("1")), ESat);
    TSATDto zero;
    // The new item has no quantity or price, which leaves a base of zero and no proportion to
    // divide by.
    TItemSATDto *it = zero.Itens.Add();
    it->Produto.ValRatDesc = C("0.5");
    try {
        zero.SetDesconto(C("1"));
        ADD_FAILURE() << "zero base accepted";
    } catch (const ESat &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Não é possível ratear o valor: a base de cálculo dos itens é zero."));
    }
    EXPECT_EQ(S(it->Produto.ValRatDesc), "0.5");
    // A zero amount is accepted even over a zero base, because it needs no division; it is the way
    // to remove an earlier share.
    zero.SetDesconto(Currency());
    EXPECT_TRUE(it->Produto.ValRatDesc.isZero());
}

TEST(SatCst, TextsAndLookups)
{
    // Empty text is a valid lookup with its own enum value, while an unknown code such as "00"
    // gives nullopt. Callers have to keep the two apart.
    EXPECT_EQ(TICMSSATDto::StringToCst(QString()), TCstCsosn::icmsVazio);
    EXPECT_EQ(TICMSSATDto::StringToCst(QStringLiteral("00")), std::nullopt);
    EXPECT_EQ(TICMSSATDto::StringToCst(QStringLiteral("060")), TCstCsosn::icms60);
    EXPECT_EQ(TICMSSATDto::StringToCst(QStringLiteral("900")), TCstCsosn::csosn900);
    // The numeric positions are fixed here because inserting or reordering an enumerator would
    // shift them without any compile error.
    EXPECT_EQ(int(TCstCsosn::csosn900), 27);
    EXPECT_EQ(TPISSATDto::StringToCst(QString()), TCstPis::pisVazio);
    EXPECT_EQ(int(TCstPis::pisVazio), 33);
    EXPECT_EQ(TPISSATDto::StringToCst(QStringLiteral("49")), TCstPis::pis49);
    EXPECT_EQ(TCOFINSSATDto::StringToCst(QStringLiteral("99")), TCstCofins::cof99);
    EXPECT_EQ(TCOFINSSATDto::StringToCst(QStringLiteral("1")), std::nullopt);
    TICMSSATDto icms;
    // Some enumerators have no code text of their own and come out empty, so the conversion to
    // text can't always be reversed.
    icms.CST = TCstCsosn::cstPart10;
    EXPECT_TRUE(icms.CstToString().isEmpty());
    icms.CST = TCstCsosn::icms00;
    EXPECT_EQ(icms.CstToString(), QStringLiteral("000"));
    TCOFINSSATDto cof;
    cof.CST = TCstCofins::cof75;
    EXPECT_EQ(cof.CstToString(), QStringLiteral("75"));
    EXPECT_EQ(int(TOrigemMercadoria::omNacionalConteudoImportacaoSuperior70), 8);
}
