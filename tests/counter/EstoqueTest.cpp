/*
 * Exercises the product lookup of TEstoque from the typed code to the product handed back:
 * matching, filters, price tables, stock locations, kits, entries and the search list. A test
 * usually writes its rows and settings, calls estoque() for a new set-up, adjusts the public
 * fields and then calls GetSaida or GetEntrada. Lookups may open modal windows that block the
 * call, so answers are queued beforehand with responder, a timer or the scripted user. All calls
 * share one TEstoque instance, so state carried from one call to the next is part of what is
 * checked.
 */
#include "CounterTestSupport.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/Globais.h"
#include "counter/Estoque.h"
#include "counter/FrmTabela.h"
#include "lists/LstAuxiliar.h"
#include "support/ContadoresSessao.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "ui/DBGridEx.h"

#include <QApplication>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Expected amounts are written as decimal text and not as double literals, so 4.99 is compared as
// the exact decimal.
Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

// A small shop: one stock location, groups of each kind, and products that share codes.
class EstoqueTest : public ::testing::Test {
protected:
    TTestDatabase db;
    TScriptedUser user;
    QWidget owner;

    void SetUp() override
    {
        ASSERT_DB(db);
        // This is a global that one test below turns on, so it is reset both here and in TearDown
        // to keep the tests independent of their order.
        bMultiEstoque = false;
        TEstoque::DeleteInstance();
        // The rows are chosen to collide. 123 is the id of one product and the barcode of another,
        // 902 and 903 differ only in "50%" against "500", and 908 has its barcode only in
        // produtos_barras. Location 9 is inactive yet holds 77 of product 908, which would show if
        // it were ever counted.
        ASSERT_TRUE(db.runSql(
            "INSERT INTO estoque (idEstoque, descricao, status) VALUES (1, 'LOJA', 'A'), (9, 'ANTIGO', 'I');"
            "INSERT INTO grupo_produtos (idGrupoProduto, descricao, Tipo, SubTipo, tpFracionado, tpRestaurante, comissaoVenda) VALUES"
            " (1, 'MERCEARIA', 'P', '00', 'N', 'N', 2), (2, 'SERVICOS', 'S', '99', 'N', 'N', 0),"
            " (3, 'COZINHA', 'P', '04', 'N', 'S', 0), (4, 'GRANEL', 'P', '09', 'S', 'N', 0), (5, 'ATIVO', 'P', '01', 'N', 'N', 0);"
            "INSERT INTO marcas (idMarca, descricao) VALUES (1, 'BOA');"
            "INSERT INTO produtos (idProduto, nome, status, idgrupoProduto, idMarca, codBarras, un, valVenda, valCompra, custo,"
            "  tpManufatura, pICMS, cstICMS, ncm, origem, controleLote, cargaBalanca, tipoProd, referencia) VALUES"
            " (123, 'ARROZ TIPO 1', 'A', 1, 1, '7890000000000', 'UN', 4.99, 3, 3.2, '-', 18, '00', '10063021', '0', 'S', 'N', 0, 'R1'),"
            " (900, 'FEIJAO', 'A', 1, 1, '123', 'UN', 7.5, 5, 5, '-', 7, '00', '', '0', 'N', 'N', 0, ''),"
            " (901, 'PARAFUSO -5MM', 'A', 1, NULL, '', 'UN', 0.2, 0, 0, '-', 0, '00', '', '0', 'N', 'N', 0, ''),"
            " (902, 'AGUA D''OURO 50% OFF', 'A', 1, NULL, '', 'UN', 2, 0, 0, '-', 0, '00', '', '0', 'N', 'N', 0, ''),"
            " (903, 'AGUA D''OURO 500 OFF', 'A', 1, NULL, '', 'UN', 2, 0, 0, '-', 0, '00', '', '0', 'N', 'N', 0, ''),"
            " (904, 'MOLHO PRONTO', 'A', 3, NULL, '', 'UN', 3, 0, 0, '-', 0, '00', '', '0', 'N', 'N', 0, ''),"
            " (905, 'CAFE A GRANEL', 'A', 4, NULL, '', 'KG', 30, 0, 0, '-', 0, '00', '', '0', 'N', 'N', 0, ''),"
            " (906, 'BALCAO EXPOSITOR', 'A', 5, NULL, '', 'UN', 900, 0, 0, '-', 0, '00', '', '0', 'N', 'N', 0, ''),"
            " (907, 'ARROZ VELHO', 'I', 1, NULL, '', 'UN', 1, 0, 0, '-', 0, '00', '', '0', 'N', 'N', 0, ''),"
            " (908, 'ACUCAR', 'A', 1, NULL, '', 'UN', 3.456, 0, 0, 'T', 0, '00', '', '0', 'N', 'N', 0, '');"
            "INSERT INTO produtos_barras (idProduto, codBarras) VALUES (908, '7891000100103');"
            "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES"
            " (123, 1, 10), (900, 1, 4), (901, 1, 100), (902, 1, 1), (903, 1, 1), (908, 1, 2.5), (908, 9, 77);"));
    }
    void TearDown() override
    {
        // The instance was created with `owner` and this test's connection, so it must go before
        // those members are destroyed.
        TEstoque::DeleteInstance();
        bMultiEstoque = false;
    }
    void config(const QString &chave, const QVariant &valor, const QString &grupo = "InfoGeral")
    {
        SetConfig(grupo, chave, valor, db.conexao(), true);
    }
    // Each call is a new set-up: filters, rounding and IdOperacao return to their defaults, while
    // TipoVenda stays. A test that changes a field must therefore keep the reference and look up
    // through it, and not call this again in between.
    TEstoque &estoque() { return TEstoque::GetInstance(&owner, db.conexao()); }
};
}

TEST_F(EstoqueTest, TypedCodesMatchIdBarcodeOrName)
{
    struct Caso {
        const char *nome;
        QString codigo;
        qint64 id;          // product taken (0: none)
        QList<qint64> lista;   // rows of the list when it was shown
    };
    const Caso casos[] = {
        {"id 123 and barcode 123 both match: the list is shown", "123", 900, {123, 900}},
        {"letters search the name", "ARROZ TIPO", 123, {}},
        {"a negative number is a name fragment", "-5", 901, {}},
        {"a barcode held only in the extra barcodes", "7891000100103", 908, {}},
        {"a quote and % are searched as they are", "D'OURO 50%", 902, {}},
        {"an inactive product is never found", "ARROZ VELHO", 0, {}},
        {"restaurant and fractional groups are shown", "GRANEL", 905, {}},
        {"a group outside the sale kinds is left out", "BALCAO", 0, {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TEstoque &e = estoque();
        e.MensagemProduto = false;
        Escolha escolha;
        // Row 1 is the second one, so in the list {123, 900} the product taken is 900.
        escolha.linha = 1;
        // An answer is armed only for a case that expects a list, because an unused one would stay
        // pending with a reference to `escolha`.
        if (!c.lista.isEmpty()) responder(escolha);
        auto p = e.GetSaida(c.codigo);
        EXPECT_EQ(p->ID, c.id);
        EXPECT_EQ(escolha.ids, c.lista);
        if (!c.lista.isEmpty()) {
            EXPECT_EQ(escolha.caption, "Lista auxiliar de produtos");
        }
    }
    // Includes the cases that find nothing, since MensagemProduto was turned off before every
    // lookup.
    EXPECT_TRUE(user.seen().isEmpty());
}

TEST_F(EstoqueTest, TheTakenRowFillsTheProduct)
{
    auto p = estoque().GetSaida("7890000000000");
    ASSERT_EQ(p->ID, 123);
    EXPECT_EQ(p->nome, "ARROZ TIPO 1");
    EXPECT_EQ(p->un, "UN");
    EXPECT_EQ(p->Estoque, C("10"));
    EXPECT_EQ(p->Tipo, "P");
    EXPECT_EQ(p->Fracionado, "N");
    EXPECT_EQ(p->Manufatura, "-");
    EXPECT_EQ(p->referencia, "R1");
    EXPECT_EQ(p->Comissao, C("2"));
    EXPECT_EQ(p->ncm, "10063021");
    EXPECT_EQ(p->PercentICMS, C("18"));
    EXPECT_EQ(p->valorCompra, C("3"));
    EXPECT_EQ(p->ValorCusto, C("3.2"));
    EXPECT_TRUE(p->controleLote);
    EXPECT_EQ(p->cargaBalanca, "N");
    EXPECT_EQ(p->IdEstoque, 1);
    // Outside the wholesale mode the list has a single entry. ID 0 marks the product's own
    // valVenda, as opposed to a row of tabela_precos.
    ASSERT_EQ(p->ListaPrecos().Count(), 1);
    EXPECT_EQ(p->ListaPrecos()[0]->Valor(), C("4.99"));
    EXPECT_EQ(p->ListaPrecos()[0]->QtdeMinima, C("0"));
    EXPECT_EQ(p->ListaPrecos()[0]->ID, 0);
}

TEST_F(EstoqueTest, NothingFoundIsToldOnlyWhenAsked)
{
    user.expectMessage("ID ou código de barras inexistente!");
    EXPECT_EQ(estoque().GetSaida("5550001")->ID, 0);
    ASSERT_EQ(user.seen().size(), 1);
    EXPECT_EQ(user.seen()[0].caption, "Aviso");
    // The mask keeps bits 4 to 7 only, so the other flags of the message do not affect the
    // comparison.
    EXPECT_EQ(user.seen()[0].flags & 0xF0, 16);
    TEstoque &e = estoque();
    e.MensagemProduto = false;
    EXPECT_EQ(e.GetSaida("5550001")->ID, 0);
    EXPECT_EQ(user.seen().size(), 1);
}

TEST_F(EstoqueTest, FiltersOfTheCallerAreKeptUntilTheNextSetUp)
{
    struct Caso { const char *nome; std::function<void(TEstoque &)> ajuste; QString codigo; qint64 id; };
    // The order of the cases matters: the one that expects everything to show again proves
    // something only because earlier cases switched filters off. In the third-party case "A"
    // occurs in many names, but 908 is the only product marked 'T', so it is taken without a list.
    const Caso casos[] = {
        {"restaurant left out", [](TEstoque &e) { e.ExibirRestaurante = false; }, "MOLHO", 0},
        {"fractional left out", [](TEstoque &e) { e.ExibirFracionados = false; }, "GRANEL", 0},
        {"third-party only", [](TEstoque &e) { e.SetManufatura(TTIpoManufatura::tmTerceiros); }, "A", 908},
        {"a new set-up shows everything again", [](TEstoque &) {}, "MOLHO", 904},
        {"the price rounded by the statement", [](TEstoque &e) { e.Arredondar = true; }, "ACUCAR", 908},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TEstoque &e = estoque();
        e.MensagemProduto = false;
        c.ajuste(e);
        EXPECT_EQ(e.GetSaida(c.codigo)->ID, c.id);
    }
    // The last case left Arredondar on in the same instance, so getting 3.456 unrounded shows that
    // a new set-up clears it. Setting it again turns the next lookup's price into 3.46.
    TEstoque &e = estoque();
    EXPECT_EQ(e.GetSaida("ACUCAR")->ListaPrecos()[0]->Valor(), C("3.456"));
    e.Arredondar = true;
    EXPECT_EQ(e.GetSaida("ACUCAR")->ListaPrecos()[0]->Valor(), C("3.46"));
}

TEST_F(EstoqueTest, PriceTables)
{
    // Table 3 is inactive, so the window may offer only the own price, with id 0, and table 2.
    // Product 123 has a price of 0 in table 2, which must not be charged as such.
    ASSERT_TRUE(db.runSql(
        "INSERT INTO tabela_precos (idTabelaPreco, nome, descricao, status, comissaoVenda) VALUES"
        " (2, 'ATACADO', 'ATACADO', 'A', 1), (3, 'ANTIGA', 'ANTIGA', 'I', 0);"
        "INSERT INTO precos (idProduto, idTabelaPreco, qtde, valVenda) VALUES (123, 2, 0, 0), (900, 2, 0, 6.8);"));
    struct Caso {
        const char *nome;
        QString setting;      // InfoGeral / idPrecoPadraoVenda
        // A positive id names the table, -1 leaves the choice to the setting or, when that is
        // empty, to the window, and -2 asks for the window.
        int idTabela;         // IdTabelaPreco set by the caller
        int linhaJanela;      // -2: no window expected; -1: cancel; else the row taken
        QString codigo;
        qint64 id;
        Currency preco;
        int tabelaDoPreco;
    };
    // In the first case the 0 in table 2 falls back to the own price of 4.99, yet the price still
    // reports table 2. In the window cases row 0 is the own price, 7.5 for FEIJAO, and row 1 is
    // table 2, 6.8.
    const Caso casos[] = {
        {"the table's row holds 0: the own price", "", 2, -2, "7890000000000", 123, C("4.99"), 2},
        {"the table's price", "", 2, -2, "FEIJAO", 900, C("6.8"), 2},
        {"setting 2 prices without asking", "2", -1, -2, "FEIJAO", 900, C("6.8"), 2},
        {"setting 0 is the own price without asking", "0", -1, -2, "FEIJAO", 900, C("7.5"), 0},
        {"no setting: the window, the table picked", "", -1, 1, "FEIJAO", 900, C("6.8"), 2},
        {"no setting: the window, Padrão picked", "", -1, 0, "FEIJAO", 900, C("7.5"), 0},
        {"asked: the window, cancelled", "", -2, -1, "FEIJAO", 0, C("0"), -1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        config("idPrecoPadraoVenda", c.setting);
        TEstoque &e = estoque();
        e.IdTabelaPreco = c.idTabela;
        Escolha janela;
        janela.linha = c.linhaJanela;
        if (c.linhaJanela != -2) responder(janela);
        auto p = e.GetSaida(c.codigo);
        // Lets an answer that found no window run now, while `janela`, which it holds by
        // reference, still exists.
        QApplication::processEvents();
        EXPECT_EQ(janela.visto, c.linhaJanela != -2);
        EXPECT_EQ(p->ID, c.id);
        // A cancelled window gives the empty product, so its price list is not read.
        if (c.id == 0) continue;
        EXPECT_EQ(janela.ids, (c.linhaJanela == -2 ? QList<qint64>{} : QList<qint64>{0, 2}));
        if (janela.visto) {
            EXPECT_EQ(janela.caption, "Tabela de Preços");
        }
        EXPECT_EQ(p->ListaPrecos()[0]->Valor(), c.preco);
        EXPECT_EQ(p->ListaPrecos()[0]->ID, c.tabelaDoPreco);
    }
    // A pick is kept for the next lookups of the same set-up.
    config("idPrecoPadraoVenda", "");
    TEstoque &e = estoque();
    Escolha janela;
    janela.linha = 1;
    responder(janela);
    e.GetSaida("FEIJAO");
    EXPECT_EQ(e.IdTabelaPreco, 2);
    // No answer is armed for this second lookup, so it must price from the table the first one
    // stored in IdTabelaPreco.
    EXPECT_EQ(e.GetSaida("FEIJAO")->ListaPrecos()[0]->Valor(), C("6.8"));
}

TEST_F(EstoqueTest, NoActivePriceTableNeedsNoWindow)
{
    ASSERT_TRUE(db.runSql("INSERT INTO tabela_precos (idTabelaPreco, nome, status) VALUES (3, 'ANTIGA', 'I');"));
    // The only table is inactive, and no answer is armed, so a window opened here would have
    // nobody to close it.
    auto p = estoque().GetSaida("FEIJAO");
    EXPECT_EQ(p->ListaPrecos()[0]->Valor(), C("7.5"));
    EXPECT_EQ(p->ListaPrecos()[0]->ID, 0);
}

TEST_F(EstoqueTest, StockLocationIsAskedOnlyWhenSeveralAreOpen)
{
    // One active location: taken silently (the inactive one is not offered).
    EXPECT_EQ(estoque().GetSaida("FEIJAO")->IdEstoque, 1);
    // With a second active location the lookup has to ask. Location 9 stays inactive and must not
    // appear among the rows {1, 2}.
    ASSERT_TRUE(db.runSql("INSERT INTO estoque (idEstoque, descricao, status) VALUES (2, 'DEPOSITO', 'A');"
                          "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (900, 2, 40);"));
    struct Caso { const char *nome; int linha; qint64 id; qint64 idEstoque; Currency estoque; };
    const Caso casos[] = {
        {"cancelled: the empty product", -1, 0, 0, C("0")},
        {"the second location", 1, 900, 2, C("40")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Escolha janela;
        janela.linha = c.linha;
        responder(janela);
        TEstoque &e = estoque();
        auto p = e.GetSaida("FEIJAO");
        EXPECT_EQ(janela.caption, "Tabela de Estoque");
        EXPECT_EQ(janela.ids, (QList<qint64>{1, 2}));
        EXPECT_EQ(p->ID, c.id);
        EXPECT_EQ(p->IdEstoque, c.idEstoque);
        EXPECT_EQ(p->Estoque, c.estoque);
    }
    // The setting names the location, so the next lookup answers by itself; nothing is armed to
    // close a window.
    config("idEstoquePadraoVenda", "2");
    EXPECT_EQ(estoque().GetSaida("FEIJAO")->Estoque, C("40"));
}

TEST_F(EstoqueTest, TiersOfTheWholesaleRetailMode)
{
    config("ModoVenda", "2");
    // The tier of 50 is inserted before the tier of 10, so the checks on entries 1 and 2 show that
    // tiers are ordered by minimum quantity and not by insertion.
    ASSERT_TRUE(db.runSql(
        "INSERT INTO tabela_precos (idTabelaPreco, nome, descricao, status, comissaoVenda) VALUES"
        " (5, 'CX10', 'CAIXA 10', 'A', 1.5), (6, 'CX50', 'CAIXA 50', 'A', 1);"
        "INSERT INTO precos (idProduto, idTabelaPreco, qtde, valVenda) VALUES (900, 6, 50, 6.1234), (900, 5, 10, 7);"));
    TEstoque &e = estoque();
    EXPECT_EQ(e.ModoVenda, TModoPreco::mvAtacarejo);
    auto p = e.GetSaida("FEIJAO");
    ASSERT_EQ(p->ListaPrecos().Count(), 3);
    EXPECT_EQ(p->ListaPrecos()[0]->Valor(), C("7.5"));
    EXPECT_EQ(p->ListaPrecos()[1]->Nome, "CX10");
    EXPECT_EQ(p->ListaPrecos()[1]->PComissao, C("1.5"));
    EXPECT_EQ(p->ListaPrecos()[2]->QtdeMinima, C("50"));
    // The tier taken is the one with the highest minimum not above the quantity: 12 gives the tier
    // of 10, 9.999 still gives the own price with ID 0, and exactly 50 already gives the tier of
    // 50.
    EXPECT_EQ(p->GetValorVenda(C("12"))->ID, 5);
    EXPECT_EQ(p->GetValorVenda(C("9.999"))->ID, 0);
    // The stored 6.1234 comes back with three decimals, as 6.123; with Arredondar on it becomes
    // 6.12.
    EXPECT_EQ(p->GetValorVenda(C("50"))->Valor(), C("6.123"));
    e.Arredondar = true;
    EXPECT_EQ(e.GetSaida("FEIJAO")->ListaPrecos()[2]->Valor(), C("6.12"));
}

TEST_F(EstoqueTest, AnUnknownSaleModeIsRefusedOnEveryLookup)
{
    config("ModoVenda", "3");
    const QString texto = "Defina um modo de operação em Manutenção >> Configurações livres >> Venda >> Modo de venda.";
    EXPECT_EQ(erroDe([&] { estoque().GetSaida("FEIJAO"); }), texto);
    // An empty code would normally open the search list, so the mode has to be refused before any
    // window appears.
    EXPECT_EQ(erroDe([&] { estoque().GetSaida(""); }), texto);
    // A setting that is not a number is not refused like 3; the mode becomes mvVarejo.
    config("ModoVenda", "x");
    EXPECT_EQ(estoque().ModoVenda, TModoPreco::mvVarejo);
    EXPECT_EQ(erroDe([] { TEstoque(); }), "Para obter um TEstoque invoque o método GetIntance");
}

TEST_F(EstoqueTest, Kits)
{
    // Kit 50 takes two of 901 and one of 900, kit 51 has no components, and kit 54 holds one cake,
    // 52, made in house from one unit of flour, 53. Only 2 units of flour are in stock, and the
    // cake itself has none.
    ASSERT_TRUE(db.runSql(
        "INSERT INTO produtos (idProduto, nome, status, idgrupoProduto, valVenda, tpManufatura) VALUES"
        " (50, 'CESTA', 'A', 1, 60, 'K'), (51, 'KIT VAZIO', 'A', 1, 10, 'K'), (52, 'BOLO', 'A', 1, 20, 'P'),"
        " (53, 'FARINHA', 'A', 1, 5, '-'), (54, 'CESTA DOCE', 'A', 1, 30, 'K');"
        "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (50, 1, 0), (51, 1, 0), (52, 1, 0), (53, 1, 2);"
        "INSERT INTO composicao (idComposto, idComponente, qtde) VALUES (50, 901, 2), (50, 900, 1), (52, 53, 1), (54, 52, 1);"));
    TEstoque &e = estoque();
    // Looks the kit up by its id and sets the quantity before GetKit, which reads it from the
    // product. The same instance serves the whole test.
    auto kit = [&](qint64 id, const char *qtde) {
        auto p = e.GetSaida(QString::number(id));
        p->Quantidade = C(qtde);
        return e.GetKit(*p, TModoMov::mmSaida);
    };
    auto l = kit(51, "1");
    ASSERT_EQ(l->Count(), 1) << "a kit without rows is sold plain";
    EXPECT_EQ(l->GetObject(0)->ID, 51);
    EXPECT_EQ(e.GetKit(*e.GetSaida("50"), TModoMov::mmEntrada)->GetObject(0)->ID, 50) << "an entry takes the kit itself";

    l = kit(50, "2");
    ASSERT_EQ(l->Count(), 2);
    EXPECT_EQ(l->GetObject(0)->ID, 901);
    // Component quantities are multiplied by the kits sold: 2 kits need 2 x 2 = 4 of product 901
    // and 2 x 1 = 2 of product 900.
    EXPECT_EQ(l->GetObject(0)->Quantidade, C("4"));
    EXPECT_EQ(l->GetObject(1)->Quantidade, C("2"));

    // Five kits need 5 of product 900 and only 4 are in stock, while the 10 needed of 901 are
    // covered. A refusal returns an empty list, not a null one, so Count() can be called on it.
    user.expectMessage("Só existem 4,000 unidades disponíveis.");
    EXPECT_EQ(kit(50, "5")->Count(), 0);
    EXPECT_EQ(user.seen().last().caption, "Lança Kit");
    EXPECT_EQ(user.seen().last().flags & 0xF0, 16);

    // Own production checks its raw material: 3 cakes need 3 of flour, 2 in stock.
    user.expectMessage("A quantidade de composto excede o estoque de materia prima.");
    EXPECT_EQ(kit(54, "3")->Count(), 0);
    // Two cakes use exactly the 2 units of flour, so reaching the stock is allowed and only
    // exceeding it is refused. The result is the cake, not its flour.
    EXPECT_EQ(kit(54, "2")->Count(), 1);

    // No quantity: asked until a number above 0; cancelling gives nothing.
    user.expectInput("abc").expectInput("0").expectInput("1,5", true, "Informe a Quantidade de Kits: ");
    l = kit(50, "0");
    ASSERT_EQ(l->Count(), 2);
    EXPECT_EQ(l->GetObject(0)->Quantidade, C("3"));
    user.expectInput("", false);
    EXPECT_EQ(kit(50, "0")->Count(), 0);
    EXPECT_EQ(user.seen().last().caption, "Lançamento de Kit.");

    // Here the setting is changed without a new set-up: the instance already held must let the 5
    // kits through, although product 900 has only 4 in stock.
    config("BloquearEstoqueNegativo", false);
    EXPECT_EQ(kit(50, "5")->Count(), 2) << "negative stock allowed: no check";
    EXPECT_TRUE(user.allConsumed());
}

// Several locations: the stock of the chosen one is computed from its issued movements.
TEST_F(EstoqueTest, StockOfSeveralLocationsComesFromTheMovements)
{
    bMultiEstoque = true;
    // Location 2 is inactive, so the lookup still settles on location 1 without asking. The rows
    // of itens_composicao are quantities used up as components, and only the one of location 1
    // counts.
    ASSERT_TRUE(db.runSql(
        "INSERT INTO estoque (idEstoque, descricao, status) VALUES (2, 'DEPOSITO', 'I');"
        "INSERT INTO cfops (codCfop, estoque) VALUES ('5102', 0), ('5949', 1);"
        "INSERT INTO movimentacao (idMovimentacao, stMov, modoMov) VALUES"
        " (1, 'E', 'E'), (2, 'E', 'S'), (3, 'M', 'S'), (4, 'E', 'S'), (5, 'C', 'E'), (6, 'M', 'S');"
        "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idProduto, idEstoque, qtde, cancelado, codCfop) VALUES"
        " (1, 1, 908, 1, 10, 'N', NULL),"      // entry: +10
        " (2, 2, 908, 1, 3, 'N', '5102'),"     // exit: -3
        " (3, 3, 908, 1, 100, 'N', '5102'),"   // not issued
        " (4, 4, 908, 1, 7, 'S', '5102'),"     // cancelled item
        " (5, 4, 908, 1, 20, 'N', '5949'),"    // a CFOP that does not count
        " (6, 2, 908, 2, 50, 'N', NULL),"      // another location
        " (7, 5, 908, 1, 30, 'N', NULL),"      // a cancelled movement
        " (8, 6, 908, 1, 1.5, 'N', '5102');"   // the sale under way
        "INSERT INTO itens_composicao (idItemComposicao, idProduto, idEstoque, qtde) VALUES (1, 908, 1, 1), (2, 908, 2, 9);"));
    struct Caso { const char *nome; const char *calcular; const char *manufatura; TTipoVenda tipo; qint64 operacao; Currency estoque; };
    // The full sum for location 1 is 10 in, 3 out and 1 used as a component, which leaves 6; the
    // 2.5 in produtos_estoque plays no part. The fiscal note also subtracts the 1.5 of operation
    // 6, although that movement is not issued, giving 4.5.
    const Caso casos[] = {
        {"own production not computed: nothing counts", "N", "-", TTipoVenda::tvSimples, -1, C("0")},
        {"own production computed", "S", "-", TTipoVenda::tvVenda, -1, C("6")},
        {"a third-party product is always computed", "N", "T", TTipoVenda::tvSimples, -1, C("6")},
        {"fiscal note: net of the sale under way", "N", "T", TTipoVenda::tvNFe, 6, C("4.5")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        config("CALCULAR_PRODUCAO_PROPRIA", c.calcular, "ESTOQUE");
        ASSERT_TRUE(db.runSql(QString("UPDATE produtos SET tpManufatura = '%1' WHERE idProduto = 908;").arg(c.manufatura)));
        TEstoque &e = estoque();
        e.TipoVenda = c.tipo;
        e.IdOperacao = c.operacao;
        EXPECT_EQ(e.GetSaida("ACUCAR")->Estoque, c.estoque);
    }
    // A new set-up does not reset TipoVenda, so the tvNFe of the last case is put back by hand.
    estoque().TipoVenda = TTipoVenda::tvSimples;
}

TEST_F(EstoqueTest, OneLocationFiscalNoteIsNetOfTheSaleAndItsKits)
{
    // The sale under way has one FEIJAO, a cancelled line of 5 that must be ignored, and two kits
    // that each hold half a unit of FEIJAO.
    ASSERT_TRUE(db.runSql(
        "INSERT INTO produtos (idProduto, nome, status, idgrupoProduto, valVenda, tpManufatura) VALUES (60, 'CESTA', 'A', 1, 60, 'K');"
        "INSERT INTO composicao (idComposto, idComponente, qtde) VALUES (60, 900, 0.5);"
        "INSERT INTO movimentacao (idMovimentacao, stMov, modoMov) VALUES (70, 'M', 'S');"
        "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idProduto, idEstoque, qtde, cancelado) VALUES"
        " (1, 70, 900, 1, 1, 'N'), (2, 70, 900, 1, 5, 'S'), (3, 70, 60, 1, 2, 'N');"));
    TEstoque &e = estoque();
    e.TipoVenda = TTipoVenda::tvNFe;
    e.IdOperacao = 70;
    EXPECT_EQ(e.GetSaida("FEIJAO")->Estoque, C("2")) << "4 in stock, 1 sold, 2 kits of half a unit";
    EXPECT_EQ(estoque().TipoVenda, TTipoVenda::tvNFe) << "kept by a new set-up";
    EXPECT_EQ(estoque().IdOperacao, -1);
    // `e` still refers to the one shared instance after the two estoque() calls above. With an
    // ordinary sale type nothing is deducted, so the 4 of produtos_estoque return.
    e.TipoVenda = TTipoVenda::tvSimples;
    EXPECT_EQ(e.GetSaida("FEIJAO")->Estoque, C("4"));
}

TEST_F(EstoqueTest, EntryListUsesPurchasePriceAndEntryTaxes)
{
    // The entry columns get values different from the sale ones, such as 12 against 18 for ICMS
    // and '2' against '0' for the origin, so reading the wrong set would show. The price likewise
    // has to be valCompra, 3, and not 4.99.
    ASSERT_TRUE(db.runSql("UPDATE produtos SET origemEnt = '2', pICMSEnt = 12, cstIPIEnt = '49', pIPIEnt = 5 WHERE idProduto = 123;"));
    auto p = estoque().GetEntrada("7890000000000");
    ASSERT_EQ(p->ID, 123);
    EXPECT_EQ(p->ListaPrecos()[0]->Valor(), C("3"));
    EXPECT_EQ(p->Origem, "2");
    EXPECT_EQ(p->PercentICMS, C("12"));
    EXPECT_EQ(p->cstIPI, "49");
    EXPECT_EQ(p->PercentIPI, C("5"));
    EXPECT_EQ(estoque().GetEntrada("BALCAO")->ID, 906) << "the entry list has no sale-kind condition";
}

TEST_F(EstoqueTest, AFreeSearchOpensTheListAndItsTypedTextIsBound)
{
    // In manual mode the test runs the search itself through Timer1Timer, so the result does not
    // depend on how fast the keys arrive.
    TlstAuxiliar::setManualTimer(true);
    qint64 linhas = -1;
    // GetSaida blocks while its list is open, so the typing is queued first and runs inside the
    // list's own event loop. If no list opens, `linhas` stays at -1 and the check below fails.
    QTimer::singleShot(0, [&] {
        auto *l = qobject_cast<TlstAuxiliar *>(QApplication::activeModalWidget());
        if (!l) return;
        for (QChar ch : QString("D'OURO 50")) QTest::keyClick(l->DBGrid1(), ch.toLatin1());
        l->Timer1Timer();
        linhas = l->RecordCount();
        l->BtnOk()->click();
    });
    auto p = estoque().GetSaida("");
    // The switch is static and would otherwise stay on for every list opened later. The text
    // "D'OURO 50" matches both 902 and 903, hence two rows, and OK takes the first.
    TlstAuxiliar::setManualTimer(false);
    EXPECT_EQ(linhas, 2);
    EXPECT_EQ(p->ID, 902);
}

// A catalogue of some size: a lookup that reads every product shows up in the rows the server read.
TEST_F(EstoqueTest, ACodeIsLookedUpByIndexWithTheSettingsReadBeforehand)
{
    // Naming the location and the price beforehand keeps both windows and their queries out of the
    // lookups being measured.
    config("idEstoquePadraoVenda", 1);
    config("idPrecoPadraoVenda", "0");
    // The seq_1_to_3000 table is MariaDB's sequence engine. Number 1234 becomes product 11234 with
    // barcode 7700000001234 and extra barcode 5500000001234. ANALYZE refreshes the statistics
    // after the bulk insert, so the server plans with the real table sizes.
    ASSERT_TRUE(db.runSql(
        "INSERT INTO produtos (idProduto, nome, status, idgrupoProduto, codBarras, un, valVenda, tpManufatura)"
        " SELECT 10000 + seq, CONCAT('ITEM ', seq), 'A', 1, CONCAT('77', LPAD(seq, 11, '0')), 'UN', 1, '-' FROM seq_1_to_3000;"
        "INSERT INTO produtos_barras (idProduto, codBarras) SELECT 10000 + seq, CONCAT('55', LPAD(seq, 11, '0')) FROM seq_1_to_3000;"
        "ANALYZE TABLE produtos, produtos_barras;"));
    struct Caso { const char *nome; QString codigo; qint64 id; };
    const Caso casos[] = {
        {"its own barcode", "7700000001234", 11234},
        {"an extra barcode", "5500000002999", 12999},
        {"its id", "12000", 12000},
        {"a barcode among the first products", "7890000000000", 123},
    };
    TEstoque &e = estoque();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The counters start after estoque() has read the settings, so they cover the lookup
        // alone.
        TContadoresSessao contadores(db.conexao());
        auto p = e.GetSaida(c.codigo);
        // Both counters are read right after the lookup, before anything else can use the
        // connection.
        const qlonglong comandos = contadores.comandos(), linhas = contadores.linhasLidas();
        EXPECT_EQ(p->ID, c.id);
        EXPECT_EQ(comandos, 1) << "the settings are read by GetInstance, not by every lookup";
        // Reading the whole catalogue would cost over 3000 rows, so the limit of 600 tells an
        // index lookup from a scan while leaving room for the joined tables.
        EXPECT_LT(linhas, 600) << "rows read for one code among 3000 products: " << linhas;
    }
    EXPECT_TRUE(user.seen().isEmpty());
}

// The list's preview, as the lookup opens it with a code: at most 10 rows, in the statement's order,
// also when the stock expression has limits of its own.
TEST_F(EstoqueTest, APreviewHoldsTenRowsInOrderWhateverTheNumberOfLocations)
{
    // Twenty-five matches are more than a preview may hold. In plain name order TINTA 10 would
    // come before TINTA 2, so the expected ids 2001 to 2010 also tell the two orders apart.
    ASSERT_TRUE(db.runSql(
        "INSERT INTO produtos (idProduto, nome, status, idgrupoProduto, codBarras, un, valVenda, tpManufatura)"
        " SELECT 2000 + seq, CONCAT('TINTA ', seq), 'A', 1, '', 'UN', 1, 'T' FROM seq_1_to_25;"));
    for (bool varios : {false, true}) {
        SCOPED_TRACE(varios ? "several locations" : "one location");
        TConsultaProduto::Opcoes o;
        o.tipo = TConsultaProduto::Tipo::SaidaNFe;
        o.idEstoque = 1;
        // This switches how the stock is computed inside the statement; the ten rows must be the
        // same either way.
        o.variosEstoques = varios;
        o.codigo = "TINTA";
        const TConsultaProduto c = TConsultaProduto::montar(o);
        TlstAuxiliar lista(&owner, db.conexao(), false);
        lista.SQL() = c.linhas;
        // The statement and its values come from the same montar call, so they are handed over
        // together and in the order given, before Open runs the query.
        for (const QVariant &v : c.parametros) lista.AddParametro(v);
        lista.Open();
        QList<qint64> ids;
        for (int r = 0; r < lista.RecordCount(); ++r) ids << lista.DBGrid1()->model()->index(r, 0).data().toLongLong();
        EXPECT_EQ(ids, (QList<qint64>{2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009, 2010}));
    }
}
