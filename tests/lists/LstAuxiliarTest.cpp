/*
 * Runs the auxiliary search list against a small MySQL table and compares the ids its grid then
 * shows. Search text goes in either straight through the search box and Pesquisar, or as key
 * presses on the grid followed by a hand-made Timer1Timer call. Open gives the short preview and
 * show the full window, so row counts of 10 and 15 tell the two apart. The timer switch and the
 * current operator are static state that SetUp sets before a test builds its list.
 */
#include "access/ControleAcesso.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/DeviceWait.h"
#include "lists/LstAuxiliar.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "ui/DBGridEx.h"
#include "ui/EditEx.h"
#include "ui/SimpleControls.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct AuxFixture : ::testing::Test {
    TTestDatabase db;
    QWidget owner;

    void SetUp() override
    {
        ASSERT_DB(db);
        // Row 3 holds double quotes and row 4 one backslash: the four in this source become two in
        // the SQL, which MySQL stores as one.
        QString sql = "CREATE TABLE aux_teste (id INT PRIMARY KEY, nome VARCHAR(60));\n"
                      "INSERT INTO aux_teste VALUES (1, 'SAO PAULO'), (2, 'SAO JOSE DOS CAMPOS'), (3, 'RIO \"GRANDE\"'),"
                      " (4, 'BARRA\\\\MANSA'), (5, 'SANTOS')";
        // Ten more rows make fifteen, past the preview's limit of 10. Both %1 marks take the same
        // number, so id 6 is CIDADE 6.
        for (int i = 6; i <= 15; ++i) sql += QString(", (%1, 'CIDADE %1')").arg(i);
        ASSERT_TRUE(db.runSql(sql + ";"));
        // This name, the operator code 7 and the window title form the configuration key that the
        // remembered-search test reads.
        owner.setObjectName("frmTeste");
        Operador::Definir("7", "TESTE");
        TlstAuxiliar::setManualTimer(true);
    }
    void TearDown() override { TlstAuxiliar::setManualTimer(false); }

    // Extra text goes on its own line between WHERE and ORDER BY, so an SQL comment in it ends
    // before the ORDER BY. The LIKE "%%" is the place the search pattern fills.
    std::unique_ptr<TlstAuxiliar> lista(const QString &extraLine = {})
    {
        auto l = std::make_unique<TlstAuxiliar>(&owner, db.conexao(), false);
        l->setWindowTitle("Lista auxiliar de Cidades");
        l->SQL() << "SELECT id AS ID, nome AS Nome" << "FROM aux_teste" << "WHERE nome LIKE \"%%\"" << extraLine
                 << "ORDER BY id";
        return l;
    }
    // Keys go to the grid, not to the search box, and toLatin1 limits the text to Latin-1
    // characters.
    static void type(TlstAuxiliar &l, const QString &text)
    {
        for (QChar c : text) QTest::keyClick(l.DBGrid1(), c.toLatin1());
    }
    static QList<int> ids(const TlstAuxiliar &l)
    {
        QList<int> out;
        auto *m = l.DBGrid1()->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toInt();
        return out;
    }
};
}

TEST(TlstAuxiliarPadrao, PatternForTheSearchText)
{
    struct Case { QString filtro; bool emBranco; bool preview; QString expect; };
    // Spaces turn into %, so words match in order with anything between them. A typed backslash is
    // doubled because LIKE reads it as an escape, while a typed % stays a wildcard. When starting
    // empty, one letter gives the sentinel pattern except in a preview; two letters search
    // normally.
    const Case cases[] = {
        {"", false, false, "%%"},
        {"SAO PAULO", false, false, "%SAO%PAULO%"},
        {"A\"B", false, false, "%A\"B%"},
        {"A\\B", false, false, "%A\\\\B%"},
        {"10%", false, false, "%10%%"},
        {"S", true, false, "%" + TlstAuxiliar::Sentinela() + "%"},
        {"S", true, true, "%%"},
        {"SA", true, false, "%SA%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TlstAuxiliar::Padrao(c.filtro, c.emBranco, c.preview), c.expect) << c.filtro.toStdString();
}

TEST_F(AuxFixture, QuotesAndBackslashesAreSearchedLiterally)
{
    struct Case { QString typed; QList<int> expect; };
    // SAO CAMPOS becomes %SAO%CAMPOS% and finds only row 2. If the quote in the fourth case ended
    // the SQL string, its OR 1=1 would bring back rows instead of none.
    const Case cases[] = {
        {"\"GRANDE\"", {3}},
        {"BARRA\\MANSA", {4}},
        {"SAO CAMPOS", {2}},
        {"\" OR 1=1 -- ", {}},
        {"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case &c : cases) {
        auto l = lista();
        l->EdtConsulta()->setText(c.typed);
        l->Open();
        // Open stops at ten rows, so the fifteen ids expected for the empty text can only come
        // from this call.
        l->Pesquisar(false);
        EXPECT_EQ(ids(*l), c.expect) << c.typed.toStdString();
    }
}

TEST_F(AuxFixture, PreviewAddsLimitUnlessTheTextHasOne)
{
    auto l = lista();
    l->Open();
    EXPECT_EQ(l->RecordCount(), 10);
    EXPECT_TRUE(l->SQLExecutado().endsWith("\nLIMIT 10"));
    // LIMITE contains the word LIMIT, and that is enough to keep the preview from adding its own,
    // even inside an SQL comment. No row has id 99, so all fifteen come back.
    auto m = lista("AND id <> 99 -- LIMITE");
    m->Open();
    EXPECT_EQ(m->RecordCount(), 15);
}

TEST_F(AuxFixture, StartingEmptyNeedsTwoCharacters)
{
    auto l = lista();
    l->SetEmBranco();
    l->show();
    EXPECT_EQ(l->RecordCount(), 0);
    type(*l, "S");
    // The search is due, but a single letter still finds nothing, although four names contain S
    // followed by A.
    l->Timer1Timer();
    EXPECT_EQ(l->RecordCount(), 0);
    type(*l, "A");
    {
        // During a device wait the search waits: the connection is the waiting operation's.
        DeviceWait::TDeviceWaitGuard espera;
        // The due search is put off, not dropped: the timer stays active, and the same call after
        // this block finds the rows.
        l->Timer1Timer();
        EXPECT_EQ(l->RecordCount(), 0);
        EXPECT_TRUE(l->TimerAtivo());
    }
    l->Timer1Timer();
    EXPECT_EQ(ids(*l), QList<int>({1, 2, 4, 5}));   // MANSA holds "SA" too
    l->reject();
}

TEST_F(AuxFixture, TypingWaitsForThePauseAndEnterSearchesAtOnce)
{
    auto l = lista();
    l->show();
    ASSERT_EQ(l->RecordCount(), 15);
    type(*l, "sao");
    EXPECT_EQ(l->EdtConsulta()->text(), "SAO");
    EXPECT_TRUE(l->TimerAtivo());
    // Typing only arms the timer; the old rows stay until the search runs.
    EXPECT_EQ(l->RecordCount(), 15);
    QTest::keyClick(l->DBGrid1(), Qt::Key_Escape);   // a pending search keeps the window open
    EXPECT_TRUE(l->isVisible());
    QTest::keyClick(l->DBGrid1(), Qt::Key_Backspace);
    EXPECT_EQ(l->EdtConsulta()->text(), "SA");
    // With a search pending, Return runs it and stops the timer but leaves the window open. The
    // next Return, with nothing pending, accepts the current row.
    QTest::keyClick(l->DBGrid1(), Qt::Key_Return);
    EXPECT_FALSE(l->TimerAtivo());
    EXPECT_EQ(ids(*l), QList<int>({1, 2, 4, 5}));   // MANSA holds "SA" too
    EXPECT_TRUE(l->isVisible());
    QTest::keyClick(l->DBGrid1(), Qt::Key_Return);
    EXPECT_FALSE(l->isVisible());
    EXPECT_EQ(l->result(), QDialog::Accepted);
    EXPECT_EQ(l->Valor("Nome").toString(), "SAO PAULO");
}

TEST_F(AuxFixture, OkNeedsARowAndTitleClicksFlipTheOrder)
{
    auto l = lista();
    l->show();
    // Column 1 is Nome. The first click sorts ascending, the second descending, where SAO PAULO
    // comes ahead of SAO JOSE and SANTOS.
    l->TitleClick(1);
    EXPECT_EQ(l->DBGrid1()->model()->index(0, 1).data().toString(), "BARRA\\MANSA");
    l->TitleClick(1);
    EXPECT_EQ(l->DBGrid1()->model()->index(0, 1).data().toString(), "SAO PAULO");
    l->EdtConsulta()->setText("NADA ASSIM");
    l->Pesquisar(false);
    l->BtnOk()->click();
    EXPECT_TRUE(l->isVisible());
    l->BtnCancel()->click();
    EXPECT_FALSE(l->isVisible());
}

TEST_F(AuxFixture, FixedFilterIgnoresTyping)
{
    auto l = lista();
    l->SetFiltro("SANTOS", true);
    EXPECT_EQ(ids(*l), QList<int>({5}));
    l->show();
    // With a fixed filter the key neither changes the text nor starts the timer.
    type(*l, "X");
    EXPECT_FALSE(l->TimerAtivo());
    EXPECT_EQ(l->EdtConsulta()->text(), "SANTOS");
    l->reject();
}

TEST_F(AuxFixture, RememberedSearchComesBackOnlyWhileTheOwnerLivesAndWhenTicked)
{
    {
        auto l = lista();
        l->show();
        l->CbConsulta()->click();
        type(*l, "SAO");
        l->Timer1Timer();
        l->TitleClick(1);
        l->BtnOk()->click();
    }
    EXPECT_EQ(ConfigTexto(GetConfig("Concultas", "frmTeste_7_Lista_auxiliar_de_Cidades", false, db.conexao())), "True");
    {
        auto l = lista();
        l->show();
        EXPECT_TRUE(l->CbConsulta()->isChecked());
        EXPECT_EQ(l->EdtConsulta()->text(), "SAO");
        // The sort is remembered along with the text: SAO JOSE DOS CAMPOS comes before SAO PAULO,
        // hence 2 before 1.
        EXPECT_EQ(ids(*l), QList<int>({2, 1}));   // sorted by name ascending
        // Unticking counts even when the window is then left by Cancel, as the next list opens
        // blank.
        l->CbConsulta()->click();
        l->BtnCancel()->click();
    }
    {
        auto l = lista();
        l->show();
        EXPECT_FALSE(l->CbConsulta()->isChecked());
        EXPECT_EQ(l->EdtConsulta()->text(), "");
        l->reject();
    }
    // Ticked again, then the owner window goes: a new owner opens the list fresh.
    {
        auto l = lista();
        l->show();
        l->CbConsulta()->click();
        type(*l, "RIO");
        l->Timer1Timer();
        l->BtnOk()->click();
    }
    // Same object name, different object: the search text is tied to the owner itself, so this
    // list starts blank. It lives in an inner block so that it is gone before its owner is
    // deleted.
    auto *other = new QWidget;
    other->setObjectName("frmTeste");
    {
        TlstAuxiliar l(other, db.conexao(), false);
        l.setWindowTitle("Lista auxiliar de Cidades");
        l.SQL() << "SELECT id AS ID, nome AS Nome FROM aux_teste WHERE nome LIKE \"%%\"";
        l.show();
        EXPECT_EQ(l.EdtConsulta()->text(), "");
        EXPECT_EQ(l.RecordCount(), 15);
        l.reject();
    }
    delete other;
}

TEST_F(AuxFixture, ValuesOfTheCallerAreBoundInTheirOrder)
{
    struct Case { QVariantList params; QList<int> expect; QString error; };
    // The first case gives id < 3 and SAO%, hence rows 1 and 2. In the second no id is below 0, so
    // only a value that escaped its binding could bring rows. The last two give one and three
    // values for two marks.
    const Case cases[] = {
        {{3, "SAO%"}, {1, 2}, {}},
        {{0, "' OR 1=1 -- "}, {}, {}},
        {{3}, {}, "TlstAuxiliar: a consulta pede mais parâmetros do que os informados."},
        {{3, "S%", 9}, {}, "TlstAuxiliar: a consulta pede menos parâmetros do que os informados."},
    };
    for (const Case &c : cases) {
        TlstAuxiliar l(&owner, db.conexao(), false);
        l.SQL() << "SELECT id AS ID, nome AS Nome FROM aux_teste" << "WHERE id < ? AND nome LIKE ? AND nome LIKE \"%%\""
                << "ORDER BY id";
        for (const QVariant &v : c.params) l.AddParametro(v);
        QString erro;
        try {
            l.Open();
        } catch (const EMavoError &e) {
            erro = e.message();
        }
        EXPECT_EQ(erro, c.error);
        if (c.error.isEmpty()) {
            EXPECT_EQ(ids(l), c.expect);
        }
        EXPECT_FALSE(l.SQLExecutado().contains("SAO")) << "the value stays out of the text";
    }
}

// On a machine in another language (the C locale of a bare system) the list still shows decimal
// commas and pt-BR dates; the values read from the chosen row stay the stored ones.
TEST_F(AuxFixture, NumbersAndDatesShowInPortugueseUnderTheCLocale)
{
    const QLocale antes;
    QLocale::setDefault(QLocale::c());
    // The default locale is process-wide, and a failing ASSERT returns early, so a destructor puts
    // it back on every way out.
    struct Restaurar {
        QLocale l;
        ~Restaurar() { QLocale::setDefault(l); }
    } restaurar{antes};
    ASSERT_TRUE(db.runSql("CREATE TABLE aux_precos (id INT PRIMARY KEY, preco DECIMAL(15,2), estoque DECIMAL(15,3), quando DATETIME);"
                          "INSERT INTO aux_precos VALUES (1, 6.49, 50, '2026-12-17 09:43:59'), (2, 1234.5, 1.234, '2026-01-02 00:00:00');"));
    TlstAuxiliar l(&owner, db.conexao(), false);
    l.SQL() << "SELECT id AS ID, preco AS Preco, estoque AS Estoque, quando AS Quando FROM aux_precos" << "WHERE id LIKE \"%%\""
            << "ORDER BY id";
    l.Open();
    const QAbstractItemModel *m = l.DBGrid1()->model();
    ASSERT_EQ(m->rowCount(), 2);
    // Trailing zeros are dropped (50.000 shows as 50) and thousands get no separator (1234.5 shows
    // as 1234,5).
    const QStringList esperado[] = {{"1", "6,49", "50", "17/12/2026 09:43:59"}, {"2", "1234,5", "1,234", "02/01/2026 00:00:00"}};
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        QStringList visto;
        for (int c = 0; c < 4; ++c) visto << m->index(r, c).data(Qt::DisplayRole).toString();
        EXPECT_EQ(visto, esperado[r]);
    }
    EXPECT_DOUBLE_EQ(m->index(0, 1).data(Qt::EditRole).toDouble(), 6.49);
}

TEST_F(AuxFixture, APreviewBuildsNoWindowAndTheWindowThenShowsWhatItWouldHave)
{
    // One list with its controls built before the preview, one without: the second answers from
    // the rows alone and, once shown, has the same columns, widths and row as the first.
    auto antes = lista();
    antes->SetOcultarCampo("ID");
    // Asking for the grid builds the controls, so this comes before Open here and is avoided on
    // the second list until it is shown.
    ASSERT_NE(antes->DBGrid1(), nullptr);
    antes->Open();
    auto depois = lista();
    depois->SetOcultarCampo("ID");
    depois->Open();
    EXPECT_FALSE(depois->JanelaMontada());
    EXPECT_EQ(depois->RecordCount(), 10);
    EXPECT_EQ(depois->Valor("Nome").toString(), "SAO PAULO");
    depois->show();
    ASSERT_TRUE(depois->JanelaMontada());
    antes->show();
    const TDBGridEx *a = antes->DBGrid1(), *d = depois->DBGrid1();
    ASSERT_EQ(d->model()->columnCount(), 2);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(d->isColumnHidden(c), a->isColumnHidden(c)) << c;
        EXPECT_EQ(d->columnWidth(c), a->columnWidth(c)) << c;
    }
    EXPECT_TRUE(d->isColumnHidden(0));
    // Equal widths alone would also pass if both columns had collapsed.
    EXPECT_GT(d->columnWidth(1), 10);
    EXPECT_EQ(d->currentIndex().row(), 0);
    EXPECT_EQ(ids(*depois), ids(*antes));
    EXPECT_EQ(depois->Valor("Nome").toString(), "SAO PAULO");
    depois->reject();
    antes->reject();
}
