/*
 * Drives two pick-list dialogs, one for price tables and one for stock locations, against seeded
 * rows, and checks what they list and what they return. Each test builds its window on the test
 * database, hands a lambda to modal(), and the lambda sends keys to the grid while exec() is
 * running. Search typing only arms a timer, which the fixture keeps in manual mode, so a test
 * calls the tick itself or presses Enter. The exec() result (1 for a pick, 2 for Escape) and the
 * selected id are then compared with the seed.
 */
#include "counter/FrmTabela.h"
#include "core/DeviceWait.h"
#include "support/TestDatabase.h"
#include "ui/DBGridEx.h"
#include "ui/EditEx.h"
#include "ui/SimpleControls.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
class FrmTabelaTest : public ::testing::Test {
protected:
    TTestDatabase db;

    void SetUp() override
    {
        ASSERT_DB(db);
        // Rows with status 'I' must stay out of the lists. Price table 3 has a name longer than 30
        // characters to show the cut, and table 5 carries a quote and a percent sign for the
        // search test.
        ASSERT_TRUE(db.runSql(
            "INSERT INTO tabela_precos (idTabelaPreco, nome, descricao, status) VALUES"
            " (2, 'ATACADO', 'PRECO DE ATACADO', 'A'), (3, 'PROMOCAO DE INVERNO COM NOME MUITO LONGO', 'PROMO', 'A'),"
            " (4, 'VELHA', 'VELHA', 'I'), (5, 'O''BRIEN 10%', 'O''BRIEN 10% OFF', 'A');"
            "INSERT INTO estoque (idEstoque, descricao, status) VALUES (1, 'LOJA', 'A'), (2, 'DEPOSITO', 'A'), (3, 'FECHADO', 'I');"));
        // This is a static switch shared by the windows, so TearDown has to turn it off again for
        // tests that run later in the same process.
        TfrmTabelaPreco::setManualTimer(true);
    }
    void TearDown() override { TfrmTabelaPreco::setManualTimer(false); }

    static QList<QPair<int, QString>> linhas(TfrmTabela &w)
    {
        QList<QPair<int, QString>> r;
        for (int i = 0; i < w.Lista().rowCount(); ++i)
            r << qMakePair(w.Lista().item(i, 0)->data(Qt::DisplayRole).toInt(), w.Lista().item(i, 1)->text());
        return r;
    }
    // Shows the window modally, runs `acao` inside, and gives the modal result.
    static int modal(TfrmTabela &w, const std::function<void()> &acao)
    {
        // The zero timer fires only once exec() has started its event loop. Capturing by reference
        // holds because exec() keeps this frame alive until the lambda is done.
        QTimer::singleShot(0, [&] {
            acao();
            // Without this, an action that leaves the window open would hang the test in exec().
            // The 0 also tells such an end apart from 1 and 2.
            if (w.isVisible()) w.done(0);
        });
        return w.exec();
    }
};
}

TEST_F(FrmTabelaTest, PriceTablesStartWithTheOwnPriceAndOpenOnTheLastPick)
{
    TfrmTabelaPreco w(nullptr, db.conexao());
    EXPECT_EQ(w.windowTitle(), "Tabela de Preços");
    EXPECT_EQ(w.size(), QSize(335, 331));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    w.SetIdTabelaPreco(3);
    int atual = -1;
    const int r = modal(w, [&] {
        atual = w.IdSelecionado();
        QTest::keyClick(w.Grid(), Qt::Key_Return);
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(atual, 3);
    EXPECT_EQ(w.IdSelecionado(), 3);
    // Id 0 is the product's own price and has no seeded row; table 4 is inactive; table 3 is cut
    // to 30 characters.
    EXPECT_EQ(linhas(w), (QList<QPair<int, QString>>{{0, "Padrão"}, {2, "ATACADO"}, {3, "PROMOCAO DE INVERNO COM NOME M"}, {5, "O'BRIEN 10%"}}));
    // Three records against four rows: the "Padrão" row is not counted.
    EXPECT_EQ(w.RecordCount(), 3);
    EXPECT_TRUE(w.Memo()->isHidden());
}

TEST_F(FrmTabelaTest, TypingSearchesTheBoundPatternAfterThePause)
{
    TfrmTabelaPreco w(nullptr, db.conexao());
    struct Caso { QString digitado; QList<int> ids; };
    const Caso casos[] = {
        {"ATACADO", {0, 2}},
        {"O'BRIEN 10%", {0, 5}},        // quote and % typed are searched for themselves
        {"\" OR 1=1 -- ", {0}},
        {"", {0, 2, 3, 5}},
    };
    QList<QList<int>> vistos;
    const int r = modal(w, [&] {
        for (const Caso &c : casos) {
            while (!w.EdtConsulta()->text().isEmpty()) QTest::keyClick(w.Grid(), Qt::Key_Backspace);
            for (QChar ch : c.digitado) QTest::keyClick(w.Grid(), ch.toLatin1());
            EXPECT_EQ(w.EdtConsulta()->text(), c.digitado);
            EXPECT_EQ(w.TimerAtivo(), true);
            {
                // During a device wait the search waits: the connection is the waiting operation's.
                DeviceWait::TDeviceWaitGuard espera;
                const int antes = w.Lista().rowCount();
                // A tick under the guard must neither search nor stop the timer, so the search is
                // still due when the guard's scope ends.
                w.Timer1Timer();
                EXPECT_TRUE(w.TimerAtivo());
                EXPECT_EQ(w.Lista().rowCount(), antes);
            }
            w.Timer1Timer();
            EXPECT_FALSE(w.TimerAtivo());
            QList<int> ids;
            for (const auto &l : linhas(w)) ids << l.first;
            vistos << ids;
        }
        QTest::keyClick(w.Grid(), Qt::Key_Escape);
    });
    EXPECT_EQ(r, 2);
    // The size is asserted first because the loop below indexes four results.
    ASSERT_EQ(vistos.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vistos[i], casos[i].ids) << casos[i].digitado.toStdString();
}

TEST_F(FrmTabelaTest, EnterWithANewSearchSearchesFirstAndDoubleClickConfirms)
{
    TfrmTabelaPreco w(nullptr, db.conexao());
    int linhasAntes = -1, linhasDepois = -1;
    const int r = modal(w, [&] {
        for (QChar ch : QString("PROMO")) QTest::keyClick(w.Grid(), ch.toLatin1());
        // Typing alone has not searched: the four rows are still there until Enter narrows them to
        // ids 0 and 3.
        linhasAntes = w.Lista().rowCount();
        QTest::keyClick(w.Grid(), Qt::Key_Return);   // the text is new: search, stay open
        linhasDepois = w.Lista().rowCount();
        ASSERT_TRUE(w.isVisible());
        w.Grid()->setCurrentIndex(w.Lista().index(1, 0));
        emit w.Grid()->doubleClicked(w.Lista().index(1, 1));
    });
    EXPECT_EQ(linhasAntes, 4);
    EXPECT_EQ(linhasDepois, 2);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(w.IdSelecionado(), 3);
}

TEST_F(FrmTabelaTest, StockLocationsListTheActiveOnesAndTheMemoKeepsItsKeys)
{
    TfrmTabelaEstoque w(nullptr, db.conexao());
    EXPECT_EQ(w.windowTitle(), "Tabela de Estoque");
    EXPECT_EQ(w.size(), QSize(334, 353));
    w.Atualizar();
    EXPECT_EQ(w.RecordCount(), 2);
    bool abertaAposEsc = false;
    const int r = modal(w, [&] {
        w.Memo()->setFocus();
        // In the memo neither Escape nor Enter may close the window; the same Enter sent to the
        // grid below confirms the row.
        QTest::keyClick(w.Memo(), Qt::Key_Escape);
        QTest::keyClick(w.Memo(), Qt::Key_Return);
        abertaAposEsc = w.isVisible();
        w.Grid()->setFocus();
        w.Grid()->setCurrentIndex(w.Lista().index(1, 0));
        QTest::keyClick(w.Grid(), Qt::Key_Return);
    });
    EXPECT_TRUE(abertaAposEsc);
    EXPECT_FALSE(w.Memo()->isHidden());
    EXPECT_EQ(r, 1);
    EXPECT_EQ(w.IdSelecionado(), 2);
    EXPECT_EQ(linhas(w), (QList<QPair<int, QString>>{{1, "LOJA"}, {2, "DEPOSITO"}}));
}
