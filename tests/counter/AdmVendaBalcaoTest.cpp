// Administration from the counter-sale window: cancelling an item or the sale, saving as waiting
// and reopening, the register's closing and the TEF menu.
#include "AdmVendaBalcaoFixture.h"
#include "cash/FrmMovimentoCaixa.h"
#include "cash/FrmReimprimirSuprimentoSangria.h"
#include "cash/FrmVisualizarCaixa.h"
#include "core/ErrorLog.h"
#include "core/Globais.h"
#include "core/SettingsCipher.h"
#include "counter/FrmEscolhaCFe.h"
#include "sat/ConfigSat.h"
#include "support/SatRoteirizado.h"
#include "support/TEFRoteirizado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <type_traits>

// Each case works on a fresh two-item sale and queues the dialog answers before the key is
// pressed, because the key press runs through the dialogs and returns only when they have been
// answered.
TEST_F(AdmVendaBalcaoTest, F7AsksTheItemNumberUntilAWholeNumberAndStrikesTheItemOut)
{
    struct Caso {
        const char *nome;
        QStringList respostas;   // to "Digite o numero do Item"
        QString erro;            // error box after the answers
        // In the format of the fixture's linhas(): item numbers in grid order, with "x" after a
        // cancelled one.
        QString linhas;
        const char *total;
    };
    // The sale is 8,00 + 5,00 = 13,00. Striking out item 2 leaves 8,00; an empty answer or an
    // unknown item leaves 13,00. The answer " 2 " also shows that blanks around the number are
    // tolerated, and "7" comes back in the error padded to three digits.
    const Caso casos[] = {
        {"letters and 0 asked again, then 2", {"abc", "0", " 2 "}, {}, QStringLiteral("001 002x"), "8,00"},
        {"an empty answer ends quietly", {"  "}, {}, QStringLiteral("001 002"), "13,00"},
        {"an item not in the sale", {"7"}, QStringLiteral("O item 007 não foi encontrado"), QStringLiteral("001 002"), "13,00"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = comDoisItens();
        ASSERT_NE(w, nullptr);
        TScriptedUser u;
        for (const QString &r : c.respostas) u.expectInput(r, true, QStringLiteral("Digite o numero do Item"));
        if (!c.erro.isEmpty()) u.expectMessage(c.erro);
        tecla(w, Qt::Key_F7);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(linhas(w), c.linhas);
        EXPECT_EQ(texto(w, "lblTotal"), QString::fromLatin1(c.total));
        // The count stays at 2 in every case, the struck-out one included: cancelling marks the
        // item and does not remove it, so neither the grid nor the item list may be used to count
        // live items.
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 2);   // a cancelled item stays in the sale
        fechar(w);
    }
    // Without items F7 asks nothing; a refused password stops before the number.
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    {
        TScriptedUser u;
        tecla(w, Qt::Key_F7);
        EXPECT_TRUE(u.seen().isEmpty());
    }
    fechar(w);
    // No password prompt is scripted in the cases above because this test configures one only
    // here. 1111 differs from 4321, so the script holds the refusal and no item-number prompt.
    senha(QStringLiteral("4321"));
    w = comDoisItens();
    ASSERT_NE(w, nullptr);
    TScriptedUser u;
    u.expectPassword(QStringLiteral("1111")).expectMessage(QStringLiteral("Senha errada."));
    tecla(w, Qt::Key_F7);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(linhas(w), QStringLiteral("001 002"));
    fechar(w);
}

// Follows one sale through its whole life: item 2 struck out, saving declined and then accepted,
// the stored rows read, the sale reopened from the picker and finally cancelled. Each stage relies
// on the state left by the one before.
TEST_F(AdmVendaBalcaoTest, F11SavesTheSaleAsWaitingAndF4ReopensItWithoutItsCancelledItems)
{
    TfrmVendaBalcao *w = comDoisItens();
    ASSERT_NE(w, nullptr);
    w->BloquearCliente(false);
    filho<TEditEx>(w, "edtNome")->setText(QStringLiteral("JOSE"));
    // Typed with punctuation on purpose: the stored value checked below holds only the digits,
    // 12345678909.
    filho<TEditEx>(w, "edtCpfCnpj")->setText(QStringLiteral("123.456.789-09"));
    {
        TScriptedUser u;
        // The two expectations are used in order: F7 takes the item number 2, then F11 gets its
        // question answered No.
        u.expectInput(QStringLiteral("2"), true).expectMessage(QStringLiteral("Deseja gravar a venda?"), IUserInteraction::IdNo);
        tecla(w, Qt::Key_F7);
        tecla(w, Qt::Key_F11);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(linhas(w), QStringLiteral("001 002x"));   // No keeps the sale in the window
        u.expectMessage(QStringLiteral("Deseja gravar a venda?"), IUserInteraction::IdYes);
        tecla(w, Qt::Key_F11);
        EXPECT_TRUE(u.allConsumed());
    }
    EXPECT_EQ(w->Itens().rowCount(), 0);
    EXPECT_FALSE(w->VendaAberta());
    // The rollback discards whatever is still uncommitted on this connection, so the queries below
    // can find only what the save really committed.
    db.conexao().Rollback();
    // Date and time are compared to the second, so this relies on the test clock standing at that
    // moment.
    EXPECT_EQ(db.scalar("SELECT CONCAT(status, ' ', tipo, ' ', razaoSocial, ' ', cpfCnpj, ' ', dtVenda, ' ', hrVenda) FROM vendas"),
              QStringLiteral("A ESP JOSE 12345678909 2026-03-10 09:00:00"));
    // The struck-out item is written too, flagged S. It is therefore the reopening, not the
    // saving, that leaves it out.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(idItem, cancelado) ORDER BY idItem) FROM itens_vendas"), QStringLiteral("1N,2S"));

    Escolha e;
    // Row 0 of the picker is to be chosen. The responder has to be in place before F4, since the
    // picker opens during the key press; caption and ids are read back from the same object
    // afterwards.
    e.linha = 0;
    responder(e);
    tecla(w, Qt::Key_F4);
    EXPECT_EQ(e.caption, QStringLiteral("Lista auxiliar de Vendas"));
    EXPECT_EQ(e.ids.size(), 1);
    EXPECT_EQ(linhas(w), QStringLiteral("001"));
    // Only item 001 came back, so the total is its 8,00 and no longer includes the 5,00 of the
    // cancelled item.
    EXPECT_EQ(texto(w, "lblTotal"), QStringLiteral("8,00"));
    EXPECT_EQ(filho<TEditEx>(w, "edtNome")->text(), QStringLiteral("JOSE"));
    EXPECT_TRUE(w->VendaAberta());
    EXPECT_TRUE(filho<TEditEx>(w, "edtNome")->isEnabled());

    // The reopened sale cancelled: nothing of it is left open.
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja cancelar esta venda?"), IUserInteraction::IdYes);
    tecla(w, Qt::Key_F8);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(w->Itens().rowCount(), 0);
    db.conexao().Rollback();
    // Cancelling a reopened sale changes the status of its row; the row itself stays in the table.
    EXPECT_EQ(db.scalar("SELECT status FROM vendas"), VendaStatus::letra(TStatusVenda::svCancelada));
    fechar(w);
}

// Three ways to press a key that must leave the database untouched: saving when every item is
// cancelled, declining to cancel the open sale, and asking for an earlier sale where there is
// none.
TEST_F(AdmVendaBalcaoTest, NothingToSaveOrCancelAsksOnlyWhatThePartAsks)
{
    struct Caso {
        const char *nome;
        // `itens` starts the case with the two-item sale, otherwise with an empty window;
        // `cancelados` strikes out both items before the key is pressed.
        bool itens, cancelados;
        Qt::Key tecla;
        QStringList perguntas;   // answered Yes
        int linhas;              // left in the window
    };
    // In the first case F11 must not even ask, and both struck-out rows stay in the grid, hence 2.
    // In the last the answer is Yes, yet there is no earlier sale to act on, so the case ends
    // without any further box.
    const Caso casos[] = {
        {"saving with every item cancelled", true, true, Qt::Key_F11, {}, 2},
        {"F8 on an open sale answered No", true, false, Qt::Key_F8, {}, 2},
        {"F8 on an empty window of a non-fiscal station", false, false, Qt::Key_F8, {"Deseja cancelar venda anteriores?"}, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = c.itens ? comDoisItens() : abrir();
        ASSERT_NE(w, nullptr);
        // The items are cancelled on the sale object directly, which spares the case the F7
        // prompts; the totals are then refreshed by hand.
        if (c.cancelados)
            for (int i = 0; i < 2; ++i) w->Venda()->CancelItem(w->Venda()->GetDados()->Itens[i]);
        w->AtualizarTotais();
        TScriptedUser u;
        if (c.tecla == Qt::Key_F8 && c.itens) u.expectMessage(QStringLiteral("Deseja cancelar esta venda?"), IUserInteraction::IdNo);
        for (const QString &p : c.perguntas) u.expectMessage(p, IUserInteraction::IdYes);
        tecla(w, c.tecla);
        EXPECT_TRUE(u.allConsumed());
        // allConsumed() proves that the scripted questions came; this count proves that no others
        // did. The cases expect 0, 1 and 1 boxes.
        EXPECT_EQ(u.seen().size(), (c.tecla == Qt::Key_F8 && c.itens ? 1 : 0) + c.perguntas.size());
        EXPECT_EQ(w->Itens().rowCount(), c.linhas);
        EXPECT_EQ(committed(), QStringLiteral("vendas=0 itens_vendas=0 movimentacao=0 contas=0 livro_caixa=0"));
        fechar(w);
    }
}

// Walks the shift through its states in order: closing is refused while none is open, opening
// works with the supply declined, and closing is refused again once a waiting sale exists.
TEST_F(AdmVendaBalcaoTest, OpeningTheRegisterAndItsClosingRefusedWhenClosedOrWithTheOnlyShiftAndAWaitingSale)
{
    config("InfoGeral", "ControleDoCaixa", "True");
    ASSERT_TRUE(db.conexao().Commit());
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("O Caixa já está fechado."));
        w->FechamentodeCaixa1Click();
        EXPECT_TRUE(u.allConsumed());
    }
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja fazer o suprimento?"), IUserInteraction::IdNo);
        w->AberturadeCaixa1Click();
        EXPECT_TRUE(u.allConsumed());
    }
    // A waiting sale placed straight into the table, with the same status A and type ESP that F11
    // stores. It is committed before the closing is tried.
    ASSERT_TRUE(db.runSql("INSERT INTO vendas (idVenda, status, tipo) VALUES (90, 'A', 'ESP');"));
    ASSERT_TRUE(db.conexao().Commit());
    TScriptedUser u;
    u.expectMessage(QStringLiteral("O Caixa não pode ser fechado porque ainda há vendas em aberto."));
    w->FechamentodeCaixa1Click();
    EXPECT_TRUE(u.allConsumed());
    // A shift without an exit time is an open one. Exactly one proves both that the opening
    // created it and that the refused closing left it open.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NULL"), QStringLiteral("1"));
    fechar(w);
}

// The supply after the opening is only for whom holds its right: without it the opening asks
// nothing and posts nothing; with it "Sim" opens the supply window.
TEST_F(AdmVendaBalcaoTest, OpeningTheRegisterOffersTheSupplyOnlyWithItsRight)
{
    config("InfoGeral", "ControleDoCaixa", "True");
    ASSERT_TRUE(db.conexao().Commit());
    logar(false);
    // Rights are granted per window name and action name, so this user gets the opening alone. The
    // grant is committed before the window is opened, and the two assertions on the actions
    // confirm the starting point.
    acesso->Conceder(acesso->IdUsuario(), QStringLiteral("frmVendaBalcao"), QStringLiteral("AberturadeCaixa1"));
    ASSERT_TRUE(db.conexao().Commit());
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    QAction *abertura = w->MenuADM()->findChild<QAction *>(QStringLiteral("AberturadeCaixa1"));
    ASSERT_TRUE(abertura->isEnabled());
    ASSERT_FALSE(w->MenuADM()->findChild<QAction *>(QStringLiteral("Suprimento1"))->isEnabled());
    {
        TScriptedUser u;
        abertura->trigger();
        EXPECT_TRUE(u.seen().isEmpty());
        // Neither a question nor a modal window may follow the opening; the queries below then
        // show that the shift was opened all the same and that no cash entry was posted.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    db.conexao().Rollback();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NULL"), QStringLiteral("1"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM livro_caixa"), QStringLiteral("0"));
    fechar(w);

    // Removes the shift opened above so that the register counts as closed again and the same
    // opening can be repeated with the second right granted.
    ASSERT_TRUE(db.runSql("DELETE FROM entrada_operadores;"));
    ASSERT_TRUE(db.conexao().Commit());
    acesso->Conceder(acesso->IdUsuario(), QStringLiteral("frmVendaBalcao"), QStringLiteral("Suprimento1"));
    ASSERT_TRUE(db.conexao().Commit());
    w = abrir();
    ASSERT_NE(w, nullptr);
    bool suprimento = false;
    // Armed before the action is triggered, because the supply window opens inside that call.
    // Rejecting it lets the call return; the flag, captured by reference, shows that the window
    // really appeared.
    quandoAbrir<TfrmSuprimento>([&suprimento](TfrmSuprimento *j) {
        suprimento = true;
        j->reject();
    });
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja fazer o suprimento?"), IUserInteraction::IdYes);
    w->MenuADM()->findChild<QAction *>(QStringLiteral("AberturadeCaixa1"))->trigger();
    EXPECT_TRUE(u.allConsumed());
    EXPECT_TRUE(suprimento);
    fechar(w);
}

namespace {
// Adds the prize redemption to the scripted client: it records the arguments it was given and then
// fails, so the test can see both that the call was made and that its exception does not escape
// the menu.
class TTEFMenu : public TTEFRoteirizado {
public:
    QStringList resgates;
    bool TransacaoResgatePremio(const QString &cupom, const QString &controle) override
    {
        resgates << cupom + QLatin1Char('|') + controle;
        throw EMavoError(QStringLiteral("cliente fora do ar"));
    }
};
}

TEST_F(AdmVendaBalcaoTest, TEFMenuReprintsRedeemsAndCancelsAndSwallowsTheClientsErrors)
{
    auto tef = std::make_shared<TTEFMenu>();
    tef->comprovantes[QString()] = {QStringLiteral("COMPROVANTE ADMINISTRATIVO")};
    InstanciaTEF = tef;
    // This setting lives in a shared configuration object and not in the window, which is why the
    // test switches it off again at its end.
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    TScriptedUser u;
    // The redemption, second of the three, throws. The cancellation after it must still run, and
    // the user must see no box for the failure.
    for (const char *nome : {"ReimprimirTransao1", "ResgatedePrmio1", "CancelarUltimaTransao1"})
        w->MenuTEF()->findChild<QAction *>(QString::fromLatin1(nome))->trigger();
    EXPECT_TRUE(u.seen().isEmpty());
    EXPECT_EQ(tef->reimpressoes, 1);
    // The recorded form is coupon, a bar, then control: the coupon is "0" and nothing follows the
    // bar, so the menu passes an empty control.
    EXPECT_EQ(tef->resgates, QStringList{QStringLiteral("0|")});
    EXPECT_EQ(tef->cancelamentos, 1);
    EXPECT_TRUE(impresso().contains(QStringLiteral("COMPROVANTE ADMINISTRATIVO")));
    fechar(w);
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
}

// Goes through the cash items of the menu in three states: shift closed, shift open without a
// password, and shift open with a password that is answered wrongly.
TEST_F(AdmVendaBalcaoTest, CashItemsOfTheADMMenuOpenTheirWindowsBehindTheShiftAndThePassword)
{
    config("InfoGeral", "ControleDoCaixa", "True");
    ASSERT_TRUE(db.conexao().Commit());
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    // Only the end of the message; the expectation matches a part of the text, so what precedes it
    // is not checked.
    const QString fechado = QStringLiteral("está fechado, por favor execute a abertura do caixa.");
    // Inside this test the name hides the fixture's item(), which adds a product; here it triggers
    // an action of the ADM menu.
    const auto item = [w](const char *nome) { w->MenuADM()->findChild<QAction *>(QString::fromLatin1(nome))->trigger(); };
    {
        // A closed shift stops every item that needs it, before any password.
        TScriptedUser u;
        for (const char *nome : {"VisualizarCaixa1", "Suprimento1", "Sangria1", "Despesa1"}) {
            u.expectMessage(fechado);
            item(nome);
        }
        EXPECT_TRUE(u.allConsumed());
    }
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja fazer o suprimento?"), IUserInteraction::IdNo);
        // Opens the shift that the remaining steps need; the supply is declined so that its window
        // does not appear yet.
        w->AberturadeCaixa1Click();
        ASSERT_TRUE(u.allConsumed());
    }
    struct Caso {
        const char *item;
        // Called just before the action is triggered, so that only the handler of the expected
        // window is armed.
        std::function<void()> janela;   // expects the window and closes it
    };
    QStringList abertas;
    // Builds the `janela` of a case. The pointer argument is always null and only carries the
    // window type, which T recovers. The returned function arms the handler when it is called, not
    // when the table is built. The list is captured by reference, so it has to outlive the cases.
    const auto espera = [&abertas](auto *tipo, const char *nome) {
        using T = std::remove_pointer_t<decltype(tipo)>;
        return [&abertas, nome] {
            quandoAbrir<T>([&abertas, nome](T *j) {
                abertas << QString::fromLatin1(nome);
                // These two members are read only for the withdrawal window, hence the
                // compile-time branch. Opened from the menu it must carry no total and no closing
                // flag; otherwise an extra entry lands in the list and the comparison after the
                // loop fails.
                if constexpr (std::is_same_v<T, TfrmSangria>)
                    if (!j->ValorTotal.isZero() || j->fFechamentoCaixa) abertas << QStringLiteral("sangria em fechamento");
                j->reject();
            });
        };
    };
    const Caso casos[] = {
        {"VisualizarCaixa1", espera(static_cast<TfrmVisualizarCaixa *>(nullptr), "visualizar")},
        {"Suprimento1", espera(static_cast<TfrmSuprimento *>(nullptr), "suprimento")},
        {"Sangria1", espera(static_cast<TfrmSangria *>(nullptr), "sangria")},
        {"Despesa1", espera(static_cast<TfrmLancaDespesa *>(nullptr), "despesa")},
        {"ReimprimirSuprimentoSangria1", espera(static_cast<TfrmReimprimirSuprimentoSangria *>(nullptr), "reimprimir")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.item);
        TScriptedUser u;
        c.janela();
        item(c.item);
        EXPECT_TRUE(u.allConsumed());
    }
    // One entry per case in the order of the table: a window that failed to open, opened twice or
    // belonged to another item would change the list.
    EXPECT_EQ(abertas, (QStringList{"visualizar", "suprimento", "sangria", "despesa", "reimprimir"}));
    // A refused password opens neither the view nor the withdrawal.
    senha(QStringLiteral("4321"));
    TScriptedUser u;
    for (const char *nome : {"VisualizarCaixa1", "Sangria1"}) {
        u.expectPassword(QStringLiteral("1111")).expectMessage(QStringLiteral("Senha errada."));
        item(nome);
    }
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    fechar(w);
}

namespace {
// An emitter loading, cancelling and printing stored notes from a script; it records what it
// was asked.
class TEmissorCancelamento : public TEmissorRoteirizado {
public:
    // Calls in the order received. The tests compare the whole list, so a missing, extra or
    // misplaced call shows up.
    QStringList pedidos;
    TReturnInteger resposta;   // of CancelarNFe
    TEmissorCancelamento()
    {
        // Acceptance is the default; a case that wants a refusal overwrites the flag, the code and
        // the message.
        resposta.HasError = false;
        resposta.Value = 135;
    }
    TReturnBoolean CarregarPelaChave(EmissorNFe::TTipoXML, const QString &chave, const QString &) override
    {
        // Only the last two digits of the key are kept, which is enough to tell that the chosen
        // sale was loaded: the fixture's key gives "carregar 90".
        pedidos << QStringLiteral("carregar ") + chave.right(2);
        TReturnBoolean r;
        r.HasError = false;
        r.Value = true;
        return r;
    }
    TReturnInteger CancelarNFe(const QString &motivo) override
    {
        // The reason is recorded exactly as it arrives, so that trimming done by the window can be
        // seen.
        pedidos << QStringLiteral("cancelar ") + motivo;
        return resposta;
    }
    // The authority's situation: found authorised, not cancelled, as every emitter looks it up.
    TReturnBoolean VerificarCancelamento() override
    {
        TReturnBoolean r;
        r.HasError = false;
        r.Value = false;
        return r;
    }
    bool GravarEvento(EmissorNFe::TTipoXML, const QString &) override
    {
        pedidos << QStringLiteral("evento");
        return true;
    }
    void Imprimir() override { pedidos << QStringLiteral("imprimir"); }
    // Recorded with other words than the normal print, so a test can tell which of the two
    // documents came out.
    void ImprimirCancelado() override { pedidos << QStringLiteral("imprimir cancelamento"); }
};

// The earlier sale issued as the NFC-e or CF-e of key "...90", on the scripted emitter and SAT.
class CancelamentoAnteriorTest : public VendaAnteriorTest {
protected:
    // Shared with the global instance set in SetUp, so the test can still read what the device was
    // asked.
    std::shared_ptr<TSatRoteirizado> sat = std::make_shared<TSatRoteirizado>();
    // Handed out below by plain address: the fixture keeps ownership, and the same object serves
    // every window of a test. Its record has to be cleared between cases.
    TEmissorCancelamento emissor;
    QTemporaryDir pasta;
    // 42 + 2 = 44 characters, the length of an access key, ending in the 90 seen in the recorded
    // calls.
    const QString chave = QStringLiteral("3").repeated(42) + QStringLiteral("90");

    void SetUp() override
    {
        VendaAnteriorTest::SetUp();
        // A failed assertion in the base leaves only the base's SetUp, so it has to be checked
        // here before going on.
        if (HasFatalFailure()) return;
        // Registered after the base has made its sale, so the emitter's record holds nothing from
        // that sale.
        EmissorNFe::Registrar([this](EmissorNFe::TTipoVendaXML, TConexao &, EmissorNFe::TTipoOperacao) { return &emissor; });
        InstanciaSat = sat;
        TConfigSATBlo::GetInstance().Sat().SetDiretorioXML(pasta.path());
    }
    void TearDown() override
    {
        // Drops the global's hold on the scripted device before the base tears down its own state.
        InstanciaSat.reset();
        VendaAnteriorTest::TearDown();
    }
    // Hides the two-argument version and always issues the earlier sale under this fixture's key.
    TfrmVendaBalcao *estacao(TTipoEmissaoDocumento tipo) { return VendaAnteriorTest::estacao(tipo, chave); }
    // The folder is year and month of the emission, 202603 for a sale in March 2026. Both the
    // cancel and the reprint are expected to look for the file under exactly this path.
    QString arquivoCFe() const { return pasta.path() + QStringLiteral("/CF-e/Aut/202603/") + chave + QStringLiteral("-cfe.xml"); }
    void gravarCFe()
    {
        // Opening a file for writing does not create its folders, so they are made first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(arquivoCFe()).path()));
        QFile f(arquivoCFe());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<CFe/>");
    }
};
}

// Runs the cancel of an earlier sale from F8 to the committed rows: question, picker, reason,
// authority, stored event, print. Each case stops the chain at a different point and compares how
// far the emitter was called.
TEST_F(CancelamentoAnteriorTest, AnEarlierNFCeIsCancelledAtTheAuthorityWithAReasonOfFifteenCharactersOrMore)
{
    // Taken before estacao() marks the movement as issued. It can match the later readings only
    // because a sale finished by F6 already has that movement status.
    const QString emitida = situacao();
    const QString motivo = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
    struct Caso {
        const char *nome;
        bool recusada;                // the authority refuses the event
        QStringList respostas;        // to "Informe o motivo do cancelamento." (empty: prompt cancelled)
        QStringList mensagens;        // after the reason
        QStringList pedidos;
        // `cancelada` refers to the three committed statuses, `limpa` to the window; they are kept
        // apart because the window can be cleared without the rows changing.
        bool cancelada, limpa;        // the rows committed as cancelled; the window cleared
    };
    // "CURTO DEMAIS 1" has 14 characters, one too few, so the prompt returns. The next answer has
    // blanks around it, yet the emitter receives the bare 26-character reason. The successful case
    // has to stay last: estacao() resets only the movement, while the sale and its receivable
    // would remain cancelled for any case after it.
    const Caso casos[] = {
        {"the reason prompt cancelled", false, {}, {}, {}, false, false},
        {"refused by the authority", true, {motivo},
         {QStringLiteral("501 - Rejeição: Prazo de Cancelamento Superior ao Previsto na Legislação")},
         {"carregar 90", "cancelar " + motivo}, false, false},
        {"14 characters asked again, then cancelled and printed", false, {"CURTO DEMAIS 1", "  " + motivo + "  "},
         {QStringLiteral("NFCe cancelada com sucesso, deseja imprimir o cancelamento?")},
         {"carregar 90", "cancelar " + motivo, "evento", "imprimir cancelamento"}, true, true},
    };
    TConfigIni::GetInstance().SetImpComprovante(false);
    {
        // A reason longer than the event holds is refused with the limit and asked again.
        TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe);
        ASSERT_NE(w, nullptr);
        TScriptedUser u;
        // 256 characters is one over the limit. After the message the prompt comes back, and
        // cancelling it ends the operation.
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
            .expectInput(QStringLiteral("M").repeated(256), true)
            .expectMessage(QStringLiteral("O motivo do cancelamento deve ter no máximo 255 caracteres."))
            .expectInput(QString(), false);
        // The picker opens during the key press, so its answer has to be armed beforehand.
        escolher();
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        // The reason is settled before the emitter is used at all: not even the note has been
        // loaded.
        EXPECT_TRUE(emissor.pedidos.isEmpty());
        fechar(w);
    }
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        emissor.pedidos.clear();
        emissor.resposta.HasError = c.recusada;
        // The box shown to the user joins code and message, giving "501 - Rejeição: ...".
        emissor.resposta.Value = c.recusada ? 501 : 135;
        emissor.resposta.Mensage =
            c.recusada ? QStringLiteral("Rejeição: Prazo de Cancelamento Superior ao Previsto na Legislação") : QString();
        TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe);
        ASSERT_NE(w, nullptr);
        w->BloquearCliente(false);
        // A marker typed by hand: it survives unless the window is cleared, which is how `limpa`
        // is checked.
        filho<TEditEx>(w, "edtNome")->setText(QStringLiteral("NAO APAGAR"));
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes);
        // A case without answers still gets the prompt; false makes the script cancel it.
        if (c.respostas.isEmpty()) u.expectInput(QString(), false, QStringLiteral("Informe o motivo do cancelamento."));
        for (const QString &r : c.respostas) u.expectInput(r, true, QStringLiteral("Informe o motivo do cancelamento."));
        for (const QString &m : c.mensagens) u.expectMessage(m, IUserInteraction::IdYes);
        escolher();
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(emissor.pedidos, c.pedidos);
        // The letters are those of the sale, the movement and the receivable, in that order; a
        // successful cancel must change all three.
        EXPECT_EQ(situacao(), c.cancelada ? QStringLiteral("C C C") : emitida);
        EXPECT_EQ(filho<TEditEx>(w, "edtNome")->text().isEmpty(), c.limpa);
        fechar(w);
    }
    TConfigIni::GetInstance().SetImpComprovante(true);
}

// Covers the point where the authority has already cancelled the note but the local update fails.
// The user must be told with the key, the log must keep that key, and the local changes must be
// undone together.
TEST_F(CancelamentoAnteriorTest, ALocalFailureAfterTheAuthorityCancelledIsShownWithTheKeyLoggedAndUndoneAlone)
{
    const QString emitida = situacao();
    db.conexao().Rollback();
    // The trigger makes every update of a sale row fail with a recognisable text. estacao() still
    // works under it because it updates only the movement.
    ASSERT_TRUE(db.runSql("DELIMITER //\nCREATE TRIGGER recusa_venda BEFORE UPDATE ON vendas FOR EACH ROW"
                          " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'venda recusada'; END//\nDELIMITER ;\n"));
    TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe);
    ASSERT_NE(w, nullptr);
    TScriptedUser u;
    // The expected text stops at the line break; the cause that follows it is checked separately
    // below. No print question is scripted, since a failed cancel must not offer the print.
    u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
        .expectInput(QStringLiteral("CLIENTE DESISTIU DA COMPRA"), true)
        .expectMessage(QStringLiteral("A NFC-e ") + chave + QStringLiteral(" foi cancelada na Sefaz, mas a venda não pôde ser cancelada:\r"));
    escolher();
    tecla(w, Qt::Key_F8);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_TRUE(u.seen().last().text.contains(QStringLiteral("venda recusada"))) << u.seen().last().text.toStdString();
    // The event is stored even though the sale could not be updated, and nothing is printed.
    EXPECT_EQ(emissor.pedidos, (QStringList{"carregar 90", "cancelar CLIENTE DESISTIU DA COMPRA", "evento"}));
    // The movement was cancelled before the sale's update was refused: the next commit must not
    // carry it.
    ASSERT_TRUE(db.conexao().Commit());
    EXPECT_EQ(situacao(), emitida);
    fechar(w);
    // Removed at once, so that later updates of sales are not refused as well.
    ASSERT_TRUE(db.runSql("DROP TRIGGER recusa_venda"));
    QFile log(ArquivoLogErro());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(chave));
}

// The counterpart for a CF-e: no reason is asked, and the device cancels from the stored XML file.
// The three cases are a missing file, a refusal by the device and a success.
TEST_F(CancelamentoAnteriorTest, AnEarlierCFeIsCancelledOnTheDeviceFromItsStoredFile)
{
    const QString emitida = situacao();
    struct Caso {
        const char *nome;
        bool arquivo, recusado;
        QStringList mensagens;
        bool cancelada, limpa;
    };
    // The order matters. The first case needs the file to be absent, and once written it stays in
    // the folder for the others; the last one changes the sale for good. A refusal leaves the rows
    // as issued but clears the window, while a missing file leaves both as they were.
    const Caso casos[] = {
        {"no stored file", false, false, {QStringLiteral("Arquivo XML não encontrado")}, false, false},
        {"refused by the device", true, true, {QStringLiteral("Erro ao cancelar CFe\r7007 - Cupom já cancelado")}, false, true},
        {"cancelled and printed", true, false, {QStringLiteral("CFe cancelado com sucesso, deseja imprimir o cancelamento?")}, true, true},
    };
    TConfigIni::GetInstance().SetImpComprovante(false);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.arquivo) gravarCFe();
        sat->cancelados.clear();
        sat->impressosCancelados.clear();
        // Only the success flag, the code and the text vary with the case; code and text reappear
        // in the box as "7007 - Cupom já cancelado".
        sat->cancelamento = {!c.recusado, true, c.recusado ? 7007 : 7000,
                             c.recusado ? QStringLiteral("Cupom já cancelado") : QStringLiteral("Cupom cancelado com sucesso")};
        TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::CFe);
        ASSERT_NE(w, nullptr);
        w->BloquearCliente(false);
        filho<TEditEx>(w, "edtNome")->setText(QStringLiteral("NAO APAGAR"));
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes);
        for (const QString &m : c.mensagens) u.expectMessage(m, IUserInteraction::IdYes);
        escolher();
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        // The device must receive the full path of the stored file, and must not be called at all
        // when that file is missing.
        EXPECT_EQ(sat->cancelados, c.arquivo ? QStringList{arquivoCFe()} : QStringList{});
        EXPECT_EQ(sat->impressosCancelados.size(), c.cancelada ? 1 : 0);
        EXPECT_EQ(situacao(), c.cancelada ? QStringLiteral("C C C") : emitida);
        EXPECT_EQ(filho<TEditEx>(w, "edtNome")->text().isEmpty(), c.limpa);
        fechar(w);
    }
    TConfigIni::GetInstance().SetImpComprovante(true);
}

// Reprints the same sale twice under different kinds: first as an NFC-e, loaded by its key through
// the emitter, then as a CF-e, printed by the device from its file.
TEST_F(CancelamentoAnteriorTest, ReimprimirVendaPrintsTheChosenNFCeByKeyAndTheCFeFromItsStoredFile)
{
    {
        TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe);
        ASSERT_NE(w, nullptr);
        TScriptedUser u;
        reimprimir(w);
        EXPECT_TRUE(u.seen().isEmpty());
        EXPECT_EQ(emissor.pedidos, (QStringList{"carregar 90", "imprimir"}));
        fechar(w);
        // estacao() switches the NFC-e on but does not switch it off for a CF-e, so the setting is
        // removed before the station changes kind.
        ASSERT_TRUE(db.runSql("DELETE FROM configuracoes WHERE grupo = 'NFCE';"));
    }
    TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::CFe);
    ASSERT_NE(w, nullptr);
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Arquivo XML não encontrado"));
        reimprimir(w);
        EXPECT_TRUE(u.allConsumed());
    }
    // The file is written while the window stays open: the second attempt must find it, so the
    // path is looked up at each reprint.
    gravarCFe();
    TScriptedUser u;
    reimprimir(w);
    EXPECT_TRUE(u.seen().isEmpty());
    EXPECT_EQ(sat->impressos, QStringList{arquivoCFe()});
    fechar(w);
}

// An open pop-up menu keeps its keys, with or without a sale: Down and Enter run the item it
// reaches; Esc closes only the menu, and the window and its sale stay as they were.
TEST_F(AdmVendaBalcaoTest, AnOpenMenuTakesItsOwnKeysDownEnterRunsTheItemEscClosesOnlyIt)
{
    config("NFCe", "ativado", "True");   // the ADM menu shows "Reimprimir Venda"
    // Gives the F2 menu a table to choose; its id, 4, is what the window must report afterwards.
    ASSERT_TRUE(db.runSql("INSERT INTO tabela_precos (idTabelaPreco, nome, status) VALUES (4, 'ATACADO', 'A');"));
    ASSERT_TRUE(db.conexao().Commit());
    auto tef = std::make_shared<TTEFRoteirizado>();
    tef->reimpressaoOk = false;
    InstanciaTEF = tef;
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    struct Caso {
        const char *nome;
        QString abrir;     // a key's name or a code-field command
        int descidas;      // Down presses to the item
    };
    const Caso casos[] = {
        {"F9, ADM", QStringLiteral("F9"), 1},
        {"command A, ADM", QStringLiteral("A"), 1},
        {"F10, TEF", QStringLiteral("F10"), 1},
        {"F2, price tables", QStringLiteral("F2"), 2},
    };
    // 2 sale states x 4 ways to open a menu x 2 endings make 16 windows, each opened and closed on
    // its own.
    for (bool comVenda : {false, true}) {
        for (const Caso &c : casos) {
            SCOPED_TRACE(std::string(c.nome) + (comVenda ? ", with a sale" : ", without a sale"));
            for (bool escolher : {true, false}) {
                TfrmVendaBalcao *w = comVenda ? comDoisItens() : abrir();
                ASSERT_NE(w, nullptr);
                // Keeps the window's periodic work from running while events are processed below.
                w->TimerServico().stop();
                const auto abrirMenu = [&] {
                    if (c.abrir == QLatin1String("F9")) tecla(w, Qt::Key_F9);
                    else if (c.abrir == QLatin1String("F10")) tecla(w, Qt::Key_F10);
                    else if (c.abrir == QLatin1String("F2")) tecla(w, Qt::Key_F2);
                    else digitar(w, c.abrir);
                    // Yields null when no pop-up is open or when it is not a menu; the assertion
                    // after the call stops the test in both cases.
                    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
                };
                QMenu *menu = abrirMenu();
                ASSERT_NE(menu, nullptr);
                TScriptedUser u;
                bool reimpressao = false;
                if (escolher) {
                    // Only the ADM menu leads to a window that has to be closed. With the other
                    // menus, or with Esc, no handler is armed.
                    if (c.abrir == QLatin1String("F9") || c.abrir == QLatin1String("A"))
                        quandoAbrir<TfrmReimprimirCFe>([&reimpressao](TfrmReimprimirCFe *d) {
                            reimpressao = true;
                            d->reject();
                        });
                    for (int i = 0; i < c.descidas; ++i) QTest::keyClick(menu, Qt::Key_Down);
                    QTest::keyClick(menu, Qt::Key_Return);
                } else {
                    QTest::keyClick(menu, Qt::Key_Escape);
                }
                // Lets work queued by the menu run before the results are read.
                QCoreApplication::processEvents();
                EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join("|").toStdString();
                EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
                // Fatal on purpose: the window is used below, which makes no sense if Esc or Enter
                // had closed it.
                ASSERT_TRUE(aberta());
                EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), comVenda ? 2 : 0);
                EXPECT_EQ(linhas(w), comVenda ? QStringLiteral("001 002") : QString());
                // The effect of the chosen item must appear exactly when Enter was pressed, and
                // must be absent after Esc.
                if (c.abrir == QLatin1String("F9") || c.abrir == QLatin1String("A")) EXPECT_EQ(reimpressao, escolher);
                if (c.abrir == QLatin1String("F10")) EXPECT_EQ(tef->reimpressoes, escolher ? 1 : 0);
                if (c.abrir == QLatin1String("F2")) EXPECT_EQ(w->GetIdTabelaPreco(-2), escolher ? 4 : 0);
                // The client is shared by all rounds, so its counter goes back to zero for the
                // next one.
                tef->reimpressoes = 0;
                fechar(w);
            }
        }
    }
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
}

// The item grid follows the sale: with 60 items the last row is in sight, and so it is when the
// saved sale is opened again.
TEST_F(AdmVendaBalcaoTest, TheItemGridKeepsTheLastItemInSightAlsoAfterAReopen)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 60; ++i) item(w, 10, "1");
    auto *grade = filho<QTableView>(w, "grdItens");
    // The rectangle of the row's first cell has to lie wholly inside the viewport, so a row cut
    // off at the edge does not count as visible.
    const auto visivel = [grade](int linha) {
        return grade->viewport()->rect().contains(grade->visualRect(grade->model()->index(linha, 0)));
    };
    // Makes sure the check means something: more than one row fits but not all 60, so the last and
    // the first cannot both be in sight.
    EXPECT_GT(w->LinhasVisiveis(), 1);
    EXPECT_LT(w->LinhasVisiveis(), 60);
    EXPECT_TRUE(visivel(59));
    EXPECT_FALSE(visivel(0));

    ASSERT_FALSE(w->Venda()->Gravar().HasError);
    ASSERT_FALSE(w->Venda()->Confirmar().HasError);
    // The id is read before the window is cleared, because the reopening below needs it.
    const qint64 id = w->Venda()->GetDados()->IdVenda;
    w->LimparTela(true);
    w->AbrirVenda(id, false, false);
    // Fatal, because the visibility checks below use row 59, which exists only if all 60 items
    // came back.
    ASSERT_EQ(grade->model()->rowCount(), 60);
    EXPECT_TRUE(visivel(59));
    EXPECT_FALSE(visivel(0));
    fechar(w);
}
