// The pickers of an issued NFC-e or CF-e: which movements each lists by the program clock, what
// OK hands back, the empty-list messages and the keys.
#include "core/Clock.h"
#include "counter/FrmEscolhaCFe.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "ui/DBGridEx.h"

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Every picker here is judged against one fixed moment and eight movements that fall just inside
// or just outside its limits. The tests share the database and the clock of this class, and each
// movement is recognised by the last two digits of its key, so an expected list reads as movement
// ids.
class EscolhaCFeTest : public ::testing::Test {
protected:
    TTestDatabase db;
    // At 09:00 on 10/03/2026 a 30 minute window opens at 08:30 the same day and a 24 hour window
    // at 09:00 the day before, so the rows of SetUp at 08:31 and 08:29, and at 10:00 and 08:00,
    // lie on either side of them.
    TManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};

    void SetUp() override
    {
        ASSERT_DB(db);
        // Clock keeps a pointer to a member of this fixture, so it must be installed before a
        // picker is built and removed before the fixture dies.
        Clock::install(&clock);
        // Keys end in the movement id; "now" is 10/03/2026 09:00.
        ASSERT_TRUE(db.runSql(
            "INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, dtEmissao, hrEmissao, numNF, totalLiquido, chaveNFe,"
            "  idPessoa, nomePessoa) VALUES"
            " (1, 'CFe', 'E', '2026-03-10', '08:31:00', 501, 8, CONCAT(REPEAT('1', 42), '01'), 15, 'MARIA DA SILVA'),"
            " (2, 'CFe', 'E', '2026-03-10', '08:29:00', 502, 9, CONCAT(REPEAT('1', 42), '02'), NULL, NULL),"
            " (3, 'CFe', 'C', '2026-03-10', '08:50:00', 503, 7, CONCAT(REPEAT('1', 42), '03'), NULL, NULL),"
            " (4, 'NFCe', 'E', '2026-03-09', '10:00:00', 41, 1234.5, CONCAT(REPEAT('2', 42), '04'), 16, 'PADARIA BOM PAO LTDA'),"
            " (5, 'NFCe', 'E', '2026-03-09', '08:00:00', 40, 10, CONCAT(REPEAT('2', 42), '05'), NULL, NULL),"
            " (6, 'NFCe', 'M', '2026-03-10', '08:55:00', 42, 10, CONCAT(REPEAT('2', 42), '06'), NULL, NULL),"
            " (7, 'NFCe', 'E', '2026-02-27', '18:00:00', 39, 55, CONCAT(REPEAT('2', 42), '07'), NULL, NULL),"
            " (8, 'NFCe', 'E', '2026-03-02', '11:00:00', 40, 60, CONCAT(REPEAT('2', 42), '08'), NULL, NULL);"));
        ASSERT_TRUE(db.conexao().Commit());
    }
    // Runs while the member clock still exists, so the global clock is never left pointing at a
    // destroyed object.
    void TearDown() override { Clock::install(nullptr); }

    // The listed keys' movement ids, top row first.
    static QStringList ids(TfrmEscolhaCFe &w)
    {
        QStringList r;
        // The row order is kept, so comparing the result checks the sorting as well as the
        // selection.
        for (int i = 0; i < w.Lista().rowCount(); ++i) r << w.Lista().item(i, TfrmEscolhaCFe::cChave)->text().right(2);
        return r;
    }
};
}

TEST_F(EscolhaCFeTest, TheCancelPickerListsOnlyIssuedDocumentsOfItsKindInsideItsWindow)
{
    struct Caso {
        const char *nome;
        TTipoEmissaoDocumento tipo;
        QString caption;
        QStringList ids;
        // Whether the issue date column is expected to show; here only the NFC-e list, whose
        // window reaches into the previous day, has it.
        bool colunaData;
    };
    const Caso casos[] = {
        {"CF-e: 29 minutes listed, 31 not, a cancelled one never", TTipoEmissaoDocumento::CFe,
         QStringLiteral("Cancelamento CF-e - Ultímos cupons emitidos em 30 Minutos"), {"01"}, false},
        {"NFC-e: 23 hours listed, 25 not, a pending one never", TTipoEmissaoDocumento::NFCe,
         QStringLiteral("Cancelamento NFC-e - Ultímos cupons emitidos em 24 Horas"), {"04"}, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmCancelamentoCFe w(nullptr, db.conexao(), c.tipo);
        w.show();
        EXPECT_EQ(w.windowTitle(), c.caption);
        EXPECT_EQ(w.size(), QSize(916, 309));
        EXPECT_EQ(ids(w), c.ids);
        EXPECT_EQ(!w.Grid()->isColumnHidden(TfrmEscolhaCFe::cDtEmissao), c.colunaData);
    }
    // Only movement 4 is inside this window, so row 0 is known to be it. Its 1234.5 must read "R$
    // 1.234,50", and the customer cell joins idPessoa and nomePessoa as "16 - PADARIA BOM PAO
    // LTDA".
    TfrmCancelamentoCFe w(nullptr, db.conexao(), TTipoEmissaoDocumento::NFCe);
    w.show();
    const auto celula = [&w](int coluna) { return w.Lista().item(0, coluna)->text(); };
    EXPECT_EQ(celula(TfrmEscolhaCFe::cDtEmissao), QStringLiteral("09/03/2026"));
    EXPECT_EQ(celula(TfrmEscolhaCFe::cHrEmissao), QStringLiteral("10:00:00"));
    EXPECT_EQ(celula(TfrmEscolhaCFe::cNumero), QStringLiteral("41"));
    EXPECT_EQ(celula(TfrmEscolhaCFe::cValor), QStringLiteral("R$ 1.234,50"));
    EXPECT_EQ(celula(TfrmEscolhaCFe::cCliente), QStringLiteral("16 - PADARIA BOM PAO LTDA"));
}

TEST_F(EscolhaCFeTest, TheReprintPeriodStartsThisMonthAndTheChosenRowGivesItsOwnMonth)
{
    TfrmReimprimirCFe w(nullptr, db.conexao(), TTipoEmissaoDocumento::NFCe);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Reimpressão de NFC-e"));
    // The period runs from the first of the clock's month at midnight to the last second of the
    // clock's day. Movement 7, issued on 27/02, is therefore left out at first, and the others
    // come newest first.
    EXPECT_EQ(QDateTime(w.DtInicio()->date(), w.HrInicio()->time()), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    EXPECT_EQ(QDateTime(w.DtFim()->date(), w.HrFim()->time()), QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59)));
    EXPECT_EQ(ids(w), (QStringList{"04", "05", "08"}));
    // Any of the four pickers lists again: the period back into February.
    w.DtInicio()->setDate(QDate(2026, 2, 1));
    EXPECT_EQ(ids(w), (QStringList{"04", "05", "08", "07"}));
    // Time and date are separate editors, so the end moves in two steps. It finishes at 02/03
    // 00:00, which drops movement 8, issued at 11:00 that day.
    w.HrFim()->setTime(QTime(0, 0));
    w.DtFim()->setDate(QDate(2026, 3, 2));
    EXPECT_EQ(ids(w), QStringList{"07"});
    // The end time is still 00:00, so movements 4 and 5, issued during 09/03, stay out while
    // movement 8 comes back. That leaves two rows, and row 1 is movement 7.
    w.DtFim()->setDate(QDate(2026, 3, 9));
    w.Grid()->setCurrentIndex(w.Lista().index(1, 0));
    ASSERT_EQ(ids(w), (QStringList{"08", "07"}));
    w.BtnOk()->click();
    EXPECT_EQ(w.result(), TfrmEscolhaCFe::mrOk);
    EXPECT_EQ(w.Chave(), QString(QStringLiteral("2").repeated(42) + QStringLiteral("07")));
    // Year and month come from the chosen row, issued on 27/02/2026, and not from the clock, which
    // would give 202603.
    EXPECT_EQ(w.Data(), QStringLiteral("202602"));
}

TEST_F(EscolhaCFeTest, OKOnAnEmptyListShowsItsMessageAndKeepsThePickerOpen)
{
    ASSERT_TRUE(db.runSql("DELETE FROM movimentacao;"));
    ASSERT_TRUE(db.conexao().Commit());
    struct Caso {
        bool cancelar;
        TTipoEmissaoDocumento tipo;
        QString mensagem;
    };
    const Caso casos[] = {
        {true, TTipoEmissaoDocumento::NFCe, QStringLiteral("Não há Nota Fiscal de Consumidor Eletrônico no período de cancelamento.")},
        {true, TTipoEmissaoDocumento::CFe, QStringLiteral("Não há Cupom Fiscal Eletrônico no período de cancelamento.")},
        {false, TTipoEmissaoDocumento::NFCe, QStringLiteral("Não há Nota Fiscal de Consumidor Eletrônico para Reimpressão.")},
        {false, TTipoEmissaoDocumento::CFe, QStringLiteral("Não há Cupom Fiscal Eletrônico para Reimpressão.")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.mensagem.toStdString());
        // The base class pointer lets one loop drive both kinds of picker; the expected text
        // depends on the kind of picker and on the document type.
        std::unique_ptr<TfrmEscolhaCFe> w;
        if (c.cancelar) w = std::make_unique<TfrmCancelamentoCFe>(nullptr, db.conexao(), c.tipo);
        else w = std::make_unique<TfrmReimprimirCFe>(nullptr, db.conexao(), c.tipo);
        w->show();
        TScriptedUser u;
        // The answer is queued before the click because click() returns only after its handler,
        // message included, has finished.
        u.expectMessage(c.mensagem);
        w->BtnOk()->click();
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.seen().value(0).caption, w->windowTitle());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->Chave().isEmpty());
    }
}

TEST_F(EscolhaCFeTest, EnterAndEscPressOKAndCancelarWhateverHasTheFocus)
{
    {
        TfrmCancelamentoCFe w(nullptr, db.conexao(), TTipoEmissaoDocumento::CFe);
        w.show();
        // The key goes to the grid and no row is chosen beforehand, so OK must take the row that
        // is current when the picker opens, here movement 1.
        QTest::keyClick(w.Grid(), Qt::Key_Return);
        EXPECT_EQ(w.result(), TfrmEscolhaCFe::mrOk);
        EXPECT_EQ(w.Chave().right(2), QStringLiteral("01"));
        EXPECT_EQ(w.Data(), QStringLiteral("202603"));
    }
    TfrmReimprimirCFe w(nullptr, db.conexao(), TTipoEmissaoDocumento::CFe);
    w.show();
    // The key is sent to a date editor, which must not swallow it; a cancelled picker also has to
    // leave the key empty.
    QTest::keyClick(w.DtInicio(), Qt::Key_Escape);
    EXPECT_EQ(w.result(), TfrmEscolhaCFe::mrCancel);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.Chave().isEmpty());
}

// Tab from the list reaches "OK", then "Cancelar"; Enter on a focused button presses that button.
TEST_F(EscolhaCFeTest, TabToAButtonThenEnterPressesThatButton)
{
    struct Caso {
        const char *nome;
        int tabs;
        QString botao;
        int resultado;
    };
    const Caso casos[] = {
        {"OK", 1, QStringLiteral("btnOk"), TfrmEscolhaCFe::mrOk},
        {"Cancelar", 2, QStringLiteral("btnCancelar"), TfrmEscolhaCFe::mrCancel},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmCancelamentoCFe w(nullptr, db.conexao(), TTipoEmissaoDocumento::CFe);
        w.show();
        // QApplication::focusWidget() reports a widget only within the active window, so the
        // picker is activated before the focus is read.
        QApplication::setActiveWindow(&w);
        ASSERT_EQ(QApplication::focusWidget(), w.Grid());
        // The focused widget is asked for again on each pass, because every Tab moves the focus
        // and the next key must go to the new holder.
        for (int i = 0; i < c.tabs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.botao);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(w.result(), c.resultado);
        EXPECT_FALSE(w.isVisible());
        // After Cancelar the key is empty, and right(2) of an empty string is empty too, which
        // compares equal to QString().
        EXPECT_EQ(w.Chave().right(2), c.resultado == TfrmEscolhaCFe::mrOk ? QStringLiteral("01") : QString());
    }
}
