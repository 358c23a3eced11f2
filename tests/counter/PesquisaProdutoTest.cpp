/*
 * Drives the product search window against a test database the way an operator does: keys typed
 * into the grid and the simulation fields, clicks, and scripted answers to password prompts. The
 * fixture builds the shop, the operator and a main window, and its helpers open the window through
 * the window manager, type, search, highlight a row and close it. A search fills the list, the
 * highlighted row feeds the simulation, the picture and the variants, and the tests read the
 * results back as displayed text. Settings are written before the window is opened, so that the
 * opening finds them. The operator, the window registry and the manual timer switch are global to
 * the process, so TearDown puts them back.
 */
#include "core/ConfigTable.h"
#include "core/DeviceWait.h"
#include "core/ObjLst.h"
#include "core/SettingsCipher.h"
#include "access/ControleAcesso.h"
#include "access/Senha.h"
#include "counter/FrmPesquisaProduto.h"
#include "counter/RegistrarJanelas.h"
#include "lists/LstAuxiliar.h"
#include "sale/MovimentacaoGrade.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "ui/ComboBoxEx2.h"
#include "ui/DBGridEx.h"
#include "ui/EditEx.h"
#include "ui/MDI.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTransposeProxyModel>
#include <gtest/gtest.h>

namespace {

// The product search opened as the main menu opens it, on a shop with four products (one
// inactive), a price table "ATACADO" holding 8,00 for the pen and 0 for the eraser, and two sale
// plans: 1 "PRAZO" (down payment at least 20 %, discount up to 5 %, surcharge up to 10 %, three
// instalments) and 2 "SEM PARCELAS" (no intervals). The release password is 1234.
class PesquisaProdutoTest : public ::testing::Test {
protected:
    TTestDatabase db;
    std::unique_ptr<QMainWindow> principal;

    void SetUp() override
    {
        ASSERT_DB(db);
        // The gaps in the data matter to the tests: product 3 is inactive, product 2 has no row in
        // price table 2, product 4 has a row priced 0, and table 3 is inactive. The four
        // backslashes between intervals reach the SQL text as two.
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "INSERT INTO grupo_produtos (idGrupoProduto, descricao, Tipo) VALUES (1, 'PAPELARIA', 'P');"
            "INSERT INTO marcas (idMarca, descricao) VALUES (1, 'ESCREVE BEM');"
            "INSERT INTO produtos (idProduto, idgrupoProduto, idMarca, nome, un, valVenda, valAquisicao, codBarras, status) VALUES"
            " (1, 1, 1, 'CANETA AZUL ESFEROGRAFICA', 'UN', 10, 4.5, '7891000000011', 'A'),"
            " (2, 1, NULL, 'CADERNO ESPIRAL', 'UN', 25, 12, NULL, 'A'),"
            " (3, 1, 1, 'CANETA VERMELHA', 'UN', 10, 4.5, NULL, 'I'),"
            " (4, 1, NULL, 'BORRACHA BRANCA', 'UN', 2, 0.8, NULL, 'A');"
            "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (1, 1, 50), (2, 1, 3);"
            "INSERT INTO tabela_precos (idTabelaPreco, nome, status) VALUES (2, 'ATACADO', 'A'), (3, 'ANTIGA', 'I');"
            "INSERT INTO precos (idProduto, idTabelaPreco, qtde, valVenda) VALUES (1, 2, 0, 8), (4, 2, 0, 0);"
            "INSERT INTO plano_vendas (idPlanoVenda, nome, entradaMin, descontoMax, acrescimoMax, intervalo) VALUES"
            " (1, 'PRAZO', 20, 5, 10, '30\\\\60\\\\90'), (2, 'SEM PARCELAS', 0, 50, 50, '');")));
        // The setting holds the password encrypted, so it has to be written with the same key and
        // mode that are used to decrypt it later in the release test.
        config("InfoGeral", "SenhaDesconto", Criptografar(QStringLiteral("1234"), ChaveConfig(), 2));
        // Operator 5 becomes part of the name under which a remembered search is kept.
        Operador::Definir(QStringLiteral("5"), QStringLiteral("CAIXA"));
        // The pause after typing is ended by calling TimerPesquisaTimer by hand, so no result
        // depends on how fast the test runs.
        TfrmPesquisaProduto::setManualTimer(true);
        principal = std::make_unique<QMainWindow>();
        principal->setObjectName(QStringLiteral("frmPrincipal"));
        principal->setCentralWidget(new QMdiArea);
        // The main window must be known to the window manager before a form is created; it also
        // becomes the parent of the remembered search.
        TMDI::instance().SetFormPai(principal.get());
        counter::registrarJanelas(db.conexao());
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp stopped at a failed assertion, so this must also
        // work with no open forms and a null main window.
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
        // No event loop runs here, so pending deleteLater calls are carried out explicitly while
        // the main window and the connection still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        principal.reset();
        // The forms were registered with this test's connection; removing them lets the next SetUp
        // register them with its own.
        TFormRegistry::instance().unregisterForm(QStringLiteral("TfrmPesquisaProduto"));
        TFormRegistry::instance().unregisterForm(QStringLiteral("TfrmTextoContrato"));
        TfrmPesquisaProduto::setManualTimer(false);
        Operador::Definir(QString(), QString());
    }

    void config(const char *grupo, const char *chave, const QVariant &valor)
    {
        SetConfig(QString::fromLatin1(grupo), QString::fromLatin1(chave), valor, db.conexao(), true);
    }
    // Opens the window as the main menu does: created by the window manager, given the
    // connection, then Execute.
    TfrmPesquisaProduto *abrir()
    {
        TMDI::instance().CriaForm(QStringLiteral("TfrmPesquisaProduto"));
        auto *w = qobject_cast<TfrmPesquisaProduto *>(TMDI::instance().FormCriado());
        if (!w) return nullptr;
        // The connection travels as an untyped pointer, so the receiver must cast it back to the
        // exact type of db.conexao(). It has to be set before Execute, which comes next.
        w->setProperty("Connector", QVariant::fromValue(static_cast<void *>(&db.conexao())));
        // Called by name through the meta-object system; within one thread this runs directly, so
        // the window is ready when abrir returns.
        QMetaObject::invokeMethod(w, "Execute");
        return w;
    }
    static void sair(TfrmPesquisaProduto *w)
    {
        // The deferred deletion is flushed right after the click, so the caller must treat w as
        // dangling once this returns.
        w->findChild<QPushButton *>(QStringLiteral("btnSair"))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static TEditEx *campo(TfrmPesquisaProduto *w, const char *nome) { return w->findChild<TEditEx *>(QLatin1String(nome)); }
    // Types into a field of the simulation and leaves it.
    static void digitar(TfrmPesquisaProduto *w, const char *nome, const QString &texto)
    {
        // The old text is cleared first because typed keys would be added to it; Return then
        // commits the value as leaving the field would.
        TEditEx *e = campo(w, nome);
        e->clear();
        QTest::keyClicks(e, texto);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Types a search into the grid and lets the pause run out.
    static void pesquisar(TfrmPesquisaProduto *w, const QString &texto)
    {
        while (!campo(w, "edtPesquisa")->text().isEmpty()) QTest::keyClick(w->Grid(), Qt::Key_Backspace);
        // The keys go to the grid while the text gathers in edtPesquisa, which is why the loop
        // above empties that field with Backspace sent to the grid. An empty text brings the
        // unfiltered list back.
        QTest::keyClicks(w->Grid(), texto);
        w->TimerPesquisaTimer();
    }
    static QStringList coluna(TfrmPesquisaProduto *w, int c)
    {
        QStringList r;
        for (int i = 0; i < w->Produtos().rowCount(); ++i) r << w->Produtos().item(i, c)->text();
        return r;
    }
    static QStringList nomes(TfrmPesquisaProduto *w) { return coluna(w, 3); }
    static void destacar(TfrmPesquisaProduto *w, const QString &nome)
    {
        const int linha = nomes(w).indexOf(nome);
        // A failed ASSERT leaves only this helper, not the calling test, which would go on with
        // the earlier row still highlighted.
        ASSERT_GE(linha, 0) << nome.toStdString();
        // The row is looked up by name in the current order, so this works whatever sorting is
        // active.
        w->Grid()->setCurrentIndex(w->Produtos().index(linha, 3));
    }
};

} // namespace

// The simulation of the highlighted product (the pen, 10,00) on a plan: each case sets the
// quantity and types one field, with the release prompt answered as the case says.
TEST_F(PesquisaProdutoTest, SimulationFollowsThePlanAndItsLimits)
{
    enum Senha { Nenhuma, Recusada, Aceita };
    // The last seven members are the texts expected in the fields after the typed value has been
    // applied.
    struct Caso {
        const char *nome;
        int plano;            // combo index
        const char *campo;    // the field typed, or nullptr
        const char *valor;
        Senha senha;
        const char *pDesconto, *vDesconto, *vEntrada, *pEntrada, *parcelas, *vParcela, *total;
    };
    // The discount or surcharge changes the gross first, the down payment is taken from that
    // total, and the rest is divided by the instalments. A refused 10 % falls back to the 5 %
    // maximum: 30,00 - 1,50 = 28,50, down payment 20 % = 5,70, and 22,80 / 3 = 7,60. A refused
    // surcharge likewise becomes 10 %, giving 33,00, while a refused down payment returns to the
    // 20 % minimum.
    const Caso casos[] = {
        {"gross 30,00 with a minimum of 20 % and three intervals", 0, nullptr, "", Nenhuma,
         "0", "0,00", "6,00", "20,000", "3", "8,00", "R$ 30,00"},
        {"10 % discount above the 5 % maximum, refused", 0, "edtPDesconto", "10", Recusada,
         "5", "1,50", "5,70", "20,000", "3", "7,60", "R$ 28,50"},
        {"10 % discount released", 0, "edtPDesconto", "10", Aceita, "10", "3,00", "5,40", "20,000", "3", "7,20", "R$ 27,00"},
        {"discount typed as a value within the maximum", 0, "edtVDesconto", "1,20", Nenhuma,
         "4,000", "1,20", "5,76", "20,000", "3", "7,68", "R$ 28,80"},
        {"surcharge of 15 % above the 10 % maximum, refused", 0, "edtPAcrescimo", "15", Recusada,
         "0", "0,00", "6,60", "20,000", "3", "8,80", "R$ 33,00"},
        {"3,00 down payment (10 %) refused", 0, "edtVEntrada", "3", Recusada, "0", "0,00", "6,00", "20,000", "3", "8,00",
         "R$ 30,00"},
        {"3,00 down payment released", 0, "edtVEntrada", "3", Aceita, "0", "0,00", "3,00", "10,000", "3", "9,00", "R$ 30,00"},
        {"a larger typed down payment is kept", 0, "edtVEntrada", "12", Nenhuma, "0", "0,00", "12,00", "40,000", "3", "6,00",
         "R$ 30,00"},
        {"a down payment typed as a percentage", 0, "edtPEntrada", "50", Nenhuma, "0", "0,00", "15,00", "50,000", "3", "5,00",
         "R$ 30,00"},
        {"a plan without intervals", 1, nullptr, "", Nenhuma, "0", "0,00", "0,00", "0,000", "0", "0", "R$ 30,00"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A release renews the one-time password.
        config("InfoGeral", "SenhaDesconto", Criptografar(QStringLiteral("1234"), ChaveConfig(), 2));
        // Each case opens a window of its own, so neither typed values nor a release carry over
        // from the case before.
        TfrmPesquisaProduto *w = abrir();
        ASSERT_NE(w, nullptr);
        destacar(w, QStringLiteral("CANETA AZUL ESFEROGRAFICA"));
        // The plan is chosen before the quantity, because changing the plan sets the quantity back
        // to 1.
        w->findChild<TComboBoxEx2 *>(QStringLiteral("cbPlanoVendas"))->setCurrentIndex(c.plano);
        digitar(w, "edtQtde", QStringLiteral("3"));
        {
            // The answers are queued before typing because the prompt comes up while the Return
            // key is still being handled.
            TScriptedUser user;
            // A wrong password takes two answers: one for the prompt and one for the message box
            // that follows it.
            if (c.senha == Recusada) user.expectPassword(QStringLiteral("9999")).expectMessage(QStringLiteral("Senha errada."));
            if (c.senha == Aceita) user.expectPassword(QStringLiteral("1234"));
            if (c.campo) digitar(w, c.campo, QString::fromLatin1(c.valor));
            // Checks that the queued answers were used, so a limit that asks for no release also
            // fails the case.
            EXPECT_TRUE(user.allConsumed());
            if (c.senha != Nenhuma) {
                // The expected question is chosen by part of the field's name, so the percentage
                // and the value field of a discount share one text; whatever is neither discount
                // nor surcharge counts as a down payment.
                const QString esperado = QString::fromLatin1(c.campo).contains(QLatin1String("Desconto"))
                                             ? QStringLiteral("O desconto máximo é de 5%. Desbloquear Desconto?")
                                         : QString::fromLatin1(c.campo).contains(QLatin1String("Acrescimo"))
                                             ? QStringLiteral("O acréscimo máximo é de 10%. Desbloquear Acréscimo?")
                                             : QStringLiteral("A Entrada Mínima é de 20%. Desbloquear Entrada?");
                // Must stop here if nothing was shown, because first() on an empty list is
                // invalid.
                ASSERT_FALSE(user.seen().isEmpty());
                EXPECT_EQ(user.seen().first().text, esperado);
                EXPECT_EQ(user.seen().first().caption, QStringLiteral("Pesquisa de Produtos"));
            }
        }
        EXPECT_EQ(campo(w, "edtPDesconto")->text(), QString::fromLatin1(c.pDesconto));
        EXPECT_EQ(campo(w, "edtVDesconto")->text(), QString::fromLatin1(c.vDesconto));
        EXPECT_EQ(campo(w, "edtVEntrada")->text(), QString::fromLatin1(c.vEntrada));
        EXPECT_EQ(campo(w, "edtPEntrada")->text(), QString::fromLatin1(c.pEntrada));
        EXPECT_EQ(campo(w, "edtQtdeParcelas")->text(), QString::fromLatin1(c.parcelas));
        EXPECT_EQ(campo(w, "edtValorParcela")->text(), QString::fromLatin1(c.vParcela));
        EXPECT_EQ(campo(w, "edtValorTotal")->text(), QString::fromLatin1(c.total));
        // The cost stays at the unit's 4,50 although the quantity is 3. The text is filled in even
        // though the setting that shows this field is absent here.
        EXPECT_EQ(campo(w, "edtCustoTotal")->text(), QStringLiteral("R$ 4,50"));
        EXPECT_EQ(campo(w, "edtProduto")->text(), QStringLiteral("1 - CANETA AZUL ESFEROGRAFICA"));
        sair(w);
    }
}

// A plan change starts the simulation over: quantity 1, no discount or surcharge, releases gone.
// The fields take digits and the comma only, up to their length.
TEST_F(PesquisaProdutoTest, PlanChangeResetsAndFieldsTakeOnlyNumbers)
{
    TfrmPesquisaProduto *w = abrir();
    ASSERT_NE(w, nullptr);
    destacar(w, QStringLiteral("CANETA AZUL ESFEROGRAFICA"));
    {
        TScriptedUser user;
        // Accepting the release once lets the 10 % stand; on 3 x 10,00 that makes the 3,00 checked
        // below.
        user.expectPassword(QStringLiteral("1234"));
        digitar(w, "edtQtde", QStringLiteral("3"));
        digitar(w, "edtPDesconto", QStringLiteral("10"));
    }
    EXPECT_EQ(campo(w, "edtVDesconto")->text(), QStringLiteral("3,00"));
    auto *planos = w->findChild<TComboBoxEx2 *>(QStringLiteral("cbPlanoVendas"));
    EXPECT_EQ(planos->itemText(0), QStringLiteral("[1]  PRAZO"));
    // The plan is switched away and back because selecting the index that is already current
    // signals no change in Qt.
    planos->setCurrentIndex(1);
    planos->setCurrentIndex(0);
    EXPECT_EQ(campo(w, "edtQtde")->text(), QStringLiteral("1"));
    EXPECT_EQ(campo(w, "edtPDesconto")->text(), QStringLiteral("0"));
    // Quantity 1 at 10,00 with nothing deducted; the earlier 3 and 10 % have left no trace.
    EXPECT_EQ(campo(w, "edtValorTotal")->text(), QStringLiteral("R$ 10,00"));
    {
        // The release is gone: 10 % is asked again.
        TScriptedUser user;
        user.expectPassword(QStringLiteral("0000")).expectMessage(QStringLiteral("Senha errada."));
        digitar(w, "edtPDesconto", QStringLiteral("10"));
    }
    // The refusal leaves the plan's maximum in the field, not the typed 10 and not 0.
    EXPECT_EQ(campo(w, "edtPDesconto")->text(), QStringLiteral("5"));

    struct Caso { const char *campo; const char *digitado; const char *fica; };
    // Letters and the minus sign are dropped, as "2a,5-" shows, and the rest is cut at the field's
    // length: 3 characters for the discount percentage, 6 for the down payment percentage with its
    // comma counted, 9 for the down payment value.
    const Caso casos[] = {
        {"edtQtde", "2a,5-", "2,5"}, {"edtPDesconto", "12345", "123"}, {"edtPEntrada", "12,34567", "12,345"},
        {"edtVEntrada", "1234567890", "123456789"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.campo);
        TEditEx *e = campo(w, c.campo);
        e->clear();
        // Return is not pressed, so the text is read before leaving the field could check or
        // reformat it.
        QTest::keyClicks(e, QString::fromLatin1(c.digitado));
        EXPECT_EQ(e->text(), QString::fromLatin1(c.fica));
    }
    // A text that is no number leaves the figures as they were.
    const QString total = campo(w, "edtValorTotal")->text();
    // Digits and commas pass the key filter, yet two commas make no number. The text is set
    // directly and QtdeExit stands in for leaving the field.
    campo(w, "edtQtde")->setText(QStringLiteral("1,2,3"));
    w->QtdeExit();
    EXPECT_EQ(campo(w, "edtValorTotal")->text(), total);
}

// Typed searches: a blank is a wildcard, only active products, ordered by name; with the
// optimised list one character lists nothing and two search; Enter applies at once.
TEST_F(PesquisaProdutoTest, TypedSearchAndTheOptimisedList)
{
    TfrmPesquisaProduto *w = abrir();
    ASSERT_NE(w, nullptr);
    // The first listing needs no typed text: the three active products by name, without CANETA
    // VERMELHA.
    EXPECT_EQ(nomes(w), (QStringList{"BORRACHA BRANCA", "CADERNO ESPIRAL", "CANETA AZUL ESFEROGRAFICA"}));
    EXPECT_EQ(w->Grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Grupo Produtos"));
    EXPECT_TRUE(w->Grid()->isColumnHidden(12));
    EXPECT_TRUE(w->Grid()->isColumnHidden(13));
    struct Caso { const char *texto; QStringList esperados; };
    // "CAN ESF" needs the blank to match the text between both parts. The entry with the quote
    // must be searched for literally: read as SQL, its condition would be true for each row and
    // the list would not be empty.
    const Caso casos[] = {
        {"CAN ESF", {"CANETA AZUL ESFEROGRAFICA"}},
        {"ESCREVE", {"CANETA AZUL ESFEROGRAFICA"}},        // the brand
        {"7891000000011", {"CANETA AZUL ESFEROGRAFICA"}},  // the barcode
        {"PAPEL", {"BORRACHA BRANCA", "CADERNO ESPIRAL", "CANETA AZUL ESFEROGRAFICA"}},   // the group
        {"VERMELHA", {}},                                  // inactive
        {"' OR 1=1 -- ", {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        pesquisar(w, QString::fromLatin1(c.texto));
        EXPECT_EQ(nomes(w), c.esperados);
    }
    // During a device wait the search waits: the connection is the waiting operation's.
    pesquisar(w, QString());
    // Typed without ending the pause, so the search is still pending when the device wait below
    // begins.
    QTest::keyClicks(w->Grid(), QStringLiteral("BOR"));
    {
        // While the guard lives, the timer call leaves the timer active and the three rows in
        // place, so the search is postponed and not lost. After the block the same call carries it
        // out.
        DeviceWait::TDeviceWaitGuard espera;
        w->TimerPesquisaTimer();
        EXPECT_TRUE(w->TimerAtivo());
        EXPECT_EQ(nomes(w).size(), 3);
    }
    w->TimerPesquisaTimer();
    EXPECT_FALSE(w->TimerAtivo());
    EXPECT_EQ(nomes(w), QStringList{"BORRACHA BRANCA"});
    // Enter searches at once; the pause then finds nothing left to do.
    pesquisar(w, QString());
    QTest::keyClicks(w->Grid(), QStringLiteral("CAD"));
    EXPECT_TRUE(w->TimerAtivo());
    // Enter has to stop the timer as well, otherwise the same search would run again when the
    // pause ends.
    QTest::keyClick(w->Grid(), Qt::Key_Return);
    EXPECT_FALSE(w->TimerAtivo());
    EXPECT_EQ(nomes(w), QStringList{"CADERNO ESPIRAL"});
    // With one row left, the simulation already shows that product without an explicit highlight.
    EXPECT_EQ(campo(w, "edtPreco")->text(), QStringLiteral("25,000"));
    // Column 8 shows the stock, here the 3 units stored for product 2.
    EXPECT_EQ(w->Produtos().item(0, 8)->text(), QStringLiteral("3"));
    sair(w);

    // The setting is changed between two openings, after the first window is gone, and the second
    // opening is the one that follows it.
    config("InfoGeral", "OtimizarListaProdutos", true);
    w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Produtos().rowCount(), 0);
    // Only "Sair" closes while the list is empty.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(TMDI::instance().FindForm(QStringLiteral("TfrmPesquisaProduto")), w);
    pesquisar(w, QStringLiteral("C"));
    EXPECT_EQ(w->Produtos().rowCount(), 0);
    // pesquisar removes the "C" first, so the search text is "ES" with two characters and not
    // "CES".
    pesquisar(w, QStringLiteral("ES"));
    EXPECT_EQ(nomes(w), (QStringList{"CADERNO ESPIRAL", "CANETA AZUL ESFEROGRAFICA"}));
    EXPECT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TMDI::instance().FindForm(QStringLiteral("TfrmPesquisaProduto")), nullptr);
}

// The price table of the setting is in use from the start; its row is the price even at 0, and a
// product without a row keeps its own price. "- Padrão" goes back to the products' own prices.
TEST_F(PesquisaProdutoTest, PriceTablePricesWithoutFallbackForAZeroRow)
{
    // The setting holds the table's id, not its position in the combo, where ATACADO comes second.
    config("InfoGeral", "idPrecoPadraoVenda", "2");
    config("InfoGeral", "MostrarPrecoCusto", "0");
    TfrmPesquisaProduto *w = abrir();
    ASSERT_NE(w, nullptr);
    auto *tabelas = w->findChild<TComboBoxEx2 *>(QStringLiteral("cbTabelaPreco"));
    // The two entries are "- Padrão" and ATACADO; the inactive table ANTIGA is left out.
    ASSERT_EQ(tabelas->count(), 2);
    EXPECT_EQ(tabelas->itemText(0), QStringLiteral("- Padrão"));
    EXPECT_EQ(tabelas->currentText(), QStringLiteral("[2]  ATACADO"));
    // In name order: the eraser takes the table's 0, the notebook has no row and keeps 25, and the
    // pen drops from 10 to 8.
    EXPECT_EQ(coluna(w, 5), (QStringList{"0,000", "25,000", "8,000"}));
    // The costs come from the products and are not touched by the price table.
    EXPECT_EQ(coluna(w, 6), (QStringList{"0,800", "12,000", "4,500"}));
    EXPECT_FALSE(campo(w, "edtCustoTotal")->isHidden());
    tabelas->setCurrentIndex(0);
    EXPECT_EQ(coluna(w, 5), (QStringList{"2,000", "25,000", "10,000"}));
    sair(w);
}

// "Mostrar Preço de Custo" lists "Sim", "Não" by position: only "Sim" (0) shows the cost total,
// its label and the grid's cost column; "Não" (1) and a shop without the setting hide all three.
TEST_F(PesquisaProdutoTest, CostIsShownOnlyWhenTheSettingSaysSim)
{
    const struct {
        const char *nome;
        const char *valor;   // nullptr: no setting
        bool mostra;
    } casos[] = {{"Sim", "0", true}, {"Não", "1", false}, {"sem configuração", nullptr, false}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        // The row is removed for each case, so the one without a setting does not see the value
        // written by the case before.
        ASSERT_TRUE(db.runSql(QStringLiteral("DELETE FROM configuracoes WHERE chave = 'MostrarPrecoCusto'")));
        if (c.valor) config("InfoGeral", "MostrarPrecoCusto", QString::fromLatin1(c.valor));
        TfrmPesquisaProduto *w = abrir();
        ASSERT_NE(w, nullptr);
        // isHidden is used and not isVisible, because the main window is never shown in this test
        // and isVisible would be false for its children whatever the setting.
        EXPECT_EQ(!campo(w, "edtCustoTotal")->isHidden(), c.mostra);
        const QLabel *rotulo = nullptr;
        // The label is found by its text; the null check after the loop keeps a changed caption
        // from ending in a null dereference.
        for (const QLabel *l : w->findChildren<QLabel *>())
            if (l->text() == QStringLiteral("Custo Total")) rotulo = l;
        ASSERT_NE(rotulo, nullptr);
        EXPECT_EQ(!rotulo->isHidden(), c.mostra);
        // Confirms that column 6 is the cost column before its visibility is judged.
        EXPECT_EQ(w->Produtos().horizontalHeaderItem(6)->text(), QStringLiteral("Custo"));
        EXPECT_EQ(!w->Grid()->isColumnHidden(6), c.mostra);
        sair(w);
    }
}

// With "Armazenar Consulta" ticked the search, its order and the highlighted row come back on the
// next opening of the run; unticked, the next opening starts afresh.
TEST_F(PesquisaProdutoTest, RememberedSearchComesBackOnTheNextOpening)
{
    TfrmPesquisaProduto *w = abrir();
    ASSERT_NE(w, nullptr);
    pesquisar(w, QStringLiteral("ES"));
    // The header's signal is raised directly in place of a mouse click; the first one sorts by
    // name ascending, the second reverses it.
    w->Grid()->horizontalHeader()->sectionClicked(3);
    w->Grid()->horizontalHeader()->sectionClicked(3);   // descending
    EXPECT_EQ(nomes(w), (QStringList{"CANETA AZUL ESFEROGRAFICA", "CADERNO ESPIRAL"}));
    // In descending order the notebook is row 1, so the next opening must restore a row other than
    // the first.
    destacar(w, QStringLiteral("CADERNO ESPIRAL"));
    w->findChild<QCheckBox *>(QStringLiteral("chkArmazenarConsulta"))->click();
    // Made of the main window's object name, the operator's id and the window caption with
    // underscores for blanks, so another operator gets another name.
    const QString nome = QStringLiteral("frmPrincipal_5_Pesquisa_de_Produtos");
    ASSERT_NE(w->Consulta(), nullptr);
    EXPECT_EQ(w->Consulta()->objectName(), nome);
    // The stored search belongs to the main window and not to the search window, which is how it
    // outlives the latter.
    EXPECT_EQ(w->Consulta()->parent(), principal.get());
    // Ticking the box writes the setting at once, before the window is closed; its key is the name
    // in upper case.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT valor FROM configuracoes WHERE grupo = 'CONCULTAS' AND chave = '%1'").arg(nome.toUpper())),
              QStringLiteral("True"));
    sair(w);

    w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->findChild<QCheckBox *>(QStringLiteral("chkArmazenarConsulta"))->isChecked());
    EXPECT_EQ(campo(w, "edtPesquisa")->text(), QStringLiteral("ES"));
    EXPECT_EQ(nomes(w), (QStringList{"CANETA AZUL ESFEROGRAFICA", "CADERNO ESPIRAL"}));
    // Row 1 is the notebook only if the order was restored before the row was highlighted.
    EXPECT_EQ(w->Grid()->currentIndex().row(), 1);
    EXPECT_EQ(campo(w, "edtProduto")->text(), QStringLiteral("2 - CADERNO ESPIRAL"));
    // Unticking is what makes the third opening start with an empty text and all three active
    // products.
    w->findChild<QCheckBox *>(QStringLiteral("chkArmazenarConsulta"))->click();
    sair(w);

    w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->findChild<QCheckBox *>(QStringLiteral("chkArmazenarConsulta"))->isChecked());
    EXPECT_EQ(campo(w, "edtPesquisa")->text(), QString());
    EXPECT_EQ(w->Produtos().rowCount(), 3);
    sair(w);
}

// The picture and the grid variants follow the highlighted row; the picture's choice is stored
// at once and a click opens it enlarged.
TEST_F(PesquisaProdutoTest, PictureAndGridVariantsFollowTheHighlightedRow)
{
    // A small picture is encoded as JPEG in memory and stored as Base64 text, the form in which
    // the window reads it.
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "JPEG"));
    QSqlQuery q(db.conexao().database());
    q.prepare(QStringLiteral("INSERT INTO produtos_imagem (idProduto, base64) VALUES (1, ?)"));
    q.addBindValue(QString::fromLatin1(jpeg.toBase64()));
    ASSERT_TRUE(q.exec());
    // Variant 8 gets no stock row on purpose and must still be listed with 0; variant 9 belongs to
    // the notebook and must not appear for the pen.
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO grade (idGrade, idProduto, nome) VALUES (7, 1, 'M'), (8, 1, 'G'), (9, 2, 'P');"
                                         "INSERT INTO estoque_grade (idGrade, idProduto, estoque) VALUES (7, 1, 4), (9, 2, 1);")));
    config("infoGeral", "usarGrade", "S");
    config("infoGeral", "ImagemPesquisaProduto", true);
    db.conexao().Commit();

    principal->show();
    TfrmPesquisaProduto *w = abrir();
    ASSERT_NE(w, nullptr);
    auto *imagem = w->findChild<QLabel *>(QStringLiteral("imgProduto"));
    auto *grade = w->findChild<QTableView *>(QStringLiteral("grdGrade"));
    EXPECT_FALSE(grade->isHidden());
    destacar(w, QStringLiteral("CANETA AZUL ESFEROGRAFICA"));
    EXPECT_FALSE(imagem->pixmap().isNull());
    EXPECT_EQ(imagem->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_NE(w->Grade(), nullptr);
    QStringList variantes;
    for (const TGradeDto *g : *w->Grade()) variantes << g->Nome.Value() + QLatin1Char('=') + g->Estoque.Value().toPlainString();
    // Sorted because the order in which the variants arrive is not what is tested.
    variantes.sort();
    EXPECT_EQ(variantes, (QStringList{"G=0", "M=4"}));
    QStringList rotulos;
    // The variant grid is turned on its side: fields are rows and variants are columns. Only the
    // fields left visible are collected, and the pen's two variants make the column count of 2.
    for (int i = 0; i < grade->model()->rowCount(); ++i)
        if (!grade->isRowHidden(i)) rotulos << grade->model()->headerData(i, Qt::Vertical).toString();
    EXPECT_EQ(rotulos, (QStringList{"Nome", "Qtde"}));
    EXPECT_EQ(grade->model()->columnCount(), 2);

    // A click shows it enlarged in its own window.
    QString titulo;
    // Must be queued before the click, which does not return while the enlarged picture is open;
    // the timer fires in that window's own event loop and closes it. If no modal window is open,
    // the title stays empty and the comparison fails.
    QTimer::singleShot(0, [&] {
        if (QWidget *janela = QApplication::activeModalWidget()) {
            titulo = janela->windowTitle();
            janela->close();
        }
    });
    QTest::mouseClick(imagem, Qt::LeftButton);
    EXPECT_EQ(titulo, QStringLiteral("Visualizar imagem"));

    destacar(w, QStringLiteral("CADERNO ESPIRAL"));
    EXPECT_TRUE(imagem->pixmap().isNull());
    // The notebook has no picture and one variant, so both displays must have dropped what the pen
    // left there.
    EXPECT_EQ(w->Grade()->Count(), 1);
    // Back to the pen first, so that there is a picture to disappear when the box is unticked.
    destacar(w, QStringLiteral("CANETA AZUL ESFEROGRAFICA"));
    w->findChild<QCheckBox *>(QStringLiteral("chkVisualizarImagem"))->click();
    EXPECT_TRUE(imagem->pixmap().isNull());
    EXPECT_EQ(imagem->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT valor FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'IMAGEMPESQUISAPRODUTO'")),
              QStringLiteral("False"));
    sair(w);
}

// Station A releases a discount in the product search and keeps its sale open; station B typing
// the same value is refused (the value was spent, committed at once, so A holds nothing B would
// wait on), and the value A's release left serves B.
TEST_F(PesquisaProdutoTest, AReleaseSpentInTheSearchServesNoOtherStation)
{
    TfrmPesquisaProduto *w = abrir();
    ASSERT_NE(w, nullptr);
    destacar(w, QStringLiteral("CANETA AZUL ESFEROGRAFICA"));
    digitar(w, "edtQtde", QStringLiteral("3"));
    // Lives to the end of the test, since the same script also answers station B's prompts.
    TScriptedUser user;
    user.expectPassword(QStringLiteral("1234"));
    digitar(w, "edtPDesconto", QStringLiteral("10"));
    ASSERT_TRUE(user.allConsumed());
    EXPECT_EQ(campo(w, "edtVDesconto")->text(), QStringLiteral("3,00"));
    // Read over a second connection, which can only see the renewed password if the release was
    // committed.
    auto leitura = db.newConnection();
    const QString nova =
        Descriptografar(ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("SenhaDesconto"), QString(), *leitura)), ChaveConfig(), 2);
    // If the value had stayed the same, the refusal and the acceptance below would contradict each
    // other.
    ASSERT_NE(nova, QStringLiteral("1234"));

    // Station B has its own connection and station name, and asks for the release without a
    // window.
    auto conexaoB = db.newConnection();
    TControleAcesso acessoB(*conexaoB, TControleAcesso::defaultCheckSecret(), QStringLiteral("PDV02"));
    TSenha b(*conexaoB, acessoB);
    // Answers are used in order: the spent value goes to the first ParaDesconto call, the renewed
    // one to the second.
    user.expectPassword(QStringLiteral("1234")).expectPassword(nova);
    const TReturnBoolean gasta = b.ParaDesconto(true);
    // A wrong password is an ordinary refusal: HasError stays false, Value is false, and the text
    // comes back in Mensage, so no message box is scripted here.
    EXPECT_FALSE(gasta.HasError) << gasta.Mensage.toStdString();
    EXPECT_FALSE(gasta.Value);
    EXPECT_EQ(gasta.Mensage, QStringLiteral("Senha errada."));
    const TReturnBoolean serve = b.ParaDesconto(true);
    EXPECT_TRUE(serve.Value) << serve.Mensage.toStdString();
    EXPECT_TRUE(user.allConsumed());
    // Station B's attempts must not disturb the discount already granted in A's open window.
    EXPECT_EQ(campo(w, "edtVDesconto")->text(), QStringLiteral("3,00"));
    sair(w);
}
