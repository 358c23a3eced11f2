/*
 * Takes the closing dialog through whole payments: amounts are typed, the pay handler is called,
 * and the tests compare labels, colours, settings and the payment lines handed to the sale. The
 * cashier's answers are queued on a TScriptedUser before the action that asks for them, because
 * the question is raised and answered inside that call; allConsumed then proves that the expected
 * questions came. The figures start from one item of 100,00, changed by fee, discount or
 * surcharge. Loops over cases reopen the dialog on the same sale, so each round restores what the
 * one before it used up.
 */
#include "FinalizaVendaFixture.h"

#include "lists/LstAuxiliar.h"
#include "sale/TipoComissao.h"
#include "support/ConflitoInjetado.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDateEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

namespace {
// name() gives the "#rrggbb" form, so the result can be compared with a QColor name or with a
// literal such as "#ff0000".
QString cor(const TEditEx *e) { return e->palette().color(QPalette::Text).name(); }
constexpr int Sim = IUserInteraction::IdYes, Nao = IUserInteraction::IdNo;
}

// The fee of 10,00 on the item of 100,00 makes 110,00 due; 50,00 in cash and 60,00 on term cover
// it exactly, so the sale ends without change.
TEST_F(FinalizaVendaTest, PayingCashAndATermLineHandsTheSaleItsLinesFeeAndDeliveryPerson)
{
    venda->SetCliente(20);
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
    abrir([](TfrmFinalizaVendaBalcao &d) {
        d.SetDelivery(true);
        d.SetTaxaServico(true);
        d.SetValorTaxa(Currency(10));
        d.SetPercentTaxa(Currency(10));
        d.SetIdEntregador(8);
        d.SetTipoComissao(TTipoComissao::Item);
    });
    // Both delivery and service fee are switched on, and the delivery wording wins; with the
    // service fee alone the label reads "Taxa Serviço ($)", as the fee removal test shows.
    EXPECT_EQ(texto("lblTaxa"), QStringLiteral("Taxa Entrega ($)"));
    // The first field opens with the whole amount due, fee included, so a plain cash sale needs no
    // typing.
    EXPECT_EQ(texto("edtFormaPg1"), QStringLiteral("110,00"));
    EXPECT_EQ(texto("lblFormaPg1"), QStringLiteral("F1:  DINHEIRO"));
    EXPECT_EQ(texto("lblFormaPg6"), QStringLiteral("F6:  VALE REFEICAO"));
    // Six payment types are stored, so the seventh field has none: dashes for its label, an
    // asterisk for its value, and no input.
    EXPECT_EQ(texto("lblFormaPg7"), QStringLiteral("-----------------------------------------"));
    EXPECT_EQ(texto("edtFormaPg7"), QStringLiteral("*"));
    EXPECT_FALSE(campo("edtFormaPg7")->isEnabled());
    EXPECT_EQ(texto("edtTotal"), QStringLiteral("R$ 110,00"));
    EXPECT_EQ(texto("edtTroco"), QStringLiteral("R$ 0,00"));
    EXPECT_EQ(cor(campo("edtTroco")), QColor(Qt::black).name());
    // A registered customer: the credit line and the taller dialog.
    EXPECT_EQ(dlg->height(), 617);
    // The customer has no rows in diferenca, so the credit line is shown with a zero balance.
    EXPECT_EQ(texto("lblCredito"), QStringLiteral("Crédito disponível R$ 0,00"));
    ASSERT_TRUE(campo<QCheckBox>("chkPromissoria")->isEnabled());
    campo<QCheckBox>("chkPromissoria")->setChecked(true);

    // Part in cash, part by cheque in two instalments due in a month.
    digitar("edtFormaPg1", QStringLiteral("50"));
    EXPECT_EQ(texto("edtTroco"), QStringLiteral("-R$ 60,00"));
    EXPECT_EQ(cor(campo("edtTroco")), QColor(Qt::red).name());
    // Index 1 is the second payment type, 02 CHEQUE, which is the code expected in the term line
    // below.
    campo<QComboBox>("cbTipoPg1")->setCurrentIndex(1);
    campo<QSpinBox>("edtQtdeParc1")->setValue(2);
    campo<QDateEdit>("dtPagamento1")->setDate(QDate(2026, 4, 10));
    digitar("edtValorPrazo1", QStringLiteral("60"));
    EXPECT_EQ(texto("lblAVista"), QStringLiteral("R$ 50,00"));
    EXPECT_EQ(texto("lblAPrazo"), QStringLiteral("R$ 60,00"));
    // A value in the first term line opens the second at 0,00, while the third still shows its
    // asterisk.
    EXPECT_TRUE(campo("edtValorPrazo2")->isEnabled());
    EXPECT_EQ(texto("edtValorPrazo2"), QStringLiteral("0,00"));
    EXPECT_EQ(texto("edtValorPrazo3"), QStringLiteral("*"));

    dlg->BtnPagarClick();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(linhasDaVenda(), (QStringList{QStringLiteral("Entrada 01 50,00"), QStringLiteral("Parcela 02 60,00 2x 10/04/2026")}));
    // The fee, commission kind and delivery person were given to the dialog, not to the sale; they
    // must have been passed on by the payment.
    EXPECT_TRUE(venda->GetTaxaServico());
    EXPECT_EQ(venda->GetTipoComissao(), TTipoComissao::Item);
    EXPECT_EQ(venda->GetEntregador(), 8);
    EXPECT_EQ(venda->GetDados()->Comissao, Currency(10));
    EXPECT_EQ(venda->GetTroco(), Currency());

    // The choice goes with the sale; the box differed from the shop's default, which is written
    // and committed at once: the window's rollback keeps it.
    EXPECT_TRUE(venda->GetImprimirPromissoria());
    db.conexao().Rollback();
    EXPECT_TRUE(ConfigBool(db.scalar(QStringLiteral("SELECT valor FROM configuracoes WHERE chave = 'HABILITARPROMISSORIA'")), false));
}

TEST_F(FinalizaVendaTest, MissingAmountAndChangeCases)
{
    struct Caso {
        const char *nome;
        const char *dinheiro;
        const char *prazo;        // nullptr: no term value
        const char *troco;        // shown change
        const char *cor;
        const char *aPrazo;       // term value after the overpayment came off it
        const char *mensagem;     // what "F12 PAGAR" says after "Deseja pagar?"; nullptr: closes OK
    };
    // The change is cash plus term less the 100,00 due, but an excess first comes off the term
    // value. With 80 in cash only 20,00 remain due, so a term of 50 shrinks to 20,00 and no change
    // is shown. With 130 the cash alone covers the sale: the term drops to 0,00 and 30,00 is
    // change. 1000100 leaves exactly 1.000.000,00, which is refused because the change must stay
    // below that figure.
    const Caso casos[] = {
        {"exact", "100", nullptr, "R$ 0,00", "#000000", "R$ 0,00", nullptr},
        {"one cent short", "99,99", nullptr, "-R$ 0,01", "#ff0000", "R$ 0,00", "Ainda falta R$ 0,01."},
        {"change", "150", nullptr, "R$ 50,00", "#0000ff", "R$ 0,00", nullptr},
        {"cash over a term line", "80", "50", "R$ 0,00", "#000000", "R$ 20,00", nullptr},
        {"cash over everything", "130", "50", "R$ 30,00", "#0000ff", "R$ 0,00", nullptr},
        {"a million", "1000100", nullptr, "R$ 1.000.000,00", "#0000ff", "R$ 0,00",
         "O troco deve ser menor que 1.000.000,00.\rPor favor reduza o valor do(s) pagamento(s)."},
    };
    for (const Caso &c : casos) {
        // Names the failing row in the test output, since the checks of all rows share the same
        // lines.
        SCOPED_TRACE(c.nome);
        TScriptedUser u;
        // Each row gets a new dialog, so the amounts typed in the previous row do not carry over.
        abrir();
        digitar("edtFormaPg1", QString::fromUtf8(c.dinheiro));
        if (c.prazo) digitar("edtValorPrazo1", QString::fromUtf8(c.prazo));
        EXPECT_EQ(texto("edtTroco"), QString::fromUtf8(c.troco));
        EXPECT_EQ(cor(campo("edtTroco")), QString::fromLatin1(c.cor));
        EXPECT_EQ(texto("lblAPrazo"), QString::fromUtf8(c.aPrazo));
        u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
        // The refusal is queued second because the amounts are judged only after the cashier has
        // confirmed.
        if (c.mensagem) u.expectMessage(QString::fromUtf8(c.mensagem));
        dlg->BtnPagarClick();
        EXPECT_TRUE(u.allConsumed());
        if (c.mensagem) {
            EXPECT_TRUE(aberto());
            // A script may hold just a part of the message, as in the partial payment test, so the
            // full text is compared here.
            EXPECT_EQ(u.messages().last(), QString::fromUtf8(c.mensagem));
        } else {
            EXPECT_EQ(dlg->result(), QDialog::Accepted);
        }
    }
}

TEST_F(FinalizaVendaTest, TermValuesAreCappedLineByLineToWhatIsStillDue)
{
    TScriptedUser u;
    abrir();
    // The first field opens at 100,00, which would leave nothing due; at 0 the three term lines
    // can take 60, 30 and 10.
    digitar("edtFormaPg1", QStringLiteral("0"));
    digitar("edtValorPrazo1", QStringLiteral("60"));
    digitar("edtValorPrazo2", QStringLiteral("30"));
    digitar("edtValorPrazo3", QStringLiteral("10"));
    // Cash typed afterwards: the last lines give way first, line by line.
    digitar("edtFormaPg1", QStringLiteral("25"));
    // With 25,00 in cash 75,00 remain for term lines that add up to 100,00. The 25,00 too much
    // takes all 10,00 of the third line and 15,00 of the second; the first is not touched.
    EXPECT_EQ(texto("edtValorPrazo1"), QStringLiteral("60,00"));
    EXPECT_EQ(texto("edtValorPrazo2"), QStringLiteral("15,00"));
    EXPECT_EQ(texto("edtValorPrazo3"), QStringLiteral("0,00"));
    EXPECT_EQ(texto("lblAPrazo"), QStringLiteral("R$ 75,00"));

    // A second press updates the lines built by the first, never adds them again.
    u.expectMessage(QStringLiteral("Deseja pagar?"), Nao);
    dlg->BtnPagarClick();
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
    dlg->BtnPagarClick();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // Type, instalments and date were left alone, so the term lines carry the first payment type,
    // one instalment and today's date. The emptied third line has no value and is not listed.
    EXPECT_EQ(linhasDaVenda(), (QStringList{QStringLiteral("Entrada 01 25,00"), QStringLiteral("Parcela 01 60,00 1x 10/03/2026"),
                                            QStringLiteral("Parcela 01 15,00 1x 10/03/2026")}));
    // Counted on the list itself, since linhasDaVenda skips zero lines: six payment fields plus
    // three term lines. Adding them again on the second press would make 18.
    EXPECT_EQ(venda->GetListaFormaPgto()->Count(), 6 + 3);
}

TEST_F(FinalizaVendaTest, ClearedFirstFieldTakesWhatTheOtherFieldsLeaveDue)
{
    TScriptedUser u;
    abrir();
    // Typed by the cashier, the first field stays as it is.
    digitar("edtFormaPg1", QStringLiteral("40"));
    digitar("edtFormaPg2", QStringLiteral("30"));
    EXPECT_EQ(texto("edtFormaPg1"), QStringLiteral("40,00"));
    // 40,00 and 30,00 leave 30,00 missing; the first field does not fill the gap, because its
    // value was typed.
    EXPECT_EQ(texto("edtTroco"), QStringLiteral("-R$ 30,00"));
    // Cleared, it follows the others.
    digitar("edtFormaPg1", QStringLiteral("0"));
    digitar("edtFormaPg2", QStringLiteral("35"));
    // 100,00 less the 35,00 in the second field.
    EXPECT_EQ(texto("edtFormaPg1"), QStringLiteral("65,00"));
    digitar("edtFormaPg3", QStringLiteral("120"));
    // The other fields now hold 35,00 + 120,00 = 155,00. The first field stops at zero instead of
    // going negative, and the 55,00 above the total shows as change.
    EXPECT_EQ(texto("edtFormaPg1"), QStringLiteral("0,00"));
    EXPECT_EQ(texto("edtTroco"), QStringLiteral("R$ 55,00"));
}

TEST_F(FinalizaVendaTest, OnlyTheFirstTenPaymentTypesGetAFieldAndTermCombosSkipVouchers)
{
    // Stored before abrir, so the dialog is built with eleven types. In code order 14 is the tenth
    // and gets the last field; 15 is the eleventh.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('11', 'PIX', 'N', '17'), ('12', 'BOLETO', 'S', '15'),"
        " ('13', 'VALE ALIMENTACAO', 'N', '10'), ('14', 'TRANSFERENCIA', 'N', '18'), ('15', 'OUTROS', 'N', '99');")));
    TScriptedUser u;
    abrir();
    EXPECT_EQ(texto("lblFormaPg10"), QStringLiteral("F10: TRANSFERENCIA"));
    EXPECT_TRUE(campo("edtFormaPg10")->isEnabled());
    QStringList itens;
    auto *cb = campo<QComboBox>("cbTipoPg1");
    for (int i = 0; i < cb->count(); ++i) itens << cb->itemText(i);
    // The two vouchers, 10 and 13, are left out, which makes nine of eleven. Type 15 is offered
    // although it has no field, and so are types with parcelado 'N' such as 01.
    EXPECT_EQ(itens, (QStringList{"[01] DINHEIRO", "[02] CHEQUE", "[03] CARTAO CREDITO", "[04] CARTAO DEBITO", "[05] CREDIARIO",
                                  "[11] PIX", "[12] BOLETO", "[14] TRANSFERENCIA", "[15] OUTROS"}));
    // F10 reaches the tenth field, the eleventh type has none.
    tecla(Qt::Key_F10);
    EXPECT_EQ(QApplication::focusWidget(), campo("edtFormaPg10"));
    EXPECT_FALSE(dlg->findChild<TEditEx *>(QStringLiteral("edtFormaPg11")));
}

// The 4-digit release password cannot be guessed unseen: each wrong try leaves a row (who, where,
// the kind, never the typed text) and from the fourth on this machine the answer comes later,
// 1, 2, 4 ... s on the program clock, a new dialog counting on; the right one releases at once.
TEST_F(FinalizaVendaTest, WrongReleasePasswordsAreLoggedAndAnsweredLaterFromTheFourth)
{
    senha("SenhaDesconto", "4321");
    abrir();
    TScriptedUser u;
    // Asks for a discount of 10% with the given password and returns how long the answer took. The
    // time is read from the manual clock, so the delays can be compared as exact numbers.
    const auto tentar = [&](const QString &digitada, bool aceita) {
        u.expectPassword(digitada);
        if (!aceita) u.expectMessage(QStringLiteral("Senha errada."));
        const qint64 antes = clock.elapsedMs();
        digitar("edtpDesconto", QStringLiteral("10"));
        EXPECT_TRUE(u.allConsumed());
        // 10% of 100,00 is 10,00 once released; after a refusal the discount is back at zero,
        // ready for the next try.
        EXPECT_EQ(texto("edtvDesconto"), aceita ? QStringLiteral("10,00") : QStringLiteral("0,00"));
        return clock.elapsedMs() - antes;
    };
    const qint64 esperas[] = {0, 0, 0, 1000, 2000, 4000};
    for (size_t i = 0; i < std::size(esperas); ++i) {
        SCOPED_TRACE(i + 1);
        // The tries are 1100 to 1105, all different and none equal to the stored 4321.
        EXPECT_EQ(tentar(QStringLiteral("11%1").arg(i, 2, 10, QLatin1Char('0')), false), esperas[i]);
    }
    // db.scalar reads on another connection, so rows it counts have been committed, although no
    // payment was made.
    const auto linhas = [this](const char *onde) {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE ") + QString::fromUtf8(onde));
    };
    EXPECT_EQ(linhas("evento = 'Senha de liberação recusada' AND mensagem = 'SenhaDesconto' AND login = 'caixa'"
                     " AND maquina = 'PDV01' AND idOperador IS NOT NULL"),
              QStringLiteral("6"));
    // "110" occurs in each of the six tries, so one pattern finds any of them. CONCAT_WS skips
    // NULL columns; plain CONCAT would turn the whole text into NULL and the row would never
    // match.
    EXPECT_EQ(linhas("CONCAT_WS('|', login, maquina, evento, mensagem) LIKE '%110%'"), QStringLiteral("0"));

    // A new dialog, as after a restart, keeps the count; the right password releases at once and
    // starts it again.
    dlg.reset();
    abrir();
    // The seventh wrong try in a row: the wait doubles again, from 4000 to 8000 ms, though the
    // dialog is new.
    EXPECT_EQ(tentar(QStringLiteral("errada"), false), 8000);
    EXPECT_EQ(tentar(QStringLiteral("4321"), true), 0);
    // Takes the released discount away, since the next refused try expects 0,00. Nothing is queued
    // for it: going down to zero asks for no password.
    digitar("edtvDesconto", QStringLiteral("0"));
    // The first wrong try after a release is answered without delay again.
    EXPECT_EQ(tentar(QStringLiteral("errada"), false), 0);
}

TEST_F(FinalizaVendaTest, SurchargeAndDiscountNeedThePasswordAndExcludeEachOther)
{
    senha("SenhaDesconto", "4321");
    TScriptedUser u;
    abrir();
    // Refused: the discount stays 0 and the refusal is shown.
    u.expectPassword(QStringLiteral("1111")).expectMessage(QStringLiteral("Senha errada."));
    digitar("edtpDesconto", QStringLiteral("10"));
    EXPECT_EQ(texto("edtvDesconto"), QStringLiteral("0,00"));
    EXPECT_EQ(texto("edtpDesconto"), QStringLiteral("0,00"));
    EXPECT_EQ(texto("edtTotal"), QStringLiteral("R$ 100,00"));
    // The prompt comes first among the things seen, the refusal after it.
    EXPECT_EQ(u.seen().first().text, QStringLiteral("Digite a senha para liberar a operação."));

    u.expectPassword(QStringLiteral("4321"));
    digitar("edtpDesconto", QStringLiteral("10"));
    EXPECT_EQ(texto("edtvDesconto"), QStringLiteral("10,00"));
    EXPECT_EQ(texto("edtTotal"), QStringLiteral("R$ 90,00"));
    // A password releases once: when accepted it is replaced in the settings. The next release
    // therefore has to read the new one, and must do so after this point.
    EXPECT_NE(senhaGuardada("SenhaDesconto"), QStringLiteral("4321"));   // renewed

    // A surcharge typed after it replaces it.
    u.expectPassword(senhaGuardada("SenhaDesconto"));
    digitar("edtvAcrescimo", QStringLiteral("5"));
    EXPECT_EQ(texto("edtvAcrescimo"), QStringLiteral("5,00"));
    // The percentage is taken on the 100,00 of the item, not on the 90,00 left by the discount
    // that is being replaced; that would give 5,56.
    EXPECT_EQ(texto("edtpAcrescimo"), QStringLiteral("5,00"));
    EXPECT_EQ(texto("edtvDesconto"), QStringLiteral("0,00"));
    EXPECT_EQ(texto("edtpDesconto"), QStringLiteral("0,00"));
    EXPECT_EQ(texto("edtTotal"), QStringLiteral("R$ 105,00"));
    EXPECT_TRUE(u.allConsumed());

    digitar("edtFormaPg1", QStringLiteral("105"));
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
    dlg->BtnPagarClick();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    // The sale receives the surcharge with the payment: 5,00 on 100,00 makes the 105,00 below.
    EXPECT_EQ(venda->GetDados()->GetVAcrescimoTotal(), Currency(5));
    EXPECT_EQ(venda->GetDados()->GetTotal(true, true, true), Currency(105));
}

// What the dialog wrote before the finishing (the spent one-time release, "Imprimir promissória")
// is not the finishing's: a conflict that repeats the finishing keeps both, committed.
TEST_F(FinalizaVendaTest, AConflictInTheFinishingKeepsTheSpentReleaseAndThePromissoryChoice)
{
    senha("SenhaDesconto", "4321");
    venda->SetCliente(20);
    TScriptedUser u;
    abrir();
    u.expectPassword(QStringLiteral("4321"));
    digitar("edtpDesconto", QStringLiteral("10"));
    ASSERT_EQ(texto("edtTotal"), QStringLiteral("R$ 90,00"));
    ASSERT_TRUE(campo<QCheckBox>("chkPromissoria")->isEnabled());
    campo<QCheckBox>("chkPromissoria")->setChecked(true);
    digitar("edtFormaPg1", QStringLiteral("90"));
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
    dlg->BtnPagarClick();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(u.allConsumed());

    // Product 1 gets its row and tax data only here, because this test goes on to finish the sale.
    // The trigger on vendas, created in the same script, brings about the conflict.
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, cstCOFINS,"
                                         " cstIPI, codCfop, un, ncm) VALUES (1, 'CAFE', 'T', '00', 18, '01', '01', '99', '5102', 'UN',"
                                         " '09012100');") + GatilhoConflito(QStringLiteral("vendas"))));
    QSqlQuery q(db.conexao().database());
    // A MySQL user variable belongs to one session, so it must be set through the connection that
    // will finish the sale; on another one the trigger would not see it.
    ASSERT_TRUE(q.exec(QStringLiteral("SET @conflitos = 1")));
    // The counter runs on through the whole process, so only the difference is checked.
    const long long antes = ConflitoBanco::RepeticoesFeitas();
    // The station is static and would reach later tests, so it is emptied right after the
    // finishing.
    TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false});
    const TReturnBoolean r = venda->PreFinalizarConfirmando(TTipoEmissaoDocumento::dNaoFiscal);
    TVenda::SetEstacao({});
    EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(ConflitoBanco::RepeticoesFeitas() - antes, 1);
    // Read on another connection: committed. The old password releases no more, the notes print.
    const QString cifrada = db.scalar(QStringLiteral("SELECT valor FROM configuracoes WHERE chave = 'SENHADESCONTO'"));
    EXPECT_NE(Descriptografar(cifrada, ChaveConfig(), 2), QStringLiteral("4321"));
    EXPECT_TRUE(ConfigBool(db.scalar(QStringLiteral("SELECT valor FROM configuracoes WHERE chave = 'HABILITARPROMISSORIA'")), false));
    // The first attempt left nothing behind: after one repetition there is one sale, not two.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM vendas")), QStringLiteral("1"));
}

TEST_F(FinalizaVendaTest, CancelPutsTheSurchargeAndDiscountItShowedBackOnTheSale)
{
    // The sale comes with a discount of 20,00 on its item.
    venda->SetValDesconto(Currency(20), false);
    TScriptedUser u;
    abrir();
    // On an item of 100,00 the value and the percentage are the same number, so both fields read
    // 20,00.
    EXPECT_EQ(texto("edtvDesconto"), QStringLiteral("20,00"));
    EXPECT_EQ(texto("edtpDesconto"), QStringLiteral("20,00"));
    EXPECT_EQ(texto("edtTotal"), QStringLiteral("R$ 80,00"));
    // The dialog takes the discount off the items while it is open.
    EXPECT_EQ(venda->GetDados()->GetVDescontoTotal(), Currency());
    // Changed before cancelling, so that the value shown differs from the one the sale came with
    // and the check below can tell them apart.
    digitar("edtvDesconto", QStringLiteral("15"));
    tecla(Qt::Key_Escape);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(aberto());
    // The sale gets the 15,00 last shown, not its original 20,00: Esc gives up the payment but not
    // the discount typed in the dialog.
    EXPECT_EQ(venda->GetDados()->GetVDescontoTotal(), Currency(15));
    EXPECT_TRUE(u.seen().isEmpty());
}

TEST_F(FinalizaVendaTest, CustomerInDebtOrOverTheLimitNeedsTheCustomerPassword)
{
    // Limit 500,00 less 450,00 still open (150,00 of it overdue): 50,00 available.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, status, idPessoa, codTipoPg, dtLancamento, dtVencimento, valor)"
        " VALUES (1, 'MOV', 1, 'R', 'A', 20, '05', '2026-01-10', '2026-02-10', 150),"
        "        (2, 'MOV', 2, 'R', 'A', 20, '05', '2026-03-01', '2026-04-01', 300);")));
    venda->SetCliente(20);
    struct Caso {
        const char *nome;
        const char *dinheiro, *prazo;
        QList<bool> senhas;         // answers to the customer password, in order
        QStringList textos;         // the password prompts' texts
        bool fecha;
    };
    const QString debito = QStringLiteral("O cliente está em débito. Por favor informe a senha para liberar a venda.");
    // 80,00 on term exceed the 50,00 available by 30,00 (not by the 50,00 between limit and sale total).
    const QString limite = QStringLiteral(
        "O limite do cliente foi ultrapassado em R$ 30,00 Reais. Por favor informe a senha para liberar a venda.");
    // Without a term value nobody asks for a password, even with the debt. 40,00 on term fits into
    // the 50,00 available, so only the overdue debt asks. 80,00 exceeds it by 30,00, so the limit
    // asks as well, after the debt; a refusal at either question keeps the dialog open.
    const Caso casos[] = {
        {"cash only", "100", "0", {}, {}, true},
        {"term within the limit", "60", "40", {true}, {debito}, true},
        {"debt refused", "60", "40", {false}, {debito}, false},
        {"term over the limit", "20", "80", {true, true}, {debito, limite}, true},
        {"limit refused", "20", "80", {true, false}, {debito, limite}, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Stored anew for each row, since an accepted password is replaced and "9876" would
        // release nothing in the next one.
        senha("SenhaCliente", "9876");
        TScriptedUser u;
        abrir();
        digitar("edtFormaPg1", QString::fromLatin1(c.dinheiro));
        digitar("edtValorPrazo1", QString::fromLatin1(c.prazo));
        u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
        for (bool aceita : c.senhas) u.expectPassword(aceita ? QStringLiteral("9876") : QStringLiteral("0000"));
        // One refusal is enough for any row, because the check stops at the first wrong password.
        if (!c.fecha) u.expectMessage(QStringLiteral("Senha errada."));
        dlg->BtnPagarClick();
        EXPECT_TRUE(u.allConsumed());
        // Messages are recorded in the same list, so the password prompts are picked out before
        // the order is compared.
        QStringList prompts;
        for (const auto &s : u.seen())
            if (s.kind == TScriptedUser::Password) prompts << s.text;
        EXPECT_EQ(prompts, c.textos);
        EXPECT_EQ(dlg->result() == QDialog::Accepted, c.fecha);
        EXPECT_EQ(aberto(), !c.fecha);
        // An accepted password is spent at once, though a later question of the check is refused
        // (another station cannot release with it meanwhile); a refused one is kept.
        EXPECT_EQ(senhaGuardada("SenhaCliente") != QStringLiteral("9876"), c.senhas.contains(true));
    }
}

TEST_F(FinalizaVendaTest, CreditCanBeUsedUpToTheBalance)
{
    // A credit of 50 less a use of 20 leaves the 30,00 available.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO diferenca (idPessoa, dtBase, tipo, vValor, historico) VALUES (20, '2026-03-01', 'C', 50, 'TROCA'),"
        " (20, '2026-03-02', 'D', 20, 'USO');")));
    // With this setting the dialog opens with the credit already applied: 30,00 from the balance
    // and 70,00 left for the first field.
    config("InfoGeral", "PriorizarCredito", true);
    venda->SetCliente(20);
    TScriptedUser u;
    abrir();
    EXPECT_EQ(texto("lblCredito"), QStringLiteral("Crédito disponível R$ 30,00"));
    EXPECT_EQ(texto("edtCredito"), QStringLiteral("30,00"));
    EXPECT_EQ(texto("edtFormaPg1"), QStringLiteral("70,00"));

    // More than the balance can be typed; it is refused only when paying. The first field was
    // never typed in, so it keeps following the credit and is back at 70,00 once 30 is entered
    // below.
    digitar("edtCredito", QStringLiteral("40"));
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim)
        .expectMessage(QStringLiteral("Crédito informado não pode ultrapassar o crédito disponível."));
    dlg->BtnPagarClick();
    EXPECT_TRUE(aberto());

    digitar("edtCredito", QStringLiteral("30"));
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
    dlg->BtnPagarClick();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(u.allConsumed());
    // The credit line went in once, on the first payment type.
    EXPECT_EQ(linhasDaVenda(), (QStringList{QStringLiteral("Entrada 01 70,00"), QStringLiteral("Credito 01 30,00")}));
}

TEST_F(FinalizaVendaTest, PartialPaymentIsAskedAndRefusesTermLines)
{
    // Without this flag a missing amount is simply refused; with it the dialog offers to accept a
    // part.
    venda->PagamentoParcial = true;
    TScriptedUser u;
    abrir();
    digitar("edtFormaPg1", QStringLiteral("30"));
    digitar("edtValorPrazo1", QStringLiteral("20"));
    // 30,00 in cash and 20,00 on term leave 50,00 missing. Declining the partial payment returns
    // to the open dialog.
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim)
        .expectMessage(QStringLiteral("Ainda falta R$ 50,00\rDeseja realizar um pagamento parcial da conta?"), Nao);
    dlg->BtnPagarClick();
    EXPECT_TRUE(aberto());
    // The same amounts, now agreed to: the term line is what stops the payment.
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim)
        .expectMessage(QStringLiteral("Deseja realizar um pagamento parcial"), Sim)
        .expectMessage(QStringLiteral("Pagamento parcial só é permitido à vista."));
    dlg->BtnPagarClick();
    EXPECT_TRUE(aberto());

    // Without the term line the missing part grows to 70,00, and the cash alone is accepted.
    digitar("edtValorPrazo1", QStringLiteral("0"));
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim)
        .expectMessage(QStringLiteral("Ainda falta R$ 70,00\rDeseja realizar"), Sim);
    dlg->BtnPagarClick();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(linhasDaVenda(), QStringList{QStringLiteral("Entrada 01 30,00")});
}

TEST_F(FinalizaVendaTest, EnterPaysWithinOneCentElseMovesOn)
{
    TScriptedUser u;
    abrir();
    // 0,02 short is more than the cent allowed, so Enter only moves to another field.
    digitar("edtFormaPg1", QStringLiteral("99,98"));
    // digitar leaves the field with Tab, so the focus has to be put back for Enter to act on it.
    campo("edtFormaPg1")->setFocus();
    tecla(Qt::Key_Return);
    EXPECT_TRUE(aberto());
    EXPECT_NE(QApplication::focusWidget(), campo("edtFormaPg1"));
    EXPECT_TRUE(u.seen().isEmpty());

    digitar("edtFormaPg1", QStringLiteral("99,99"));
    campo("edtFormaPg1")->setFocus();
    // Paying 0,01 short still goes on to pay, and is refused as short.
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim).expectMessage(QStringLiteral("Ainda falta R$ 0,01."));
    tecla(Qt::Key_Return);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_TRUE(aberto());
}

TEST_F(FinalizaVendaTest, SettingsTheSaleNeedsAreCheckedBeforeAnyLineIsBuilt)
{
    struct Caso {
        const char *nome;
        std::function<void()> preparar;
        const char *mensagem;
    };
    const Caso casos[] = {
        {"no sales account", [&] { config("InfoGeral", "codContasCaixaVenda", ""); },
         "Selecione um plano de contas do caixa em Manutenção >> Configurações livres >> Vendas >> Conta Caixa padrão."},
        {"no register", [&] { IdCaixaEstacao = 0; },
         "Selecione um caixa em: Manutenção >> Configurações livres >> Vendas >> Caixa padrão."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Both settings are restored first, because the previous row took one away; otherwise the
        // second row would stop at the missing account.
        config("InfoGeral", "codContasCaixaVenda", "1.01");
        IdCaixaEstacao = 1;
        c.preparar();
        TScriptedUser u;
        abrir();
        u.expectMessage(QStringLiteral("Deseja pagar?"), Sim).expectMessage(QString::fromUtf8(c.mensagem));
        dlg->BtnPagarClick();
        EXPECT_TRUE(u.allConsumed());
        EXPECT_TRUE(aberto());
        // The list may be absent or empty; either way no payment line was built.
        EXPECT_FALSE(venda->GetListaFormaPgto() && venda->GetListaFormaPgto()->Count() > 0);
    }
}

TEST_F(FinalizaVendaTest, CardTotalAboveTheSaleIsRefusedBeforeAnyCardIsCharged)
{
    TScriptedUser u;
    abrir();
    digitar("edtFormaPg1", QStringLiteral("0"));
    // F4 is 04 CARTAO DEBITO. 150,00 in cash would give 50,00 change, but a card may not exceed
    // the sale of 100,00.
    digitar("edtFormaPg4", QStringLiteral("150"));
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim)
        .expectMessage(QStringLiteral("Pagamento no cartão não pode ultrapassar o valor total da venda."));
    dlg->BtnPagarClick();
    EXPECT_TRUE(u.allConsumed());
    EXPECT_TRUE(aberto());
    EXPECT_FALSE(venda->GetListaFormaPgto() && venda->GetListaFormaPgto()->Count() > 0);
}

TEST_F(FinalizaVendaTest, AnErrorWhilePayingClosesWithCancelAndSaysWhere)
{
    // A due date more than 120 months back is refused by the payment line.
    TScriptedUser u;
    abrir();
    digitar("edtFormaPg1", QStringLiteral("40"));
    digitar("edtValorPrazo1", QStringLiteral("60"));
    // More than 16 years before the test's today, well past the limit of 120 months. The amounts
    // add up to 100,00, so the payment is not stopped earlier as short.
    campo<QDateEdit>("dtPagamento1")->setDate(QDate(2010, 1, 1));
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim).expectMessage(QStringLiteral("frmPagamento.\r"));
    dlg->BtnPagarClick();
    EXPECT_TRUE(u.allConsumed());
    // Rejected is also the value of a dialog never closed, so the check that it is no longer
    // visible has to go with it.
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(aberto());
    EXPECT_TRUE(u.messages().last().startsWith(QStringLiteral("frmPagamento.\r")));
    // Something must follow the prefix: the message has to carry the error itself, whose wording
    // is left open here.
    EXPECT_GT(u.messages().last().size(), QStringLiteral("frmPagamento.\r").size());
}

TEST_F(FinalizaVendaTest, SellerAndFeeRemoval)
{
    TScriptedUser u;
    abrir([](TfrmFinalizaVendaBalcao &d) {
        d.SetTaxaServico(true);
        d.SetValorTaxa(Currency(10));
    });
    EXPECT_EQ(texto("lblTaxa"), QStringLiteral("Taxa Serviço ($)"));
    EXPECT_EQ(texto("edtTotal"), QStringLiteral("R$ 110,00"));
    // Refusing keeps the fee and the total of 110,00; the second question, answered yes, brings it
    // down to 100,00.
    u.expectMessage(QStringLiteral("Deseja remover a taxa de Serviço?"), Nao);
    dlg->btnRemoverTaxaClick();
    EXPECT_EQ(texto("edtTotal"), QStringLiteral("R$ 110,00"));
    u.expectMessage(QStringLiteral("Deseja remover a taxa de Serviço?"), Sim);
    dlg->btnRemoverTaxaClick();
    EXPECT_EQ(texto("edtTotal"), QStringLiteral("R$ 100,00"));
    EXPECT_EQ(dlg->ValorTaxa(), Currency());
    EXPECT_TRUE(u.allConsumed());

    // The seller list: the sellers only, by name; the second row is taken.
    QString titulo;
    QStringList nomes;
    // The seller list is modal and holds btnVendedorClick until it closes, so its handling is
    // queued beforehand and runs in the list's own event loop.
    QTimer::singleShot(0, [&] {
        auto *lista = qobject_cast<TlstAuxiliar *>(QApplication::activeModalWidget());
        // If another window or none is active, title and names stay empty and the checks below
        // fail instead of a null pointer being used.
        if (!lista) return;
        titulo = lista->windowTitle();
        QTableView *grid = lista->findChild<QTableView *>();
        for (int r = 0; r < grid->model()->rowCount(); ++r) nomes << grid->model()->index(r, 1).data().toString();
        // By name ANA (8) comes before JOSE (7), so the second row is seller 7.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        lista->BtnOk()->click();
    });
    dlg->btnVendedorClick();
    EXPECT_EQ(titulo, QStringLiteral("Lista auxiliar de Vendedores"));
    EXPECT_EQ(nomes, (QStringList{QStringLiteral("ANA VENDEDORA"), QStringLiteral("JOSE VENDEDOR")}));
    EXPECT_EQ(texto("edtVendedor"), QStringLiteral("[7] JOSE VENDEDOR"));
    // The seller is on the sale as soon as he is chosen, before any payment.
    EXPECT_EQ(venda->GetDados()->Vendedor->Idpessoa(), 7);
}

TEST_F(FinalizaVendaTest, WalkInSaleTakesTheDefaultCustomerAndAKnownSellerLocksTheButton)
{
    // The sale has no customer of its own; the number in brackets is the one it takes when the
    // dialog opens.
    config("vendas", "clienteVendaBalcaoPadrao", "[21] CONSUMIDOR");
    venda->SetVendedor(7);
    TScriptedUser u;
    abrir();
    EXPECT_EQ(venda->GetDados()->Cliente->Idpessoa(), 21);
    EXPECT_EQ(texto("edtVendedor"), QStringLiteral("[7] JOSE VENDEDOR"));
    // In the previous test the sale came without a seller and the button could be used; here the
    // seller is already fixed.
    EXPECT_FALSE(campo<QPushButton>("btnVendedor")->isEnabled());
}
