/*
 * Checks the cash windows from the keys the cashier presses down to the stored rows and the
 * printed lines. A test opens a shift, writes money with livro, lets a window or the controller
 * post the movement, then compares livro_caixa, the messages TScriptedUser saw and the text from
 * impresso(). Reading impresso() also empties it, so a bare call throws away what was printed so
 * far. Modal windows are driven by a callback registered with aoAbrir before the call that opens
 * them. The formats and the expense voucher are checked without a window.
 */
#include "CashWindowsFixture.h"
#include "cash/CaixaFormatos.h"
#include "cash/CaixaRelatorio.h"
#include "cash/FrmMovimentoCaixa.h"
#include "cash/FrmReimprimirSuprimentoSangria.h"
#include "ui/ComboBoxEx2.h"
#include "ui/EditNumericEx.h"
#include "support/ConflitoInjetado.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QDateEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimeEdit>

TEST(CaixaFormatos, FixedPtBrFormats)
{
    using namespace CaixaFormatos;
    struct Row { const char *valor; const char *n; const char *c; const char *simples; };
    // N groups thousands and fixes two decimals, C adds the currency with the minus in front of
    // it, and Simples neither groups nor rounds. Ties go to the even digit: 12.345 lies midway
    // between 12.34 and 12.35 and gives 12,34, and 0.005 gives 0,00 where rounding up would give
    // 0,01.
    const Row rows[] = {
        {"1234.56", "1.234,56", "R$ 1.234,56", "1234,56"},
        {"1234.5", "1.234,50", "R$ 1.234,50", "1234,5"},
        {"0", "0,00", "R$ 0,00", "0"},
        {"-12.345", "-12,34", "-R$ 12,34", "-12,345"},      // half to even
        {"1000000", "1.000.000,00", "R$ 1.000.000,00", "1000000"},
        {"0.005", "0,00", "R$ 0,00", "0,005"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.valor);
        const Currency v = Currency::parse(QString::fromLatin1(r.valor));
        EXPECT_EQ(N(v), QString::fromUtf8(r.n));
        EXPECT_EQ(C(v), QString::fromUtf8(r.c));
        EXPECT_EQ(Simples(v), QString::fromUtf8(r.simples));
    }
    // Exact midnight prints as a bare date, while 09:05:07 keeps its time to the second.
    EXPECT_EQ(DT(QDateTime(QDate(2026, 3, 2), QTime(0, 0))), QStringLiteral("02/03/2026"));
    EXPECT_EQ(DT(QDateTime(QDate(2026, 3, 2), QTime(9, 5, 7))), QStringLiteral("02/03/2026 09:05:07"));
}

// The voucher prints once the opening is committed, from the stored shift: paper out then is
// told, and the register is open (the opening succeeded).
TEST_F(CashWindowsTest, OpeningPrintsItsVoucherOnceCommittedAndPaperOutIsTold)
{
    TScriptedUser user;
    ASSERT_TRUE(cc->AbrirCaixa(1, 5, true));
    const QStringList esperado = {QString(48, '#'), "ABERTURA DE CAIXA", QString(48, '#'), "Caixa: 1 - CAIXA 01",
                                  "Data Abertura: 15/12/2026 10:00:00", "Operador: 5 - ANA"};
    EXPECT_EQ(semFinais(impresso()), esperado);
    EXPECT_EQ(one("SELECT COUNT(*) FROM entrada_operadores WHERE idCaixa = 1 AND dtHrSaida IS NULL"), "1");

    // Register 1 is already open, so the failing printer is tried on register 2.
    ASSERT_TRUE(printer->setState("paper_out"));
    // The script holds just part of the message; its cause is checked below.
    user.expectMessage("TControleCaixa.AbrirCaixa\r");
    EXPECT_TRUE(cc->AbrirCaixa(2, 5, true));
    EXPECT_TRUE(user.allConsumed());
    ASSERT_EQ(user.seen().size(), 1);
    EXPECT_TRUE(user.seen()[0].text.contains("Impressora Sem Papel")) << user.seen()[0].text.toStdString();
    EXPECT_EQ(one("SELECT COUNT(*) FROM entrada_operadores WHERE idCaixa = 2 AND dtHrSaida IS NULL"), "1");
}

// A voucher line holds 48 characters and the label "Descrição: " takes 11, which leaves 37 for the
// first piece; later pieces get the full 48. So 60 characters split into 37 + 23 and 100 into 37 +
// 48 + 15, while exactly 37 must add no further line.
TEST_F(CashWindowsTest, ExpenseVoucherWrapsTheDescription)
{
    const QDateTime t(QDate(2026, 12, 15), QTime(11, 30, 0));
    struct Row { int tamanho; QStringList extra; };
    // Neighbouring characters differ, so one lost or doubled at a break shows up in the
    // comparison.
    const QString d60 = QString("ABCDEFGHIJ").repeated(6);
    const QString d100 = QString("0123456789").repeated(10);
    const Row rows[] = {
        {37, {}},
        {60, {d60.mid(37)}},
        {100, {d100.mid(37, 48), d100.mid(85)}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tamanho);
        const QString desc = (r.tamanho == 60 ? d60 : r.tamanho == 100 ? d100 : QString(37, 'X'));
        // Builds the lines directly, with no printer involved; the caller passes the register's
        // number and the voucher shows its name as well.
        const QStringList l = CaixaRelatorio::Textos(CaixaRelatorio::Despesa(db.conexao(), desc, 1, "DINHEIRO", "ANA", 5,
                                                                              Currency::parse("12.5"), t));
        QStringList esperado = {QString(48, '#'), "DESPESA", QString(48, '#'), "Caixa Origem:  1 - CAIXA 01",
                                "Data: 15/12/2026 11:30:00", "Operador: 5 - ANA", "Tipo: DINHEIRO", "",
                                "Descrição: " + desc.left(37)};
        // The wrapped pieces push the amount down: VALOR is at index 10 with none, 11 with one and
        // 12 with two.
        esperado += r.extra;
        esperado += QStringList{"", "VALOR", "R$ 12,50", "", ""};
        EXPECT_EQ(l, esperado);
    }
    // A destination missing from the registers prints an empty text.
    const QStringList s = CaixaRelatorio::Textos(CaixaRelatorio::SuprimentoSangria(
        db.conexao(), TSuprimentoSangria::ssSangria, t, Currency::parse("1"), 1, 77, 5, "ANA", "DINHEIRO"));
    // The fixture has registers 1, 2 and 99. For 77 neither the number nor the dash appears after
    // the label.
    EXPECT_EQ(s.value(4), "Caixa Destino: ");
}

// Drives the withdrawal window from the menu: every refusal keeps the window open with nothing
// written; a valid amount posts the pair, prints, commits and closes with OK.
TEST_F(CashWindowsTest, WithdrawalFromTheMenu)
{
    abrir();
    livro(1, 1, "C", "150.50", QString(), "2026-12-15 10:00:00");
    // Paid by type 03, so it must stay out of the limit: the window starts on type 01 and offers
    // 150.50, not 230.50.
    livro(2, 1, "C", "80", QString(), "2026-12-15 10:00:00", "VENDA", "03");
    clock.advance(60000);
    struct Row {
        const char *name;
        const char *valor;
        const char *destino;
        const char *mensagem;   // empty: accepted
        int icone;
    };
    // The accepted row comes last because it empties the balance and adds two ledger rows, while
    // the refusals expect 150.5 on offer and just the two seeded rows. In 12.50 the point can only
    // separate thousands, and two digits are no group, so the text counts as zero. Read as 12,50
    // it would be accepted; read as 1.250,00 it would bring the limit message instead.
    const Row rows[] = {
        {"above the limit", "200", "99", "O valor da sangria não deve exceder 150,5.", 16},
        {"zero", "0", "99", "O valor da sangria deve ser maior que zero.", 16},
        {"point between no thousands", "12.50", "99", "O valor da sangria deve ser maior que zero.", 16},
        {"destination is the station", "10", "1", "O caixa para suprimento/sangria NÃO pode ser igual ao caixa padrão.", 48},
        {"no destination", "10", "0", "Selecione o Caixa de Destino.", 16},
        {"valid", "150,50", "99", "", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // An UPDATE, so the setting must already exist. It runs before the window is built,
        // because the window takes its destination from it.
        ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE configuracoes SET valor = '%1' WHERE chave = 'IDCAIXASUPRIMENTOSANGRIA';")
                                  .arg(r.destino)));
        TScriptedUser user;
        // No message is scripted for the accepted row, and its branch checks that none came.
        if (*r.mensagem) user.expectMessage(QString::fromUtf8(r.mensagem));
        TfrmSangria frm(db.conexao(), *cc);
        frm.show();
        EXPECT_EQ(frm.cbTipoSangria->currentText(), "[01]  DINHEIRO");
        EXPECT_EQ(frm.cbTipoSangria->itemText(0), "- Todos");
        EXPECT_EQ(frm.cbOperador->GetCode().toString(), "5");
        EXPECT_EQ(frm.edtValor->Value(), Currency::parse("150.5"));
        frm.edtValor->setText(QString::fromLatin1(r.valor));
        QTest::keyClick(frm.edtValor, Qt::Key_Return);
        if (*r.mensagem) {
            ASSERT_EQ(user.seen().size(), 1);
            // The mask keeps the four bits that icone describes (16 is 0x10, 48 is 0x30), so the
            // other flags stay out of the comparison.
            EXPECT_EQ(user.seen()[0].flags & 0xF0, r.icone);
            EXPECT_EQ(user.seen()[0].caption, "Sangria");
            EXPECT_TRUE(frm.isVisible());
            EXPECT_EQ(one("SELECT COUNT(*) FROM livro_caixa"), "2");
        } else {
            EXPECT_TRUE(user.seen().isEmpty());
            EXPECT_FALSE(frm.isVisible());
            EXPECT_EQ(frm.result(), QDialog::Accepted);
            // Reads as register, D or C, amount, account: 150.5 leaves register 1 under SAN and
            // enters 99 under SUP. The id filter skips the two seeded rows, and the ORDER BY fixes
            // the order of the joined text.
            EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(idCaixa, tipo, valor, codContasCaixa) ORDER BY idCaixa) FROM livro_caixa "
                          "WHERE idLivroCaixa > 2"),
                      "1D150.5SAN,99C150.5SUP");
            const QStringList v = semFinais(impresso());
            // Stops here if the voucher is short, since the indexes below reach v[10].
            ASSERT_GE(v.size(), 11);
            EXPECT_EQ(v[1], "SANGRIA");
            EXPECT_EQ(v[3], "Caixa Origem:  1 - CAIXA 01");
            EXPECT_EQ(v[4], "Caixa Destino: 99 - CENTRAL");
            EXPECT_EQ(v[6], "Operador: 5 - Op ANA");
            EXPECT_EQ(v[7], "Tipo: DINHEIRO");
            EXPECT_EQ(v[10], "R$ 150,50");
        }
    }
    // Cancelling writes nothing.
    TfrmSangria frm(db.conexao(), *cc);
    frm.show();
    QTest::keyClick(frm.edtValor, Qt::Key_Escape);
    EXPECT_EQ(frm.result(), QDialog::Rejected);
    // Two seeded rows plus the pair posted by the accepted case.
    EXPECT_EQ(one("SELECT COUNT(*) FROM livro_caixa"), "4");
}

// The withdrawal opened modally as the counter opens it: once shown, the amount has the focus with
// its text selected, so the digits the cashier types replace the balance and Enter takes them.
TEST_F(CashWindowsTest, WithdrawalTakesTheAmountTypedAtTheKeys)
{
    abrir();
    livro(1, 1, "C", "150.50", QString(), "2026-12-15 10:00:00");
    clock.advance(60000);
    // Clears the output so that index 10 below counts from the withdrawal's own voucher.
    impresso();
    TScriptedUser user;
    QString focado, selecionado;
    // exec() blocks until the window closes, so the steps are registered first and run while it is
    // open.
    aoAbrir<TfrmSangria>([&](TfrmSangria *f) {
        f->activateWindow();
        QApplication::setActiveWindow(f);
        // Keyboard focus belongs to the active window, so focusWidget() can be relied on only
        // after this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        QWidget *foco = QApplication::focusWidget();
        ASSERT_NE(foco, nullptr);
        focado = foco->objectName();
        if (auto *e = qobject_cast<QLineEdit *>(foco)) selecionado = e->selectedText();
        // Keys go to whatever has the focus and not to edtValor by name, so the amount arrives
        // only if the focus is right. The 3 replaces the selected 150,50 and the rest is appended,
        // giving 30,00.
        for (const QChar c : QStringLiteral("30,00")) QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // If Enter were refused the window would stay open and exec() would not return.
        if (f->isVisible()) f->reject();
    });
    TfrmSangria frm(db.conexao(), *cc);
    frm.exec();
    EXPECT_EQ(focado, "edtValor");
    EXPECT_EQ(selecionado, "150,50");
    EXPECT_TRUE(user.seen().isEmpty());
    EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(idCaixa, tipo, valor, codContasCaixa) ORDER BY idCaixa) FROM livro_caixa WHERE idLivroCaixa > 1"),
              "1D30SAN,99C30SUP");
    EXPECT_EQ(semFinais(impresso()).value(10), "R$ 30,00");
}

// The server aborts the withdrawal for a conflict with another station: it is posted again,
// once, and one voucher prints; the cashier is told nothing.
TEST_F(CashWindowsTest, AConflictRepeatsTheWithdrawal)
{
    abrir();
    livro(1, 1, "C", "150.50", QString(), "2026-12-15 10:00:00");
    clock.advance(60000);
    // The seeded row is already stored at this point, so the conflict meets the withdrawal's
    // inserts and not the test's own.
    ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE configuracoes SET valor = '99' WHERE chave = 'IDCAIXASUPRIMENTOSANGRIA';") +
                          GatilhoConflito(QStringLiteral("livro_caixa"))));
    // A MySQL user variable belongs to one session, so it has to be set through the connection the
    // window posts on.
    QSqlQuery q(db.conexao().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SET @conflitos = 2")));
    TScriptedUser user;
    TfrmSangria frm(db.conexao(), *cc);
    frm.show();
    frm.edtValor->setText(QStringLiteral("100"));
    QTest::keyClick(frm.edtValor, Qt::Key_Return);
    EXPECT_TRUE(user.seen().isEmpty());
    EXPECT_EQ(frm.result(), QDialog::Accepted);
    // Exactly one pair: the aborted attempt must leave no rows next to the repeated one.
    EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(idCaixa, tipo, valor, codContasCaixa) ORDER BY idCaixa) FROM livro_caixa WHERE idLivroCaixa > 1"),
              "1D100SAN,99C100SUP");
    // A voucher printed per attempt would give two matches.
    EXPECT_EQ(impresso().filter(QStringLiteral("SANGRIA")).size(), 1);
}

// Paper out at the withdrawal's voucher: the withdrawal is stored, the failure told, and the
// closing goes on (its report's failure told likewise).
TEST_F(CashWindowsTest, ClosingTakesEverythingOutAndAPrinterFailureIsToldAfterTheCommit)
{
    config("BatimentoDoCaixa", "False");
    for (bool semPapel : {false, true}) {
        SCOPED_TRACE(semPapel ? "paper out" : "printing");
        // The first pass leaves a closed shift and six ledger rows behind, which would spoil the
        // ids and counts of the second.
        ASSERT_TRUE(db.runSql("DELETE FROM livro_caixa; DELETE FROM entrada_operadores;"));
        abrir();
        impresso();
        // The clock moves a minute per pass, so a fixed 10:00:00 would date the second pass's
        // money before its shift opened.
        const QString agora = clock.now().toString("yyyy-MM-dd hh:mm:ss");
        livro(1, 1, "C", "100", QString(), agora);
        livro(2, 1, "C", "25.25", QString(), agora, "VENDA", "03");
        clock.advance(60000);
        TScriptedUser user;
        user.expectMessage("Por favor, realize a sangria para executar o fechamento.");
        // With no paper two printouts fail, and each is told under the name of the method that
        // asked for it: the window's for its voucher, then the controller's for the report.
        if (semPapel) {
            user.expectMessage("TfrmSangria.BtnOkClick\r");
            user.expectMessage("TControleCaixa.FecharCaixa\r");
        }
        // Stays -1 if the window never opens and becomes -2 if OK leaves it open, so a failed
        // check tells which of the two happened.
        int resultado = -1;
        aoAbrir<TfrmSangria>([&](TfrmSangria *f) {
            // At closing the cashier can choose neither type nor amount: entry 0 covers all types,
            // and the offer is 100 + 25.25.
            EXPECT_FALSE(f->cbTipoSangria->isEnabled());
            EXPECT_EQ(f->cbTipoSangria->currentIndex(), 0);
            EXPECT_FALSE(f->edtValor->isEnabled());
            EXPECT_EQ(f->edtValor->Value(), Currency::parse("125.25"));
            // The paper goes once the window is open, so the failures start with the withdrawal's
            // voucher.
            if (semPapel) printer->setState("paper_out");
            f->BtnOk()->click();
            resultado = f->isVisible() ? -2 : f->result();
        });
        EXPECT_TRUE(cc->FecharCaixa(1, 5, true));
        EXPECT_TRUE(user.allConsumed());
        // The first message is the request to withdraw, not a failure, so it is skipped; when
        // printing works the loop has nothing to do.
        for (const TScriptedUser::Seen &m : user.seen().mid(1))
            EXPECT_TRUE(m.text.endsWith("Impressora Sem Papel")) << m.text.toStdString();
        // Ends with mrTudo, where a withdrawal from the menu ends with Accepted.
        EXPECT_EQ(resultado, TfrmSangria::mrTudo);
        // One pair for each payment type, so the money keeps its type in the destination: 1D01100
        // is register 1, D, type 01, amount 100, and 99C0325.25 is register 99, C, type 03, amount
        // 25.25.
        EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(idCaixa, tipo, codTipoPg, valor) ORDER BY idLivroCaixa) FROM livro_caixa "
                      "WHERE idLivroCaixa > 2"),
                  "1D01100,99C01100,1D0325.25,99C0325.25");
        EXPECT_EQ(one("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NOT NULL"), "1");
        const QStringList v = semFinais(impresso());
        if (!semPapel) {
            // One withdrawal voucher with the amount moved, then the closing report.
            ASSERT_GE(v.size(), 12);
            EXPECT_EQ(v[1], "SANGRIA");
            EXPECT_EQ(v[7], "Tipo: - Todos");
            EXPECT_EQ(v[10], "R$ 125,25");
            EXPECT_TRUE(v.contains("FECHAMENTO DO CAIXA"));
        } else {
            EXPECT_FALSE(v.contains("FECHAMENTO DO CAIXA"));
            ASSERT_TRUE(printer->setState("ok"));
        }
    }
}

TEST_F(CashWindowsTest, SupplyAndExpenseWindows)
{
    abrir();
    livro(1, 1, "C", "50", QString(), "2026-12-15 10:00:00");
    // T1 is the one with tpTransferencia = 1, which must keep it out of the expense window's list.
    ASSERT_TRUE(db.runSql("INSERT INTO contas_caixa (codContasCaixa, descricao, tipo, tipoLancamento, tpTransferencia) VALUES "
                          "('D1', 'ALUGUEL', 'L', 'D', 0), ('D2', 'LANCHE', 'L', 'D', 0), ('T1', 'TRANSF', 'L', 'D', 1);"));
    config("codContasCaixaDespesa", "D2");
    clock.advance(60000);
    // A supply has no limit: a point that separates no thousands is refused, never read as 1.250,00.
    for (const char *texto : {"ABC", "12.50", "1.25", "12.5.0"}) {
        SCOPED_TRACE(texto);
        TScriptedUser user;
        user.expectMessage("O valor suprimento deve ser maior que zero.");
        TfrmSuprimento frm(db.conexao(), *cc);
        frm.show();
        // No supply amount is stored yet, so the window proposes 0.
        EXPECT_EQ(frm.edtValor->text(), "0");
        frm.edtValor->setText(QString::fromLatin1(texto));
        QTest::keyClick(frm.edtValor, Qt::Key_Return);
        EXPECT_TRUE(frm.isVisible());
        EXPECT_EQ(one("SELECT COUNT(*) FROM livro_caixa"), "1");
    }
    {
        SCOPED_TRACE("supply");
        TScriptedUser user;
        TfrmSuprimento frm(db.conexao(), *cc);
        frm.show();
        // Here the point does separate a group of three digits, so the text is read as 1234.56.
        frm.edtValor->setText("1.234,56");
        frm.BtnOk()->click();
        EXPECT_FALSE(frm.isVisible());
        // The mirror of a withdrawal: register 1 receives under SUP and 99 gives under SAN.
        EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(idCaixa, tipo, valor, codContasCaixa) ORDER BY idCaixa) FROM livro_caixa "
                      "WHERE idLivroCaixa > 1"),
                  "1C1234.56SUP,99D1234.56SAN");
        // Stored as pt-BR text, the same form in which the next window shows it.
        EXPECT_EQ(one("SELECT valor FROM configuracoes WHERE chave = 'VALORCAIXASUPRIMENTO'"), "1.234,56");
        EXPECT_EQ(semFinais(impresso()).value(1), "SUPRIMENTO");
    }
    {
        SCOPED_TRACE("next supply proposes the stored amount");
        TScriptedUser user;
        TfrmSuprimento frm(db.conexao(), *cc);
        frm.show();
        EXPECT_EQ(frm.edtValor->text(), "1.234,56");
    }
    struct Row { const char *name; QString descricao; const char *valor; const char *mensagem; };
    const QString d60 = QString("DESPESA COM MATERIAL DE LIMPEZA E ESCRITORIO PARA A LOJA 123").left(60);
    // The balance is the seeded 50 plus the supply of 1234.56, hence 1284,56 in the limit message.
    // The valid row must stay last: it lowers the balance and stores D1 as the account, while each
    // window here is expected to open on D2.
    const Row rows[] = {
        {"no description", "", "10", "Informe a descrição da despesa."},
        {"zero", "CAFE", "0", "O valor da depesa deve ser maior que zero."},
        {"point between no thousands", "CAFE", "12.50", "O valor da depesa deve ser maior que zero."},
        {"above the balance", "CAFE", "2000", "O valor da despesa não deve exceder 1284,56."},
        {"valid", d60, "10,5", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TScriptedUser user;
        if (*r.mensagem) user.expectMessage(QString::fromUtf8(r.mensagem));
        TfrmLancaDespesa frm(db.conexao(), *cc);
        frm.show();
        EXPECT_EQ(frm.cbContaCaixa->count(), 2);   // no transfer account
        EXPECT_EQ(frm.cbContaCaixa->currentText(), "[D2]  LANCHE");
        // Index 0 is D1. Moving off the proposed D2 makes the stored setting change, which is
        // checked below.
        frm.cbContaCaixa->setCurrentIndex(0);
        frm.edtDescricao->setText(r.descricao);
        frm.edtValor->setText(QString::fromLatin1(r.valor));
        // Key_Enter is the keypad's key, while the amounts above are confirmed with Key_Return;
        // both must work.
        QTest::keyClick(frm.edtValor, Qt::Key_Enter);
        // The window stays open exactly when a message was expected.
        EXPECT_EQ(frm.isVisible(), *r.mensagem != 0);
        if (!*r.mensagem) {
            // The ledger keeps all 60 characters in one piece; just the voucher breaks them, after
            // 37.
            EXPECT_EQ(one("SELECT CONCAT(tipo, valor, codContasCaixa, historico) FROM livro_caixa WHERE codContasCaixa = 'D1'"),
                      "D10.5D1" + d60);
            EXPECT_EQ(one("SELECT valor FROM configuracoes WHERE chave = 'CODCONTASCAIXADESPESA'"), "D1");
            const QStringList v = semFinais(impresso());
            EXPECT_EQ(v.value(1), "DESPESA");
            EXPECT_EQ(v.value(8), "Descrição: " + d60.left(37));
            EXPECT_EQ(v.value(9), d60.mid(37));
        }
    }
}

TEST_F(CashWindowsTest, ReprintGivesTheSameVoucher)
{
    // The list reads in pt-BR on a machine in another language too.
    const QLocale maquina;
    QLocale::setDefault(QLocale::c());
    // The default locale is shared by the whole process. The destructor puts it back even when an
    // ASSERT leaves the test early; maquina was taken before the change.
    struct Restaurar {
        QLocale l;
        ~Restaurar() { QLocale::setDefault(l); }
    } restaurar{maquina};
    abrir();
    livro(1, 1, "C", "300", QString(), "2026-12-15 10:00:00");
    clock.advance(60000);
    TComprovanteCaixa c;
    // Posts the pair and fills c but leaves the commit to the caller. The test commits before it
    // prints, so the paper does not run ahead of the stored movement.
    ASSERT_TRUE(cc->LancaSuprimentoSangria(TSuprimentoSangria::ssSangria, "01", Currency::parse("120.4"), 1, 99, 5, "Op ANA",
                                           "DINHEIRO", &c));
    db.conexao().Commit();
    cc->ImprimirComprovante(c);
    // Taken from the stored row and not from the clock, since the list has to show what was
    // stored.
    const QDateTime lancado = QDateTime::fromString(one("SELECT DATE_FORMAT(dtLancamento, '%Y-%m-%dT%H:%i:%s') FROM livro_caixa WHERE tipo = 'D'"),
                                                    Qt::ISODate);
    ASSERT_TRUE(lancado.isValid());
    const QStringList primeira = impresso();
    ASSERT_FALSE(primeira.isEmpty());
    {
        TScriptedUser user;
        aoAbrir<TfrmReimprimirSuprimentoSangria>([&](TfrmReimprimirSuprimentoSangria *f) {
            // The proposed period starts on the first day of the clock's month, and its end time
            // is the last second of a day.
            EXPECT_EQ(f->dtInicio->date(), QDate(2026, 12, 1));
            EXPECT_EQ(f->hrFim->time(), QTime(23, 59, 59));
            EXPECT_EQ(f->Model()->rowCount(), 1);   // the station's side of the pair
            // Changing the type searches again at once, with no button to press.
            f->cbTipo->setCurrentIndex(1);          // supplies: none arrived here
            EXPECT_EQ(f->Model()->rowCount(), 0);
            f->cbTipo->setCurrentIndex(2);
            ASSERT_EQ(f->Model()->rowCount(), 1);
            // The amount shows as money.
            ASSERT_EQ(f->Model()->headerData(4, Qt::Horizontal).toString(), "Valor");
            EXPECT_EQ(f->Model()->index(0, 4).data().toString(), "R$ 120,40");
            ASSERT_EQ(f->Model()->headerData(0, Qt::Horizontal).toString(), "Dt. Lancamento");
            EXPECT_EQ(f->Model()->index(0, 0).data().toString(), lancado.toString("dd/MM/yyyy hh:mm:ss"));
            EXPECT_TRUE(f->Model()->index(0, 0).data().toString().contains(QRegularExpression("^\\d\\d/12/2026 \\d\\d:\\d\\d:\\d\\d$")));
            // Enter on the grid reprints the row and ends the window, and the function then
            // returns true. The paper must match the first voucher line by line.
            QTest::keyClick(f->grid, Qt::Key_Return);
        });
        EXPECT_TRUE(ReimprimirSuprimentoSangria(db.conexao()));
    }
    EXPECT_EQ(impresso(), primeira);

    struct Row { const char *name; const char *sql; const char *mensagem; };
    // The cases build on each other's changes and must keep this order. The bracket in historico
    // is what leads to the other register: without it the withdrawal has no destination. The
    // second case moves the SUP row to register 1, so that it is listed there, with an x in the
    // bracket that matches no register. The last deletes both rows.
    const Row rows[] = {
        {"bracket gone from a withdrawal", "UPDATE livro_caixa SET historico = 'Sangria do caixa' WHERE tipo = 'D'",
         "Caixa de destino não encontrado."},
        {"bracket gone from a supply", "UPDATE livro_caixa SET historico = 'Suprimento [x]', idCaixa = 1 WHERE tipo = 'C' AND codContasCaixa = 'SUP'",
         "Caixa de origem não encontrado."},
        {"no rows", "DELETE FROM livro_caixa WHERE codContasCaixa IN ('SUP', 'SAN')", "Não há Suprimento/Sangria para Reimpressão."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(db.runSql(QString::fromUtf8(r.sql) + ";"));
        TScriptedUser user;
        user.expectMessage(QString::fromUtf8(r.mensagem));
        TfrmReimprimirSuprimentoSangria frm;
        // Set before show(), because the window runs its search when it is shown.
        frm.fConector = &db.conexao();
        frm.show();
        // Entry 1 lists supplies and 2 withdrawals, so the altered row is the one on the list when
        // OK is clicked.
        frm.cbTipo->setCurrentIndex(QString(r.name).contains("supply") ? 1 : 2);
        if (QString(r.name).contains("no rows")) frm.cbTipo->setCurrentIndex(0);
        frm.btnOk->click();
        EXPECT_TRUE(frm.isVisible());
        ASSERT_EQ(user.seen().size(), 1);
        // 64 is 0x40, a different icon from the 16 and 48 of the withdrawal's refusals.
        EXPECT_EQ(user.seen()[0].flags & 0xF0, 64);
    }
}
