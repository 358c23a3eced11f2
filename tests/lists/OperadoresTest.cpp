/*
 * Works the list of operators per sector and its record window through keys and clicks, then reads
 * the table back to see what was stored. Both windows share the fixture's one query, so a test can
 * fill fields and check the insert, edit or browse state without going through the controls. A
 * test logs in first, since rights decide what the list allows, and then opens the list. Expected
 * messages are queued before the action that raises them, because the answer is needed while that
 * action is still running. Closed windows go away by deferred deletion, so liberar() runs before a
 * test checks that one is gone.
 */
#include "access/ControleAcesso.h"
#include "core/Connection.h"
#include "core/EditQuery.h"
#include "lists/Acesso.h"
#include "lists/GridReport.h"
#include "lists/LstAuxiliar.h"
#include "lists/Operadores.h"
#include "support/CommitRecusado.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "ui/DBButtonEditEx.h"
#include "ui/DBGridEx.h"
#include "ui/MDI.h"
#include "ui/SimpleControls.h"

#include <QApplication>
#include <QMainWindow>
#include <QHeaderView>
#include <QMdiArea>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// The operators-per-sector pair in a main window, over a fresh database, with an operator
// logged in whose rights the test chooses.
struct OperadoresFixture : ::testing::Test {
    // Declared first and so destroyed last: the access control and the query below both use its
    // connection.
    TTestDatabase db;
    std::unique_ptr<TControleAcesso> acesso;
    std::unique_ptr<TEditQuery> query;
    QMainWindow main;
    TScriptedUser user;

    void SetUp() override
    {
        ASSERT_DB(db);
        // Only ANA LIMA is marked as an employee with S, which is why the person lookup later
        // expects one row and not two.
        ASSERT_TRUE(db.runSql("INSERT INTO setores (idSetor, nome) VALUES (1, 'CAIXA'), (2, 'ESTOQUE'), (3, 'GERENCIA');"
                              "INSERT INTO pessoas (idPessoa, razaoSocial, tpFuncionario) VALUES (10, 'ANA LIMA', 'S'),"
                              " (11, 'LOJA CLIENTE', 'N');"));
        acesso = std::make_unique<TControleAcesso>(db.conexao(), TControleAcesso::defaultCheckSecret(), "CAIXA-TESTE");
        // The callback captures this fixture, so TearDown replaces it with an empty one before the
        // fixture dies.
        lists::DefinirAcesso([this] { return acesso.get(); });
        query = std::make_unique<TEditQuery>("zqSetoresPorOperador");
        query->SetConnection(&db.conexao());
        auto *area = new QMdiArea;
        main.setCentralWidget(area);
        main.resize(900, 600);
        main.show();
        QApplication::setActiveWindow(&main);
        TMDI::instance().SetFormPai(&main);
        TEditQuery *q = query.get();
        TConexao *c = &db.conexao();
        // Both factories hand out the same query and connection as raw pointers, so the
        // registrations must not outlive this test.
        TFormRegistry::instance().registerForm("TlstOperadores", [q, c](QWidget *p) -> QWidget * { return new TlstOperadores(p, *c, q); });
        TFormRegistry::instance().registerForm("TfchOperadores", [q, c](QWidget *p) -> QWidget * { return new TfchOperadores(p, *c, q); });
        TlstAuxiliar::setManualTimer(true);
    }
    void TearDown() override
    {
        // Windows go first, while the query and connection they use still exist. No event loop is
        // running here, so their deferred deletions have to be sent by hand.
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TlstAuxiliar::setManualTimer(false);
        lists::DefinirAcesso({});
        TFormRegistry::instance().unregisterForm("TlstOperadores");
        TFormRegistry::instance().unregisterForm("TfchOperadores");
    }

    // Logs in an operator holding the given list components ("BtnAdd", ...) and "Salvar".
    int login(const QString &nome, const QStringList &direitos)
    {
        TOperador op;
        op.nome = nome;
        op.login = nome.toLower();
        op.email = op.login + "@loja.test";
        // The returned id is needed for the grants, and 1 is the password the Login call below
        // uses.
        const int id = acesso->Gravar(op, "1");
        for (const QString &d : direitos) acesso->Conceder(id, "lstOperadores", d);
        // Granted to everyone who logs in here, so the rights passed by a test limit the list's
        // buttons and never the saving of a record.
        acesso->Conceder(id, "fchOperadores", "BtnOk");
        // linhas() rolls back before it reads; without this commit the operator and the rights
        // would vanish with it.
        db.conexao().Commit();
        EXPECT_EQ(acesso->Login(op.login, "1"), TControleAcesso::Resultado::Ok);
        Operador::Definir(QString::number(id), nome);
        return id;
    }
    // Gives null when the window was not created or has another type, so callers assert the result
    // before using it.
    TlstOperadores *abrirLista()
    {
        TMDI::instance().CriaForm("TlstOperadores");
        return qobject_cast<TlstOperadores *>(TMDI::instance().FindForm("TlstOperadores"));
    }
    // Null means no record window is open, and the tests use it as that check.
    TfchOperadores *ficha() const { return qobject_cast<TfchOperadores *>(TMDI::instance().FindForm("TfchOperadores")); }
    // Sends every pending deferred deletion now, since the tests do not return to an event loop
    // that would do it.
    static void liberar() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Writes to the shared query, not the edit controls, so the record window must already have
    // put the query into insert or edit state.
    void preencher(int idOperador, int idSetor)
    {
        query->FieldByName("idOperador").SetValue(idOperador);
        query->FieldByName("idSetor").SetValue(idSetor);
    }
    // Committed rows only: whatever is pending is rolled back first.
    QStringList linhas()
    {
        db.conexao().Rollback();
        QSqlQuery q(db.conexao().database());
        // COALESCE shows NULL as empty text, which keeps it apart from 0. For operator 5 in sector
        // 2, 5/2/// means no person, password or discount value, while 5/2///0 has the discount
        // stored as 0.
        q.exec("SELECT idOperador, idSetor, COALESCE(idPessoa, ''), COALESCE(senhaMobile, ''), COALESCE(liberaDesconto, '') "
               "FROM setores_por_operador ORDER BY 1, 2");
        QStringList out;
        while (q.next())
            out << QString("%1/%2/%3/%4/%5").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                  q.value(3).toString(), q.value(4).toString());
        return out;
    }
    void enter(QWidget *w)
    {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    }
};
}

TEST_F(OperadoresFixture, AddingOffersAnotherRecordAndCommits)
{
    const int id = login("MARIA", {"BtnAdd", "BtnEdit", "BtnDelete"});
    TlstOperadores *lst = abrirLista();
    ASSERT_TRUE(lst);
    EXPECT_EQ(lst->windowTitle(), "Lista de Operadores por Setor");
    const QStringList titulos = {"Cód. Operador", "Operador", "Cód. Setor", "Setor", "Cód. Pessoa", "Nome"};
    QStringList vistos;
    // Headings are gathered by text, so the check does not depend on column order.
    for (int c = 0; c < lst->Grid()->model()->columnCount(); ++c) vistos << lst->Grid()->model()->headerData(c, Qt::Horizontal).toString();
    for (const QString &t : titulos) EXPECT_TRUE(vistos.contains(t)) << t.toStdString();
    EXPECT_FALSE(vistos.contains("senhaMobile"));
    EXPECT_TRUE(lst->BtnLocalizar()->isHidden());

    QTest::keyClick(lst->Grid(), Qt::Key_Insert);
    TfchOperadores *fch = ficha();
    ASSERT_TRUE(fch);
    EXPECT_EQ(fch->State(), TDataSetState::dsInsert);
    preencher(id, 1);
    user.expectMessage("Deseja inserir outro registro?", IUserInteraction::IdYes);
    // Return inside a field saves, just as the OK button does further down.
    enter(fch->EdtOperador());
    ASSERT_EQ(ficha(), fch) << "Yes keeps the record window on a fresh row";
    EXPECT_EQ(query->State(), TDataSetState::dsInsert);
    // An empty operator shows that the query moved to a new row and did not keep the one just
    // saved.
    EXPECT_TRUE(query->FieldByName("idOperador").IsNull());

    preencher(id, 2);
    QTest::mouseClick(fch->ChkLiberaDesconto(), Qt::LeftButton);
    user.expectMessage("Deseja inserir outro registro?", IUserInteraction::IdNo);
    QTest::mouseClick(fch->BtnOk(), Qt::LeftButton);
    liberar();
    EXPECT_FALSE(ficha());
    EXPECT_TRUE(user.allConsumed());
    // The box was never touched on the first row, so its discount stays NULL and prints empty; the
    // second row was ticked and prints 1.
    EXPECT_EQ(linhas(), QStringList({QString("%1/1///").arg(id), QString("%1/2///1").arg(id)}));

    // Closing the list stores the operator's layout, committed.
    lst->close();
    liberar();
    QSqlQuery q(db.conexao().database());
    // With a count of 1, MIN simply returns that row's value, so one query checks both the number
    // of rows and their content.
    ASSERT_TRUE(q.exec("SELECT COUNT(*), MIN(idOperador), MIN(form) FROM config_form"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), id);
    EXPECT_EQ(q.value(2).toString(), "lstOperadores");
}

TEST_F(OperadoresFixture, EditingCancellingAndMissingFields)
{
    const int id = login("JOSE", {"BtnAdd", "BtnEdit"});
    // Twenty-five characters of password that no control shows; later saves must bring them back
    // unshortened.
    ASSERT_TRUE(db.runSql(QString("INSERT INTO setores_por_operador (idOperador, idSetor, idPessoa, senhaMobile, liberaDesconto) "
                                  "VALUES (%1, 3, 10, '%2', 0);").arg(id).arg(QString(25, 'k'))));
    TlstOperadores *lst = abrirLista();
    ASSERT_TRUE(lst);
    ASSERT_EQ(query->RecordCount(), 1);
    EXPECT_EQ(query->FieldByName("nome").AsString(), "GERENCIA");

    // An edited row: Cancelar asks; No keeps the window, Yes leaves without saving.
    QTest::keyClick(lst->Grid(), Qt::Key_F2);
    TfchOperadores *fch = ficha();
    ASSERT_TRUE(fch);
    // The click changes the row, and that change is what makes Cancelar ask.
    QTest::mouseClick(fch->ChkLiberaDesconto(), Qt::LeftButton);
    user.expectMessage("Deseja sair sem salvar as alterações?", IUserInteraction::IdNo);
    QTest::mouseClick(fch->BtnCancel(), Qt::LeftButton);
    ASSERT_EQ(ficha(), fch);
    user.expectMessage("Deseja sair sem salvar as alterações?", IUserInteraction::IdYes);
    // Escape in a field takes the same path as the Cancelar button, question included.
    fch->EdtSetor()->setFocus();
    QTest::keyClick(fch->EdtSetor(), Qt::Key_Escape);
    liberar();
    EXPECT_FALSE(ficha());
    EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
    const QString antes = QString("%1/3/10/%2/0").arg(id).arg(QString(25, 'k'));
    EXPECT_EQ(linhas(), QStringList{antes});

    // Saving an edit closes without a question; the long hidden password is kept whole.
    QTest::mouseClick(lst->BtnEdit(), Qt::LeftButton);
    fch = ficha();
    ASSERT_TRUE(fch);
    QTest::mouseClick(fch->ChkLiberaDesconto(), Qt::LeftButton);
    // Return in the person field saves. Compared with the row before, only the last part changes,
    // from 0 to 1.
    enter(fch->EdtPessoa());
    liberar();
    EXPECT_FALSE(ficha());
    EXPECT_EQ(linhas(), QStringList{QString("%1/3/10/%2/1").arg(id).arg(QString(25, 'k'))});

    // A new row closes at once on Cancelar; a row without operator and sector is refused.
    QTest::mouseClick(lst->BtnAdd(), Qt::LeftButton);
    fch = ficha();
    ASSERT_TRUE(fch);
    // One click reports both missing fields, in this order. Once the operator is filled, the next
    // click reports only the sector.
    user.expectMessage("Selecione um Operador!").expectMessage("Selecione um Setor!");
    QTest::mouseClick(fch->BtnOk(), Qt::LeftButton);
    ASSERT_EQ(ficha(), fch);
    EXPECT_EQ(query->State(), TDataSetState::dsInsert);
    query->FieldByName("idOperador").SetValue(id);
    user.expectMessage("Selecione um Setor!");
    QTest::mouseClick(fch->BtnOk(), Qt::LeftButton);
    ASSERT_EQ(ficha(), fch);
    // No answer is queued: a new row is dropped without a question even though its operator is
    // already filled.
    QTest::mouseClick(fch->BtnCancel(), Qt::LeftButton);
    liberar();
    EXPECT_FALSE(ficha());
    EXPECT_TRUE(user.allConsumed());
    EXPECT_EQ(linhas().size(), 1);
}

TEST_F(OperadoresFixture, DeleteAndRightsRefusals)
{
    const int id = login("CAIXA", {"BtnDelete"});
    // The discount is left out, so the column's default applies; that is the 0 in the row expected
    // at the end.
    ASSERT_TRUE(db.runSql(QString("INSERT INTO setores_por_operador (idOperador, idSetor) VALUES (%1, 1), (%1, 2);").arg(id)));
    TlstOperadores *lst = abrirLista();
    ASSERT_TRUE(lst);
    EXPECT_FALSE(lst->BtnAdd()->isEnabled());
    EXPECT_FALSE(lst->BtnEdit()->isEnabled());
    EXPECT_TRUE(lst->BtnDelete()->isEnabled());

    // Del from the list's platform grid does nothing (no question is asked).
    lst->Grid()->setFocus();
    QTest::keyClick(lst->Grid(), Qt::Key_Delete);
    EXPECT_EQ(linhas().size(), 2);

    struct Refusal { Qt::Key key; const char *message; };
    // The keys do not pass through the disabled buttons, so the rights are checked again on this
    // path, and each key gives its own message.
    for (const Refusal &r : {Refusal{Qt::Key_Insert, "Não é possivel inserir registros"}, Refusal{Qt::Key_F2, "Não é possivel editar registros"}}) {
        user.expectMessage(r.message);
        QTest::keyClick(lst->Grid(), r.key);
        EXPECT_EQ(query->State(), TDataSetState::dsBrowse) << r.message;
        EXPECT_FALSE(ficha());
    }

    // Puts sector 1 under the cursor, so sector 2 is the row left after the Yes.
    query->First();
    user.expectMessage("Deseja apagar o registro atual?", IUserInteraction::IdNo);
    QTest::mouseClick(lst->BtnDelete(), Qt::LeftButton);
    EXPECT_EQ(linhas().size(), 2);
    user.expectMessage("Deseja apagar o registro atual?", IUserInteraction::IdYes);
    QTest::mouseClick(lst->BtnDelete(), Qt::LeftButton);
    EXPECT_EQ(linhas(), QStringList{QString("%1/2///0").arg(id)});
    EXPECT_TRUE(user.allConsumed());
}

TEST_F(OperadoresFixture, EditOnAnEmptyList)
{
    // The edit right is granted so that the refusal comes from the empty list and not from missing
    // rights.
    login("LU", {"BtnEdit"});
    TlstOperadores *lst = abrirLista();
    ASSERT_TRUE(lst);
    user.expectMessage("Não existe registro para exibir.");
    QTest::keyClick(lst->Grid(), Qt::Key_F2);
    EXPECT_FALSE(ficha());
    EXPECT_TRUE(user.allConsumed());
}

TEST_F(OperadoresFixture, LookupsCopyTheChosenIdAndName)
{
    const int id = login("RITA", {"BtnAdd"});
    TlstOperadores *lst = abrirLista();
    ASSERT_TRUE(lst);
    QTest::mouseClick(lst->BtnAdd(), Qt::LeftButton);
    TfchOperadores *fch = ficha();
    ASSERT_TRUE(fch);

    struct Case { const char *caption; void (TfchOperadores::*buscar)(); int row; const char *idField; QVariant id;
                  const char *nameField; QString name; int rows; };
    // The login created the only operator, so that list has one row. In the sector list, row 1 is
    // the second of three, ESTOQUE with id 2.
    const Case cases[] = {
        {"Lista Auxiliar de Operadores", &TfchOperadores::BuscarOperador, 0, "idOperador", id, "nomeExibicao", "RITA", 1},
        {"Lista Auxiliar de Setores", &TfchOperadores::BuscarSetor, 1, "idSetor", 2, "nome", "ESTOQUE", 3},
        {"Lista Auxiliar de Pessoas", &TfchOperadores::BuscarPessoa, 0, "idPessoa", 10, "razaoSocial", "ANA LIMA", 1},
    };
    for (const Case &c : cases) {
        QString caption;
        int rows = -1;
        // The lookup blocks in its own modal loop, so the choice is scheduled beforehand and runs
        // inside that loop. If no list is active, caption stays empty and rows stays -1, and the
        // checks below fail.
        QTimer::singleShot(0, [&] {
            auto *l = qobject_cast<TlstAuxiliar *>(QApplication::activeModalWidget());
            if (!l) return;
            caption = l->windowTitle();
            rows = l->RecordCount();
            l->DBGrid1()->setCurrentIndex(l->DBGrid1()->model()->index(c.row, 0));
            l->BtnOk()->click();
        });
        (fch->*c.buscar)();
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(rows, c.rows) << c.caption;
        EXPECT_EQ(query->FieldByName(c.idField).AsString(), c.id.toString()) << c.caption;
        EXPECT_EQ(query->FieldByName(c.nameField).AsString(), c.name) << c.caption;
    }
    EXPECT_EQ(fch->EdtSetor()->text(), "ESTOQUE");
    user.expectMessage("Deseja inserir outro registro?", IUserInteraction::IdNo);
    QTest::mouseClick(fch->BtnOk(), Qt::LeftButton);
    // Sector 2 and person 10 come from the lookups; password and discount were never set and stay
    // NULL.
    EXPECT_EQ(linhas(), QStringList{QString("%1/2/10//").arg(id)});
}

TEST_F(OperadoresFixture, PrintPreviewHoldsTheCaptionAndRows)
{
    // No list rights at all: printing works without them.
    const int id = login("BETO", {});
    ASSERT_TRUE(db.runSql(QString("INSERT INTO setores_por_operador (idOperador, idSetor) VALUES (%1, 3);").arg(id)));
    TlstOperadores *lst = abrirLista();
    ASSERT_TRUE(lst);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("lista.pdf");
    int paginas = 0;
    // Stands in for the preview window and writes a PDF. The printer is configured before pages
    // are counted or drawn, so both use the same setup. The lambda holds references to locals of
    // this test, hence the reset right after the click.
    TGridReport::SetPreviewer([&](const TGridReport &r) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        r.Configurar(printer);
        paginas = r.Paginas(printer);
        r.Imprimir(printer);
    });
    QTest::mouseClick(lst->BtnPrint(), Qt::LeftButton);
    TGridReport::SetPreviewer({});
    EXPECT_EQ(paginas, 1);
    // Needs the pdftotext program on the machine; if it cannot start, waitForFinished returns
    // false and the test stops there. The dash sends the text to standard output.
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished());
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Lista de Operadores por Setor")) << text.toStdString();
    EXPECT_TRUE(text.contains("GERENCIA"));
    EXPECT_TRUE(text.contains("BETO"));
    QFile f(pdf);
    // The temporary folder is deleted with dir, so the PDF's bytes are handed over before the test
    // ends.
    if (f.open(QIODevice::ReadOnly)) TestEnv::keepDocument("lists", "operadores_por_setor.pdf", f.readAll());
}

TEST_F(OperadoresFixture, TheOperatorsLayoutComesBackAndEscLeaves)
{
    const int id = login("NINA", {});
    TlstOperadores *lst = abrirLista();
    ASSERT_TRUE(lst);
    QHeaderView *h = lst->Grid()->horizontalHeader();
    // Finds the column by its heading, giving a logical index that stays the same when columns are
    // moved; -1 means the heading is absent.
    const int setor = [&] {
        for (int c = 0; c < lst->Grid()->model()->columnCount(); ++c)
            if (lst->Grid()->model()->headerData(c, Qt::Horizontal).toString() == "Setor") return c;
        return -1;
    }();
    ASSERT_GE(setor, 0);
    h->resizeSection(setor, 211);
    // moveSection counts by position on screen, so the logical index is converted first. Position
    // 0 is the far left.
    h->moveSection(h->visualIndex(setor), 0);

    QTest::keyClick(lst->Grid(), Qt::Key_Escape);
    liberar();
    ASSERT_FALSE(TMDI::instance().FindForm("TlstOperadores"));
    db.conexao().Rollback();   // the layout was committed by the closing list

    lst = abrirLista();
    ASSERT_TRUE(lst);
    // The earlier header went away with the first list, so it has to be fetched again from the new
    // grid.
    h = lst->Grid()->horizontalHeader();
    EXPECT_EQ(h->sectionSize(setor), 211);
    EXPECT_EQ(h->visualIndex(setor), 0);
    (void)id;
}

TEST_F(OperadoresFixture, HandlerErrorsNameTheHandler)
{
    login("TEO", {"BtnAdd", "BtnEdit"});
    TlstOperadores *lst = abrirLista();
    ASSERT_TRUE(lst);
    query->Close();
    // The query is closed first and its FROM line then names a table that does not exist, so the
    // next open fails inside the Insert handler.
    query->SQL()[2] = "FROM setores_por_operador_inexistente AS se";
    user.expectMessage("TlstBase.BtnAddClick\r");
    QTest::keyClick(lst->Grid(), Qt::Key_Insert);
    EXPECT_FALSE(ficha());
    EXPECT_TRUE(user.allConsumed());
}

// A commit the server refuses: the record window says so and stays open with what was typed, a
// new record or an edit alike, and saving again once the server commits stores it once; the
// list's delete says so too, and nothing refused is stored.
TEST_F(OperadoresFixture, RefusedCommitStoresNothingAndSaysSo)
{
    const int id = login("RITA", {"BtnAdd", "BtnEdit", "BtnDelete"});
    ASSERT_TRUE(db.runSql(QString("INSERT INTO setores_por_operador (idOperador, idSetor) VALUES (%1, 1);").arg(id)));
    TlstOperadores *lst = abrirLista();
    ASSERT_TRUE(lst);
    ASSERT_EQ(query->RecordCount(), 1);
    struct Caso {
        const char *nome;
        QPushButton *botao;
        TDataSetState estado;
        int setor;              // typed into the record
        bool desconto;          // the box once clicked
        QStringList gravado;    // the committed rows once saved again
    };
    // The order matters: the second case edits the sector 2 row that the first one stored. One
    // click ticks the box on the new row and unticks it on the edit, hence true and then false.
    const Caso casos[] = {
        {"a new record", lst->BtnAdd(), TDataSetState::dsInsert, 2, true, {QString("%1/1///0").arg(id), QString("%1/2///1").arg(id)}},
        {"an edit of it", lst->BtnEdit(), TDataSetState::dsEdit, 3, false, {QString("%1/1///0").arg(id), QString("%1/3///0").arg(id)}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QStringList antes = linhas();
        const int registros = query->RecordCount();
        // Only the edit needs a current row; it must be the one with sector 2, not the sector 1
        // row inserted at the start.
        if (c.estado == TDataSetState::dsEdit) {
            ASSERT_TRUE(query->Locate("idSetor", 2));
        }
        TCommitRecusado recusado(db.conexao());
        ASSERT_TRUE(recusado.ok());
        QTest::mouseClick(c.botao, Qt::LeftButton);
        TfchOperadores *fch = ficha();
        ASSERT_TRUE(fch);
        preencher(id, c.setor);
        QTest::mouseClick(fch->ChkLiberaDesconto(), Qt::LeftButton);
        // Three parts separated by carriage returns: the handler, what was not done, and the
        // server's reason. XAER_RMFAIL is MySQL's error for a command that the state of an XA
        // transaction does not allow.
        user.expectMessage("TfchBase.BtnOkClick\rRegistro não gravado.\rXAER_RMFAIL");
        QTest::mouseClick(fch->BtnOk(), Qt::LeftButton);
        // Run even though the window should stay: had it been closed, it would be gone by now and
        // the next check would notice.
        liberar();
        EXPECT_TRUE(user.allConsumed());
        ASSERT_EQ(ficha(), fch) << "what was typed is not lost";
        EXPECT_EQ(query->State(), c.estado);
        EXPECT_EQ(query->FieldByName("idOperador").AsInteger(), id);
        EXPECT_EQ(query->FieldByName("idSetor").AsInteger(), c.setor);
        EXPECT_EQ(fch->ChkLiberaDesconto()->isChecked(), c.desconto);
        // The refused row must not be counted in the list either.
        EXPECT_EQ(query->RecordCount(), registros);
        // Ended before linhas(), which rolls back and reads on this same connection.
        recusado.Encerrar();
        EXPECT_EQ(linhas(), antes);
        // Only a new record leads to the offer of another one; a saved edit closes silently.
        if (c.estado == TDataSetState::dsInsert) user.expectMessage("Deseja inserir outro registro?", IUserInteraction::IdNo);
        // Nothing is typed again: the second save relies entirely on what the window kept after
        // the refusal.
        QTest::mouseClick(fch->BtnOk(), Qt::LeftButton);
        liberar();
        EXPECT_TRUE(user.allConsumed());
        EXPECT_FALSE(ficha());
        EXPECT_EQ(linhas(), c.gravado);
        // Reloads the committed rows, so the next case can locate sector 2.
        query->Refresh();
    }
    {
        query->Refresh();
        TCommitRecusado recusado(db.conexao());
        ASSERT_TRUE(recusado.ok());
        query->First();
        // One click raises both: the question first, then, after the Yes, the refusal from the
        // server.
        user.expectMessage("Deseja apagar o registro atual?", IUserInteraction::IdYes)
            .expectMessage("TlstBase.BtnDeleteClick\rRegistro não apagado.\rXAER_RMFAIL");
        QTest::mouseClick(lst->BtnDelete(), Qt::LeftButton);
        EXPECT_TRUE(user.allConsumed());
    }
    // Both rows are still there, read after the block has ended the refusal.
    EXPECT_EQ(linhas(), casos[1].gravado);
}
