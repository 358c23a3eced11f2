// Item entry of the counter-sale window: the code field's forms, the quantity field, scale labels
// and the scale, stock blocking, kits, grid variants, the product search and the manual entry.
#include "VendaBalcaoFixture.h"
#include "core/SettingsCipher.h"
#include "counter/FrmEntradaManual.h"
#include "counter/ProdutoDto.h"
#include "lists/LstAuxiliar.h"
#include "sale/ItemVendaDto.h"
#include "support/ContadoresSessao.h"

#include "ScaleSim.h"

#include <QPushButton>
#include <QRadioButton>

namespace {
// Fractions are given as text with a decimal point, so an expected value never passes through a
// binary double. Whole numbers convert on their own in the tables below.
Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

// A sale's item as (product, quantity, unit price, grid).
struct Item {
    qint64 produto;
    Currency qtde, valUn;
    // The default 0 means no variant, so expected items can leave the grid out and still compare
    // equal.
    qint64 grade = 0;
    bool operator==(const Item &o) const { return produto == o.produto && qtde == o.qtde && valUn == o.valUn && grade == o.grade; }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Item. It makes a failed comparison show readable items instead of raw bytes.
void PrintTo(const Item &i, std::ostream *os)
{
    *os << "[" << i.produto << " " << i.qtde.toPlainString().toStdString() << " x " << i.valUn.toPlainString().toStdString()
        << " g" << i.grade << "]";
}

// Takes the product's row in the product list that opens next.
void escolherProduto(qint64 id)
{
    // This only arms a handler, so it has to be called before the click that opens the list. The
    // id is captured by value because this function has returned by the time the handler runs.
    quandoAbrir<TlstAuxiliar>([id](TlstAuxiliar *l) {
        QTableView *grid = l->findChild<QTableView *>();
        // Column 0 holds the product id. If no row matches, the current row stays as it was and
        // the button below is still clicked, so the wrong product would show up in the test's own
        // checks.
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toLongLong() == id) grid->setCurrentIndex(grid->model()->index(r, 0));
        // The button is found by its caption; changing that text in the list means changing it
        // here too.
        for (QPushButton *b : l->findChildren<QPushButton *>())
            if (b->text() == "Ok e Sair") b->click();
    });
}

// A shop with one stock location: groceries at 8,00, fuel, by-weight cheese, labels' products,
// a kit, a product with grid variants and one made in house.
class LancamentoTest : public VendaBalcaoTest {
protected:
    void SetUp() override
    {
        VendaBalcaoTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the seeding would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        // The station is static state of TVenda, which is why TearDown sets it back to an empty
        // one.
        TVenda::SetEstacao({1, Operador::IdOperador(), Operador::NomeOperador(), false});
        // The stock rows below all belong to location 1, and the saved items are expected to carry
        // it too.
        config("InfoGeral", "idEstoquePadraoVenda", 1);
        // Several tests lean on these figures. Product 14 has only 3 in stock and is the material
        // of both 30 and 50; 12 and 1239 have price 0; 12300 is the one product with cargaBalanca
        // 'N'; 30 and 50 have no stock of their own. Variant 9 belongs to product 10, so it must
        // not be offered for 40. Changing a price or a stock here changes expected values further
        // down.
        ASSERT_TRUE(db.runSql(
            "INSERT INTO estoque (idEstoque, descricao, status) VALUES (1, 'LOJA', 'A');"
            "INSERT INTO grupo_produtos (idGrupoProduto, descricao, Tipo, SubTipo, tpFracionado, tpRestaurante, comissaoVenda) VALUES"
            " (1, 'MERCEARIA', 'P', '00', 'N', 'N', 2), (2, 'COMBUSTIVEL', 'C', '00', 'N', 'N', 0),"
            " (3, 'FRIOS', 'P', '00', 'S', 'N', 0);"
            "INSERT INTO produtos (idProduto, nome, status, idgrupoProduto, codBarras, un, valVenda, valCompra, custo, valAquisicao,"
            "  tpManufatura, pICMS, cstICMS, origem, cargaBalanca, tipoProd, pesoBruto, pesoLiquido) VALUES"
            " (10, 'ARROZ', 'A', 1, '7891000315507', 'UN', 8, 5, 5.5, 5.2, '-', 18, '00', '0', 'S', 0, 1.02, 1),"
            " (11, 'GASOLINA', 'A', 2, '', 'L', 8, 0, 0, 0, '-', 0, '60', '0', 'S', 0, 0, 0),"
            " (12, 'BRINDE', 'A', 1, '', 'UN', 0, 0, 0, 0, '-', 0, '00', '0', 'S', 0, 0, 0),"
            " (13, 'LIVRO', 'A', 1, '9780000000002', 'UN', 50, 0, 0, 0, '-', 0, '00', '0', 'S', 0, 0, 0),"
            " (14, 'FEIJAO', 'A', 1, '', 'UN', 7, 0, 0, 0, '-', 0, '00', '0', 'S', 0, 0, 0),"
            " (20, 'MORTADELA', 'A', 3, '', 'KG', 30, 0, 0, 0, '-', 0, '00', '0', 'S', 0, 0, 0),"
            " (12345, 'QUEIJO', 'A', 3, '', 'KG', 40, 0, 0, 0, '-', 0, '00', '0', 'S', 0, 0, 0),"
            " (12340, 'PAO DE QUEIJO', 'A', 1, '', 'UN', 2, 0, 0, 0, '-', 0, '00', '0', 'S', 0, 0, 0),"
            " (12300, 'PRESUNTO FORA', 'A', 3, '', 'KG', 30, 0, 0, 0, '-', 0, '00', '0', 'N', 0, 0, 0),"
            " (1234, 'PRESUNTO', 'A', 3, '', 'KG', 25, 0, 0, 0, '-', 0, '00', '0', 'S', 0, 0, 0),"
            " (1230, 'OVO', 'A', 1, '', 'UN', 1, 0, 0, 0, '-', 0, '00', '0', 'S', 0, 0, 0),"
            " (1239, 'BRINDE PESADO', 'A', 3, '', 'KG', 0, 0, 0, 0, '-', 0, '00', '0', 'S', 0, 0, 0),"
            " (30, 'CESTA', 'A', 1, '', 'UN', 20, 0, 0, 0, 'K', 0, '00', '0', 'S', 0, 0, 0),"
            " (40, 'CAMISETA', 'A', 1, '', 'UN', 35, 0, 0, 0, '-', 0, '00', '0', 'S', 7, 0, 0),"
            " (50, 'BOLO', 'A', 1, '', 'UN', 15, 0, 0, 0, 'P', 0, '00', '0', 'S', 0, 0, 0);"
            "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES"
            " (10, 1, 100), (11, 1, 1000), (12, 1, 10), (13, 1, 10), (14, 1, 3), (20, 1, 50), (12345, 1, 50), (12340, 1, 5000),"
            " (12300, 1, 50), (1234, 1, 50), (1230, 1, 5000), (1239, 1, 50), (30, 1, 0), (40, 1, 10), (50, 1, 0);"
            "INSERT INTO composicao (idComposto, idComponente, qtde) VALUES (30, 10, 2), (30, 14, 1), (50, 14, 1);"
            "INSERT INTO grade (idGrade, idProduto, nome) VALUES (7, 40, 'P AZUL'), (8, 40, 'M AZUL'), (9, 10, 'OUTRA');"));
        // Committing ends the seeding transaction, so a rollback during a sale cannot take the
        // seed away.
        ASSERT_TRUE(db.conexao().Commit());
    }
    void TearDown() override
    {
        TVenda::SetEstacao({});
        VendaBalcaoTest::TearDown();
    }
    // Reads the items from the sale's data, in their order there, and not from the window's grid.
    // Tests that care about the grid check w->Itens() separately.
    static QList<Item> itens(TfrmVendaBalcao *w)
    {
        QList<Item> r;
        const TListaItensVendaDto &l = w->Venda()->GetDados()->Itens;
        for (int i = 0; i < l.Count(); ++i) r.append({l[i]->IdProduto, l[i]->Qtde, l[i]->ValUn, l[i]->IdGrade});
        return r;
    }
    static TEditEx *qtde(TfrmVendaBalcao *w) { return filho<TEditEx>(w, "edtQtde"); }
    // Closes the window with its sale dropped.
    void fechar(TfrmVendaBalcao *w)
    {
        // The sale is cleared before Escape is sent, so the key reaches a window that has no items
        // left to keep.
        w->LimparTela(true);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
};
}

TEST_F(LancamentoTest, TypedFormsGiveQuantityAndUnitPrice)
{
    struct Caso {
        const char *nome;
        QString texto;
        QList<Item> itens;
        QString erro;   // the error the entry ends with
    };
    // Worked values: 20 / 8,00 gives 2.5. Fuel takes the same 2.5, cut to thousandths, and gets
    // 0.001 more, so 2.501. 10 / 7,00 is 1.42857, rounded to 1.429. In "2*10/15,00" the 15,00 is
    // the total for both units, so the unit price becomes 7.5. An unknown code, or a quantity
    // without a code, ends with neither an item nor a message.
    const Caso casos[] = {
        {"a barcode adds one at once", "7891000315507", {{10, 1, 8}}, {}},
        {"3 * code", "3*10", {{10, 3, 8}}, {}},
        {"3,5 * code", "3,5*10", {{10, C("3.5"), 8}}, {}},
        {"0 * code", "0*10", {}, "Quantidade inválida."},
        {"20 / code at 8,00", "20/10", {{10, C("2.5"), 8}}, {}},
        {"20 / fuel at 8,00: cut, plus a thousandth", "20/11", {{11, C("2.501"), 8}}, {}},
        {"10 / code at 8,00 rounds to the thousandth", "10/14", {{14, C("1.429"), 7}}, {}},
        {"0 / code", "0/10", {}, "Valor inválido."},
        {"2 * code / 15,00", "2*10/15,00", {{10, 2, C("7.5")}}, {}},
        {"2 * code / 0", "2*10/0", {}, "Valor inválido."},
        {"an unknown code is ignored", "3*999", {}, {}},
        {"a quantity without code is ignored", "3*", {}, {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A new window for each case keeps items of one case out of the next one's list.
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        TScriptedUser user;
        if (!c.erro.isEmpty()) user.expectMessage(c.erro);
        digitar(w, c.texto);
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(itens(w), c.itens);
        EXPECT_EQ(w->Itens().rowCount(), c.itens.size());
        // A refused or ignored entry must not open a sale; the first accepted item does.
        EXPECT_EQ(w->VendaAberta(), !c.itens.isEmpty());
        // The field is emptied after a refusal as well, so the next entry never continues the
        // wrong text.
        EXPECT_TRUE(codigo(w)->text().isEmpty());
        fechar(w);
    }
}

// Quantities are read as pt-BR numbers, "." only between thousands, up to 3 decimals, in the code
// field (before "*") and in the quantity field alike: "1.5" is refused, never 15 at ten times the price.
TEST_F(LancamentoTest, TypedQuantitiesArePtBrNumbersAndNeverGuessed)
{
    // Tells which field the quantity is typed into: in front of the star in the code field, or in
    // the quantity field after the bare code.
    enum Campo { Codigo, Quantidade };
    struct Caso {
        const char *nome;
        Campo campo;
        QString qtde;
        QList<Item> itens;
        QString erro;         // the field's invalid-quantity message
        // The total is checked before Enter, while the text is still in the field; text that is no
        // valid number shows 0,00.
        QString totalItem;    // "TOTAL DO ITEM" while typing (quantity field)
    };
    const QString invalida = "Quantidade inválida.", informe = "Informe a quantidade a ser vendida.";
    // Product 12340 costs 2,00 and has 5000 in stock, so 1500 passes the stock check. "1,5" gives
    // 3,00 and "1.500" gives 3.000,00. "0.500" has its point before three digits but is refused,
    // since a first group of zeros is no thousands group. The two fields refuse with different
    // messages.
    const Caso casos[] = {
        {"code field: decimal comma", Codigo, "1,5", {{12340, C("1.5"), 2}}, {}, {}},
        {"code field: whole number", Codigo, "1500", {{12340, 1500, 2}}, {}, {}},
        {"code field: three decimals", Codigo, "0,125", {{12340, C("0.125"), 2}}, {}, {}},
        {"code field: a fourth decimal", Codigo, "1,2345", {}, invalida, {}},
        {"code field: thousands point", Codigo, "1.500", {{12340, 1500, 2}}, {}, {}},
        {"code field: point before one digit", Codigo, "1.5", {}, invalida, {}},
        {"code field: point before two digits", Codigo, "1.25", {}, invalida, {}},
        {"quantity field: decimal comma", Quantidade, "1,5", {{12340, C("1.5"), 2}}, {}, "3,00"},
        {"quantity field: thousands point", Quantidade, "1.500", {{12340, 1500, 2}}, {}, "3.000,00"},
        {"quantity field: whole number", Quantidade, "1500", {{12340, 1500, 2}}, {}, "3.000,00"},
        {"quantity field: point before one digit", Quantidade, "1.5", {}, informe, "0,00"},
        {"quantity field: point before two digits", Quantidade, "1.25", {}, informe, "0,00"},
        {"quantity field: a fourth decimal", Quantidade, "1,2345", {}, informe, "0,00"},
        {"quantity field: a first group of zeros", Quantidade, "0.500", {}, informe, "0,00"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        TScriptedUser user;
        if (!c.erro.isEmpty()) user.expectMessage(c.erro);
        if (c.campo == Codigo) {
            digitar(w, c.qtde + "*12340");
        } else {
            digitar(w, "12340");   // not a barcode: waits for its quantity
            ASSERT_EQ(focado(), qtde(w));
            // The field already holds a quantity of 1; selecting it lets the typed text replace it
            // instead of being added to it.
            qtde(w)->selectAll();
            QTest::keyClicks(qtde(w), c.qtde);
            // The text has to stay exactly as typed. A field that dropped the point of "1.5" would
            // turn it into 15.
            EXPECT_EQ(qtde(w)->text(), c.qtde);
            EXPECT_EQ(texto(w, "lblTotalItem"), c.totalItem);
            QTest::keyClick(qtde(w), Qt::Key_Return);
        }
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(itens(w), c.itens);
        fechar(w);
    }
}

// A product without a price must not divide by zero: the entry says why and adds nothing.
TEST_F(LancamentoTest, ValueFormOnAProductWithoutPriceAddsNothing)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    TScriptedUser user;
    user.expectMessage("O valor unitário deve maior que zero.");
    digitar(w, "20/12");
    EXPECT_TRUE(user.allConsumed());
    // value(0) gives a default entry when no message was seen, so the test fails on the comparison
    // and not on an index out of range.
    EXPECT_EQ(user.seen().value(0).caption, "Lança Produto.");
    // The mask keeps only bits 4 to 7 of the flags, so the other bits of the message box style do
    // not matter here.
    EXPECT_EQ(user.seen().value(0).flags & 0xF0, 16);
    EXPECT_TRUE(itens(w).isEmpty());
    EXPECT_FALSE(w->VendaAberta());
}

TEST_F(LancamentoTest, TheFirstItemOpensTheSaleAndTheGridShowsIt)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(texto(w, "lblAviso"), "CAIXA ABERTO");
    EXPECT_TRUE(filho<TEditEx>(w, "edtNome")->isReadOnly());
    // The same product twice at different prices has to stay as two rows: 2 x 8,00 = 16 and 2 x
    // 7,50 = 15, which makes the total of 31,00 checked below.
    digitar(w, "2*10");
    digitar(w, "2*10/15,00");
    EXPECT_TRUE(w->VendaAberta());
    EXPECT_TRUE(bEmOperacao);
    EXPECT_EQ(texto(w, "lblAviso"), "VENDA");
    EXPECT_FALSE(filho<TEditEx>(w, "edtNome")->isReadOnly()) << "a walk-in customer is typed";
    // Asserted, not just expected, because the second row is read straight after it.
    ASSERT_EQ(w->Itens().rowCount(), 2);
    const TItensVendaModel::Linha &l = w->Itens().At(1);
    // The item number shown counts from 1 and is padded to three digits, while Index is the
    // position in the sale's list and counts from 0.
    EXPECT_EQ(l.Item, "002");
    EXPECT_EQ(l.Nome, "10 - ARROZ");
    EXPECT_EQ(l.Qtde, 2);
    EXPECT_EQ(l.ValorUn, C("7.5"));
    EXPECT_EQ(l.Total, 15);
    EXPECT_EQ(l.Index, 1);
    EXPECT_EQ(texto(w, "lblTotal"), "31,00");
    EXPECT_EQ(texto(w, "lblProduto"), "ARROZ");
    fechar(w);
}

TEST_F(LancamentoTest, ScaleLabelsByScaleTypeAndWeighedOrNot)
{
    // tipoBalanca decides how the digits of the label are divided; the same label can name
    // different products under different types.
    struct Caso {
        const char *nome;
        int tipoBalanca;
        QString etiqueta;
        QList<Item> itens;
        QString mensagem;
    };
    // Type 0 takes five digits after the leading 2: "2123450012507" is product 12345 with 1250, so
    // 1.25 by weight, while a unit product gets 1250 pieces. Type 1 takes four: "2123400050007" is
    // product 1234 with 5000 cents, and 50,00 / 25,00 gives 2. Type 2 also takes four digits but
    // reads 1250 as grams. "2123000012507" is therefore 12300 under type 0, which is kept off the
    // scale, and 1230 under type 1.
    const Caso casos[] = {
        {"type 0, sold by weight: grams", 0, "2123450012507", {{12345, C("1.25"), 40}}, {}},
        {"type 0, sold by the unit", 0, "2123400012507", {{12340, 1250, 2}}, {}},
        {"type 1, sold by weight: price in cents", 1, "2123400050007", {{1234, C("2"), 25}}, {}},
        {"type 1, by the unit", 1, "2123000012507", {{1230, 1250, 1}}, {}},
        {"type 1, weighed product without price", 1, "2123900012507", {}, "O valor unitário deve maior que zero."},
        {"type 2, sold by weight: grams", 2, "2123400012507", {{1234, C("1.25"), 25}}, {}},
        {"a product kept off the scale is looked up as a whole code", 0, "2123000012507", {}, "ID ou código de barras inexistente!"},
        {"an unknown label says so", 0, "2999990012507", {}, "ID ou código de barras inexistente!"},
        {"another scale type reads no code", 7, "2123450012507", {}, "ID ou código de barras inexistente!"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The scale type sits in a shared settings object and is set before the window opens.
        TConfigIni::GetInstance().SetTipoBalanca(c.tipoBalanca);
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        TScriptedUser user;
        if (!c.mensagem.isEmpty()) user.expectMessage(c.mensagem);
        digitar(w, c.etiqueta);
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(itens(w), c.itens);
        fechar(w);
    }
    // Type 0 reads 12300 as a product kept off the scale: the whole label is then a code.
    ASSERT_TRUE(db.runSql("UPDATE produtos SET codBarras = '2123000012507' WHERE idProduto = 14;"));
    TConfigIni::GetInstance().SetTipoBalanca(0);
    TfrmVendaBalcao *w = abrir();
    digitar(w, "2123000012507");
    // The EAN-13 check digit for 212300001250 is 2 and the label ends in 7. The code is found as
    // product 14 all the same, but the item is not added at once as a barcode would be.
    EXPECT_TRUE(itens(w).isEmpty()) << "not a valid barcode: the product waits";
    EXPECT_EQ(texto(w, "lblProduto"), "FEIJAO");
}

TEST_F(LancamentoTest, APlainCodeThatIsNoBarcodeWaitsForItsQuantity)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    // 13 digits beginning with "9" are never a barcode.
    digitar(w, "9780000000002");
    // The check digit of this code is right (17 + 21 = 38, so 2). Only the leading 9 makes it wait
    // for a quantity like a plain code.
    EXPECT_TRUE(itens(w).isEmpty());
    EXPECT_EQ(texto(w, "lblProduto"), "LIVRO");
    // The code stays in the field while the product waits, and is cleared only once the item is in
    // the sale.
    EXPECT_EQ(codigo(w)->text(), "9780000000002");
    EXPECT_EQ(qtde(w)->text(), "1");
    EXPECT_EQ(texto(w, "lblValorUn"), "50,00");
    EXPECT_EQ(focado(), qtde(w));
    qtde(w)->selectAll();
    QTest::keyClicks(qtde(w), "3");
    // The total follows the typing: 3 x 50,00 before Enter is pressed.
    EXPECT_EQ(texto(w, "lblTotalItem"), "150,00");
    {
        TScriptedUser user;
        user.expectMessage("Informe a quantidade a ser vendida.");
        // An empty quantity is refused without losing the waiting product; focus stays here so
        // that the entry can go on.
        qtde(w)->clear();
        QTest::keyClick(qtde(w), Qt::Key_Return);
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(focado(), qtde(w));
    }
    {
        // Product 13 has 10 in stock, so 20000 would also exceed the stock. With blocking off, the
        // value limit is what refuses it: 20000 x 50,00 = 1.000.000,00.
        config("InfoGeral", "BloquearEstoqueNegativo", "False");
        TScriptedUser user;
        user.expectMessage("O valor do item não deve ultrapassar 999.999,00");
        QTest::keyClicks(qtde(w), "20000");
        QTest::keyClick(qtde(w), Qt::Key_Return);
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(user.seen().value(0).flags & 0xF0, 64);
        EXPECT_TRUE(itens(w).isEmpty());
    }
    qtde(w)->clear();
    QTest::keyClicks(qtde(w), "2");
    QTest::keyClick(qtde(w), Qt::Key_Return);
    // The two refusals before this left nothing behind: one item, with the last quantity typed.
    EXPECT_EQ(itens(w), QList<Item>({{13, 2, 50}}));
    EXPECT_TRUE(codigo(w)->text().isEmpty());
    EXPECT_TRUE(qtde(w)->text().isEmpty());
    EXPECT_EQ(focado(), codigo(w));
    TScriptedUser user;
    // The product was released when its item was added, so Enter in the quantity field now has
    // nothing to add and sends focus back to the code.
    user.expectMessage("Produto não selecionado.");
    QTest::keyClick(qtde(w), Qt::Key_Return);
    EXPECT_TRUE(user.allConsumed());
    EXPECT_EQ(focado(), codigo(w));
    fechar(w);
}

TEST_F(LancamentoTest, StockBlockingStopsWhatTheStockCannotCover)
{
    struct Caso {
        const char *nome;
        bool bloquear;
        QString texto;
        QList<Item> itens;
        QString mensagem;
    };
    // Product 14 has 3 in stock, and asking for exactly 3 is allowed. One unit of 50 takes one of
    // 14, so 4 need more material than there is and 2 do not. Product 50 has a stock of 0 itself,
    // which does not stop it: only its material counts. With blocking off both pass without a
    // message.
    const Caso casos[] = {
        {"stock 3, 3 asked", true, "3*14", {{14, 3, 7}}, {}},
        {"stock 3, 4 asked", true, "4*14", {}, "Só existem 3,000 unidades disponíveis."},
        {"made in house, its material short", true, "4*50", {}, "A quantidade de composto excede o estoque de materia prima."},
        {"made in house, enough material", true, "2*50", {{50, 2, 15}}, {}},
        {"blocking off: nothing said", false, "4*14", {{14, 4, 7}}, {}},
        {"blocking off, made in house", false, "4*50", {{50, 4, 15}}, {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        config("InfoGeral", "BloquearEstoqueNegativo", c.bloquear ? "True" : "False");
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        TScriptedUser user;
        if (!c.mensagem.isEmpty()) user.expectMessage(c.mensagem);
        digitar(w, c.texto);
        EXPECT_TRUE(user.allConsumed());
        // Only the refused cases have a first message whose flags can be compared.
        if (!c.mensagem.isEmpty()) {
            EXPECT_EQ(user.seen().value(0).flags & 0xF0, 16);
        }
        EXPECT_EQ(itens(w), c.itens);
        fechar(w);
    }
}

// The lookup takes off the stock only the items of the sale's own movement: a sale whose number
// is also an unrelated movement's number keeps the full stock.
TEST_F(LancamentoTest, TheLookupCountsOnlyTheSalesOwnMovement)
{
    // Movement 5 holds 2 of product 14. Taking them off by mistake would change the stock of 3
    // that the lookup works with, so asking for exactly 3 tests that it is read in full.
    ASSERT_TRUE(db.runSql("INSERT INTO movimentacao (idMovimentacao) VALUES (5);"
                          "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idProduto, qtde, cancelado) VALUES (1, 5, 14, 2, 'N');"));
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    // Gives the sale the same number as the unrelated movement, without saving it.
    w->Venda()->GetDados()->IdVenda = 5;
    TScriptedUser user;
    digitar(w, "3*14");
    EXPECT_TRUE(user.seen().isEmpty()) << user.messages().join("|").toStdString();
    EXPECT_EQ(itens(w), QList<Item>({{14, 3, 7}}));
    // The lookup is tied to no movement: -1, and not the sale's number 5.
    EXPECT_EQ(w->GetEstoque().IdOperacao, -1);
    fechar(w);
}

TEST_F(LancamentoTest, AKitAddsItsComponentsAndAGridProductItsVariant)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    digitar(w, "2*30");
    // One kit holds 2 of product 10 and 1 of product 14, so two kits give 4 and 2. The items carry
    // the components' own prices, and the kit itself (20,00) does not appear.
    EXPECT_EQ(itens(w), QList<Item>({{10, 4, 8}, {14, 2, 7}})) << "two kits: their components";
    {
        Escolha grade;
        // Row 0 is variant 8, as "M AZUL" sorts before "P AZUL" although its id is higher.
        grade.linha = 0;
        responder(grade);
        digitar(w, "40");   // waits for its quantity
        QTest::keyClick(qtde(w), Qt::Key_Return);
        EXPECT_EQ(grade.caption, "Lista auxiliar Grades");
        EXPECT_EQ(grade.ids, QList<qint64>({8, 7})) << "its own variants, by name";
    }
    // No row is set, so the list is left without a choice. The product is still added, with grid
    // 0.
    Escolha cancelada;
    responder(cancelada);
    digitar(w, "40");
    QTest::keyClick(qtde(w), Qt::Key_Return);
    EXPECT_TRUE(cancelada.visto);
    EXPECT_EQ(itens(w).mid(2), QList<Item>({{40, 1, 35, 8}, {40, 1, 35, 0}})) << "no variant chosen: grid 0";
    // Over the stock, a kit is not blocked: its components are checked by the kit lookup.
    TScriptedUser user;
    // Five kits need 5 of product 14. The message names the full 3, although this unsaved sale
    // already holds 2 of them.
    user.expectMessage("Só existem 3,000 unidades disponíveis.");
    digitar(w, "5*30");
    EXPECT_TRUE(user.allConsumed());
    // A kit goes in whole or not at all: product 10 has enough stock for five kits, yet it is not
    // added either.
    EXPECT_EQ(itens(w).size(), 4);
    // Chosen in the manual entry, a kit closes the dialog at once and asks for the number of kits.
    quandoAbrir<TfrmEntradaManual>([](TfrmEntradaManual *d) {
        // The inner handler has to be armed before the click, because the click is what opens the
        // product list.
        escolherProduto(30);
        d->btnProdutoClick();
    });
    TScriptedUser kits;
    // The dialog does not ask for a quantity in its own field here; the answer 1 to this prompt is
    // multiplied into the components.
    kits.expectInput("1", true, "Informe a Quantidade de Kits");
    digitar(w, "");
    EXPECT_TRUE(kits.allConsumed());
    EXPECT_EQ(itens(w).mid(4), QList<Item>({{10, 2, 8}, {14, 1, 7}}));
    fechar(w);
}

TEST_F(LancamentoTest, AWeighedProductTakesTheScalesWeight)
{
    TScaleSim sim;
    ASSERT_TRUE(sim.iniciar()) << sim.erro();
    // Model and port are set before the window opens, and the port comes from the running
    // simulator, so it has to be started first.
    TConfigIni::GetInstance().Balanca().SetModelo(TFxBALModelo::balENQ);
    TConfigIni::GetInstance().Balanca().SetPorta(QString::fromStdString(sim.porta()));
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    // The simulator counts in grams and the field shows kilograms: 1235 becomes 1,235, and 1.235 x
    // 30,00 gives 37,05.
    sim.definirGramas(1235);
    digitar(w, "20");
    EXPECT_EQ(qtde(w)->text(), "1,235");
    EXPECT_EQ(texto(w, "lblTotalItem"), "37,05");
    QTest::keyClick(qtde(w), Qt::Key_Return);
    EXPECT_EQ(itens(w), QList<Item>({{20, C("1.235"), 30}}));
    // With an unstable reading the product is dropped. The item weighed before stays, and no
    // quantity is left in the field that a later Enter could add.
    sim.definirModo(TScaleSim::Modo::Instavel);
    TScriptedUser user;
    user.expectMessage("Peso Instável.");
    digitar(w, "20");
    EXPECT_TRUE(user.allConsumed());
    EXPECT_EQ(itens(w).size(), 1);
    EXPECT_TRUE(qtde(w)->text().isEmpty()) << "nothing waits";
    fechar(w);
}

// F3 keeps a quantity typed before the search in front of the chosen product.
TEST_F(LancamentoTest, ProductSearchKeepsTheTypedQuantity)
{
    // The member fica is the text expected in the code field after a product has been picked.
    struct Caso { const char *nome; QString digitado, fica; };
    const Caso casos[] = {
        {"nothing typed", "", "10"},
        {"a quantity", "3", "3*10"},
        {"a quantity with its star", "2,5*", "2,5*10"},
        {"no quantity", "A", "10"},
    };
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    // One window serves the whole loop, since a search only fills the code field and adds no item.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The text is set without keys or Enter, so nothing has been looked up when F3 arrives. A
        // missing star is put in ("3" becomes "3*10"), an existing one is not doubled, and text
        // that is no quantity is replaced.
        codigo(w)->setText(c.digitado);
        Escolha lista;
        // Product 10 is the first row of the list with this seed.
        lista.linha = 0;
        responder(lista);
        tecla(w, Qt::Key_F3);
        EXPECT_EQ(lista.caption, "Lista auxiliar de produtos");
        EXPECT_EQ(codigo(w)->text(), c.fica);
        EXPECT_EQ(focado(), codigo(w));
    }
    Escolha nada;
    responder(nada);
    codigo(w)->setText("3");
    tecla(w, Qt::Key_F3);
    EXPECT_EQ(codigo(w)->text(), "3") << "nothing chosen, nothing changes";
    // Enter on the result adds the item.
    codigo(w)->setText("3*10");
    QTest::keyClick(codigo(w), Qt::Key_Return);
    EXPECT_EQ(itens(w), QList<Item>({{10, 3, 8}}));
    fechar(w);
}

// The manual entry dialog on its own: the worked-out value, the surcharge and discount rules.
class EntradaManualTest : public LancamentoTest {
protected:
    // As a member of the derived fixture, the dialog is destroyed before the base class's members,
    // so the database it was built on outlives it.
    std::unique_ptr<TfrmEntradaManual> dlg;
    void abrirDialogo(qint64 produto)
    {
        dlg = std::make_unique<TfrmEntradaManual>(db.conexao());
        dlg->SetAlterarValor(true);
        dlg->show();
        // Focus changes reach the fields only in the active window, and the leave handlers under
        // test depend on them.
        QApplication::setActiveWindow(dlg.get());
        // Arms the handler first; the click below then opens the list and the handler picks the
        // product.
        escolherProduto(produto);
        dlg->btnProdutoClick();
    }
    TEditEx *campo(const char *nome) { return dlg->findChild<TEditEx *>(QString::fromLatin1(nome)); }
    // Types the text into the field and leaves it.
    void preencher(const char *nome, const QString &t)
    {
        // The product list may have taken the activation, so the dialog gets it back before any
        // field is focused.
        QApplication::setActiveWindow(dlg.get());
        TEditEx *e = campo(nome);
        e->setFocus();
        QCoreApplication::processEvents();   // the field left before runs its handler first
        e->selectAll();
        QTest::keyClicks(e, t);
        // Moving focus to this button makes the field run its leave handler. The button is only
        // focused, never clicked, so the dialog stays open.
        dlg->findChild<QPushButton *>("btnCancelar")->setFocus();
        QCoreApplication::processEvents();
    }
    void radio(const char *nome) { dlg->findChild<QRadioButton *>(QString::fromLatin1(nome))->setChecked(true); }
    void senhaDesconto(const QString &s)
    {
        // The setting holds the encrypted form, while the scripted user types the plain one. Tests
        // call this again when they need a new password, as a correct answer uses it up.
        SetConfig("InfoGeral", "SenhaDesconto", Criptografar(s, ChaveConfig(), 2), db.conexao(), true);
    }
};

TEST_F(EntradaManualTest, WorkedOutQuantityRoundsAndFuelCutsPlusAThousandth)
{
    // Product 13 joins the fuel group, so the cases can compare the fuel rule with the ordinary
    // one.
    ASSERT_TRUE(db.runSql("UPDATE produtos SET idgrupoProduto = 2 WHERE idProduto = 13;"));
    struct Caso { const char *nome; qint64 produto; QString preco, subtotal; Currency quantidade; };
    // 10 / 3 is 3.3333: rounded it gives 3.333, while fuel is cut to 3.333 and raised to 3.334. 10
    // / 6 is 1.6667: rounded it gives 1.667, and fuel is cut to 1.666 and raised to the same
    // 1.667. Only the first pair tells the two rules apart.
    const Caso casos[] = {
        {"10,00 at 3,00", 14, "3", "10", C("3.333")},
        {"fuel, 10,00 at 3,00", 13, "3", "10", C("3.334")},
        {"10,00 at 6,00", 14, "6", "10", C("1.667")},
        {"fuel, 10,00 at 6,00", 13, "6", "10", C("1.667")},
        {"a unit price of 0 gives no quantity", 14, "0", "10", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        abrirDialogo(c.produto);
        ASSERT_NE(dlg->Produto(), nullptr);
        // In this mode the quantity is worked out from price and subtotal, so the quantity field
        // is locked and the subtotal opened.
        radio("rbQuantidade");
        EXPECT_TRUE(campo("EdtQuantidade")->isReadOnly());
        EXPECT_FALSE(campo("edtSubtotal")->isReadOnly());
        // The price goes in before the subtotal, so leaving the subtotal works the quantity out
        // from the price of this case.
        preencher("edtValUn", c.preco);
        EXPECT_EQ(campo("edtValUn")->text(), c.preco);
        preencher("edtSubtotal", c.subtotal);
        EXPECT_EQ(dlg->Produto()->Quantidade, c.quantidade);
        // A price of 0 leaves the quantity at 0 instead of dividing by it; adding is then refused
        // and the dialog stays open.
        if (c.quantidade.isZero()) {
            TScriptedUser user;
            user.expectMessage("O valor deve ser MAIOR que zero.");
            dlg->btnAdicionarClick();
            EXPECT_TRUE(user.allConsumed());
            EXPECT_TRUE(dlg->isVisible());
        }
    }
}

TEST_F(EntradaManualTest, DiscountsAreCappedAndNeedTheSupervisor)
{
    senhaDesconto("2468");
    abrirDialogo(10);
    // 2.5 x 8,00 gives the subtotal of 20 that the discounts below are measured against.
    preencher("EdtQuantidade", "2,5");
    EXPECT_EQ(campo("edtSubtotal")->text(), "20");
    {
        TScriptedUser user;
        user.expectPassword("2468");
        // 150 percent is brought down to 100, so the discount equals the subtotal of 20 and the
        // total is 0, never negative.
        preencher("edtDescPerc", "150");
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(campo("edtDescPerc")->text(), "100,000");
        EXPECT_EQ(campo("edtDescValor")->text(), "20");
        EXPECT_EQ(campo("edtTotal")->text(), "0");
    }
    {
        // A discount in force stays when the surcharge field is left with 0.
        TScriptedUser user;
        preencher("edtAcrescPerc", "00");
        EXPECT_EQ(campo("edtDescValor")->text(), "20");
        EXPECT_TRUE(user.seen().isEmpty());
    }
    {
        TScriptedUser user;
        user.expectPassword(QString());   // the password changed after its one use: any stored one is now wrong
        user.expectMessage("Senha errada.");
        // A refusal does not bring back the discount given before: the field returns to 0,00 and
        // the total to the full 20.
        preencher("edtDescValor", "25");
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(campo("edtDescValor")->text(), "0,00");
        EXPECT_EQ(campo("edtTotal")->text(), "20");
    }
    // The earlier password has been used up, so a new one is stored before the next discount can
    // be accepted.
    senhaDesconto("1357");
    {
        TScriptedUser user;
        user.expectPassword("1357");
        preencher("edtDescValor", "25");
        EXPECT_EQ(campo("edtDescValor")->text(), "20,00") << "capped at the subtotal";
    }
    {
        TScriptedUser user;
        user.expectPassword("errada");
        user.expectMessage("Senha errada.");
        // The refused surcharge also clears the discount of 20 that was in force, since the total
        // is back at 20. Leaving the field with a zero, as above, does not do that.
        preencher("edtAcrescPerc", "5");
        EXPECT_TRUE(user.allConsumed());
        // Entry 0 is the password prompt, so the error message is entry 1.
        EXPECT_EQ(user.seen().value(1).caption, "Adição manual");
        EXPECT_EQ(campo("edtAcrescValor")->text(), "0");
        EXPECT_EQ(campo("edtTotal")->text(), "20");
        EXPECT_EQ(dlg->ValorAcrecimo(), 0);
    }
}

TEST_F(EntradaManualTest, AddChecksProductPriceQuantityAndStock)
{
    // This dialog has no product chosen yet; abrirDialogo() replaces it afterwards.
    dlg = std::make_unique<TfrmEntradaManual>(db.conexao());
    {
        TScriptedUser user;
        user.expectMessage("Selecione um produto.");
        dlg->btnAdicionarClick();
        EXPECT_TRUE(user.allConsumed());
    }
    abrirDialogo(14);
    preencher("EdtQuantidade", "3");
    TScriptedUser user;
    // The message is queued before the field is filled, so it is ready whether leaving the field
    // or the click raises it.
    user.expectMessage("Só existem 3,000 unidades disponíveis.");
    preencher("EdtQuantidade", "4");
    dlg->btnAdicionarClick();
    EXPECT_TRUE(user.allConsumed());
    // A result of 0 and a visible window show that the refused click did not close the dialog.
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_TRUE(dlg->isVisible());
    // 3 equals the stock of product 14, the highest quantity accepted.
    preencher("EdtQuantidade", "3");
    dlg->btnAdicionarClick();
    EXPECT_EQ(dlg->result(), int(QDialog::Accepted));
}

// Enter on an empty code field: the manual dialog, then its item in the sale with the
// surcharge; after saving, the rows of the sale match what was keyed in.
TEST_F(LancamentoTest, KeyedItemsAreTheSavedRows)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    TScriptedUser user;
    digitar(w, "2*10/15,00");
    digitar(w, "2,5*14");
    // Armed before the empty entry below, which opens the dialog and runs this lambda inside it.
    quandoAbrir<TfrmEntradaManual>([](TfrmEntradaManual *d) {
        escolherProduto(13);
        d->btnProdutoClick();
        auto *q = d->findChild<TEditEx *>("EdtQuantidade");
        q->setText("2");
        QApplication::setActiveWindow(d);
        auto *a = d->findChild<TEditEx *>("edtAcrescValor");
        a->setFocus();
        a->setText("5");
        // Moving focus away makes the surcharge field's leave handler take the 5 before Enter in
        // the quantity field adds the item.
        d->findChild<QPushButton *>("btnCancelar")->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(q, Qt::Key_Return);
    });
    digitar(w, "");
    ASSERT_EQ(itens(w), QList<Item>({{10, 2, C("7.5")}, {14, C("2.5"), 7}, {13, 2, 50}}));
    EXPECT_EQ(w->Venda()->GetDados()->Itens[2]->VAcrescimo, 5);
    // 2 x 50,00 plus the surcharge of 5. The surcharge is added once to the item, not per unit.
    EXPECT_EQ(w->Itens().At(2).Total, 105);
    // 15,00 + 17,50 + 105,00.
    EXPECT_EQ(texto(w, "lblTotal"), "137,50");
    EXPECT_TRUE(user.seen().isEmpty()) << user.messages().join("|").toStdString();

    // Gravar() comes before Confirmar(), and both are asserted because the query below reads the
    // rows they leave.
    ASSERT_FALSE(w->Venda()->Gravar().HasError);
    ASSERT_FALSE(w->Venda()->Confirmar().HasError);
    QSqlQuery q(db.conexao().database());
    // Rounding in the query keeps the text comparison free of trailing digits from the column
    // types. The order by idItem lets the rows be compared in the order they were keyed in.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT idItem, idProduto, ROUND(qtde, 4), ROUND(valUn, 4), ROUND(vAcrescimo, 2), idGrade,"
                                      " idEstoque, nome, dtInclusao FROM itens_vendas WHERE idVenda = %1 ORDER BY idItem")
                           .arg(w->Venda()->GetDados()->IdVenda)));
    QStringList linhas;
    while (q.next())
        linhas << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                              q.value(4).toString(), q.value(5).toString(), q.value(6).toString(), q.value(7).toString(),
                              q.value(8).toDate().toString(Qt::ISODate)}
                      .join(' ');
    // Items are numbered from 1 without gaps, the worked-out price of 7.5 is stored as such, and
    // the surcharge stands only in the third row.
    EXPECT_EQ(linhas, QStringList({"1 10 2 7.5 0 0 1 ARROZ 2026-03-10", "2 14 2.5 7 0 0 1 FEIJAO 2026-03-10",
                                   "3 13 2 50 5 0 1 LIVRO 2026-03-10"}));
    fechar(w);
}

// In the manual entry opened from the counter, a value confirmed with Enter in its own field is
// the item's: the field's leave handler, password prompt included, runs before Add.
TEST_F(LancamentoTest, AManualValueConfirmedWithEnterIsTheItems)
{
    // One value is typed per case, and the three amounts are what the item must hold, so the two
    // that were not touched are checked as well.
    struct Caso {
        const char *nome;
        const char *campo;
        QString valor;
        bool senha;
        Currency valUn, acrescimo, desconto;
    };
    // One unit of product 14 makes a subtotal of 7,00, so 10 percent is 0.7 for surcharge and
    // discount alike. Changing the unit price asks for no password.
    const Caso casos[] = {
        {"unit price over 7,00", "edtValUn", "5", false, 5, 0, 0},
        {"surcharge value", "edtAcrescValor", "2", true, 7, 2, 0},
        {"surcharge percentage", "edtAcrescPerc", "10", true, 7, C("0.7"), 0},
        {"discount value", "edtDescValor", "1,5", true, 7, 0, C("1.5")},
        {"discount percentage", "edtDescPerc", "10", true, 7, 0, C("0.7")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The release password is for one use: each case gets a new one.
        SetConfig("InfoGeral", "SenhaDesconto", Criptografar(QStringLiteral("2468"), ChaveConfig(), 2), db.conexao(), true);
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        TScriptedUser user;
        if (c.senha) user.expectPassword(QStringLiteral("2468"));
        // The reference to c holds because the dialog runs inside digitar() below, within the same
        // turn of the loop.
        quandoAbrir<TfrmEntradaManual>([&c](TfrmEntradaManual *d) {
            escolherProduto(14);
            d->btnProdutoClick();
            QApplication::setActiveWindow(d);   // back from the product list
            auto *e = d->findChild<TEditEx *>(QString::fromLatin1(c.campo));
            e->setFocus();
            QCoreApplication::processEvents();   // the quantity left works the subtotal out
            e->selectAll();
            QTest::keyClicks(e, c.valor);
            // Enter is pressed in the edited field itself, with no focus change before it. If the
            // item were added before the field's leave handler ran, it would still have the old
            // value.
            QTest::keyClick(e, Qt::Key_Return);
        });
        digitar(w, "");
        EXPECT_TRUE(user.allConsumed());
        // Asserted because the first item is read next; a dialog that added nothing would leave
        // the list empty.
        ASSERT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
        const TItemVendaDto *i = w->Venda()->GetDados()->Itens[0];
        EXPECT_EQ(i->ValUn, c.valUn);
        EXPECT_EQ(i->VAcrescimo, c.acrescimo);
        EXPECT_EQ(i->VDesconto, c.desconto);
        fechar(w);
    }
}

// After the window's first lookup, an item typed sends the register check and its lookup only:
// the settings were read once, and a product that is no kit has no components to read.
TEST_F(LancamentoTest, AnItemTypedSendsOnlyTheRegisterCheckAndItsLookup)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    // This first entry pays for reading the settings, so those commands do not count against the
    // cases below.
    digitar(w, "2*10");
    struct Caso { const char *nome; QString texto; Item item; };
    const Caso casos[] = {
        {"a barcode", "7891000315507", {10, C("1"), C("8")}},
        {"a quantity and an id", "3*13", {13, C("3"), C("50")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A new counter for each case, created just before the entry, so commands of the earlier
        // entries are not counted.
        TContadoresSessao contadores(db.conexao());
        digitar(w, c.texto);
        // An upper limit: one command for the register check and one for the lookup. A setting
        // read again or a search for components would go over it.
        EXPECT_LE(contadores.comandos(), 2);
        // last() must not be called on an empty list. The items pile up in one sale, so the newest
        // one belongs to this case.
        ASSERT_FALSE(itens(w).isEmpty());
        EXPECT_EQ(itens(w).last(), c.item);
    }
    fechar(w);
}
