/*
 * Checks that a grid's column layout (widths, order, hidden columns, sort mark) is saved to and
 * loaded from the config_form table per operator and window. Each test builds a small three-column
 * grid, passes its view to SaveConfigForm or LoadConfigForm, then reads the outcome from the
 * returned error, the header itself, the stored row or the session's statement counters. The
 * argument test runs on a connection it never opens, while the others use a test database.
 */
#include "core/Connection.h"
#include "lists/ConfigForm.h"
#include "support/TestDatabase.h"

#include <QHeaderView>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {
// The view is declared after the model, so it is destroyed first and never outlives the model it
// shows. The widths are set after setModel because the header has no sections to resize before it.
// They all differ, so a test can tell a loaded width from the initial one.
struct Grid {
    QStandardItemModel model{0, 3};
    QTableView view;
    Grid()
    {
        model.setHorizontalHeaderLabels({"Cód. Operador", "Operador", "Setor"});
        view.setModel(&model);
        view.setObjectName("cxGrid1DBTableView1");
        view.horizontalHeader()->resizeSection(0, 50);
        view.horizontalHeader()->resizeSection(1, 60);
        view.horizontalHeader()->resizeSection(2, 70);
    }
};

// Reads one of the server's counters for this session, so it must run on the connection that does
// the saving. The value is the second column of the row; -1 means no row came back.
qlonglong status(TConexao &c, const char *name)
{
    QSqlQuery q(c.database());
    q.exec(QString("SHOW SESSION STATUS LIKE '%1'").arg(name));
    return q.next() ? q.value(1).toLongLong() : -1;
}
}

TEST(ConfigForm, ArgumentsAreCheckedBeforeAnyAccess)
{
    TConexao fechada("config_form_sem_banco");
    Grid g;
    const TReturnBoolean a = SaveConfigForm(-1, "lstOperadores", &g.view, fechada);
    EXPECT_TRUE(a.HasError);
    EXPECT_EQ(a.Mensage, "Informe o operador do sistema");
    // A name made only of blanks counts as missing.
    EXPECT_EQ(LoadConfigForm(1, "  ", &g.view, fechada).Mensage, "Informe o nome do Form");
    EXPECT_EQ(LoadConfigForm(1, "lstOperadores", nullptr, fechada).Mensage, "Informe a grid");
}

TEST(ConfigForm, SaveInsertsOnceThenWritesNothingWhenUnchanged)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    Grid g;
    g.view.horizontalHeader()->resizeSection(1, 140);
    ASSERT_FALSE(SaveConfigForm(5, "lstOperadores", &g.view, c).HasError);
    QSqlQuery q(c.database());
    // COUNT(*) without GROUP BY folds the whole table into one row, so the other columns describe
    // the saved layout only because the count is 1.
    ASSERT_TRUE(q.exec("SELECT modulo, idOperador, form, objeto, COUNT(*) FROM config_form"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "QXRT5");
    EXPECT_EQ(q.value(1).toInt(), 5);
    EXPECT_EQ(q.value(2).toString(), "lstOperadores");
    EXPECT_EQ(q.value(3).toString(), "cxGrid1DBTableView1");
    EXPECT_EQ(q.value(4).toInt(), 1);

    // Com_update counts statements, even those that change no row, so equal counters mean that no
    // UPDATE was sent at all.
    const qlonglong ins = status(c, "Com_insert"), upd = status(c, "Com_update");
    ASSERT_FALSE(SaveConfigForm(5, "lstOperadores", &g.view, c).HasError);
    EXPECT_EQ(status(c, "Com_insert"), ins);
    EXPECT_EQ(status(c, "Com_update"), upd);

    g.view.horizontalHeader()->setSectionHidden(2, true);
    ASSERT_FALSE(SaveConfigForm(5, "lstOperadores", &g.view, c).HasError);
    EXPECT_EQ(status(c, "Com_update"), upd + 1);
}

TEST(ConfigForm, LayoutsAreKeptPerWindowAndApplied)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    {
        Grid a;
        // The visual order becomes 2, 0, 1, but the calls below still take logical indexes: 1
        // remains "Operador" wherever it is shown.
        a.view.horizontalHeader()->moveSection(2, 0);
        a.view.horizontalHeader()->resizeSection(1, 222);
        a.view.horizontalHeader()->setSectionHidden(0, true);
        a.view.horizontalHeader()->setSortIndicatorShown(true);
        a.view.horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
        ASSERT_FALSE(SaveConfigForm(3, "lstOperadores", &a.view, c).HasError);
        Grid b;
        b.view.horizontalHeader()->resizeSection(1, 99);
        ASSERT_FALSE(SaveConfigForm(3, "lstSetores", &b.view, c).HasError);
    }
    // Fresh grids start at 50, 60 and 70 with nothing hidden, so 222 and 99 can only come from the
    // stored layouts.
    Grid a, b, outro;
    ASSERT_FALSE(LoadConfigForm(3, "lstOperadores", &a.view, c).HasError);
    EXPECT_EQ(a.view.horizontalHeader()->visualIndex(2), 0);
    EXPECT_EQ(a.view.horizontalHeader()->sectionSize(1), 222);
    EXPECT_TRUE(a.view.horizontalHeader()->isSectionHidden(0));
    EXPECT_EQ(a.view.horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(a.view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    ASSERT_FALSE(LoadConfigForm(3, "lstSetores", &b.view, c).HasError);
    EXPECT_EQ(b.view.horizontalHeader()->sectionSize(1), 99);
    EXPECT_FALSE(b.view.horizontalHeader()->isSectionHidden(0));
    // No layout stored: success, the view stays as designed.
    const TReturnBoolean none = LoadConfigForm(4, "lstOperadores", &outro.view, c);
    EXPECT_FALSE(none.HasError);
    EXPECT_TRUE(none.Value);
    EXPECT_EQ(outro.view.horizontalHeader()->sectionSize(1), 60);
}

TEST(ConfigForm, UnreadableLayoutKeepsTheOneInForce)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    QSqlQuery q(c.database());
    ASSERT_TRUE(q.exec("INSERT INTO config_form (idConfigForm, modulo, idOperador, form, objeto, config) "
                       "VALUES (1, 'QXRT5', 2, 'lstOperadores', 'cxGrid1DBTableView1', '[Grid] nao e nosso')"));
    Grid g;
    // 123 differs from the initial 60, so the last check would also catch a failed load that reset
    // the column.
    g.view.horizontalHeader()->resizeSection(1, 123);
    const TReturnBoolean r = LoadConfigForm(2, "lstOperadores", &g.view, c);
    EXPECT_TRUE(r.HasError);
    EXPECT_TRUE(r.Mensage.startsWith("Configuração da grade inválida")) << r.Mensage.toStdString();
    EXPECT_EQ(g.view.horizontalHeader()->sectionSize(1), 123);
}
