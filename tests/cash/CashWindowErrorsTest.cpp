#include "CashWindowsFixture.h"
#include "cash/FrmMovimentoCaixa.h"
#include "cash/FrmReimprimirSuprimentoSangria.h"
#include "core/ErrorLog.h"
#include "support/CommitRecusado.h"
#include "ui/ComboBoxEx2.h"
#include "ui/EditNumericEx.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTest>

namespace {
QString logDeErros()
{
    QFile f(ArquivoLogErro());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}

// A failed query inside a window's handler is shown and logged; the window stays open and works
// again once the database answers.
TEST_F(CashWindowsTest, HandlerErrorsAreShownAndTheWindowStaysUsable)
{
    abrir();
    livro(1, 1, "C", "40", QString(), "2026-12-15 10:00:00");
    clock.advance(60000);
    struct Row {
        const char *name;
        std::function<QDialog *()> janela;
        const char *onde;
    };
    std::unique_ptr<QDialog> frm;
    const Row rows[] = {
        {"withdrawal", [&] { return new TfrmSangria(db.conexao(), *cc); }, "TfrmSangria.FormShow\r"},
        {"supply", [&] { return new TfrmSuprimento(db.conexao(), *cc); }, "TfrmSuprimento.FormShow\r"},
        {"expense", [&] { return new TfrmLancaDespesa(db.conexao(), *cc); }, "TfrmLancaDespesa.FormShow\r"},
        {"reprint", [&] {
             auto *r = new TfrmReimprimirSuprimentoSangria;
             r->fConector = &db.conexao();
             return r;
         }, "TfrmReimprimirSuprimentoSangria.FormShow\r"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        frm.reset(r.janela());
        TScriptedUser user;
        // A failed statement's box says only that the connection is gone, the reprint's settings
        // read on the closed connection too; the window's name goes to the error log.
        user.expectMessage(QStringLiteral("Sem conexão com o banco de dados."));
        db.conexao().close();
        frm->show();
        EXPECT_TRUE(frm->isVisible());
        EXPECT_TRUE(user.allConsumed());
        ASSERT_EQ(user.seen().size(), 1);
        EXPECT_EQ(user.seen()[0].text, QStringLiteral("Sem conexão com o banco de dados."));
        EXPECT_EQ(user.seen()[0].flags & 0xF0, 16);
        EXPECT_EQ(user.seen()[0].caption, frm->windowTitle());
        EXPECT_TRUE(logDeErros().contains(QString::fromUtf8(r.onde).trimmed())) << logDeErros().toStdString();
        ASSERT_TRUE(db.conexao().reconnect());
        frm->hide();
        frm->show();   // shown again, it fills itself
        EXPECT_EQ(user.seen().size(), 1);
        frm.reset();
    }

    // A change of payment type while the database is gone leaves nothing to withdraw.
    TfrmSangria sangria(db.conexao(), *cc);
    sangria.show();
    EXPECT_EQ(sangria.vLimiteSangria, Currency::parse("40"));
    {
        TScriptedUser user;
        user.expectMessage("Sem conexão com o banco de dados.");   // the window's name goes to the error log
        db.conexao().close();
        sangria.cbTipoSangria->setCurrentIndex(2);
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(sangria.vLimiteSangria, Currency());
        ASSERT_TRUE(db.conexao().reconnect());
    }
    sangria.cbTipoSangria->setCurrentIndex(1);
    EXPECT_EQ(sangria.vLimiteSangria, Currency::parse("40"));

    // A search of the reprint window that fails shows no rows, so OK reprints nothing.
    ASSERT_TRUE(cc->LancaSuprimentoSangria(TSuprimentoSangria::ssSangria, "01", Currency::parse("10"), 1, 99, 5, "Op ANA",
                                           "DINHEIRO"));
    db.conexao().Commit();
    impresso();
    TfrmReimprimirSuprimentoSangria reimprimir;
    reimprimir.fConector = &db.conexao();
    reimprimir.show();
    ASSERT_EQ(reimprimir.Model()->rowCount(), 1);
    TScriptedUser user;
    user.expectMessage("Sem conexão com o banco de dados.");   // the operation's name goes to the error log
    db.conexao().close();
    reimprimir.cbTipo->setCurrentIndex(2);
    EXPECT_EQ(reimprimir.Model()->rowCount(), 0);
    ASSERT_TRUE(db.conexao().reconnect());
    user.expectMessage("Não há Suprimento/Sangria para Reimpressão.");
    reimprimir.btnOk->click();
    EXPECT_TRUE(reimprimir.isVisible());
    reimprimir.cbTipo->setCurrentIndex(0);
    EXPECT_EQ(reimprimir.Model()->rowCount(), 1);
    EXPECT_TRUE(user.allConsumed());
}

// A commit the server refuses is a failure: nothing is stored, the window says so and stays
// open, and a closing waiting for the withdrawal stops without its report.
TEST_F(CashWindowsTest, RefusedCommitOfAMovementStoresNothing)
{
    abrir();
    livro(1, 1, "C", "40", QString(), "2026-12-15 10:00:00");
    ASSERT_TRUE(db.runSql("INSERT INTO contas_caixa (codContasCaixa, descricao, tipo, tipoLancamento, tpTransferencia) VALUES "
                          "('D1', 'ALUGUEL', 'L', 'D', 0);"));
    clock.advance(60000);
    struct Row {
        const char *name;
        std::function<TfrmMovimentoCaixa *()> janela;
        std::function<void(TfrmMovimentoCaixa *)> preencher;
        const char *onde;
    };
    const Row rows[] = {
        {"withdrawal", [&] { return new TfrmSangria(db.conexao(), *cc); },
         [](TfrmMovimentoCaixa *f) { static_cast<TfrmSangria *>(f)->edtValor->setText("10"); }, "TfrmSangria.BtnOkClick\r"},
        {"supply", [&] { return new TfrmSuprimento(db.conexao(), *cc); },
         [](TfrmMovimentoCaixa *f) { static_cast<TfrmSuprimento *>(f)->edtValor->setText("10"); }, "TfrmSuprimento.BtnOkClick\r"},
        {"expense", [&] { return new TfrmLancaDespesa(db.conexao(), *cc); },
         [](TfrmMovimentoCaixa *f) {
             auto *d = static_cast<TfrmLancaDespesa *>(f);
             d->edtDescricao->setText("CAFE");
             d->edtValor->setText("10");
         }, "TfrmLancaDespesa.BtnOkClick\r"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<TfrmMovimentoCaixa> frm(r.janela());
        TScriptedUser user;
        frm->show();
        r.preencher(frm.get());
        user.expectMessage(QString::fromUtf8(r.onde) + "XAER_RMFAIL");
        TCommitRecusado recusado(db.conexao());
        ASSERT_TRUE(recusado.ok());
        frm->BtnOk()->click();
        EXPECT_TRUE(user.allConsumed());
        EXPECT_TRUE(frm->isVisible());
        recusado.Encerrar();
        EXPECT_EQ(one("SELECT COUNT(*) FROM livro_caixa"), "1");
        EXPECT_EQ(one("SELECT COUNT(*) FROM configuracoes WHERE chave IN ('VALORCAIXASUPRIMENTO', 'CODCONTASCAIXADESPESA')"), "0");
    }

    // At closing: after the withdrawal's refused commit the window stays open with nothing
    // stored; cancelled, the closing stops without its report.
    config("BatimentoDoCaixa", "False");
    impresso();
    TScriptedUser user;
    user.expectMessage("Por favor, realize a sangria para executar o fechamento.")
        .expectMessage("TfrmSangria.BtnOkClick\r")
        .expectMessage("Caixa não fechado.");
    int resultado = -1;
    TCommitRecusado recusado(db.conexao());
    ASSERT_TRUE(recusado.ok());
    aoAbrir<TfrmSangria>([&](TfrmSangria *f) {
        f->BtnOk()->click();
        resultado = f->isVisible() ? -2 : f->result();
        f->BtnCancelar()->click();
    });
    EXPECT_FALSE(cc->FecharCaixa(1, 5, true));
    EXPECT_TRUE(user.allConsumed());
    EXPECT_EQ(resultado, -2);
    recusado.Encerrar();
    EXPECT_FALSE(semFinais(impresso()).contains("FECHAMENTO DO CAIXA"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NULL"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM livro_caixa"), "1");
}
