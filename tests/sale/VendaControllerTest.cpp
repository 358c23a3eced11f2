// The sale controller: items, apportioning of sale-level amounts, commission, plan and payments.
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "sale/Calculo.h"
#include "sale/PessoaDto.h"
#include "sale/PlanoVendasDto.h"
#include "sale/Venda.h"
#include "sale/VendaFormaPgtoBlo.h"
#include "support/TestDatabase.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {
// Amounts are given as text, so 33.33 or 1.2345 is asked for with exactly those digits and no
// floating-point literal enters a comparison.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// Builds a product line without a number: AddItem takes ownership and gives the IdItem. With the
// default quantity of 1 the price is also the subtotal, which keeps the sums below easy to follow.
// Tests that need a service overwrite Tipo.
std::unique_ptr<TItemVendaDto> item(const char *valUn, const char *qtde = "1")
{
    auto i = std::make_unique<TItemVendaDto>();
    i->ValUn = C(valUn);
    i->Qtde = C(qtde);
    i->Tipo = QStringLiteral("P");
    return i;
}

// Passes when f throws E with exactly this message. An exception that is not an E isn't caught
// here and ends the calling test, so the type named in the call is checked as strictly as the
// text. The message is read as UTF-8 because it carries accents.
template <typename E>
void expectError(const std::function<void()> &f, const char *msg)
{
    try {
        f();
        ADD_FAILURE() << "accepted; expected: " << msg;
    } catch (const E &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(msg));
    }
}

// Exposes the commission computation that saving and finishing run.
class TVendaTeste : public TVenda {
public:
    using TVenda::TVenda;
    using TVenda::CalcularComissao;
    using TVenda::RatearJuros;
    using TVenda::RatearComissaoPagamentos;
};

// Runs the controller against a fixed clock and a connection that is never opened. Member order
// matters: venda receives the address of semBanco, so semBanco must be declared first, to be built
// before it and destroyed after it.
class VendaTest : public ::testing::Test {
protected:
    // The members, venda included, are already constructed when SetUp runs, so the fixed time
    // applies to calls made in the test body and not to the constructor.
    void SetUp() override { Clock::install(&clock); }
    // The clock is a member and dies with the fixture; without this reset Clock would keep a
    // pointer to a destroyed object.
    void TearDown() override { Clock::install(nullptr); }
    // Asks the controller for its data at each use instead of caching a reference, so tests can go
    // on using v() after Clear.
    TVendaDto &v() { return *venda.GetDados(); }
    // Reads one field across the list in item order, cancelled items included, so that a whole
    // apportioning can be compared in a single check.
    QList<Currency> campo(Currency TItemVendaDto::*f)
    {
        QList<Currency> l;
        for (const auto &i : v().Itens) l << (*i).*f;
        return l;
    }

    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(9, 30))};
    TConexao semBanco;   // these cases never reach the database
    TVendaTeste venda{&semBanco, TModoVenda::VendaBalcao};
};
}

TEST_F(VendaTest, ItemNumberingCountsCancelledItemsAndFollowsRemovals)
{
    // Value is the zero-based position in the list, while IdItem counts from 1.
    EXPECT_EQ(venda.AddItem(item("1")).Value, 0);
    EXPECT_EQ(v().Itens[0]->IdItem, 1);
    // The inclusion date comes from the installed clock, not from the machine's date.
    EXPECT_EQ(v().Itens[0]->DtInclusao, QDate(2026, 12, 15));
    venda.AddItem(item("2"));
    auto r = venda.AddItem(item("3"));
    EXPECT_FALSE(r.HasError);
    EXPECT_EQ(r.Value, 2);
    // Cancelling marks the item and leaves it in the list, so the item added next becomes number
    // 4, not 3.
    venda.CancelItem(v().Itens.Find(2));
    EXPECT_EQ(v().Itens.Find(2)->Cancelado, QStringLiteral("S"));
    EXPECT_TRUE(venda.RegistroAlterado());
    venda.AddItem(item("4"));
    EXPECT_EQ(v().Itens[3]->IdItem, 4);

    // Removing 4 and 3 from a sale never saved: no deletions noted; the next item is 3.
    EXPECT_EQ(venda.DeletarItem(v().Itens.Find(4)), 3);
    // Items 1 and 2 remain, the second of them cancelled, and the next number follows from them: 3
    // is given out again.
    EXPECT_EQ(venda.DeletarItem(v().Itens.Find(3)), 2);
    EXPECT_TRUE(v().DeleteItems.isEmpty());
    venda.AddItem(item("5"));
    EXPECT_EQ(v().Itens[2]->IdItem, 3);

    // A saved sale notes the numbers it loses.
    v().IdVenda = 99;
    // The items left are 1 and 3: removal doesn't renumber them, which is why the edit below finds
    // number 3 at position 1.
    venda.DeletarItem(v().Itens.Find(2));
    EXPECT_EQ(v().DeleteItems, QList<int>{2});
    auto novo = item("9");
    novo->IdItem = 3;
    // Editing finds the old item by IdItem and puts the new one in its place. On a saved sale the
    // replaced number is also noted in DeleteItems, hence 2 and 3 afterwards.
    venda.EditarItem(std::move(novo));
    EXPECT_EQ(v().Itens[1]->ValUn, C("9"));
    EXPECT_EQ(v().DeleteItems, (QList<int>{2, 3}));
    venda.LimparItensDeletados();
    EXPECT_TRUE(v().DeleteItems.isEmpty());

    auto fora = item("1");
    fora->IdItem = 42;
    expectError<EParamError>([&] { venda.CancelItem(fora.get()); }, "Item não encontrado na venda.");
    // This call gives up ownership of fora, so it must come after the CancelItem check, which
    // still needs the pointer.
    expectError<EParamError>([&] { venda.EditarItem(std::move(fora)); }, "Item não encontrado na venda.");
    expectError<EParamError>([&] { venda.AddItem(nullptr); }, "O items está em branco.");
    expectError<EParamError>([&] { venda.CancelItem(nullptr); }, "O items está em branco.");
}

// A movement needs an active product and a service needs an active service item. An empty sale
// creates neither, and cancelled items stop counting although they stay in the list.
TEST_F(VendaTest, MovementAndServiceFollowTheActiveItemsKinds)
{
    EXPECT_FALSE(venda.CriarMovimentacao());
    auto s = item("1");
    s->Tipo = QStringLiteral("S");
    venda.AddItem(std::move(s));
    EXPECT_FALSE(venda.CriarMovimentacao());
    EXPECT_TRUE(venda.CriarServico());
    venda.AddItem(item("1"));
    EXPECT_TRUE(venda.CriarMovimentacao());
    venda.CancelItem(v().Itens.Find(2));
    venda.CancelItem(v().Itens.Find(1));
    EXPECT_FALSE(venda.CriarMovimentacao());
    EXPECT_FALSE(venda.CriarServico());
}

TEST_F(VendaTest, ApportioningCases)
{
    // One row is a sale given by its item prices, the operation under test, the share field it
    // must fill (alvo) and the expected shares in item order.
    struct Case {
        const char *nome;
        std::vector<const char *> itens;
        std::function<void(TVenda &)> op;
        Currency TItemVendaDto::*alvo;
        std::vector<const char *> esperado;
    };
    // Shares are rounded and the difference goes to one item. A discount of 10 over three items of
    // 10 gives 3.33 each, 9.99 in total, and the missing 0.01 makes the first 3.34. With the
    // second argument true the shares have three decimals: 3.333 each and 0.001 left over. Ten
    // percent of 33.33 and 66.67 is 10 in total, and 3.33 + 6.67 already meets it.
    const Case cases[] = {
        {"desconto 10 sobre 30/70", {"30", "70"}, [](TVenda &x) { x.SetValDesconto(C("10"), false); },
         &TItemVendaDto::VDesRateio, {"3", "7"}},
        {"desconto 10 sobre tres de 10", {"10", "10", "10"}, [](TVenda &x) { x.SetValDesconto(C("10"), false); },
         &TItemVendaDto::VDesRateio, {"3.34", "3.33", "3.33"}},
        {"zerar: tres decimais", {"10", "10", "10"}, [](TVenda &x) { x.SetValDesconto(C("10"), true); },
         &TItemVendaDto::VDesRateio, {"3.334", "3.333", "3.333"}},
        {"restante ao primeiro maior", {"10", "20", "20"}, [](TVenda &x) { x.SetValAcrescimo(C("1"), false); },
         &TItemVendaDto::VAcrRateio, {"0.2", "0.4", "0.4"}},
        {"percentual", {"33.33", "66.67"}, [](TVenda &x) { x.SetPerAcrescimo(C("10"), false); },
         &TItemVendaDto::VAcrRateio, {"3.33", "6.67"}},
        {"99,99 por cento", {"100"}, [](TVenda &x) { x.SetPerDesconto(C("99.99"), false); },
         &TItemVendaDto::VDesRateio, {"99.99"}},
        {"desconto igual ao subtotal", {"12.5", "7.5"}, [](TVenda &x) { x.SetValDesconto(C("20"), false); },
         &TItemVendaDto::VDesRateio, {"12.5", "7.5"}},
        {"taxa", {"15", "15", "20"}, [](TVenda &x) { x.SetTaxaServico(true); x.SetComissaoTaxa(C("5")); },
         &TItemVendaDto::VTaxaRateio, {"1.5", "1.5", "2"}},
        {"taxa zero", {"15", "15"}, [](TVenda &x) { x.SetTaxaServico(true); x.SetComissaoTaxa(C("0")); },
         &TItemVendaDto::VTaxaRateio, {"0", "0"}},
    };
    for (const Case &c : cases) {
        venda.Clear();
        for (const char *s : c.itens) venda.AddItem(item(s));
        // Leaves old shares in both fields, so the checks below can tell a field that was cleared
        // from one that was never written.
        for (const auto &i : v().Itens) { i->VAcrRateio = C("0.5"); i->VDesRateio = C("0.5"); }
        c.op(venda);
        QList<Currency> esperado;
        for (const char *s : c.esperado) esperado << C(s);
        EXPECT_EQ(campo(c.alvo), esperado) << c.nome;
        // A discount and a surcharge replace one another: spreading one must zero the other's
        // shares. The list built from a size alone holds that many zero amounts. The service-fee
        // rows skip both checks.
        if (c.alvo == &TItemVendaDto::VDesRateio) EXPECT_EQ(campo(&TItemVendaDto::VAcrRateio), QList<Currency>(esperado.size()));
        if (c.alvo == &TItemVendaDto::VAcrRateio) EXPECT_EQ(campo(&TItemVendaDto::VDesRateio), QList<Currency>(esperado.size()));
    }
}

TEST_F(VendaTest, ZeroAmountsAndRefusals)
{
    venda.AddItem(item("30"));
    venda.AddItem(item("70"));
    // Cancelling the 70 leaves active items of 30 and 10, so the total is 40 and a discount of
    // 40.01 below is one cent too much.
    venda.CancelItem(v().Itens.Find(2));
    venda.AddItem(item("10"));
    for (const auto &i : v().Itens) {
        i->VDesconto = C("1"); i->PDesconto = C("1"); i->VAcrescimo = C("2"); i->PAcrescimo = C("2");
        i->VTaxaRateio = C("0.3"); i->VAcrRateio = C("0.4"); i->VDesRateio = C("0.6");
    }
    venda.SetValAcrescimo(Currency(), false);   // nothing at all
    EXPECT_EQ(v().Itens[0]->VDesRateio, C("0.6"));
    EXPECT_EQ(v().Itens[0]->VDesconto, C("1"));

    venda.SetValAcrescimo(Currency(), true);    // clears the active items only
    // Positions 0 and 2 are the active items. Position 1 is the cancelled one, and it must keep
    // its values.
    for (int i : {0, 2}) {
        const TItemVendaDto &it = *v().Itens[i];
        for (Currency x : {it.VDesconto, it.PDesconto, it.VAcrescimo, it.PAcrescimo, it.VTaxaRateio, it.VAcrRateio, it.VDesRateio})
            EXPECT_EQ(x, Currency()) << "item " << i;
    }
    EXPECT_EQ(v().Itens[1]->VDesconto, C("1"));
    EXPECT_EQ(v().Itens[1]->VDesRateio, C("0.6"));

    expectError<EParamError>([&] { venda.SetValAcrescimo(C("-0.01"), false); }, "O valor do Acréscimo deve ser maior ou igual a zero.");
    expectError<EParamError>([&] { venda.SetValDesconto(C("-1"), false); }, "O valor do Desconto deve ser maior ou igual a zero.");
    expectError<EParamError>([&] { venda.SetValDesconto(C("40.01"), false); }, "O valor do desconto é maior que o valor da venda.");
    expectError<EParamError>([&] { venda.SetPerAcrescimo(C("-1"), false); }, "A porcentagem do Acréscimo deve ser maior ou igual a zero.");
    expectError<EParamError>([&] { venda.SetPerDesconto(C("-1"), false); }, "A porcentagem do Desconto deve ser maior ou igual a zero.");
    // A full 100 percent is refused, although a discount in money equal to the subtotal is
    // accepted in the apportioning cases; 99.99 is the percentage accepted there.
    expectError<EParamError>([&] { venda.SetPerDesconto(C("100"), false); }, "A porcentagem desconto é maior que o valor da venda.");

    // Outside service-fee mode the fee changes nothing, not even the commission.
    v().Comissao = C("7");
    venda.SetComissaoTaxa(C("5"));
    EXPECT_EQ(v().Comissao, C("7"));
    EXPECT_EQ(v().Itens[0]->VTaxaRateio, Currency());
    // A refused fee is not stored as the commission.
    venda.SetTaxaServico(true);
    // The fee must be checked before it is stored: the commission of 7 has to survive the refusal.
    expectError<EParamError>([&] { venda.SetComissaoTaxa(C("-1")); }, "O valor da taxa deve ser maior ou igual a zero.");
    EXPECT_EQ(v().Comissao, C("7"));

    // No active item with a subtotal: refused, nothing changes.
    venda.Clear();
    venda.AddItem(item("10"));
    venda.CancelItem(v().Itens.Find(1));
    v().Itens[0]->VDesRateio = C("2");
    expectError<EParamError>([&] { venda.SetValAcrescimo(C("1"), false); }, "Não há itens ativos para ratear o valor.");
    EXPECT_EQ(v().Itens[0]->VDesRateio, C("2"));
    // Clearing with zero is accepted even without active items, unlike spreading 1 above, and the
    // cancelled item still keeps its share of 2.
    venda.SetValAcrescimo(Currency(), true);
    EXPECT_EQ(v().Itens[0]->VDesRateio, C("2"));
    // Nor is a fee that cannot be spread kept as the sale's commission.
    venda.SetTaxaServico(true);
    v().Comissao = C("7");
    expectError<EParamError>([&] { venda.SetComissaoTaxa(C("5")); }, "Não há itens ativos para ratear o valor.");
    EXPECT_EQ(v().Comissao, C("7"));
    EXPECT_EQ(v().Itens[0]->VTaxaRateio, Currency());
}

TEST_F(VendaTest, ItemsNotReachedKeepNoShareFromAnEarlierCall)
{
    for (int i = 0; i < 7; ++i) venda.AddItem(item("1"));
    // Gives each of the seven items 0.50. If the next call left the seventh untouched, the
    // discount would add up to 0.55 instead of 0.05.
    venda.SetValDesconto(C("3.5"), false);
    EXPECT_EQ(v().Itens[6]->VDesRateio, C("0.5"));
    // 0,05 over seven items of 1,00: shares of 0,01 overshoot after the sixth; the walk stops.
    venda.SetValDesconto(C("0.05"), false);
    EXPECT_EQ(v().Itens[6]->VDesRateio, Currency());
    EXPECT_EQ(v().GetVDescontoTotal(), C("0.05"));
}

// Checks the rule behind the fixed cases on random sales: the active items' shares add up exactly
// to the amount asked for, whatever the rounding, and cancelled items keep what they had.
TEST_F(VendaTest, ApportioningAlwaysAddsUpToTheAmountAndSparesCancelledItems)
{
    // The fixed seed repeats the same rounds with the same standard library, so the round number
    // in a failure message leads back to its sale.
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> nItens(1, 25), preco(1, 99999), qtd(1, 50), pick(0, 9);
    for (int rodada = 0; rodada < 300; ++rodada) {
        venda.Clear();
        const int n = nItens(rng);
        for (int i = 0; i < n; ++i) {
            auto it = std::make_unique<TItemVendaDto>();
            it->ValUn = Currency::fromRaw(qint64(preco(rng)) * 100);
            it->Qtde = Currency::fromRaw(qint64(qtd(rng)) * 1000);
            venda.AddItem(std::move(it));
        }
        // Cancels about three items in ten and marks their three shares with distinct values, so a
        // write to the wrong item or field shows up below.
        for (const auto &i : v().Itens)
            if (pick(rng) < 3) { i->Cancelado = QStringLiteral("S"); i->VDesRateio = C("1.11"); i->VAcrRateio = C("2.22"); i->VTaxaRateio = C("3.33"); }
        Currency base;
        for (const auto &i : v().Itens) if (i->Ativo()) base += i->GetSubTotal(true);
        // With every item cancelled there is nothing to spread over and the controller refuses the
        // amount, so the round is skipped.
        if (base.isZero()) continue;
        // The remainder of a division by base + 1 lies between 0 and base, both included, so the
        // discount can equal the total but never exceed it, which would be refused.
        const Currency valor = Currency::fromRaw((qint64(preco(rng)) * 100) % (base.raw() + 1));
        const bool zerar = pick(rng) < 5;
        const int op = pick(rng) % 4;
        Currency esperado = valor, soma;
        Currency TItemVendaDto::*f = &TItemVendaDto::VDesRateio;
        switch (op) {
        case 0: venda.SetValDesconto(valor, zerar); break;
        case 1: f = &TItemVendaDto::VAcrRateio; venda.SetValAcrescimo(valor, zerar); break;
        case 2: {
            // Keeps the percentage below 99.99, since 100 is refused.
            const Currency pct = Currency::fromRaw(valor.raw() % 999900);
            // The amount expected from a percentage is rounded first, to three decimals when zerar
            // is set and to two otherwise; the shares must add up to this rounded figure and not
            // to the raw percentage.
            esperado = TCalculo::Arredondamento(zerar ? -3 : -2, TCalculo::PercentualDe(pct, base));
            venda.SetPerDesconto(pct, zerar);
            break;
        }
        default:
            f = &TItemVendaDto::VTaxaRateio;
            venda.SetTaxaServico(true);
            venda.SetComissaoTaxa(valor);
        }
        for (const auto &i : v().Itens) {
            if (i->Ativo()) soma += (*i).*f;
            else {
                EXPECT_EQ(i->VDesRateio, C("1.11"));
                EXPECT_EQ(i->VAcrRateio, C("2.22"));
                EXPECT_EQ(i->VTaxaRateio, C("3.33"));
            }
        }
        if (valor.isZero() && op != 3 && !zerar) continue;   // nothing asked, nothing done
        // A fatal check, so the first wrong round ends the test instead of repeating the failure
        // up to 300 times.
        ASSERT_EQ(soma, esperado) << "round " << rodada << " op " << op << " zerar " << zerar;
    }
}

TEST_F(VendaTest, PaymentsAndChange)
{
    venda.AddItem(item("100"));
    const auto linha = [](const char *cod, const char *valor, TTipoFormaPgto tipo = TTipoFormaPgto::Entrada) {
        auto l = std::make_shared<TFormaPgtoDto>();
        l->CodTipoPg = QString::fromLatin1(cod);
        l->Valor = C(valor);
        l->Tipo = tipo;
        return l;
    };
    const auto lista = [](std::initializer_list<std::shared_ptr<TFormaPgtoDto>> ls) {
        auto l = std::make_shared<TListaFormaPgto>();
        for (const auto &x : ls) l->Add(x);
        return l;
    };
    expectError<EParamError>([&] { venda.SetPagamento(nullptr); }, "Forma de pagamento em branco");

    // A payment one cent short of 100 is accepted and gives no change; two cents short is refused
    // below.
    auto l = lista({linha("01", "99.99")});
    venda.SetPagamento(l);
    EXPECT_EQ(venda.GetTroco(), Currency());
    // The controller keeps the caller's own list, not a copy, which is why the changes it makes to
    // the lines can be read below through dinheiro and cartao.
    EXPECT_EQ(venda.GetListaFormaPgto(), l);
    expectError<EParamError>([&] { venda.SetPagamento(lista({linha("01", "99.98")})); },
                             "A soma das formas de pagamento é MENOR que o valor total da venda.");
    // A partial payment lifts the check for a short sum. The flag is set back at once so that the
    // next cases run under the normal rule.
    venda.PagamentoParcial = true;
    venda.SetPagamento(lista({linha("01", "40")}));
    venda.PagamentoParcial = false;

    venda.SetValAcrescimo(C("20"), false);   // total 120
    auto dinheiro = linha("01", "50"), cartao = linha("03", "100");
    // 50 + 100 against 120 leaves change of 30. It is taken from the first line that can hold it,
    // so the 50 becomes 20 and ValTroco records the 30.
    venda.SetPagamento(lista({dinheiro, cartao}));
    EXPECT_EQ(venda.GetTroco(), C("30"));
    EXPECT_EQ(dinheiro->Valor, C("20"));
    EXPECT_EQ(dinheiro->ValTroco, C("30"));
    EXPECT_EQ(cartao->Valor, C("100"));
    EXPECT_EQ(cartao->ValTroco, Currency());
    // New lines are needed because the call above lowered the first to 20, and 20 + 100 would
    // leave no change. With the order reversed the card line gives the change: position decides,
    // not the payment code.
    dinheiro = linha("01", "50"); cartao = linha("03", "100");
    venda.SetPagamento(lista({cartao, dinheiro}));
    EXPECT_EQ(cartao->Valor, C("70"));
    EXPECT_EQ(cartao->ValTroco, C("30"));
    EXPECT_EQ(dinheiro->ValTroco, Currency());

    // The change must come out of what is paid now.
    expectError<EPropertyError>([&] { venda.SetPagamento(lista({linha("01", "10"), linha("05", "140", TTipoFormaPgto::Parcela)})); },
                                "O valor do troco é maior que o valor da entrada, por favor reduza o valor do parcelamento.");
    // The refused payment would have had change of 30 against 10 paid now. The 30 from the
    // previous payment must not remain either.
    EXPECT_EQ(venda.GetTroco(), Currency());

    // No single line holds the change: refused, every line unchanged.
    venda.Clear();
    venda.AddItem(item("1"));
    // Four lines of 5 pay a sale of 1, so the change is 19. The 20 paid now covers it, which
    // passes the check above, but no single line of 5 does.
    auto quatro = lista({linha("01", "5"), linha("01", "5"), linha("01", "5"), linha("01", "5")});
    expectError<EParamError>([&] { venda.SetPagamento(quatro); },
                             "Não foi possível descontar o troco de uma só forma de pagamento; ajuste os valores.");
    for (const auto &x : *quatro) EXPECT_EQ(x->Valor, C("5"));
    EXPECT_NE(venda.GetListaFormaPgto(), quatro);

    // Paid through the fiscal payment validator.
    auto vfpe = linha("03", "1");
    vfpe->IdPagamento = QStringLiteral("123");
    venda.SetPagamento(lista({vfpe}));
    EXPECT_TRUE(venda.GetVFPe());
    // Changing the line is enough, since the controller shares it: an IdPagamento on a line
    // without an amount doesn't count.
    vfpe->Valor = Currency();
    EXPECT_FALSE(venda.GetVFPe());
}

TEST_F(VendaTest, PlanDownPaymentAndInstalments)
{
    TVendaTeste pedido(&semBanco, TModoVenda::Pedidos);
    TVendaDto &p = *pedido.GetDados();
    auto plano = std::make_shared<TPlanoVendasDto>();
    plano->IdPlanoVenda = 1;
    plano->EntradaMin = C("20");
    // The intervals are separated by a backslash, escaped here, and their number gives the number
    // of instalments: two.
    plano->Intervalo = QStringLiteral("30\\60");
    expectError<EParamError>([&] { pedido.SetPlanoVenda(nullptr); }, "Informe o plano de vendas");
    pedido.AddItem(item("250"));
    // The minimum down payment is a percentage: 20 percent of 250 is 50, and the remaining 200
    // makes two instalments of 100.
    pedido.SetPlanoVenda(plano);
    EXPECT_EQ(p.QtdeParcelas, 2);
    EXPECT_EQ(p.Entrada, QStringLiteral("S"));
    EXPECT_EQ(p.VEntrada, C("50"));
    EXPECT_EQ(p.VParcela, C("100"));
    EXPECT_EQ(p.VJuros, Currency());

    // A typed down payment stays while EntradaMenor is set, unless the total falls below it.
    pedido.EntradaMenor = true;
    pedido.SetEntrada(C("30"));
    // Adding an item recalculates the plan: the total is 300, the typed 30 stays and the other 270
    // gives two instalments of 135. When the discount brings the total down to 20, less than 30,
    // the down payment returns to 20 percent: 4.
    pedido.AddItem(item("50"));
    EXPECT_EQ(p.VEntrada, C("30"));
    EXPECT_EQ(p.VParcela, C("135"));
    pedido.SetValDesconto(C("280"), false);   // total 20
    EXPECT_EQ(p.VEntrada, C("4"));
    pedido.SetValDesconto(Currency(), true);
    pedido.EntradaMenor = false;
    pedido.SetEntrada(C("30"));
    // Without EntradaMenor the recalculation overrides the typed 30: 20 percent of the new total
    // of 400 is 80.
    pedido.AddItem(item("100"));
    EXPECT_EQ(p.VEntrada, C("80"));

    // Interest is charged in whole cents.
    TVendaTeste juros(&semBanco, TModoVenda::Pedidos);
    auto pj = std::make_shared<TPlanoVendasDto>();
    pj->IdPlanoVenda = 2;
    pj->Juros = C("2.5");
    pj->Intervalo = QStringLiteral("30\\60\\90");
    juros.AddItem(item("33.33"));
    juros.SetPlanoVenda(pj);
    EXPECT_EQ(juros.GetDados()->Entrada, QStringLiteral("N"));
    EXPECT_EQ(juros.GetDados()->VJuros, C("2.56"));   // 33,33 x 1,0769 - 33,33 = 2,5631
    // Instalments keep four decimals, unlike the interest: (33.33 + 2.56) / 3 = 11.9633.
    EXPECT_EQ(juros.GetDados()->VParcela, C("11.9633"));
    // Spread over the items like the other sale-level amounts.
    juros.AddItem(item("66.67"));
    // The shares are compared with the interest the sale holds after the second item, so the check
    // rests on the sum and not on a fixed amount.
    juros.RatearJuros();
    Currency s;
    for (const auto &i : juros.GetDados()->Itens) s += i->VJuros;
    EXPECT_EQ(s, juros.GetDados()->VJuros);
}

TEST(VendaDb, CommissionModesPeopleAndPaymentTypes)
{
    TManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
    Clock::install(&clock);
    // Resets the clock also when a failed ASSERT returns early. Being declared after clock, it is
    // destroyed first, while the installed object still exists.
    struct Restore { ~Restore() { Clock::install(nullptr); } } restore;
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO pessoas (idPessoa, razaoSocial, comissaoVenda) VALUES (5, 'VENDEDOR', 10), (6, 'CLIENTE', 0);"
        "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES"
        " ('01', 'DINHEIRO', 'N', '01'), ('02', 'CARTAO DEBITO', 'N', '04'), ('03', 'CREDIARIO', 'S', NULL),"
        " ('04', 'VALE', 'N', '10'), ('05', 'OUTROS', 'N', '99');")));
    TVendaTeste venda(&db.conexao(), TModoVenda::VendaBalcao);
    expectError<EParamError>([&] { venda.SetCliente(-1); }, "A ID do cliente deve ser maior ou igual a zero.");
    expectError<EParamError>([&] { venda.SetVendedor(-1); }, "A ID do vendedor deve ser maior ou igual a zero.");
    venda.SetCliente(6);
    venda.SetVendedor(5);
    EXPECT_EQ(venda.GetDados()->Cliente->Razaosocial, QStringLiteral("CLIENTE"));
    EXPECT_EQ(venda.GetDados()->Vendedor->Comissaovenda, C("10"));

    // On a sale of 100 each percentage is also its amount in money, so the expected commissions
    // can be compared directly with the rates set here, on the plan and on the seller.
    auto a = item("100");
    a->PComissaoVendedor = C("5");
    a->PComissaoGrupoProdutos = C("2");
    a->PComissaoTabelaPreco = C("1");
    venda.AddItem(std::move(a));
    auto plano = std::make_shared<TPlanoVendasDto>();
    plano->Comissao = C("3");
    // Writes the plan straight into the data instead of calling SetPlanoVenda, as just its
    // commission rate matters here.
    venda.GetDados()->PlanoVenda = plano;
    struct Case { TTipoComissao modo; const char *comissao; };
    for (const Case &c : {Case{TTipoComissao::Normal, "16"}, Case{TTipoComissao::ParcelaUnica, "16"},
                          Case{TTipoComissao::Item, "5"}, Case{TTipoComissao::Compartilhada, "5"},
                          Case{TTipoComissao::Mesa, "10"}}) {
        venda.SetTipoComissao(c.modo);
        venda.CalcularComissao();
        EXPECT_EQ(venda.GetDados()->Comissao, C(c.comissao)) << int(c.modo);
    }

    auto tipos = TFormaPgtoBlo(&db.conexao()).GetListaFormaPgto();
    ASSERT_EQ(tipos->Count(), 5);
    struct Tipo { const char *cod; int kind; bool tef; bool parcelado; };
    // A type with no tPag, such as 03, falls back to kind 1. Kinds 4 and 10 are marked TEF, while
    // 1 and 99 are not, and Parcelado follows the S in the table.
    for (const Tipo &t : {Tipo{"01", 1, false, false}, Tipo{"02", 4, true, false}, Tipo{"03", 1, false, true},
                          Tipo{"04", 10, true, false}, Tipo{"05", 99, false, false}}) {
        const TFormaPgtoDto *f = tipos->Find(QString::fromLatin1(t.cod));
        ASSERT_NE(f, nullptr) << t.cod;
        EXPECT_EQ(int(f->TipoNFCe()), t.kind) << t.cod;
        EXPECT_EQ(f->TEF, t.tef) << t.cod;
        EXPECT_EQ(f->Parcelado, t.parcelado) << t.cod;
    }

    // The payment lines of a plan sale.
    TVendaTeste pedido(&db.conexao(), TModoVenda::Pedidos);
    auto p = std::make_shared<TPlanoVendasDto>();
    p->IdPlanoVenda = 1;
    p->EntradaMin = C("10");
    p->Intervalo = QStringLiteral("30\\60\\90");
    p->CodTipoPgEnt = QStringLiteral("01");
    p->CodTipoPgPar = QStringLiteral("03");
    pedido.AddItem(item("300"));
    // Freight is paid in full with the down payment and isn't financed: 10 percent of 300 is 30,
    // plus 15 gives 45, and the remaining 270 makes three instalments of 90.
    pedido.GetDados()->Frete = C("15");
    pedido.SetPlanoVenda(p);
    pedido.GerarLstFormaPgto();
    auto l = pedido.GetListaFormaPgto();
    // The instalments share one line, whose Valor is the amount of a single instalment and whose
    // QtdeParcelas says how many there are.
    ASSERT_EQ(l->Count(), 2);
    EXPECT_EQ((*l)[0]->CodTipoPg, QStringLiteral("01"));
    EXPECT_EQ((*l)[0]->Tipo, TTipoFormaPgto::Entrada);
    EXPECT_EQ((*l)[0]->Valor, C("45"));
    EXPECT_TRUE((*l)[0]->RatearComissao);
    EXPECT_EQ((*l)[1]->Tipo, TTipoFormaPgto::Parcela);
    EXPECT_EQ((*l)[1]->Valor, C("90"));
    EXPECT_EQ((*l)[1]->QtdeParcelas, 3);
    EXPECT_EQ((*l)[1]->Vencimento(), QDate(2026, 12, 15));
    // The sale shares the plan object, so this change reaches it without another SetPlanoVenda.
    // Code 77 isn't in tipo_pg, and the message must name it.
    p->CodTipoPgPar = QStringLiteral("77");
    expectError<EParamError>([&] { pedido.GerarLstFormaPgto(); }, "Forma de pagamento 77 do plano de vendas não cadastrada.");
}

TEST_F(VendaTest, CommissionSpreadOverThePaymentLines)
{
    struct Case {
        const char *nome;
        TTipoComissao modo;
        const char *comissao;
        std::vector<std::pair<const char *, bool>> linhas;   // value, takes part
        std::vector<const char *> esperado;
    };
    // Lines that don't take part are left out of the base as well: 5 over 25 and 25 gives 2.5
    // each, with the 50 ignored. A commission of 1.2345 is spread as 1.23. In single-instalment
    // mode the line of 40 takes the whole 4: the zero line is passed over, the 60 takes no part
    // and the 10 gets nothing.
    const Case cases[] = {
        {"proporcional", TTipoComissao::Normal, "10", {{"30", true}, {"70", true}}, {"3", "7"}},
        {"sobra ao maior", TTipoComissao::Normal, "1", {{"10", true}, {"10", true}, {"10", true}}, {"0.34", "0.33", "0.33"}},
        {"linha fora", TTipoComissao::Normal, "5", {{"50", false}, {"25", true}, {"25", true}}, {"9", "2.5", "2.5"}},
        {"em centavos", TTipoComissao::Normal, "1.2345", {{"100", true}}, {"1.23"}},
        {"parcela unica", TTipoComissao::ParcelaUnica, "4", {{"0", true}, {"60", false}, {"40", true}, {"10", true}},
         {"9", "9", "4", "9"}},
        {"nenhuma linha", TTipoComissao::Normal, "4", {{"60", false}}, {"9"}},
    };
    for (const Case &c : cases) {
        venda.Clear();
        venda.SetTipoComissao(c.modo);
        auto lista = std::make_shared<TListaFormaPgto>();
        for (const auto &[valor, rateia] : c.linhas) {
            auto l = std::make_shared<TFormaPgtoDto>();
            l->Valor = C(valor);
            l->RatearComissao = rateia;
            // A value that the spreading would not produce in these cases, so a 9 in the result
            // means the line was not written.
            l->Comissao = C("9");
            lista->Add(l);
        }
        // The item costs more than the lines add up to, so no change is taken out of their
        // amounts, and the partial flag lets SetPagamento accept the short sum.
        venda.AddItem(item("1000"));
        venda.PagamentoParcial = true;
        venda.SetPagamento(lista);
        v().Comissao = C(c.comissao);
        venda.RatearComissaoPagamentos();
        QList<Currency> got, esperado;
        for (const auto &l : *lista) got << l->Comissao;
        for (const char *e : c.esperado) esperado << C(e);
        // These two cases leave the old 9 on a participating line or have no participating line,
        // so their sum cannot match the commission.
        if (c.modo != TTipoComissao::ParcelaUnica && QString::fromLatin1(c.nome) != QLatin1String("nenhuma linha")) {
            Currency soma;
            for (const auto &l : *lista) if (l->RatearComissao) soma += l->Comissao;
            // Compares with the sale's own commission after the spreading, which must itself have
            // been rounded: 1.2345 has become 1.23, or the sum would differ.
            EXPECT_EQ(soma, v().Comissao) << c.nome;
        }
        EXPECT_EQ(got, esperado) << c.nome;
    }
}
