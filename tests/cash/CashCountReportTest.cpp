/*
 * Tests the cash count and the shift closing by driving their windows and reading back table rows,
 * printed paper and report text. The count window yields the differences between the system's
 * amounts and the typed ones, and their rows are posted in a separate step, so a closing can store
 * them together with the withdrawal of what is left. CashCountTest runs the count alone, while
 * CashClosingTest seeds a whole shift and runs the closing from count to report. Window steps are
 * registered before the call that opens the window, and the clock is set by hand because stored
 * times and report lines are compared exactly.
 */
#include "CashWindowsFixture.h"
#include "support/CommitRecusado.h"
#include "cash/CaixaFormatos.h"
#include "cash/CaixaRelatorio.h"
#include "cash/FrmBatimentoCaixa.h"
#include "cash/FrmMovimentoCaixa.h"
#include "cash/FrmVisualizarCaixa.h"
#include "core/Conversion.h"
#include "ui/EditNumericEx.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <iostream>

namespace {
// R pads on the right and P on the left. Truncation is off in both, so an overlong text widens the
// line and fails the comparison instead of being cut unnoticed.
QString R(const QString &t, int n) { return t.leftJustified(n, ' ', false); }
QString P(const QString &t, int n) { return t.rightJustified(n, ' ', false); }
// Full-width report lines are 48 characters, and the paddings in the expected texts are chosen to
// add up to that.
const QString kHash(48, '#');
const QString kTraco(48, '-');
const QString kIgual(48, '=');
}

TEST(BatimentoModel, DifferenceKindAndReasonLength)
{
    // Expected kind: 0 for no difference, 1 when less was counted than the system holds, 2 when
    // more. A blank counts as zero, so 10 against blank is 1 while 0 against blank is 0. 1.234,56
    // against 1234,55 shows that one cent is enough, with or without the thousands point.
    struct Row { const char *sistema; const char *informado; int batimento; };
    const Row rows[] = {{"10", "", 1}, {"10", "10", 0}, {"10", "12,5", 2}, {"0", "", 0}, {"0", "0", 0}, {"1.234,56", "1234,55", 1}};
    TBatimentoModel m;
    for (const Row &r : rows) m.Append("01", "DINHEIRO", TextToCurrency(QString::fromLatin1(r.sistema)));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(m.setData(m.index(i, TBatimentoModel::colValorInformado), QString::fromLatin1(rows[i].informado), Qt::EditRole));
        EXPECT_EQ(m.index(i, TBatimentoModel::colBatimento).data().toInt(), rows[i].batimento);
        // Only the first character is looked at: a blank text starts with the terminator and stays
        // "not informed", while a typed "0" is informed. Both give the amount zero, so the flag is
        // what tells them apart.
        EXPECT_EQ(m.Linhas()[i].informado, *rows[i].informado != 0);
    }
    // Not an amount, or a point that separates no thousands: the cell keeps its value.
    for (const char *texto : {"doze", "12.50", "1.25", "12.5.0", "-3"}) {
        SCOPED_TRACE(texto);
        // Row 2 still holds the 12,5 from the table, which makes a refused text visible as an
        // unchanged 12.5.
        EXPECT_FALSE(m.setData(m.index(2, TBatimentoModel::colValorInformado), QString::fromLatin1(texto), Qt::EditRole));
        EXPECT_EQ(m.Linhas()[2].ValorInformado, Currency::parse("12.5"));
    }
    // Here the point stands before exactly three digits, so it is a thousands separator and the
    // amount is 1250, not 1.25.
    EXPECT_TRUE(m.setData(m.index(2, TBatimentoModel::colValorInformado), "1.250", Qt::EditRole));
    EXPECT_EQ(m.Linhas()[2].ValorInformado, Currency::parse("1250"));
    // "Batimento Caixa: " and the reason must fit the 100 characters of the history.
    m.setData(m.index(0, TBatimentoModel::colMotivo), QString(100, 'x'), Qt::EditRole);
    // The prefix has 17 characters, which leaves 83 of the 100 typed here. Changing the prefix
    // text moves this limit.
    EXPECT_EQ(m.Linhas()[0].motivo.size(), 83);
    EXPECT_EQ(QString("Batimento Caixa: ").size() + 83, 100);
}

TEST(BatimentoWindow, EntryAndCheckStepsAndKeys)
{
    // With true the window ends after the entry step. With false the first Salvar leads to a
    // second step that asks for the reasons.
    for (bool resumido : {true, false}) {
        SCOPED_TRACE(resumido ? "no reasons" : "reasons");
        TScriptedUser user;
        TfrmBatimentoCaixa frm(resumido);
        frm.Model()->Append("01", "DINHEIRO", Currency::parse("10"));
        frm.Model()->Append("03", "CARTAO", Currency::parse("5"));
        frm.show();
        TBatimentoGrid *g = frm.Grid();
        // During entry the system's amount stays hidden as well as the reason, so the person
        // counting doesn't see the figure to be matched.
        EXPECT_TRUE(g->isColumnHidden(TBatimentoModel::colMotivo));
        EXPECT_TRUE(g->isColumnHidden(TBatimentoModel::colValorSistema));
        EXPECT_EQ(g->currentIndex(), frm.Model()->index(0, TBatimentoModel::colValorInformado));
        EXPECT_EQ(frm.Model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xD7, 0xE4, 0xF2));
        // Enter walks to the next row; Insert, Delete, and Tab/Down on the last row change nothing.
        QTest::keyClick(g, Qt::Key_Return);
        EXPECT_EQ(g->currentIndex().row(), 1);
        for (Qt::Key k : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Tab, Qt::Key_Down}) QTest::keyClick(g, k);
        EXPECT_EQ(g->currentIndex().row(), 1);
        // Insert and Down could add a row and Delete could remove one. The count must keep one row
        // per payment type, so both the position and the number of rows are checked.
        EXPECT_EQ(frm.Model()->rowCount(), 2);
        // An empty cell blocks the entry step.
        frm.Model()->setData(frm.Model()->index(1, TBatimentoModel::colValorInformado), "5", Qt::EditRole);
        // Only row 1 is filled at this point, so Salvar must leave the window open and put the
        // cursor on the blank amount of row 0.
        frm.BtnSalvar()->click();
        EXPECT_TRUE(frm.isVisible());
        EXPECT_EQ(g->currentIndex(), frm.Model()->index(0, TBatimentoModel::colValorInformado));
        // 7 against 10 leaves row 0 short by 3, while row 1 matches with 5 against 5. The check
        // step below relies on having one row of each sort.
        frm.Model()->setData(frm.Model()->index(0, TBatimentoModel::colValorInformado), "7", Qt::EditRole);
        frm.BtnSalvar()->click();
        if (resumido) {
            EXPECT_FALSE(frm.isVisible());
            EXPECT_EQ(frm.result(), QDialog::Accepted);
            continue;
        }
        // The check step: reasons shown, whole in the window; amounts locked, the differing row in red.
        EXPECT_TRUE(frm.isVisible());
        EXPECT_FALSE(g->isColumnHidden(TBatimentoModel::colMotivo));
        // Lets pending layout and resize events run first; otherwise the column positions read
        // below could be those from before the reason column appeared.
        QCoreApplication::processEvents();
        for (int c : {TBatimentoModel::colCodTipopg, TBatimentoModel::colDescricao, TBatimentoModel::colValorInformado, TBatimentoModel::colMotivo}) {
            EXPECT_GE(g->columnViewportPosition(c), 0) << c;
            EXPECT_LE(g->columnViewportPosition(c) + g->columnWidth(c), g->viewport()->width()) << c;
        }
        EXPECT_GE(g->columnWidth(TBatimentoModel::colMotivo), g->fontMetrics().horizontalAdvance(QStringLiteral("Motivo")));
        EXPECT_FALSE(frm.Model()->flags(frm.Model()->index(0, TBatimentoModel::colValorInformado)) & Qt::ItemIsEditable);
        EXPECT_EQ(frm.Model()->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        // A matching row gives no colour of its own, so the view falls back to its default text
        // colour.
        EXPECT_FALSE(frm.Model()->index(1, 1).data(Qt::ForegroundRole).isValid());
        // Row 0 differs and has no reason yet, so this Salvar must complain, stay open and move
        // the cursor to the missing reason.
        user.expectMessage("Informe o motivo da diferença do valor no caixa.");
        frm.BtnSalvar()->click();
        EXPECT_TRUE(frm.isVisible());
        EXPECT_EQ(g->currentIndex(), frm.Model()->index(0, TBatimentoModel::colMotivo));
        frm.Model()->setData(frm.Model()->index(0, TBatimentoModel::colMotivo), "troco", Qt::EditRole);
        // Enter on the last row presses Salvar.
        g->setCurrentIndex(frm.Model()->index(1, TBatimentoModel::colMotivo));
        // Row 1 has no reason either, but its amounts agree, so nothing is missing and the window
        // can close.
        QTest::keyClick(g, Qt::Key_Return);
        EXPECT_FALSE(frm.isVisible());
        EXPECT_EQ(frm.result(), QDialog::Accepted);
        EXPECT_TRUE(user.allConsumed());
    }
}

// Runs the count on its own, outside a closing. A test calls movimento() once for the balance and
// then contar() as often as it needs, removing the posted rows in between where they would change
// the next result.
class CashCountTest : public CashWindowsTest {
protected:
    // Balance: 01 100, 03 25.25, 05 never moved.
    void movimento()
    {
        abrir();
        ASSERT_TRUE(db.runSql("INSERT INTO tipo_pg (codTipoPg, descricao) VALUES ('05', 'PIX');"));
        livro(1, 1, "C", "100", QString(), "2026-12-15 10:00:00");
        livro(2, 1, "C", "25.25", QString(), "2026-12-15 10:00:00", "VENDA", "03");
        // Puts the present a minute on, so the count's end time, taken from the clock, lies after
        // the seeded rows.
        clock.advance(60000);
    }
    // Counts the amounts (empty: cancel) and runs the count.
    bool contar(const QStringList &valores, const QStringList &motivos = {})
    {
        // Registered ahead of the BatimentoCaixa call below, which opens the window these steps
        // act on. The lists are captured by value.
        aoAbrir<TfrmBatimentoCaixa>([=, this](TfrmBatimentoCaixa *f) {
            if (valores.isEmpty()) return f->BtnCancelar()->click();
            // Position i in the list is row i of the grid: 01, 03, then 05. Type 05 has a row
            // although it never moved, so a third value is needed.
            for (int i = 0; i < valores.size(); ++i)
                f->Model()->setData(f->Model()->index(i, TBatimentoModel::colValorInformado), valores[i], Qt::EditRole);
            f->BtnSalvar()->click();
            // When no reasons are asked, the first Salvar has already closed the window and the
            // rest must be skipped.
            if (!f->isVisible()) return;
            for (int i = 0; i < motivos.size(); ++i)
                f->Model()->setData(f->Model()->index(i, TBatimentoModel::colMotivo), motivos[i], Qt::EditRole);
            f->BtnSalvar()->click();
        });
        // The count gives its rows back; posting them is the closing's (here, at once).
        TLinhasBatimento linhas;
        const bool contado = TCaixaServicos::instance().BatimentoCaixa(1, 5, QDateTime(), Clock::now(), linhas);
        // Checked before posting: the count itself must leave no difference row behind, or a
        // closing abandoned later would keep it.
        EXPECT_EQ(one("SELECT COUNT(*) FROM livro_caixa WHERE codContasCaixa IN ('BATE', 'BATS')"), "0");
        // A cancelled count posts nothing. The commit is left to the caller.
        if (contado) cc->PostarBatimento(linhas);
        return contado;
    }
};

TEST_F(CashCountTest, CountPostsOneRowPerDifference)
{
    movimento();
    struct Row {
        const char *name;
        const char *motivos;   // InformarMotivoDiferenca; none: no row (reasons are asked)
        QStringList valores, razoes;
        bool resultado;
        const char *linhas;   // the posted rows
    };
    // A shortage becomes a debit on BATS and a surplus a credit on BATE, each with the bare
    // difference: 90 counted against 100 gives D 10, and 30 against 25.25 gives C 4.75. Equal
    // amounts give no row. Reasons are stored in capitals, and when none is asked the history ends
    // after its prefix.
    const Row rows[] = {
        {"reasons off", "False", {"90", "25,25", "0"}, {}, true, "D01 10 BATS Batimento Caixa: "},
        {"all equal", "False", {"100", "25,25", "0"}, {}, true, ""},
        {"never moved type counted", "False", {"100", "25,25", "7"}, {}, true, "C05 7 BATE Batimento Caixa: "},
        {"reasons on", "True", {"100", "30", "0"}, {"", "sobrou troco"}, true, "C03 4.75 BATE Batimento Caixa: SOBROU TROCO"},
        {"setting absent asks reasons", nullptr, {"90", "25,25", "0"}, {"faltou"}, true, "D01 10 BATS Batimento Caixa: FALTOU"},
        {"cancelled", "False", {}, {}, false, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(db.runSql("DELETE FROM livro_caixa WHERE idLivroCaixa > 2; DELETE FROM configuracoes WHERE chave = 'INFORMARMOTIVODIFERENCA';"));
        // A null leaves the setting absent, which must behave like "True" and ask for reasons.
        if (r.motivos) config("InformarMotivoDiferenca", r.motivos);
        TScriptedUser user;
        EXPECT_EQ(contar(r.valores, r.razoes), r.resultado);
        db.conexao().Commit();
        // Ids 1 and 2 are the rows seeded by movimento(). COALESCE is needed because GROUP_CONCAT
        // gives NULL, not an empty text, when nothing was posted.
        EXPECT_EQ(one("SELECT COALESCE(GROUP_CONCAT(CONCAT(tipo, codTipoPg, ' ', valor, ' ', codContasCaixa, ' ', historico) "
                      "ORDER BY idLivroCaixa SEPARATOR '|'), '') FROM livro_caixa WHERE idLivroCaixa > 2"),
                  QString::fromUtf8(r.linhas));
    }
    // A shortage lowers the balance by exactly the difference.
    ASSERT_TRUE(db.runSql("DELETE FROM livro_caixa WHERE idLivroCaixa > 2;"));
    // The last table row left the reasons switched off, so the amounts alone finish this count.
    // 99,99 against 100 posts a debit of 0.01.
    ASSERT_TRUE(contar({"99,99", "25,25", "0"}));
    EXPECT_EQ(cc->LimiteSangriaDespesa("01", 1), Currency::parse("99.99"));
    // The accounts must be configured.
    ASSERT_TRUE(db.runSql("DELETE FROM configuracoes WHERE chave = 'CODCONTASCAIXABATSAIDA';"));
    TScriptedUser user;
    user.expectMessage("Selecione o Cod. de Conta do Caixa para Batimento do Caixa - Saída.");
    TLinhasBatimento linhas;
    // No window steps are registered here: the call has to give up on the missing account before
    // any counting starts.
    EXPECT_FALSE(TCaixaServicos::instance().BatimentoCaixa(1, 5, QDateTime(), Clock::now(), linhas));
}

// A shift with sales (with and without a seller), a cancelled receivable, a supply, a withdrawal,
// an expense, a count with a shortage and its reason, and the closing withdrawal.
class CashClosingTest : public CashWindowsTest {
protected:
    void SetUp() override
    {
        CashWindowsTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the seeding would carry on over a half-built fixture.
        if (HasFatalFailure()) return;
        config("InformarMotivoDiferenca", "True");
        abrir();
        // Sale 1 has seller 7 and sale 2 has none, which gives the report its two seller groups.
        // Receivable 23 is cancelled and has no cash row, so its 15 may appear only in the line
        // for cancelled amounts.
        ASSERT_TRUE(db.runSql(
            "INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (7, 'JOAO VENDEDOR');"
            "INSERT INTO vendas (idVenda, idVendedor) VALUES (1, 7), (2, NULL);"
            "INSERT INTO movimentacao (idMovimentacao, idVenda, stMov, dtEmissao, hrEmissao) VALUES "
            "(11, 1, 'F', '2026-12-15', '10:10:00'), (12, 2, 'F', '2026-12-15', '10:20:00');"
            "INSERT INTO contas (idConta, tpOrigem, idOrigem, status, tipo, valor, codTipoPg, idCaixa, dtLancamento, historico) VALUES "
            "(21, 'MOV', 11, 'A', 'C', 60, '01', 1, '2026-12-15 10:10:00', 'VENDA 1'),"
            "(22, 'MOV', 12, 'A', 'C', 40, '03', 1, '2026-12-15 10:20:00', 'VENDA 2'),"
            "(23, 'MOV', 12, 'C', 'C', 15, '01', 1, '2026-12-15 10:20:00', 'VENDA 2');"));
        livro(1, 1, "C", "60", "VEN", "2026-12-15 10:10:00", "VENDA 1", "01", "21");
        livro(2, 1, "C", "40", "VEN", "2026-12-15 10:20:00", "VENDA 2", "03", "22");
        ASSERT_TRUE(db.runSql("CALL sincronizar_ids();"));
        clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 30)));
        // The argument order is source, then destination: the supply goes from 99 to 1 and the
        // withdrawal below from 1 to 99. Cash ends at 60 + 20 - 30 - 5 = 45, and cards stay at 40.
        ASSERT_TRUE(cc->LancaSuprimentoSangria(TSuprimentoSangria::ssSuprimento, "01", Currency::parse("20"), 99, 1, 5,
                                               "Op ANA", "DINHEIRO"));
        clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 40)));
        ASSERT_TRUE(cc->LancaSuprimentoSangria(TSuprimentoSangria::ssSangria, "01", Currency::parse("30"), 1, 99, 5,
                                               "Op ANA", "DINHEIRO"));
        clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 50)));
        ASSERT_TRUE(cc->LancaDespesa("D1", "01", Currency::parse("5"), "CAFE", 1, 5, "ANA", "DINHEIRO"));
        db.conexao().Commit();
        clock.set(QDateTime(QDate(2026, 12, 15), QTime(11, 0)));
        impresso();
        // Another operator closes the shift, so the report must name the opening and the closing
        // one separately.
        Operador::Definir("6", "BETO");
    }
    // The closing: the count (shortage of 3 on cash, with a reason), then the withdrawal of the rest.
    bool fechar(bool semPapelAposSangria = false)
    {
        aoAbrir<TfrmBatimentoCaixa>([=, this](TfrmBatimentoCaixa *f) {
            // The system holds 45 in cash, so 42 leaves the shortage of 3. The 40 on cards matches
            // and needs no reason.
            f->Model()->setData(f->Model()->index(0, TBatimentoModel::colValorInformado), "42", Qt::EditRole);
            f->Model()->setData(f->Model()->index(1, TBatimentoModel::colValorInformado), "40", Qt::EditRole);
            f->BtnSalvar()->click();
            f->Model()->setData(f->Model()->index(0, TBatimentoModel::colMotivo), "faltou troco", Qt::EditRole);
            f->BtnSalvar()->click();
            // Registered from inside the count's steps because the withdrawal window only opens
            // after the count has ended.
            aoAbrir<TfrmSangria>([=, this](TfrmSangria *s) {
                // 45 + 40 - 3 = 82: the shortage is already taken off, so the withdrawal offers
                // exactly what was counted.
                EXPECT_EQ(s->edtValor->Value(), Currency::parse("82"));
                s->BtnOk()->click();
                EXPECT_EQ(s->result(), TfrmSangria::mrTudo);
                // The paper runs out only once the withdrawal has gone through, so the failure
                // hits what is printed afterwards.
                if (semPapelAposSangria) printer->setState("paper_out");
            });
        });
        return cc->FecharCaixa(1, 6, true);
    }
    static QStringList relatorio()
    {
        // Column widths: 13 for the name, 10 for the date, 8 for the time and 14 for the amount,
        // with three spaces between, make 48.
        const auto lc = [](const QString &nome, const QString &hora, const QString &valor) {
            return R(nome, 13) + " 15/12/2026 " + hora + " " + P(valor, 14);
        };
        // The figures hang together: cash received is 60 - 3 = 57, receipts are 57 + 40 = 97,
        // withdrawals 30 + 42 + 40 = 112, and the grand total is 97 + 20 - 112 - 5 = 0. The
        // cancelled 15 is left out. Changing a seeded amount means recomputing these lines.
        return {kHash, "FECHAMENTO DO CAIXA", kHash, "Caixa: 1 - CAIXA 01", "Data Abertura:   15/12/2026 10:00:00",
                "Data Fechamento: 15/12/2026 11:00:00", "Operador Abertura:   5 - ANA", "Operador Fechamento: 6 - BETO",
                "", "Vendas.:", "",
                "01 " + R("DINHEIRO", 20) + " " + P("60,00", 24),
                "03 " + R("CARTAO", 20) + " " + P("40,00", 24),
                kTraco, "                     Total vendas:" + P("R$ 100,00", 14),
                "", "Recebimentos.:", "", "FORMA RECEBIMENTO        V. RECEBIDO    V. CAIXA",
                "01 " + R("DINHEIRO", 20) + " " + P("60,00", 12) + " " + P("57,00", 11),
                "  Diferença -3,00", "  Batimento Caixa: FALTOU TROCO",
                "03 " + R("CARTAO", 20) + " " + P("40,00", 12) + " " + P("40,00", 11),
                kTraco, "               Total recebimentos:" + P("R$ 97,00", 14),
                "", "           Total baixa de crédito:" + P("R$ 0,00", 14),
                "", "SUPRIMENTOS", kIgual, lc("Op ANA", "10:30:00", "R$ 20,00"),
                "                Total suprimentos:" + P("R$ 20,00", 14),
                "", "SANGRIAS", kIgual, lc("Op ANA", "10:40:00", "R$ 30,00"), lc("Op BETO", "11:00:00", "R$ 42,00"),
                lc("Op BETO", "11:00:00", "R$ 40,00"), "                   Total sangrias:" + P("R$ 112,00", 14),
                "", "DESPESAS", kIgual, lc("Op ANA", "10:50:00", "R$ 5,00"), "  CAFE",
                "                   Total despesas:" + P("R$ 5,00", 14),
                "", "Cancelados(Meramente informativo):" + P("R$ 15,00", 14),
                "", "                      Total Geral:" + P("R$ 0,00", 14),
                "", "         VALORES POR OPERADOR DO CAIXA", kIgual,
                "Nenhum", "    " + R("[03] CARTAO", 33) + " 40,00",
                "[7] JOAO VENDEDOR", "    " + R("[01] DINHEIRO", 33) + " 60,00"};
    }
};

TEST_F(CashClosingTest, FullClosingPrintsTheReport)
{
    TScriptedUser user;
    user.expectMessage("Por favor, realize a sangria para executar o fechamento.");
    ASSERT_TRUE(fechar());
    EXPECT_TRUE(user.allConsumed());
    EXPECT_EQ(one("SELECT CONCAT(idOprFechamento, ' ', dtHrSaida) FROM entrada_operadores"), "6 2026-12-15 11:00:00");
    const QStringList v = semFinais(impresso());
    // The report starts one line above its title, at the row of hashes. If the title is missing,
    // indexOf gives -1, inicio becomes -2 and the next check stops the test.
    const int inicio = int(v.indexOf("FECHAMENTO DO CAIXA")) - 1;
    ASSERT_GE(inicio, 0);
    // Compares up to the end of the paper, so anything printed after the report fails too.
    EXPECT_EQ(v.mid(inicio), relatorio());

    // The text report of the closed shift: the same lines but where it differs on purpose.
    const QStringList texto = cc->ImprimirCaixa(one("SELECT idEntradaOperador FROM entrada_operadores").toInt());
    const QStringList impressoRel = CaixaRelatorio::Textos(CaixaRelatorio::Fechamento(db.conexao(), 1));
    // The two reports are compared line by line, so equal length comes first; one extra line would
    // shift every later pair.
    ASSERT_EQ(texto.size(), impressoRel.size());
    for (int i = 0; i < texto.size(); ++i) {
        if (texto[i] == impressoRel[i]) continue;
        const QString p = impressoRel[i];
        // Lines that may differ: the title, the section headings, the seller heading, the amounts
        // per seller and the last line. Any other difference is an error.
        const bool previsto = p == "FECHAMENTO DO CAIXA" || p == "SUPRIMENTOS" || p == "SANGRIAS" || p == "DESPESAS" ||
                              p.contains("VALORES POR") || p.startsWith("    [") || i == texto.size() - 1;
        EXPECT_TRUE(previsto) << i << ": " << p.toStdString() << " | " << texto[i].toStdString();
    }
    EXPECT_EQ(texto[1], CaixaFormatos::M("MOVIMENTAÇÃO DO CAIXA"));
    EXPECT_TRUE(texto.contains("Operador Fechamento: 6 - BETO"));
    // Here the seller's amount is right-aligned in 10 characters, whereas the printed report puts
    // it one space after the name column.
    EXPECT_TRUE(texto.contains("    " + R("[03] CARTAO", 33) + " " + P("40,00", 10)));
    EXPECT_TRUE(texto.contains(CaixaFormatos::M("SANGRIAS")));
    EXPECT_EQ(texto.last(), " ");
}

// The report prints once the closing is stored: paper out then is told, and the shift is closed
// with its count and withdrawal stored once.
TEST_F(CashClosingTest, ReportFailureIsToldAfterTheShiftIsClosed)
{
    TScriptedUser user;
    user.expectMessage("Por favor, realize a sangria para executar o fechamento.");
    // Expected after the withdrawal notice: the error comes from the closing itself, not from the
    // withdrawal window.
    user.expectMessage("TControleCaixa.FecharCaixa\r");
    EXPECT_TRUE(fechar(true));
    EXPECT_TRUE(user.allConsumed());
    EXPECT_TRUE(user.seen().last().text.endsWith("Impressora Sem Papel")) << user.seen().last().text.toStdString();
    EXPECT_EQ(one("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NULL"), "0");
    // The time filter keeps out the withdrawal of 30 made at 10:40 during the setup.
    EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(codContasCaixa, ' ', valor, ' ', historico) ORDER BY idLivroCaixa SEPARATOR '|') "
                  "FROM livro_caixa WHERE idCaixa = 1 AND codContasCaixa IN ('BATS', 'SAN') AND dtLancamento = '2026-12-15 11:00:00'"),
              "BATS 3 Batimento Caixa: FALTOU TROCO|SAN 42 Sangria do caixa - Destino [99]|SAN 40 Sangria do caixa - Destino [99]");
}

// The count goes with the withdrawal: refused once (the window stays open, nothing stored),
// OK again stores the count's row and the withdrawal once, with one voucher each.
TEST_F(CashClosingTest, AWithdrawalRefusedOnceAfterTheCountStoresBothOnce)
{
    TScriptedUser user;
    user.expectMessage("Por favor, realize a sangria para executar o fechamento.");
    user.expectMessage("TfrmSangria.BtnOkClick\r");
    aoAbrir<TfrmBatimentoCaixa>([=, this](TfrmBatimentoCaixa *f) {
        f->Model()->setData(f->Model()->index(0, TBatimentoModel::colValorInformado), "42", Qt::EditRole);
        f->Model()->setData(f->Model()->index(1, TBatimentoModel::colValorInformado), "40", Qt::EditRole);
        f->BtnSalvar()->click();
        f->Model()->setData(f->Model()->index(0, TBatimentoModel::colMotivo), "faltou troco", Qt::EditRole);
        f->BtnSalvar()->click();
        aoAbrir<TfrmSangria>([=, this](TfrmSangria *s) {
            // The balance counts the shortage not yet stored.
            EXPECT_EQ(s->edtValor->Value(), Currency::parse("82"));
            {
                // Commits are refused only while this object lives. Its block ends before the
                // second OK, which therefore goes through.
                TCommitRecusado recusado(db.conexao());
                ASSERT_TRUE(recusado.ok());
                s->BtnOk()->click();
                EXPECT_TRUE(s->isVisible());
            }
            // The count's row must be gone along with the withdrawal; had it stayed, the retry
            // would store the shortage twice.
            EXPECT_EQ(one("SELECT COUNT(*) FROM livro_caixa WHERE dtLancamento = '2026-12-15 11:00:00'"), "0");
            // Still 82 after the refusal: the pending shortage goes on being deducted although
            // nothing of it is in the table.
            EXPECT_EQ(s->edtValor->Value(), Currency::parse("82"));
            s->BtnOk()->click();
            EXPECT_EQ(s->result(), TfrmSangria::mrTudo);
        });
    });
    EXPECT_TRUE(cc->FecharCaixa(1, 6, true));
    EXPECT_TRUE(user.allConsumed());
    // Fixes the order as well: the count's row first, then for each payment type the debit on 1
    // followed by its credit on 99.
    EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(idCaixa, ' ', codContasCaixa, ' ', valor) ORDER BY idLivroCaixa SEPARATOR '|') "
                  "FROM livro_caixa WHERE dtLancamento = '2026-12-15 11:00:00'"),
              "1 BATS 3|1 SAN 42|99 SUP 42|1 SAN 40|99 SUP 40");
    EXPECT_EQ(one("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NULL"), "0");
    const QStringList v = semFinais(impresso());
    // One voucher covers both payment types. The anchors keep the report's SANGRIAS heading from
    // matching.
    EXPECT_EQ(v.filter(QRegularExpression("^SANGRIA$")).size(), 1);
    EXPECT_EQ(v.filter(QRegularExpression("^FECHAMENTO DO CAIXA$")).size(), 1);
    EXPECT_EQ(v.mid(int(v.indexOf("FECHAMENTO DO CAIXA")) - 1), relatorio());
}

// A withdrawal cancelled at closing stores neither it nor the count.
TEST_F(CashClosingTest, ACancelledWithdrawalStoresNeitherItNorTheCount)
{
    TScriptedUser user;
    user.expectMessage("Por favor, realize a sangria para executar o fechamento.");
    user.expectMessage("Caixa não fechado.");
    aoAbrir<TfrmBatimentoCaixa>([=](TfrmBatimentoCaixa *f) {
        f->Model()->setData(f->Model()->index(0, TBatimentoModel::colValorInformado), "42", Qt::EditRole);
        f->Model()->setData(f->Model()->index(1, TBatimentoModel::colValorInformado), "40", Qt::EditRole);
        f->BtnSalvar()->click();
        f->Model()->setData(f->Model()->index(0, TBatimentoModel::colMotivo), "faltou troco", Qt::EditRole);
        f->BtnSalvar()->click();
        aoAbrir<TfrmSangria>([](TfrmSangria *s) { s->BtnCancelar()->click(); });
    });
    EXPECT_FALSE(cc->FecharCaixa(1, 6, true));
    EXPECT_TRUE(user.allConsumed());
    EXPECT_EQ(one("SELECT COUNT(*) FROM livro_caixa WHERE dtLancamento = '2026-12-15 11:00:00'"), "0");
    // The shift stays open, so the closing can be started again from the count.
    EXPECT_EQ(one("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NULL"), "1");
}

TEST_F(CashClosingTest, PreviewOfTheOpenShift)
{
    TScriptedUser user;
    const int id = one("SELECT idEntradaOperador FROM entrada_operadores").toInt();
    const QStringList t = cc->ImprimirCaixa(id);
    EXPECT_EQ(t.value(1), CaixaFormatos::M("MOVIMENTAÇÃO DO CAIXA ATUAL"));
    EXPECT_FALSE(t.join('\n').contains("Data Fechamento: "));
    EXPECT_EQ(t.value(5), "Operador Abertura:   5 - ANA");
    // A blank line directly after the opening operator shows that no closing operator is printed
    // for an open shift.
    EXPECT_EQ(t.value(6), "");
    // Everything up to now.
    EXPECT_TRUE(t.contains("                   Total despesas:" + P("R$ 5,00", 14)));
    // The text can be captured by reference because the window opens and closes within the
    // ExibirPrevia call below.
    aoAbrir<TfrmVisualizarCaixa>([&](TfrmVisualizarCaixa *f) {
        EXPECT_TRUE(f->Memo()->isReadOnly());
        EXPECT_EQ(f->Memo()->toPlainText(), t.join('\n'));
        f->BtnSair()->click();
    });
    cc->ExibirPrevia(1);
    // A register that never had a shift: the message and no window.
    user.expectMessage("O Caixa \"2 - CAIXA 02\" está fechado, por favor execute a abertura do caixa.");
    cc->ExibirPrevia(2);
    EXPECT_TRUE(user.allConsumed());
}

TEST_F(CashCountTest, ShiftWithoutMovementsAndHeaderVariants)
{
    // movimento() isn't called, so type 05 doesn't exist and the register holds nothing.
    abrir(2, 5);
    ASSERT_TRUE(db.runSql("UPDATE caixas SET descricao = 'CAIXA DA FRENTE DA LOJA COM NOME MUITO LONGO' WHERE idCaixa = 2;"));
    clock.advance(60000);
    // With the count switched off and a zero balance, the closing runs through without a count or
    // withdrawal window, so no window steps are registered.
    config("BatimentoDoCaixa", "False");
    TScriptedUser user;
    ASSERT_TRUE(cc->FecharCaixa(2, 5, true));
    const QStringList v = semFinais(impresso());
    const int i = int(v.indexOf("FECHAMENTO DO CAIXA"));
    ASSERT_GT(i, 0);
    // "Caixa: " takes 7 of the 48 characters, which leaves 41 for the number and name; the rest is
    // cut.
    EXPECT_EQ(v[i + 2], "Caixa: " + QString("2 - CAIXA DA FRENTE DA LOJA COM NOME MUITO LONGO").left(41));
    // The same operator opened and closed the shift, so a single line replaces the separate
    // opening and closing ones.
    EXPECT_EQ(v[i + 5], "Operador: 5 - ANA");
    // Sections without movements still print their heading and a zero total instead of being
    // dropped.
    for (const QString &l : {"01 " + R("DINHEIRO", 20) + " " + P("0,00", 24), "03 " + R("CARTAO", 20) + " " + P("0,00", 12) +
                             " " + P("0,00", 11), QString("SUPRIMENTOS"), QString("SANGRIAS"), QString("DESPESAS"),
                             "                   Total despesas:" + P("R$ 0,00", 14)})
        EXPECT_TRUE(v.contains(l)) << l.toStdString();
    EXPECT_TRUE(v.contains("                      Total Geral:" + P("R$ 0,00", 14)));
}
