/*
 * Drives card payments from the closing dialog down to the scripted TEF client and checks both
 * ends: what the client was asked to charge and what the sale's lines hold afterwards. The card
 * dialogs' answers and the expected messages have to be in place before BtnPagarClick(), because
 * that call runs the dialogs and questions through before it returns. A charge stays pending in
 * the client until it is confirmed or undone, which is what the cancel and error tests follow. The
 * last tests open TfrmPGTef and TfrmPGPos directly and step them with their buttons or
 * Timer1Timer().
 */
#include "PagamentoCartaoFixture.h"

#include <QCheckBox>

// The sale is worth 100: 50 in cash and 50 on debit. The acquirer takes 2 off the card part, so
// the line closes at 48,00 and the sale at 98.
TEST_F(PagamentoCartaoTest, DebitWithTheAcquirersDiscountClosesWithTheLineAtWhatWasChargedAndItsCardData)
{
    maquina(1, "BALCAO", 0);   // a single terminal: TEF without asking
    // Differs from the id of the terminal inserted above, so the 5 checked on the line proves that
    // a TEF payment takes its terminal from this setting and not from maquineta_pos.
    config("TEF", "IdMaquinetaTef", 5);
    tef->respostas = {aprovada("2")};
    TScriptedUser u;
    abrir();
    digitar("edtFormaPg1", QStringLiteral("50"));
    digitar("edtFormaPg4", QStringLiteral("50"));
    TRespondeCartoes cartoes({tefOk()});
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
    dlg->BtnPagarClick();
    EXPECT_TRUE(u.allConsumed());
    ASSERT_EQ(dlg->result(), QDialog::Accepted);

    // The client is asked for the full 50. The discount arrives only with its answer, so neither
    // this amount nor the transaction's Valor shows it.
    EXPECT_EQ(tef->valores, QList<Currency>{Currency(50)});
    ASSERT_EQ(tef->transacoes.size(), 1);
    const TTransacao &t = tef->transacoes.first();
    EXPECT_EQ(t.Tipo, TTipoTransacao::ttDebito);
    EXPECT_EQ(t.TipoOperacao, TTipoOperacao::toAV);
    EXPECT_EQ(t.NumeroParcelas, 1);
    EXPECT_EQ(t.Valor, Currency(50));
    EXPECT_EQ(t.NomeFormaPG, QStringLiteral("[04] CARTAO DEBITO"));

    EXPECT_EQ(linhasDaVenda(), (QStringList{QStringLiteral("Entrada 01 50,00"), QStringLiteral("Entrada 04 48,00")}));
    const TFormaPgtoDto *d = linha("04");
    EXPECT_TRUE(d->TrasacaoEfetuada);
    // 1 marks a payment made through TEF; the POS test below expects 2.
    EXPECT_EQ(d->TipoIntegracao, 1);
    EXPECT_EQ(d->NumeroControle, QStringLiteral("000001"));
    EXPECT_EQ(d->IdMaquineta, 5);
    EXPECT_EQ(d->IdBandeira, 2);
    EXPECT_EQ(d->NumeroAutorizacaoRede, QStringLiteral("AUT123"));
    EXPECT_EQ(d->CNPJRedeAdquirente, QStringLiteral("01425787000104"));
    EXPECT_EQ(d->UltimosQuatroDigitos, QStringLiteral("4321"));
    // The acquirer's discount is the sale's too.
    EXPECT_EQ(venda->GetDados()->GetVDescontoTotal(), Currency(2));
    EXPECT_EQ(venda->GetDados()->GetTotal(true, true, true), Currency(98));
    // Left for the finishing to confirm.
    EXPECT_EQ(tef->pendentes(), QStringList{QStringLiteral("000001")});
}

// Two presses make three attempts: credit 30 approved, debit 40 denied, then debit 40 approved.
// Charging the credit line again would make a fourth and bill the client twice.
TEST_F(PagamentoCartaoTest, ADeniedCardLeavesItsLineUnpaidAndTheNextPressChargesOnlyThat)
{
    maquina(1, "BALCAO", 0);
    // Answers are used in the order of the attempts, so the denial falls on the debit line.
    tef->respostas = {aprovada(), TTEFRoteirizado::Resposta{false, {}, {}, false}, aprovada()};
    TScriptedUser u;
    abrir();
    digitar("edtFormaPg1", QStringLiteral("30"));
    digitar("edtFormaPg3", QStringLiteral("30"));
    digitar("edtFormaPg4", QStringLiteral("40"));
    {
        // Two steps, since both card lines open their TEF dialog on this press. The inner block
        // ends this responder before the next press sets up its own.
        TRespondeCartoes cartoes({tefOk(), tefOk()});
        // Yes does not charge again by itself: the click returns with the closing dialog still
        // open, and the retry happens on the next press.
        u.expectMessage(QStringLiteral("Deseja pagar?"), Sim).expectMessage(QStringLiteral("Deseja tentar Novamente?"), Sim);
        dlg->BtnPagarClick();
        EXPECT_TRUE(u.allConsumed());
        EXPECT_TRUE(aberto());
    }
    // Yes: only "F12 PAGAR" and "CANCELAR" are left.
    EXPECT_FALSE(dlg->findChild<QWidget *>(QStringLiteral("pnlAVista"))->isEnabled());
    // With both panels off, the amounts cannot be changed between the denial and the retry.
    EXPECT_FALSE(dlg->findChild<QWidget *>(QStringLiteral("pnlTopo"))->isEnabled());
    {
        // One step is enough: the credit line is already paid and opens no dialog.
        TRespondeCartoes cartoes({tefOk()});
        u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
        dlg->BtnPagarClick();
        EXPECT_TRUE(u.allConsumed());
    }
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(tef->transacoes.size(), 3);
    EXPECT_EQ(tef->transacoes[0].Tipo, TTipoTransacao::ttCredito);
    EXPECT_EQ(tef->transacoes[1].Tipo, TTipoTransacao::ttDebito);
    EXPECT_EQ(tef->transacoes[2].Tipo, TTipoTransacao::ttDebito);
    EXPECT_EQ(linhasDaVenda(),
              (QStringList{QStringLiteral("Entrada 01 30,00"), QStringLiteral("Entrada 03 30,00"), QStringLiteral("Entrada 04 40,00")}));
    // The denied attempt used up no control number, so the retried debit gets 000002 although it
    // was the third attempt.
    EXPECT_EQ(linha("03")->NumeroControle, QStringLiteral("000001"));
    EXPECT_EQ(linha("04")->NumeroControle, QStringLiteral("000002"));
}

// No to the retry hands the form back for editing, unlike Yes, but a line that was already charged
// must not change any more. Here 30 on credit went through with 1,50 off, and 40 on debit was
// denied.
TEST_F(PagamentoCartaoTest, GivingUpTheRetryLocksThePaidLinesAndKeepsTheirDiscount)
{
    maquina(1, "BALCAO", 0);
    tef->respostas = {aprovada("1,50"), TTEFRoteirizado::Resposta{false, {}, {}, false}};
    TScriptedUser u;
    abrir();
    digitar("edtFormaPg1", QStringLiteral("30"));
    digitar("edtFormaPg3", QStringLiteral("30"));
    digitar("edtFormaPg4", QStringLiteral("40"));
    TRespondeCartoes cartoes({tefOk(), tefOk()});
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim).expectMessage(QStringLiteral("Deseja tentar Novamente?"), Nao);
    dlg->BtnPagarClick();
    EXPECT_TRUE(u.allConsumed());
    EXPECT_TRUE(aberto());
    TEditEx *pago = campo("edtFormaPg3");
    // The lock covers the charged line alone, and its text becomes the amount really charged,
    // 30,00 - 1,50 = 28,50. The denied line stays editable so that it can be zeroed.
    EXPECT_FALSE(pago->isEnabled());
    EXPECT_TRUE(pago->isReadOnly());
    EXPECT_EQ(pago->palette().color(QPalette::Base), QColor(215, 228, 242));
    EXPECT_EQ(pago->text(), QStringLiteral("28,50"));
    EXPECT_TRUE(campo("edtFormaPg4")->isEnabled());
    EXPECT_TRUE(dlg->findChild<QWidget *>(QStringLiteral("pnlAVista"))->isEnabled());

    // The cashier takes the rest in cash; the charged line and its discount stay as they were.
    digitar("edtFormaPg4", QStringLiteral("0"));
    digitar("edtFormaPg1", QStringLiteral("70"));
    // The discount has already lowered the total from 100,00 to 98,50. Cash 70,00 plus the charged
    // 28,50 meets it exactly, so there is no change.
    EXPECT_EQ(texto("edtTotal"), QStringLiteral("R$ 98,50"));
    EXPECT_EQ(texto("edtTroco"), QStringLiteral("R$ 0,00"));
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
    dlg->BtnPagarClick();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    // Still the two attempts of the first press: with the debit line zeroed and the credit line
    // paid, closing the sale asks the client for nothing more.
    EXPECT_EQ(tef->transacoes.size(), 2);
    EXPECT_EQ(linhasDaVenda(), (QStringList{QStringLiteral("Entrada 01 70,00"), QStringLiteral("Entrada 03 28,50")}));
    EXPECT_EQ(venda->GetDados()->GetVDescontoTotal(), Currency::parse(QStringLiteral("1.5")));
}

// Once a card has been charged, leaving the dialog would strand the payment, so Escape and the
// cancel button both ask first. Only Yes reaches the client and undoes the charge.
TEST_F(PagamentoCartaoTest, CancelWithChargedCardsAsksAndNoKeepsTheDialogOpen)
{
    maquina(1, "BALCAO", 0);
    tef->respostas = {aprovada(), TTEFRoteirizado::Resposta{false, {}, {}, false}};
    TScriptedUser u;
    abrir();
    digitar("edtFormaPg1", QStringLiteral("30"));
    digitar("edtFormaPg3", QStringLiteral("30"));
    digitar("edtFormaPg4", QStringLiteral("40"));
    TRespondeCartoes cartoes({tefOk(), tefOk()});
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim).expectMessage(QStringLiteral("Deseja tentar Novamente?"), Sim);
    dlg->BtnPagarClick();
    // The precondition for the rest of the test: the credit line is charged but not confirmed, and
    // the denied debit left nothing pending.
    ASSERT_EQ(tef->pendentes(), QStringList{QStringLiteral("000001")});

    const QString pergunta =
        QStringLiteral("Deseja cancelar a finalização?\rSe sim, o sistema irá cancelar qualquer operação TEF já realizada.");
    u.expectMessage(pergunta, Nao);
    tecla(Qt::Key_Escape);
    EXPECT_TRUE(aberto());
    // No must leave the client untouched, or the charged line would remain in the form with its
    // payment gone.
    EXPECT_EQ(tef->finalizaTransacao, 0);

    u.expectMessage(pergunta, Sim);
    dlg->BtnCancelarClick();
    EXPECT_TRUE(u.allConsumed());
    EXPECT_FALSE(aberto());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    // A single call settles the whole sale: 000001 moves from pending to undone, and the list of
    // completed transactions is emptied.
    EXPECT_EQ(tef->finalizaTransacao, 1);
    EXPECT_TRUE(tef->pendentes().isEmpty());
    EXPECT_EQ(tef->desfeitas, QStringList{QStringLiteral("000001")});
    EXPECT_EQ(tef->GetTransacoesEfetuadas().Count(), 0);
}

// The failure has to come after the charge, otherwise there would be nothing to undo. A write
// refused by the database gives that order.
TEST_F(PagamentoCartaoTest, AnErrorAfterTheCardWasChargedUndoesItBeforeClosing)
{
    maquina(1, "BALCAO", 0);
    // From here on an INSERT into configuracoes fails with this text. DELIMITER keeps the
    // semicolons inside the trigger body from ending the statement early.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "DELIMITER //\nCREATE TRIGGER recusa_config BEFORE INSERT ON configuracoes FOR EACH ROW"
        " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'configuracao recusada'; END//\nDELIMITER ;\n")));
    TScriptedUser u;
    abrir();
    // The box differs from the shop's default: the default's write, after the charge, is refused.
    campo<QCheckBox>("chkPromissoria")->setChecked(true);
    digitar("edtFormaPg1", QStringLiteral("50"));
    digitar("edtFormaPg4", QStringLiteral("50"));
    // No answer is queued in tef->respostas; the scripted client then approves, as the undone
    // 000001 below shows.
    TRespondeCartoes cartoes({tefOk()});
    // The expected text is only a part of the message. The database's reason and the notice about
    // the cancelled TEF operations are checked separately below.
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim).expectMessage(QStringLiteral("frmPagamento.\r"));
    dlg->BtnPagarClick();
    EXPECT_TRUE(u.allConsumed());
    // An error ends the closing, while a denied card leaves the dialog open for another try.
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    const QString msg = u.messages().last();
    EXPECT_TRUE(msg.contains(QStringLiteral("configuracao recusada"))) << msg.toStdString();
    EXPECT_TRUE(msg.endsWith(QStringLiteral("\rAs operações TEF já realizadas foram canceladas."))) << msg.toStdString();
    EXPECT_EQ(tef->desfeitas, QStringList{QStringLiteral("000001")});
    EXPECT_TRUE(tef->pendentes().isEmpty());
}

// The question about TEF comes up only with TEF on and two terminals registered. With TEF on and
// none or one, the payment goes to TEF unasked; with TEF off it goes to the POS dialog.
TEST_F(PagamentoCartaoTest, RouteBetweenTEFAndPOS)
{
    struct Caso {
        const char *nome;
        bool ativarTEF;
        int maquinas;
        int respostaTEF;    // answer to "Deseja fazer a transação via TEF?"; 0: not asked
        bool viaTEF;
    };
    const Caso casos[] = {
        {"one terminal never asks", true, 1, 0, true},
        {"no terminal", true, 0, 0, true},
        {"two terminals, Yes", true, 2, Sim, true},
        {"two terminals, No", true, 2, Nao, false},
        {"TEF off", false, 1, 0, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The cases share one database, so terminals left by the previous case would change the
        // route of the next.
        ASSERT_TRUE(db.runSql(QStringLiteral("DELETE FROM maquineta_pos;")));
        for (int i = 1; i <= c.maquinas; ++i) maquina(i, "BALCAO", 0);
        TConfigIni::GetInstance().TEF().SetAtivarTEF(c.ativarTEF);
        tef->transacoes.clear();
        TScriptedUser u;
        abrir();
        digitar("edtFormaPg1", QStringLiteral("50"));
        digitar("edtFormaPg4", QStringLiteral("50"));
        bool sawTef = false, sawPos = false;
        // Notes which dialog came up and rejects it, so no case charges anything and each ends
        // with the same retry question. qobject_cast gives null for the other class, so one dialog
        // sets just one flag.
        TRespondeCartoes cartoes({[&](QDialog &d) {
            sawTef = qobject_cast<TfrmPGTef *>(&d);
            sawPos = qobject_cast<TfrmPGPos *>(&d);
            d.done(QDialog::Rejected);
        }});
        u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
        if (c.respostaTEF) u.expectMessage(QStringLiteral("Deseja fazer a transação via TEF?"), c.respostaTEF);
        u.expectMessage(QStringLiteral("Deseja tentar Novamente?"), Nao);
        dlg->BtnPagarClick();
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(sawTef, c.viaTEF);
        EXPECT_EQ(sawPos, !c.viaTEF);
        EXPECT_TRUE(aberto());
    }
}

// A POS payment goes through outside the program, so the line holds only what the cashier picks or
// types. Without the validator the brand is enough; with MF-e the authorisation code and the NSU
// are needed too, unless the cashier chooses to give them later.
TEST_F(PagamentoCartaoTest, POSPaymentsCarryTheTerminalBrandAndForTheValidatorTheNSU)
{
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
    // The single terminal is not integrated, so the dialog skips the choice of terminal but still
    // asks for the brand. Its id 3 and 'REDE 3' must turn up on the line.
    maquina(3, "CIELO BALCAO", 0);
    struct Caso {
        const char *nome;
        bool mfe, deliveryVFPe;
        // Queues the messages this case expects after "Deseja pagar?".
        std::function<void(TScriptedUser &)> script;
        std::function<void(QDialog &)> pos;   // nullptr: no POS dialog
        int bandeira;
        const char *nsu, *bin;
    };
    // Builds the answer to the POS dialog for the brand in the given row. Rows count from 0 and
    // these brand codes from 1, so row 1 gives brand 2 and row 5 gives brand 6.
    const auto marca = [](int linha) {
        return [linha](QDialog &d) {
            // static_cast does no check; it relies on TEF being off, which makes the POS dialog
            // the one that opens.
            auto &f = static_cast<TfrmPGPos &>(d);
            EXPECT_EQ(f.Etapa(), TfrmPGPos::TEtapaOperacao::eoBandeira);
            f.ListaBandeiras()->setCurrentRow(linha);
            f.BtnOkClick();
            // This stage is reached only in the MF-e case; without the validator the OK above has
            // already finished the dialog.
            if (f.Etapa() == TfrmPGPos::TEtapaOperacao::eoNSU) {
                f.EdtCodigo()->setText(QStringLiteral("778899"));
                // OK waits while the code is being typed; Enter there moves on to the NSU.
                f.BtnOkClick();
                // The OK just before changed nothing: the focus is still on the code, and it is
                // the Return key that moves it.
                EXPECT_EQ(f.focusWidget(), f.EdtCodigo());
                QTest::keyClick(f.EdtCodigo(), Qt::Key_Return);
                EXPECT_EQ(f.focusWidget(), f.EdtNSU());
                f.BtnOkClick();   // no NSU yet
                f.EdtNSU()->setText(QStringLiteral("123456"));
                f.BtnOkClick();
            }
        };
    };
    const Caso casos[] = {
        {"no validator", false, false, {}, marca(1), 2, "", ""},
        {"MF-e", true, false, [](TScriptedUser &u) { u.expectMessage(QStringLiteral("Informe o NSU.")); }, marca(5), 6, "123456",
         "000000"},
        {"MF-e with the data later", true, true,
         [](TScriptedUser &u) { u.expectMessage(QStringLiteral("Deseja informar os dados do pagamento posteriormente?"), Sim); },
         nullptr, 0, "", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        config("SAT", "DeliveryVFPe", c.deliveryVFPe);
        TScriptedUser u;
        abrir([&](TfrmFinalizaVendaBalcao &d) { d.SetMFe(c.mfe); });
        digitar("edtFormaPg1", QStringLiteral("20"));
        digitar("edtFormaPg3", QStringLiteral("80"));
        // When the data come later the list stays empty, and cartoes.vistos == 0 then proves that
        // no card dialog opened.
        QList<std::function<void(QDialog &)>> passos;
        if (c.pos) passos << c.pos;
        TRespondeCartoes cartoes(passos);
        u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
        if (c.script) c.script(u);
        dlg->BtnPagarClick();
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(cartoes.vistos, c.pos ? 1 : 0);
        ASSERT_EQ(dlg->result(), QDialog::Accepted);
        const TFormaPgtoDto *l = linha("03");
        // Holds for the postponed case too: the sale closes with the line counted as paid, though
        // terminal, brand and NSU are still blank.
        EXPECT_TRUE(l->TrasacaoEfetuada);
        EXPECT_EQ(l->Valor, Currency(80));
        EXPECT_EQ(l->TipoIntegracao, 2);
        EXPECT_EQ(l->IdBandeira, c.bandeira);
        EXPECT_EQ(l->NumeroControle, QString::fromLatin1(c.nsu));
        EXPECT_EQ(l->BinCartao, QString::fromLatin1(c.bin));
        EXPECT_EQ(l->IdMaquineta, c.pos ? 3 : 0);
        EXPECT_EQ(l->InstituicaoFinanceira, c.pos ? QStringLiteral("REDE 3") : QString());
        // The typed code becomes the authorisation number and the typed NSU the control number.
        // The card details that nobody enters get fixed texts, "Indefinida", "00/00" and "0000",
        // instead of staying empty.
        if (c.mfe && c.pos) {
            EXPECT_EQ(l->NumeroAutorizacaoRede, QStringLiteral("778899"));
            EXPECT_EQ(l->DonoCartao, QStringLiteral("Indefinida"));
            EXPECT_EQ(l->DataExpiracao, QStringLiteral("00/00"));
            EXPECT_EQ(l->UltimosQuatroDigitos, QStringLiteral("0000"));
            EXPECT_FALSE(l->PosIntegrado);
        }
    }
}

// The instalments are set in the closing dialog, so the TEF dialog gets them ready-made and only
// asks who finances them: 90 in 3 instalments is 30 each.
TEST_F(PagamentoCartaoTest, ACreditTermLineAsksTheClientForItsInstalments)
{
    maquina(1, "BALCAO", 0);
    tef->respostas = {aprovada()};
    TScriptedUser u;
    abrir();
    digitar("edtFormaPg1", QStringLiteral("10"));
    campo<QComboBox>("cbTipoPg1")->setCurrentIndex(2);   // [03] CARTAO CREDITO
    campo<QSpinBox>("edtQtdeParc1")->setValue(3);
    digitar("edtValorPrazo1", QStringLiteral("90"));
    TRespondeCartoes cartoes({[](QDialog &d) {
        auto &f = static_cast<TfrmPGTef &>(d);
        QStringList itens;
        for (int i = 0; i < f.ListaOperacoes()->count(); ++i) itens << f.ListaOperacoes()->item(i)->text();
        // Paying at once is not offered, because the count is already fixed at 3. The digit in an
        // item's text is not its row: row 1 is "3-Financ. Loja", which yields toFL.
        EXPECT_EQ(itens, (QStringList{QStringLiteral("2-Financ. ADM"), QStringLiteral("3-Financ. Loja")}));
        EXPECT_EQ(f.EdtParcelas()->text(), QStringLiteral("03"));
        f.ListaOperacoes()->setCurrentRow(1);
        f.BtnOkClick();
    }});
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
    dlg->BtnPagarClick();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(tef->transacoes.size(), 1);
    EXPECT_EQ(tef->transacoes[0].NumeroParcelas, 3);
    EXPECT_EQ(tef->transacoes[0].TipoOperacao, TTipoOperacao::toFL);
    EXPECT_EQ(tef->transacoes[0].ValorParcelas, Currency(30));
    // The credit-term amount becomes a "Parcela" with its count and date, while cash remains an
    // "Entrada".
    EXPECT_EQ(linhasDaVenda(), (QStringList{QStringLiteral("Entrada 01 10,00"), QStringLiteral("Parcela 03 90,00 3x 10/03/2026")}));
}

// ---- The TEF operation dialog on its own ----

TEST_F(PagamentoCartaoTest, TEFDialogListsAndOperationKinds)
{
    // parcelas and data are set before the dialog is shown and decide which items it lists;
    // escolha is a row counted from 0, used only when there is more than one item.
    struct Caso {
        const char *nome;
        TTipoTransacao tipo;
        int parcelas;
        bool data;
        QStringList itens;
        int escolha;
        TTipoOperacao operacao;
        const char *titulo;
    };
    // One instalment leaves only "1-À Vista", and a higher count leaves only the instalment items.
    // A date adds "3-Pré-Datado" to debit, where it sits in row 1. The voucher, with a count of 0,
    // still offers a single item.
    const Caso casos[] = {
        {"credit cash", TTipoTransacao::ttCredito, 1, false, {"1-À Vista"}, 0, TTipoOperacao::toAV,
         "Tipo de Operação - Cartão Crédito R$ 50,00"},
        {"credit fixed instalments", TTipoTransacao::ttCredito, 2, false, {"2-Financ. ADM", "3-Financ. Loja"}, 0,
         TTipoOperacao::toFA, "Tipo de Operação - Cartão Crédito R$ 50,00"},
        {"debit with a date", TTipoTransacao::ttDebito, 1, true, {"1-À Vista", "3-Pré-Datado"}, 1, TTipoOperacao::toPD,
         "Tipo de Operação - Cartão Débito R$ 50,00"},
        {"debit without a date", TTipoTransacao::ttDebito, 1, false, {"1-À Vista"}, 0, TTipoOperacao::toAV,
         "Tipo de Operação - Cartão Débito R$ 50,00"},
        {"debit fixed instalments", TTipoTransacao::ttDebito, 3, false, {"2-Parcelamento"}, 0, TTipoOperacao::toPA,
         "Tipo de Operação - Cartão Débito R$ 50,00"},
        {"voucher", TTipoTransacao::ttVoucher, 0, false, {"1-À Vista"}, 0, TTipoOperacao::toAV,
         "Tipo de Operação - Voucher R$ 50,00"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        tef->transacoes.clear();
        TfrmPGTef f;
        f.TipoCD = c.tipo;
        f.QtdeParcelas = c.parcelas;
        f.ValorOperacao = Currency(50);
        if (c.data) f.Data = QDate(2026, 4, 10);
        f.show();
        QStringList itens;
        for (int i = 0; i < f.ListaOperacoes()->count(); ++i) itens << f.ListaOperacoes()->item(i)->text();
        EXPECT_EQ(itens, c.itens);
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8(c.titulo));
        // The low form, without the operator's panel; with SetTipo(1) the same dialog is 424 high.
        EXPECT_EQ(f.height(), 195);
        if (c.itens.size() == 1) {
            f.Timer1Timer();   // a single item is taken by itself
        } else {
            f.ListaOperacoes()->setCurrentRow(c.escolha);
            f.BtnOkClick();
        }
        EXPECT_EQ(f.result(), QDialog::Accepted);
        ASSERT_EQ(tef->transacoes.size(), 1);
        EXPECT_EQ(tef->transacoes[0].TipoOperacao, c.operacao);
        EXPECT_EQ(tef->transacoes[0].Tipo, c.tipo);
    }
}

// A count of 0 leaves the number of instalments to the client, so the dialog has a second page for
// it. A count below 2 or an amount below 10 must be stopped before anything is sent to the client.
TEST_F(PagamentoCartaoTest, TEFDialogInstalmentPageMinimumAndDiscount)
{
    TScriptedUser u;
    tef->respostas = {aprovada("1,25")};
    TfrmPGTef f;
    f.TipoCD = TTipoTransacao::ttCredito;
    f.QtdeParcelas = 0;
    f.ValorOperacao = Currency(100);
    f.show();
    EXPECT_EQ(f.EdtParcelas()->text(), QStringLiteral("00"));
    f.ListaOperacoes()->setCurrentRow(1);   // 2-Financ. ADM
    // The same 1 is entered twice on purpose: the first OK only turns to the instalment page, and
    // the second, with that page already open, is refused with a message.
    f.EdtParcelas()->setText(QStringLiteral("1"));
    f.BtnOkClick();
    // The first time the page comes silently.
    EXPECT_TRUE(f.PaginaParcelas());
    EXPECT_TRUE(u.seen().isEmpty());
    f.EdtParcelas()->setText(QStringLiteral("1"));
    u.expectMessage(QStringLiteral("O Parcelamento Mínimo é de 2 Vezes"));
    f.BtnOkClick();
    EXPECT_TRUE(u.allConsumed());
    EXPECT_TRUE(tef->transacoes.isEmpty());
    f.EdtParcelas()->setText(QStringLiteral("3"));
    f.BtnOkClick();
    ASSERT_EQ(f.result(), QDialog::Accepted);
    ASSERT_EQ(tef->transacoes.size(), 1);
    EXPECT_EQ(tef->transacoes[0].TipoOperacao, TTipoOperacao::toFA);
    EXPECT_EQ(tef->transacoes[0].NumeroParcelas, 3);
    // 100 / 3 is cut to two decimals, so three instalments add up to 99,99 and not to 100.
    EXPECT_EQ(tef->transacoes[0].ValorParcelas, Currency::parse(QStringLiteral("33.33")));
    EXPECT_EQ(f.ValorDesconto, Currency::parse(QStringLiteral("1.25")));

    // Instalments on 9,99 are refused before the client is asked.
    TfrmPGTef g;
    g.TipoCD = TTipoTransacao::ttCredito;
    g.QtdeParcelas = 0;
    g.ValorOperacao = Currency::parse(QStringLiteral("9.99"));
    g.show();
    g.ListaOperacoes()->setCurrentRow(1);
    // Two instalments satisfy the minimum count, so it is the amount that stops this one: 9,99 is
    // one cent short of 10.
    g.EdtParcelas()->setText(QStringLiteral("2"));
    u.expectMessage(QStringLiteral("O Valor Mínimo Parcelado deve ser igual ou superior a 10 Reais."));
    g.BtnOkClick();
    EXPECT_TRUE(u.allConsumed());
    // Still the one transaction of the first dialog; the refusal leaves this one open for a
    // correction.
    EXPECT_EQ(tef->transacoes.size(), 1);
    EXPECT_TRUE(g.isVisible());
}

// While the pinpad waits, a confirmed cancel goes to the client and keeps the window open, since
// the operation is still running there. Only with no operation waiting does Yes close the dialog.
TEST_F(PagamentoCartaoTest, TEFDialogCancelStopsAWaitingPinpadFirstAndADeniedPaymentCloses)
{
    TScriptedUser u;
    TConfigIni::GetInstance().TEF().SetTipo(1);
    TfrmPGTef f;
    f.TipoCD = TTipoTransacao::ttCredito;
    f.ValorOperacao = Currency(50);
    f.show();
    // SiTef writes into the dialog's panel.
    EXPECT_EQ(f.height(), 424);
    // ASSERT rather than EXPECT, because the next lines dereference these pointers.
    ASSERT_TRUE(tef->fBotaoCancelar && tef->fMensagemOperador && tef->fPanelOperador);
    EXPECT_EQ(tef->fBotaoCancelar->text(), QStringLiteral("Cancelar"));
    EXPECT_TRUE(tef->fPanelOperador->isVisible());
    tef->pinpadAguardando = true;
    u.expectMessage(QStringLiteral("Deseja Cancelar a Operação"), Sim);
    f.BtnCancelarClick();
    // The first Yes was spent on stopping the pinpad; it takes a further Yes, after the No below,
    // to close the window.
    EXPECT_EQ(tef->cancelarOperacao, 1);
    EXPECT_TRUE(f.isVisible());
    u.expectMessage(QStringLiteral("Deseja Cancelar a Operação"), Nao);
    f.BtnCancelarClick();
    EXPECT_TRUE(f.isVisible());
    u.expectMessage(QStringLiteral("Deseja Cancelar a Operação"), Sim);
    f.BtnCancelarClick();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_TRUE(u.allConsumed());

    tef->respostas = {TTEFRoteirizado::Resposta{false, {}, {}, false}};
    TfrmPGTef g;
    g.ValorOperacao = Currency(50);
    g.show();
    // Sends the payment without a click. The denial closes the dialog as rejected, which leaves
    // the retry question to the closing dialog.
    g.Timer1Timer();
    EXPECT_EQ(g.result(), QDialog::Rejected);
    EXPECT_FALSE(g.isVisible());
}

// ---- The POS dialog on its own ----

TEST_F(PagamentoCartaoTest, POSDialogTerminalsAndBrands)
{
    // One script serves all the blocks, so the check at the end also catches a message that an
    // earlier block expected and never got. The terminals add up from block to block as well.
    TScriptedUser u;
    {
        // No terminal registered.
        TfrmPGPos f(db.conexao());
        f.show();
        // With nothing to choose from, the dialog stays on the terminal stage, and OK answers with
        // a message instead of moving on.
        EXPECT_EQ(f.Etapa(), TfrmPGPos::TEtapaOperacao::eoMaquina);
        u.expectMessage(QStringLiteral("Não há Maquineta POS cadastrada."));
        f.BtnOkClick();
        EXPECT_TRUE(f.isVisible());
        // The brand code is the number in the text, not the row: the last of the ten items, row 9,
        // is brand 99.
        EXPECT_EQ(f.ListaBandeiras()->count(), 10);
        EXPECT_EQ(f.ListaBandeiras()->item(9)->text(), QStringLiteral("99-Outros"));
    }
    {
        // A single integrated terminal closes at once, with brand 0.
        maquina(4, "INTEGRADA", 1);
        TfrmPGPos f(db.conexao());
        f.show();
        // An integrated terminal needs no brand from the cashier, so this one step finishes the
        // dialog. A non-integrated one would wait at the brand stage.
        f.Timer1Timer();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(f.IdMaquineta, 4);
        EXPECT_EQ(f.Bandeira, 0);
        EXPECT_TRUE(f.PosIntegrado);
        EXPECT_EQ(f.Serial, QStringLiteral("SER4"));
        EXPECT_EQ(f.ChaveRequisicao, QStringLiteral("CHAVE4"));
        EXPECT_EQ(f.CodigoEstabelecimento, QStringLiteral("0004"));
    }
    {
        // Two terminals: the one picked; Ceará's NFC-e on layout 3.10 offers four brands and "Outros".
        maquina(5, "OUTRA", 0);
        // DadosEmpresa is shared beyond this dialog, so the state is set just before the dialog is
        // created and cleared once it is shown, by which time the brand list has been built.
        DadosEmpresa.UF = QStringLiteral("CE");
        config("NFe", "VersaoNFe", 0);
        config("NFCe", "ativado", true);
        TfrmPGPos f(db.conexao());
        f.TipoCD = TTipoTransacao::ttDebito;
        f.ValorOperacao = Currency(80);
        f.show();
        DadosEmpresa.UF.clear();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Tipo de Operação - Cartão Débito R$ 80,00"));
        QStringList marcas;
        for (int i = 0; i < f.ListaBandeiras()->count(); ++i) marcas << f.ListaBandeiras()->item(i)->text();
        EXPECT_EQ(marcas, (QStringList{"1-Visa", "2-Mastercard", "3-American Express", "4-Sorocred", "99-Outros"}));
        // Terminal 4 is still registered from the block above, so row 1 is terminal 5, the one
        // that is not integrated and therefore goes on to the brand stage.
        f.GradeMaquinas()->selectRow(1);
        f.BtnOkClick();
        EXPECT_EQ(f.Etapa(), TfrmPGPos::TEtapaOperacao::eoBandeira);
        // Row 4 of the short list is "99-Outros", hence the 99 below.
        f.ListaBandeiras()->setCurrentRow(4);
        f.BtnOkClick();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(f.IdMaquineta, 5);
        EXPECT_EQ(f.Bandeira, 99);
        EXPECT_FALSE(f.PosIntegrado);
    }
    {
        // Cancel asks first.
        TfrmPGPos f(db.conexao());
        f.show();
        u.expectMessage(QStringLiteral("Deseja Cancelar a Operação"), Nao);
        f.BtnCancelarClick();
        EXPECT_TRUE(f.isVisible());
        u.expectMessage(QStringLiteral("Deseja Cancelar a Operação"), Sim);
        f.BtnCancelarClick();
        EXPECT_EQ(f.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(u.allConsumed());
}
