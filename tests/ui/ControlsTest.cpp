/*
 * Exercises the custom input widgets with simulated keys, clicks and focus moves, then checks the
 * text, colours, selection, signals and writes that result. Tests that depend on focus put the
 * control in a Form beside a plain QLineEdit, open it, and call leave() to trigger what the
 * control does when it loses the focus. Data-bound controls are tied to a TFakeField, which plays
 * the query column: it holds the value, says whether editing is on and counts writes. The date
 * test replaces the global clock and has to put it back.
 */
#include "UiTestHelpers.h"

#include "core/Clock.h"
#include "ui/BalloonHint.h"
#include "ui/ComboBoxEx2.h"
#include "ui/ControlColors.h"
#include "ui/DBEditEx.h"
#include "ui/DBGridEx.h"
#include "ui/DateEditEx.h"
#include "ui/EditEx.h"
#include "ui/RadioGroupEx.h"
#include "ui/SimpleControls.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// A window with the control under test and a second field to move the focus to.
template <class T> struct Form {
    QWidget window;
    // Neither pointer is deleted by hand: adding the fields to a layout installed on window makes
    // window their parent, and it destroys them with itself.
    T *control = new T;
    QLineEdit *other = new QLineEdit;
    Form()
    {
        auto *lay = new QVBoxLayout(&window);
        lay->addWidget(control);
        lay->addWidget(other);
    }
    // The window has to be active before the control can hold the keyboard focus. The result says
    // whether it really got it, so callers assert on it before relying on leave().
    bool open()
    {
        if (!showActive(&window)) return false;
        control->setFocus();
        return control->hasFocus();
    }
    // Moves the focus the way the Tab key would, then runs pending events, so that anything the
    // control posted while losing the focus is finished before the caller looks.
    void leave()
    {
        other->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
};
}

TEST(TEditEx, KeyFiltersAndUpperCase)
{
    struct Case { bool numbersOnly; bool noEspecial; QString typed; QString expect; };
    // With the special-character filter on, "a@bºc ç-1" loses @, º and -, but keeps the space and
    // the accented letter. Numbers only is stricter and drops the space as well, so "a1b2 3"
    // becomes "123".
    const Case cases[] = {
        {false, false, "abc ç", "ABC Ç"},
        {false, true, "a@bºc ç-1", "ABC Ç1"},
        {true, false, "a1b2 3", "123"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TEditEx e;
        e.SetNumbersOnly(c.numbersOnly);
        e.SetNoEspecialChar(c.noEspecial);
        typeText(&e, c.typed);
        EXPECT_EQ(e.text(), c.expect);
    }
}

TEST(TEditEx, ColoursOldTextAndAlterado)
{
    Form<TEditEx> f;
    // These integers keep red in the lowest byte: 14811135 is 0xE1FFFF, which reads as red 255,
    // green 255, blue 225.
    EXPECT_EQ(colorFromWin(14811135), QColor(255, 255, 225));
    EXPECT_EQ(colorFromWin(15918295), QColor(215, 228, 242));
    f.control->setText("CAIXA");
    // The normal background is read before the focus arrives, so the later comparisons hold under
    // whatever palette the test runs with.
    const QColor before = f.control->palette().color(QPalette::Base);
    ASSERT_TRUE(f.open());
    // Gaining the focus does three things at once: it colours the background, keeps the current
    // text as OldText and selects it.
    EXPECT_EQ(f.control->palette().color(QPalette::Base), QColor(255, 255, 225));
    EXPECT_EQ(f.control->OldText(), "CAIXA");
    EXPECT_EQ(f.control->selectedText(), "CAIXA");
    f.leave();
    // Nothing was typed during this visit, so the field must not count as changed.
    EXPECT_FALSE(f.control->Alterado());
    EXPECT_EQ(f.control->palette().color(QPalette::Base), before);

    f.control->setFocus();
    typeText(f.control, "x");
    f.leave();
    EXPECT_TRUE(f.control->Alterado());

    // The read-only colour wins over the focus colour: it shows at once and stays when the field
    // is entered.
    f.control->SetReadOnlyEx(true);
    EXPECT_EQ(f.control->palette().color(QPalette::Base), QColor(215, 228, 242));
    f.control->setFocus();
    EXPECT_EQ(f.control->palette().color(QPalette::Base), QColor(215, 228, 242));
    f.leave();
    f.control->SetReadOnlyEx(false);
    EXPECT_EQ(f.control->palette().color(QPalette::Base), before);
    // Made editable while it has the focus: leaving gives the normal colour, not the read-only one.
    f.control->SetReadOnlyEx(true);
    f.control->setFocus();
    f.control->SetReadOnlyEx(false);
    f.leave();
    EXPECT_EQ(f.control->palette().color(QPalette::Base), before);

    // A click on a focused field selects all its text.
    f.control->setFocus();
    // Gaining the focus already selected the text. Without clearing that selection the next check
    // would pass even if the click did nothing.
    f.control->deselect();
    QTest::mouseClick(f.control, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.control->selectedText(), f.control->text());
}

TEST(TDBEditEx, NumericTypingRules)
{
    TFakeField money;
    money.numeric = true;
    money.v = 12.34;
    TDBEditEx e;
    e.SetDataLink(&money);
    EXPECT_EQ(e.text(), "12,34");
    e.setCursorPosition(0);
    typeText(&e, "5");
    EXPECT_EQ(e.text(), "12,34");   // two decimals already typed, wherever the caret is
    // The caret is still at the start, so this Backspace has nothing to delete. After end() the
    // next one removes the 4 and leaves "12,3".
    QTest::keyClick(&e, Qt::Key_Backspace);
    e.end(false);
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.text(), "12,3");
    // Typing over a full selection replaces it, so the limit of two decimals no longer stands in
    // the way: 5 enters, a is refused, the first comma enters, the second is refused, and 9
    // follows.
    e.selectAll();
    typeText(&e, "5a,,9");
    EXPECT_EQ(e.text(), "5,9");   // letters refused, one comma

    TFakeField integer;
    integer.numeric = true;
    integer.v = 7;
    TDBEditEx i;
    i.SetDataLink(&integer);
    // With no decimals allowed the comma itself is refused, so typing ",1" after 7 gives "71".
    i.SetDecimais(0);
    i.end(false);
    typeText(&i, ",1");
    EXPECT_EQ(i.text(), "71");

    TDBEditEx minus;
    minus.SetDataLink(&integer);
    minus.setText("");
    // A range that starts at 0 has no negative values, so the minus sign is refused as it is typed
    // and "-5" leaves "5".
    minus.SetMinValue(0);
    minus.SetMaxValue(100);
    typeText(&minus, "-5");
    EXPECT_EQ(minus.text(), "5");
    // Without limits a leading minus is accepted, but the second one, after the digit, is not.
    TDBEditEx free;
    free.SetDataLink(&integer);
    free.setText("");
    typeText(&free, "-5-");
    EXPECT_EQ(free.text(), "-5");

    // A text field takes letters, in upper case.
    TFakeField name;
    name.v = QString("ana");
    TDBEditEx t;
    t.SetDataLink(&name);
    // Only typed letters are put in upper case; the "ana" loaded from the field stays as stored.
    // The comma passes because the field is not numeric.
    t.end(false);
    typeText(&t, "b,");
    EXPECT_EQ(t.text(), "anaB,");
}

TEST(TDBEditEx, LimitsSetDecimalsAndDecimalsCutLimits)
{
    TDBEditEx e;
    // A limit brings its own precision: 12.3456 raises the decimals to four. Going back to two
    // cuts the limit instead of rounding it, giving 12.34 and not 12.35. A later limit with fewer
    // places, -1.5, does not lower the setting.
    e.SetMaxValue(12.3456);
    EXPECT_EQ(e.Decimais(), 4);
    e.SetDecimais(2);
    EXPECT_DOUBLE_EQ(e.MaxValue(), 12.34);
    e.SetMinValue(-1.5);
    EXPECT_EQ(e.Decimais(), 2);
}

TEST(TDBEditEx, LeavingAboveTheMaximumIsRefused)
{
    TFakeField field;
    field.numeric = true;
    field.v = 0.0;
    Form<TDBEditEx> f;
    f.control->SetDataLink(&field);
    f.control->SetMaxValue(100);
    ASSERT_TRUE(f.open());
    // setText() goes past the typing rules, so the limit is checked on leaving: 150 is replaced by
    // the maximum, the balloon explains why, the focus returns to the control and the field is not
    // written.
    f.control->setText("150");
    f.leave();
    EXPECT_EQ(f.control->text(), "100,00");
    ASSERT_NE(f.control->Balloon(), nullptr);
    EXPECT_TRUE(f.control->Balloon()->isVisible());
    EXPECT_EQ(f.control->Balloon()->title(), "Alerta");
    EXPECT_EQ(f.control->Balloon()->text(), "O Valor não pode ser superior a 100,00");
    EXPECT_TRUE(f.control->hasFocus());
    EXPECT_EQ(field.writes, 0);

    // Within the limit the value is written while the query is in edit.
    f.control->setText("99,5");
    f.leave();
    EXPECT_FALSE(f.control->hasFocus());
    EXPECT_EQ(field.writes, 1);
    EXPECT_DOUBLE_EQ(field.v.toDouble(), 99.5);

    // Not in edit or insert: nothing is written.
    field.editing = false;
    f.control->setFocus();
    f.control->setText("10");
    f.leave();
    EXPECT_EQ(field.writes, 1);
}

TEST(TDBEditEx, MinimumAloneAcceptsAboveAndRefusesBelow)
{
    TFakeField field;
    field.numeric = true;
    field.v = 0.0;
    Form<TDBEditEx> f;
    f.control->SetDataLink(&field);
    // Only the minimum is set, so the missing maximum must not act as an upper limit of zero;
    // otherwise 50 would be refused.
    f.control->SetMinValue(10);
    ASSERT_TRUE(f.open());
    f.control->setText("50");
    f.leave();
    EXPECT_FALSE(f.control->hasFocus());
    EXPECT_DOUBLE_EQ(field.v.toDouble(), 50.0);
    f.control->setFocus();
    // 3 is below the minimum, so it is handled like a value above a maximum: the limit takes its
    // place and the focus comes back.
    f.control->setText("3");
    f.leave();
    EXPECT_TRUE(f.control->hasFocus());
    EXPECT_EQ(f.control->text(), "10,00");
    EXPECT_EQ(f.control->Balloon()->text(), "O Valor não pode ser inferior a 10,00");
}

TEST(TComboBoxEx2, CodesTextsAndSilentChanges)
{
    TComboBoxEx2 c;
    // Each item carries its code in brackets before the text. GetCode() gives the code as a string
    // and GetText() the rest, so index 1 yields "7" and "DINHEIRO".
    c.addItems({"[1] CAIXA", "[7] DINHEIRO", "[12] CARTÃO"});
    QSignalSpy changes(&c, &TComboBoxEx2::Change);
    c.SetItemIndex(1);
    EXPECT_EQ(c.GetCode(), QVariant(QString("7")));
    EXPECT_EQ(c.GetText(), "DINHEIRO");
    // A numeric code matches the bracketed text, so 12 finds the third item. Code 99 is in no item
    // and ends at index 0, the value passed as second argument.
    c.SetIndexByCode(12, 0);
    EXPECT_EQ(c.ItemIndex(), 2);
    c.SetIndexByCode(99, 0);
    EXPECT_EQ(c.ItemIndex(), 0);
    // The index changes so far were silent: Change is emitted only after
    // SetActiveChangeIndex(true).
    EXPECT_EQ(changes.count(), 0);
    c.SetActiveChangeIndex(true);
    c.SetItemIndex(1);
    EXPECT_EQ(changes.count(), 1);

    // Free text without brackets has no code and reports -1. A leading "- " is not part of the
    // text that GetText() returns.
    c.setEditable(true);
    c.setEditText("SEM CODIGO");
    EXPECT_EQ(c.GetCode(), QVariant(-1));
    c.setEditText("- AVULSO");
    EXPECT_EQ(c.GetText(), "AVULSO");
    c.setEditable(false);

    // Notifications go off before the list is emptied, so the count stays at the one change seen
    // earlier.
    c.SetActiveChangeIndex(false);
    c.Clear();
    EXPECT_EQ(c.count(), 0);
    EXPECT_EQ(changes.count(), 1);
    c.SetIndexByCode(1, 0);   // an empty list stays as it is
    EXPECT_EQ(c.ItemIndex(), -1);
}

TEST(TComboBoxEx2, ClosingTheListWithoutAChoiceRestoresTheSelection)
{
    Form<TComboBoxEx2> f;
    f.control->addItems({"[1] A", "[2] B"});
    f.control->SetAutoDrop(false);
    f.control->SetItemIndex(1);
    ASSERT_TRUE(f.open());
    f.control->showPopup();
    // Opening the list drops the index to -1, which is what a reader sees while it is open.
    // Closing it without a choice must bring index 1 back.
    EXPECT_EQ(f.control->ItemIndex(), -1);
    f.control->hidePopup();
    EXPECT_EQ(f.control->ItemIndex(), 1);
}

TEST(TDateEditEx, PartsAndArrowKeys)
{
    TManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    // Installed before the form is built, because the empty control takes today's date from this
    // clock.
    Clock::install(&clock);
    Form<TDateEditEx> f;
    EXPECT_EQ(f.control->Date().date(), QDate(2026, 3, 1));   // empty becomes today
    QSignalSpy changed(f.control, &TDateEditEx::DateChanged);
    f.control->SetDate(QDateTime(QDate(2026, 1, 31), QTime(14, 30, 15)));
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.control->selectedText(), "31");
    QTest::keyClick(f.control, Qt::Key_Right);
    EXPECT_EQ(f.control->selectedText(), "01");
    // Up on the month would give 31 February. The day is pulled back to the last one of that
    // month, 28 in 2026, and the month stays selected.
    QTest::keyClick(f.control, Qt::Key_Up);
    EXPECT_EQ(f.control->text(), "28/02/2026 14:30:15");
    EXPECT_EQ(f.control->selectedText(), "02");
    QTest::keyClick(f.control, Qt::Key_Right);
    EXPECT_EQ(f.control->selectedText(), "2026");
    QTest::keyClick(f.control, Qt::Key_Down);
    EXPECT_EQ(f.control->text(), "28/02/2025 14:30:15");
    // From the year, two steps to the right pass the hour and reach the minutes.
    QTest::keyClick(f.control, Qt::Key_Right);
    QTest::keyClick(f.control, Qt::Key_Right);
    EXPECT_EQ(f.control->selectedText(), "30");
    QTest::keyClick(f.control, Qt::Key_Up);
    EXPECT_EQ(f.control->text(), "28/02/2025 14:31:15");
    QTest::keyClick(f.control, Qt::Key_Left);
    EXPECT_EQ(f.control->selectedText(), "14");
    // Three steps to the left from the hour go over the year and the month to the day.
    QTest::keyClick(f.control, Qt::Key_Left);
    QTest::keyClick(f.control, Qt::Key_Left);
    QTest::keyClick(f.control, Qt::Key_Left);
    EXPECT_EQ(f.control->selectedText(), "28");
    // Neither SetDate() nor the arrow keys have emitted DateChanged yet; it has to be switched on
    // first.
    EXPECT_EQ(changed.count(), 0);
    f.control->SetActiveChangeValue(true);
    // On the day, Up moves the whole date forward: the day after 28/02/2025 is 01/03/2025.
    QTest::keyClick(f.control, Qt::Key_Up);
    EXPECT_EQ(f.control->text(), "01/03/2025 14:31:15");
    EXPECT_EQ(changed.count(), 1);
    // The clock is a local variable, so it is taken out before it goes out of scope.
    Clock::install(nullptr);
}

TEST(TDBGridEx, OddRowsArePaintedInTheZebraColour)
{
    QStandardItemModel model(4, 1);
    // The cells are empty so that no letter can fall on the pixels sampled below.
    for (int r = 0; r < 4; ++r) model.setItem(r, 0, new QStandardItem(QString()));
    TDBGridEx grid;
    grid.SetCorZebrado(QColor(10, 200, 30));
    grid.setModel(&model);
    grid.resize(300, 200);
    grid.clearSelection();
    grid.setCurrentIndex(QModelIndex());
    ASSERT_TRUE(showActive(&grid));
    // Cleared a second time because showing and activating a view can give it a current cell, and
    // a highlighted row would hide the colours being tested.
    grid.clearSelection();
    const QImage img = grid.viewport()->grab().toImage();
    // The samples are taken 20 pixels into the column and at half the row's height, away from the
    // grid lines.
    const int x = grid.columnViewportPosition(0) + 20;
    const QColor row0 = img.pixelColor(x, grid.rowViewportPosition(0) + grid.rowHeight(0) / 2);
    const QColor row1 = img.pixelColor(x, grid.rowViewportPosition(1) + grid.rowHeight(1) / 2);
    EXPECT_EQ(row1, QColor(10, 200, 30));
    EXPECT_EQ(row0, grid.palette().color(QPalette::Base));
}

TEST(TRadioGroupEx, IndexByValueAndItems)
{
    TRadioGroupEx g;
    g.AddItem("Sim", 1);
    g.AddItem("Não", 0);
    // With no item chosen the value is -1. The string "0" then matches the item added with the
    // integer 0, and a value that no item has, such as -1, leaves the choice as it was.
    EXPECT_EQ(g.IndexByValue(), QVariant(-1));
    g.SetIndexByValue(QString("0"));
    EXPECT_EQ(g.ItemIndex(), 1);
    g.SetIndexByValue(-1);
    EXPECT_EQ(g.ItemIndex(), 1);
    EXPECT_EQ(g.IndexByValue(), QVariant(0));
    EXPECT_EQ(g.GetItems(), QStringList({"Sim", "Não"}));
}

TEST(TDBCheckBoxEx, TickedValuesPerUseAndNullUnticked)
{
    TFakeField field;
    field.v = QString("1");
    TDBCheckBoxEx c;
    c.SetValueChecked("1");
    c.SetValueUnchecked("0");
    c.SetDataLink(&field);
    EXPECT_TRUE(c.isChecked());
    // Loading the value ticks the box without writing back; only the user's click writes, here the
    // unchecked value "0".
    EXPECT_EQ(field.writes, 0);
    c.click();
    EXPECT_EQ(field.v, QVariant(QString("0")));
    field.v = QVariant();
    c.Reload();
    EXPECT_FALSE(c.isChecked());
    // With editing off a click must not reach the field, which stays null.
    field.editing = false;
    c.click();
    EXPECT_TRUE(field.v.isNull());
}
