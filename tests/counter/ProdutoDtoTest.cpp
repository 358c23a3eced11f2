/*
 * Checks the data objects of the counter: a product with its price tiers, add-ons and sizes. The
 * calculations run on a connection that is never opened, with prices added by a helper, while the
 * last test uses a real database for batch control and add-ons. Amounts are compared as exact
 * Currency values parsed from text, so rounding differences show.
 */
#include "counter/OpcionalDto.h"
#include "counter/ProdutoDto.h"
#include "counter/TamanhoDto.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {
Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

// Adds a tier valid from the given minimum quantity; the product's list takes ownership of it.
void preco(TProdutoDto &p, int tabela, const char *minimo, const char *valor)
{
    auto x = std::make_unique<TPrecoDto>();
    x->ID = tabela;
    x->QtdeMinima = C(minimo);
    x->SetValor(C(valor));
    p.ListaPrecos().Add(std::move(x));
}
}

TEST(ProdutoDtoTest, SalePriceIsTheHighestTierTheQuantityReaches)
{
    TConexao semUso;
    TProdutoDto p(semUso);
    // Without any tier the result is null, so callers must check it before reading a price.
    EXPECT_EQ(p.GetValorVenda(C("5")), nullptr) << "no prices";
    preco(p, 0, "0", "10");
    preco(p, 2, "10", "9");
    preco(p, 3, "50", "8");
    struct Caso { const char *qtde; int tabela; };
    // 12 reaches the minimums 0 and 10 but not 50, so table 2 applies. A minimum counts as reached
    // when equal: 10 gives table 2, 9.999 still table 0.
    for (const Caso &c : {Caso{"12", 2}, Caso{"9.999", 0}, Caso{"10", 2}, Caso{"50", 3}, Caso{"0", 0}}) {
        SCOPED_TRACE(c.qtde);
        ASSERT_NE(p.GetValorVenda(C(c.qtde)), nullptr);
        EXPECT_EQ(p.GetValorVenda(C(c.qtde))->ID, c.tabela);
    }
    // A negative quantity is below even the tier starting at 0, so there is no price.
    EXPECT_EQ(p.GetValorVenda(C("-1")), nullptr);
}

TEST(ProdutoDtoTest, PricesReadRoundedToThreeDecimalsAndClonesOwnTheirs)
{
    TConexao semUso;
    TPrecoDto x;
    struct Caso { const char *guardado, *lido; };
    // Halves go to the even last digit: 1.2345 gives 1.234, 1.2355 gives 1.236, and -2.0005 gives
    // -2.
    for (const Caso &c : {Caso{"1.23456", "1.235"}, Caso{"1.2345", "1.234"}, Caso{"1.2355", "1.236"}, Caso{"-2.0005", "-2"}}) {
        x.SetValor(Currency::fromDouble(QString::fromLatin1(c.guardado).toDouble()));
        EXPECT_EQ(x.Valor(), C(c.lido)) << c.guardado;
    }
    auto original = std::make_unique<TProdutoDto>(semUso);
    original->ID = 7;
    original->nome = "ARROZ";
    original->Estoque = C("3.5");
    preco(*original, 0, "0", "4.99");
    auto copia = original->Clone();
    // The original is destroyed before the copy is read, so a price shared between them would be
    // caught.
    original.reset();
    EXPECT_EQ(copia->ID, 7);
    EXPECT_EQ(copia->nome, "ARROZ");
    EXPECT_EQ(copia->GetEstoque(), C("3.5"));
    ASSERT_EQ(copia->ListaPrecos().Count(), 1);
    EXPECT_EQ(copia->ListaPrecos()[0]->Valor(), C("4.99"));
    copia->Clear();
    EXPECT_EQ(copia->ID, 0);
    EXPECT_TRUE(copia->nome.isEmpty());
    EXPECT_EQ(copia->ListaPrecos().Count(), 0);
}

TEST(ProdutoDtoTest, GroupKindAndExtendedName)
{
    TConexao semUso;
    TProdutoDto p(semUso);
    struct Caso { const char *tipo; int e; };
    // Letter case is ignored, but the text must be exactly one known letter: "PS" gives -1 just
    // like an empty one.
    for (const Caso &c : {Caso{"s", 1}, Caso{"P", 0}, Caso{"D", 6}, Caso{"X", -1}, Caso{"", -1}, Caso{"PS", -1}}) {
        p.Tipo = c.tipo;
        EXPECT_EQ(p.GetTipoToEnum(), c.e) << c.tipo;
    }
    p.nome = "ARROZ";
    EXPECT_EQ(p.GetNomeEstendido(C("3")), "ARROZ");
    preco(p, 0, "0", "10");
    p.PercentIBPTax = C("12.5");
    // The tax follows the quantity: 3 x 10 = 30, and 12.5 % of it is 3,75.
    EXPECT_EQ(p.GetNomeEstendido(C("3")), "ARROZ Impostos: 12,50% 3,75$");
    p.cest = "1234567";
    EXPECT_EQ(p.GetNomeEstendido(C("1")), "CEST1234567 ARROZ Impostos: 12,50% 1,25$");
    // A percentage of zero drops the tax text while the CEST prefix stays.
    p.PercentIBPTax = C("0");
    EXPECT_EQ(p.GetNomeEstendido(C("1")), "CEST1234567 ARROZ");
}

TEST(ProdutoDtoTest, AddOnSharesOfAZeroSubtotalAreZero)
{
    TOpcionalDto o;
    o.Qtde = 2;
    o.Valor = C("0");
    o.Desconto = C("1");
    o.Acrescimo = C("1");
    // The shares divide by the subtotal, so a zero subtotal has to give 0 and not a division by
    // zero.
    EXPECT_EQ(o.GetPDescontoTotal(), C("0"));
    EXPECT_EQ(o.GetPAcrescimoTotal(), C("0"));
    o.Valor = C("10");
    o.Desconto = C("3");
    o.Acrescimo = C("0.5");
    // 2 x 10 = 20, and 20 - 3 + 0.5 = 17.5; both shares refer to the 20, so 3 is 15 % and 0.5 is
    // 2.5 %.
    EXPECT_EQ(o.GetSubTotal(), C("20"));
    EXPECT_EQ(o.GetTotal(), C("17.5"));
    EXPECT_EQ(o.GetPDescontoTotal(), C("15"));
    EXPECT_EQ(o.GetPAcrescimoTotal(), C("2.5"));
    o.Valor = C("3");   // 1 / 6 x 100 = 16,666...
    o.Desconto = C("1");
    EXPECT_EQ(o.GetPDescontoTotal(), C("16.667"));
    TListaOpcionaisDto l;
    EXPECT_EQ(l.Last(), nullptr);
    l.Add(o.Clone());
    auto c = l.Clone();
    EXPECT_EQ(c->Last()->Valor, C("3"));
    EXPECT_EQ(TTamanhoDto{}.ID, -1);
}

TEST(ProdutoDtoTest, BatchControlAndAddOnsAreReadWithBoundIds)
{
    TTestDatabase db;
    ASSERT_DB(db);
    // Add-on 2 is also linked to product 4, so a query that ignored the product would return it
    // twice. BACON is priced only for size 8, which must not be used for size 9.
    ASSERT_TRUE(db.runSql(
        "INSERT INTO produtos (idProduto, nome, status, valVenda, controleLote) VALUES"
        " (1, 'PIZZA', 'A', 40, 'S'), (2, 'BORDA', 'A', 5, 'N'), (3, 'BACON', 'A', 4, 'N'), (4, 'OUTRA', 'A', 1, 'N');"
        "INSERT INTO produtos_opcionais (idProduto, idOpcional) VALUES (1, 2), (1, 3), (4, 2);"
        "INSERT INTO produtos_tamanho (idProduto, idTamanho, valVenda) VALUES (2, 9, 8), (3, 8, 6);"));
    TProdutoDto p(db.conexao());
    EXPECT_FALSE(p.GetControleLote()) << "no id";
    p.ID = 1;
    EXPECT_TRUE(p.GetControleLote());
    // The query also stores its answer in the object's field.
    EXPECT_TRUE(p.controleLote);
    p.ID = 99;
    // An id without a product gives false and not the true read just before.
    EXPECT_FALSE(p.GetControleLote());

    p.ID = 1;
    TTamanhoDto grande;
    grande.ID = 9;
    struct Caso { const TTamanhoDto *tamanho; QList<QPair<qint64, Currency>> esperado; };
    // Without a size the add-ons keep their own prices; with size 9 BORDA changes from 5 to 8.
    const Caso casos[] = {
        {nullptr, {{2, C("5")}, {3, C("4")}}},
        {&grande, {{2, C("8")}, {3, C("4")}}},   // BACON has no price for size 9: its own
    };
    for (const Caso &c : casos) {
        auto l = p.GetOpcionais(c.tamanho);
        ASSERT_EQ(l->Count(), c.esperado.size());
        for (int i = 0; i < l->Count(); ++i) {
            EXPECT_EQ((*l)[i]->ID, c.esperado[i].first);
            EXPECT_EQ((*l)[i]->Valor, c.esperado[i].second);
            EXPECT_TRUE((*l)[i]->Checked);
        }
    }
    EXPECT_EQ(p.GetOpcionais(nullptr)->GetObject(0)->Nome, "BORDA");
}
