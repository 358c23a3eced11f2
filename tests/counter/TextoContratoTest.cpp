/*
 * Runs the contract-template window against a test database and checks each step twice, on the
 * widget and in the mala_direta row of tipo 1. The fixture points the data module's singleton at
 * its own connection, registers the windows on it and opens the one under test by name through the
 * window manager. The tests then place the caret, double-click fields and press buttons. Window
 * manager, form registry and data module outlive a test, so the teardown has to detach from them
 * what the setup attached.
 */
#include "core/DataModule.h"
#include "counter/FrmTextoContrato.h"
#include "counter/RegistrarJanelas.h"
#include "support/CommitRecusado.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "ui/MDI.h"
#include "ui/SimpleControls.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// The contract window opened through the window manager on the data module's query.
class TextoContratoTest : public ::testing::Test {
protected:
    TTestDatabase db;
    std::unique_ptr<QMainWindow> principal;

    void SetUp() override
    {
        ASSERT_DB(db);
        // The data module keeps this connection until TearDown hands it null; the connection
        // itself belongs to db and goes away with the fixture.
        TDM1::GetInstance().UsarConexao(&db.conexao());
        principal = std::make_unique<QMainWindow>();
        principal->setCentralWidget(new QMdiArea);
        principal->show();
        TMDI::instance().SetFormPai(principal.get());
        counter::registrarJanelas(db.conexao());
    }
    void TearDown() override
    {
        // The windows go first, while the main window, the query and the connection they may use
        // still exist. No event loop runs here, so deletions queued with deleteLater happen only
        // when the posted events are flushed by hand.
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        principal.reset();
        // These names were registered on this test's connection; left in the registry, they would
        // outlast it.
        TFormRegistry::instance().unregisterForm(QStringLiteral("TfrmPesquisaProduto"));
        TFormRegistry::instance().unregisterForm(QStringLiteral("TfrmTextoContrato"));
        // The query is closed while its connection is still set.
        TDM1::GetInstance().zqMalaDireta->Close();
        TDM1::GetInstance().UsarConexao(nullptr);
    }

    // Returns null when no such window is found or it has another type, so callers assert the
    // result before using it.
    TfrmTextoContrato *abrir()
    {
        TMDI::instance().CriaForm(QStringLiteral("TfrmTextoContrato"));
        return qobject_cast<TfrmTextoContrato *>(TMDI::instance().FindForm(QStringLiteral("TfrmTextoContrato")));
    }
    // Flushes pending deletions before looking, so a window that has just closed is not found
    // again; null means closed. After that, any older pointer to the window dangles and must be
    // fetched anew.
    static TfrmTextoContrato *aberta()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return qobject_cast<TfrmTextoContrato *>(TMDI::instance().FindForm(QStringLiteral("TfrmTextoContrato")));
    }
    // The caret placed in the text, then the text left (as a click on the field list leaves it).
    static void caret(TfrmTextoContrato *w, int linha, int coluna)
    {
        // linha and coluna count from zero. A coluna beyond the line's length would run on into
        // the next line.
        QTextCursor c(w->Texto()->document()->findBlockByNumber(linha));
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, coluna);
        w->Texto()->setTextCursor(c);
        // Sent directly to the editor, so the test does not depend on the desktop really moving
        // the focus.
        QFocusEvent saida(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(w->Texto(), &saida);
    }
    static void duploClique(TfrmTextoContrato *w, const QString &campo)
    {
        // The exact match matters: Razao_Social is also the beginning of Razao_Social_Emp. A
        // failed assertion here leaves only this helper, and the calling test goes on.
        const QList<QListWidgetItem *> itens = w->ListaCampos()->findItems(campo, Qt::MatchExactly);
        ASSERT_EQ(itens.size(), 1) << campo.toStdString();
        emit w->ListaCampos()->itemDoubleClicked(itens.first());
    }
    // A NULL text reads as <nulo>, which tells a template never written from one saved empty.
    QString guardado() const { return db.scalar(QStringLiteral("SELECT COALESCE(texto, '<nulo>') FROM mala_direta WHERE tipo = 1")); }
};

} // namespace

// First use makes the template row and commits it; markers go where the caret last was (the first
// line of an empty template, the middle of a line); "Salvar" stores them and closes.
TEST_F(TextoContratoTest, FirstUseMakesTheTemplateAndMarkersGoWhereTheCaretWas)
{
    // A row of another tipo, there to show that neither opening nor saving the contract touches
    // it.
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO mala_direta (idMalaDireta, descricao, tipo, texto) VALUES (3, 'PROMOCAO', 2, 'outra');")));
    TfrmTextoContrato *w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Contrato de Vendas"));
    // One read checks both the number of rows and the description.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CONCAT(COUNT(*), ' ', MAX(descricao)) FROM mala_direta WHERE tipo = 1")),
              QStringLiteral("1 CONTRATO DE VENDAS"));
    EXPECT_EQ(guardado(), QStringLiteral("<nulo>"));
    EXPECT_TRUE(w->parentWidget()->windowState() & Qt::WindowMaximized);
    QStringList campos;
    for (int i = 0; i < w->ListaCampos()->count(); ++i) campos << w->ListaCampos()->item(i)->text();
    // Order and spelling both count, since the item's text is what goes between << and >>; Número
    // has its accent, Numero_Emp has none.
    EXPECT_EQ(campos, (QStringList{"Id_Venda", "Valor_Venda", "Valor_Venda_Ext", "Multa", "Juros", "Razao_Social", "CPF_CNPJ",
                                   "RG_IE", "IM", "UF", "Cidade", "Bairro", "Logradouro", "Número", "Complemento", "CEP", "OBS",
                                   "Celular", "Telefone", "Data_Atual", "Hora_Atual", "Razao_Social_Emp", "CNPJ_Emp", "IE_Emp",
                                   "UF_Emp", "Cidade_Emp", "Bairro_Emp", "Logradouro_Emp", "Numero_Emp", "Complemento_Emp",
                                   "CEP_Emp", "Telefone_Emp", "eMail_Emp", "Site_Emp"}));

    // The caret never placed: the marker is the first line of the empty template.
    duploClique(w, QStringLiteral("Razao_Social"));
    EXPECT_EQ(w->Texto()->toPlainText(), QStringLiteral("<<Razao_Social>>"));

    w->Texto()->setPlainText(QStringLiteral("CONTRATANTE: <<Razao_Social>>\nVALOR: REAIS"));
    // In "VALOR: REAIS" the colon is at 5 and the space at 6, so column 7 is just before the R and
    // the marker lands between the space and REAIS.
    caret(w, 1, 7);
    EXPECT_EQ(w->Linha(), 1);
    EXPECT_EQ(w->Coluna(), 7);
    duploClique(w, QStringLiteral("Valor_Venda"));
    EXPECT_EQ(w->Texto()->toPlainText(), QStringLiteral("CONTRATANTE: <<Razao_Social>>\nVALOR: <<Valor_Venda>>REAIS"));
    w->findChild<QPushButton *>(QStringLiteral("btnSalvar"))->click();
    EXPECT_EQ(aberta(), nullptr);
    EXPECT_EQ(guardado(), QStringLiteral("CONTRATANTE: <<Razao_Social>>\nVALOR: <<Valor_Venda>>REAIS"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT texto FROM mala_direta WHERE idMalaDireta = 3")), QStringLiteral("outra"));

    // Opened again, it shows the saved text and makes no second row.
    w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Texto()->toPlainText(), QStringLiteral("CONTRATANTE: <<Razao_Social>>\nVALOR: <<Valor_Venda>>REAIS"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM mala_direta WHERE tipo = 1")), QStringLiteral("1"));
}

// "Cancelar" (and Esc) asks first; Yes leaves the saved text untouched. A save the server
// refuses keeps the window and what was typed; the next save stores it.
TEST_F(TextoContratoTest, CancelKeepsTheSavedTextAndAFailedSaveLosesNothing)
{
    // The template already exists here, so opening must load its text.
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO mala_direta (idMalaDireta, descricao, tipo, texto) VALUES (1, 'CONTRATO DE VENDAS', 1, 'ORIGINAL');")));
    TfrmTextoContrato *w = abrir();
    ASSERT_NE(w, nullptr);
    w->Texto()->setPlainText(QStringLiteral("ALTERADO"));
    {
        TScriptedUser user;
        // Answering No must leave the same window open; the button then asks the same question and
        // gets Yes.
        user.expectMessage(QStringLiteral("Deseja sair sem salvar as alterações?"), IUserInteraction::IdNo);
        QTest::keyClick(w, Qt::Key_Escape);
        ASSERT_TRUE(user.allConsumed());
        EXPECT_EQ(user.seen().first().caption, QStringLiteral("Contrato de Vendas"));
        EXPECT_EQ(aberta(), w);
        user.expectMessage(QStringLiteral("Deseja sair sem salvar as alterações?"), IUserInteraction::IdYes);
        w->findChild<QPushButton *>(QStringLiteral("btnCancelar"))->click();
        EXPECT_TRUE(user.allConsumed());
    }
    EXPECT_EQ(aberta(), nullptr);
    EXPECT_EQ(guardado(), QStringLiteral("ORIGINAL"));
    // The old window is gone, so this one shows what the database holds, not what was typed.
    w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Texto()->toPlainText(), QStringLiteral("ORIGINAL"));

    w->Texto()->setPlainText(QStringLiteral("NOVO TEXTO"));
    {
        // The refusal lasts only for this block; the save after it goes through.
        TCommitRecusado recusado(db.conexao());
        ASSERT_TRUE(recusado.ok());
        TScriptedUser user;
        user.expectMessage(QString());
        w->findChild<QPushButton *>(QStringLiteral("btnSalvar"))->click();
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(aberta(), w);
        EXPECT_EQ(w->Texto()->toPlainText(), QStringLiteral("NOVO TEXTO"));
    }
    // Nothing of the refused save may remain in the table.
    EXPECT_EQ(guardado(), QStringLiteral("ORIGINAL"));
    // The same window saves again with nothing retyped, which proves it stayed usable after the
    // failure.
    w->findChild<QPushButton *>(QStringLiteral("btnSalvar"))->click();
    EXPECT_EQ(aberta(), nullptr);
    EXPECT_EQ(guardado(), QStringLiteral("NOVO TEXTO"));
}
