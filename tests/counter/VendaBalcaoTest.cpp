// The counter-sale window: set-up from the settings, keys and rights, the notice, the customer
// panel, full screen and closing.
#include "VendaBalcaoFixture.h"
#include "core/DeviceWait.h"
#include "sat/ConfigSat.h"
#include "support/TEFRoteirizado.h"

#include <QFile>
#include <QMenu>
#include <QPushButton>

namespace {
// Reads the Base role of the widget's palette, so the locking test can compare a field's
// background with the locked colour by value.
QColor fundo(const QWidget *w) { return w->palette().color(QPalette::Base); }
}

// Each row writes its settings first, then opens a new window and compares the emission type and
// the visibility of buttons, menu items and spacers with the row's expectations. The settings have
// to be in place before abrir(), because the checks look at the window as it stands right after
// opening.
TEST_F(VendaBalcaoTest, SettingsChooseTheDocumentKindAndTheButtonsShown)
{
    // The fields from nfce to modoVenda are inputs, those from tipo to linha3 are expected
    // results. The rows are filled by position, so a field added or moved here must be added or
    // moved in each row too.
    struct Caso {
        const char *nome;
        bool nfce;
        int sat;
        QString uf;
        bool controleCaixa, tefAtivo, tefCliente;
        int modoVenda;
        TTipoEmissaoDocumento tipo;
        bool mfe, adm, reimprimir, itensCaixa, tef, tabela, linha3;
    };
    using T = TTipoEmissaoDocumento;
    // The rows differ in few inputs so that a failure points at one rule. Device 1 gives a CFe
    // marked as MF-e in CE, while device 2 gives the same in SP. modoVenda 2 takes the price table
    // button away, and the third row then stays only if another button needs it, as in the last
    // row, where ADM is shown.
    const Caso casos[] = {
        {"nothing fiscal, no cash control", false, 0, "SP", false, false, false, 0, T::dNaoFiscal, false, false, false, false, false, true, true},
        {"NFC-e wins over a SAT device", true, 1, "SP", false, false, false, 0, T::NFCe, false, true, true, false, false, true, true},
        {"SAT device in CE is an MF-e", false, 1, "CE", false, false, false, 0, T::CFe, true, true, true, false, false, true, true},
        {"the Integrador is an MF-e anywhere", false, 2, "SP", false, false, false, 0, T::CFe, true, true, true, false, false, true, true},
        {"cash control shows ADM with its cash items", false, 0, "SP", true, false, false, 0, T::dNaoFiscal, false, true, false, true, false, true, true},
        {"TEF on without a client: no TEF button", false, 0, "SP", false, true, false, 0, T::dNaoFiscal, false, false, false, false, false, true, true},
        {"TEF on with a client", false, 0, "SP", false, true, true, 0, T::dNaoFiscal, false, false, false, false, true, true, true},
        {"wholesale-retail mode and nothing else: the third row goes", false, 0, "SP", false, false, false, 2, T::dNaoFiscal, false, false, false, false, false, false, false},
        {"wholesale-retail mode with ADM", false, 0, "SP", true, false, false, 2, T::dNaoFiscal, false, true, false, true, false, false, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // All inputs are written again for each row, including the ones that are off. The database
        // and the settings instances live through the whole loop, so a value left out would carry
        // over from the row before.
        config("NFCe", "ativado", c.nfce ? "True" : "False");
        config("InfoGeral", "ControleDoCaixa", c.controleCaixa ? "True" : "False");
        config("InfoGeral", "ModoVenda", c.modoVenda);
        TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(c.sat);
        TConfigIni::GetInstance().TEF().SetAtivarTEF(c.tefAtivo);
        // TEF has two conditions: the setting and a client instance. A row with the setting on and
        // no client expects no TEF button, so the instance is dropped here as well as created.
        if (c.tefCliente) InstanciaTEF = std::make_shared<TTEFRoteirizado>();
        else InstanciaTEF.reset();
        DadosEmpresa.UF = c.uf;
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetTipoEmissao(), c.tipo);
        EXPECT_EQ(w->MFE(), c.mfe);
        EXPECT_EQ(filho(w, "btnFuncoesADM")->isVisible(), c.adm);
        EXPECT_EQ(w->findChild<QAction *>("ReimprimirVenda1")->isVisible(), c.reimprimir);
        for (const char *item : {"AberturadeCaixa1", "FechamentodeCaixa1", "VisualizarCaixa1", "Suprimento1", "Sangria1",
                                 "Despesa1", "ReimprimirSuprimentoSangria1"})
            EXPECT_EQ(w->findChild<QAction *>(item)->isVisible(), c.itensCaixa) << item;
        EXPECT_EQ(filho(w, "btnTEF")->isVisible(), c.tef);
        EXPECT_EQ(filho(w, "btnTabelaPreco")->isVisible(), c.tabela);
        EXPECT_EQ(filho(w, "pnlLinha3")->isVisible(), c.linha3);
        // A spacer is expected only between two visible neighbours. With cash control on, the
        // price table button and ADM are both shown, so this one is visible; in the first row
        // neither ADM nor TEF is there, and it must be hidden even though the price table button
        // is shown.
        EXPECT_EQ(filho(w, "spcTabelaPreco")->isVisible(), c.tabela && (c.adm || c.tef));
        EXPECT_EQ(filho(w, "spcADM")->isVisible(), c.adm && c.tef);
        EXPECT_TRUE(filho(w, "btnFinalizarVenda")->isEnabled());
        // Esc closes the window, but its deletion is deferred. Delivering the pending deletions
        // here makes sure the next row gets a window built from its own settings; the assertion
        // stops the test if the old one is still registered.
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        ASSERT_FALSE(aberta());
    }
}

// Opens the window once for each default-table setting and reads the popup menu: its order, the
// one checked entry, the bold font that goes with the check, and the table id the window reports.
TEST_F(VendaBalcaoTest, PriceTableMenuFollowsTheTablesAndTheDefaultSetting)
{
    // Table 4 is inserted before table 2, and ATACADO sorts before VAREJO by name. The expected
    // menu order, 2 and then 4, can therefore come neither from insertion order nor from the
    // names.
    ASSERT_TRUE(db.runSql("INSERT INTO tabela_precos (idTabelaPreco, nome) VALUES (4, 'ATACADO'), (2, 'VAREJO');"));
    struct Caso { const char *nome; QString padrao; QString marcado; int id; };
    // A setting that names no existing table, such as "9", must fall back to the first item and id
    // 0, the same result as no setting at all.
    const Caso casos[] = {
        {"no setting: the first item", QString(), "Padrão [0]", 0},
        {"a table", "4", "ATACADO [4]", 4},
        {"all tables", "T", "Todos [T]", -2},
        {"a table that is gone: the first item", "9", "Padrão [0]", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        config("InfoGeral", "idPrecoPadraoVenda", c.padrao);
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        QStringList itens;
        QString marcado;
        for (QAction *a : w->findChild<QMenu *>("pTabelaPreco")->actions()) {
            itens << a->text();
            if (a->isChecked()) {
                marcado = a->text();
                EXPECT_TRUE(a->font().bold());
            } else {
                EXPECT_FALSE(a->font().bold());
            }
        }
        EXPECT_EQ(itens, QStringList({"Padrão [0]", "VAREJO [2]", "ATACADO [4]", "Todos [T]"}));
        EXPECT_EQ(marcado, c.marcado);
        EXPECT_EQ(w->GetIdTabelaPreco(-2), c.id);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
    // With no table left, "Padrão" must stand alone. This last window is left open; TearDown
    // closes whatever forms remain.
    ASSERT_TRUE(db.runSql("DELETE FROM tabela_precos;"));
    TfrmVendaBalcao *w = abrir();
    QStringList itens;
    for (QAction *a : w->findChild<QMenu *>("pTabelaPreco")->actions()) itens << a->text();
    EXPECT_EQ(itens, QStringList({"Padrão [0]"})) << "no tables, no \"Todos\"";
}

// Rights and the creator disable buttons; the keys and commands that run their handlers then do
// nothing either.
TEST_F(VendaBalcaoTest, KeysOnDisabledButtonsDoNothing)
{
    // Both restrictions are set before the window opens: the setting blocks the finishing button,
    // and the login replaces SetUp's master with an operator who has no rights.
    TConfigIni::GetInstance().SetBloquearFinalizacao(true);
    logar(false);
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(filho(w, "btnFinalizarVenda")->isEnabled());
    for (const char *b : {"btnTabelaPreco", "btnVendas", "BtnCacelaItem", "BtnCancel", "btnGravar"})
        EXPECT_FALSE(filho(w, b)->isEnabled()) << b;
    for (const char *a : {"AberturadeCaixa1", "Sangria1", "CancelarUltimaTransao1"})
        EXPECT_FALSE(w->findChild<QAction *>(a)->isEnabled()) << a;
    EXPECT_FALSE(filho(w, "btnGravar")->isVisible()) << "\"Gravar\" is shown exactly when it may act";
    EXPECT_FALSE(filho(w, "spcGravar")->isVisible());

    // F2 is the key of the price table button, which is disabled here, so the popup must stay
    // closed.
    tecla(w, Qt::Key_F2);
    EXPECT_FALSE(w->findChild<QMenu *>("pTabelaPreco")->isVisible());

    // The customer button is not among those disabled above, so the test disables it by hand. F5
    // and the typed command "E15" both lead to the customer, and both must respect the button's
    // state.
    filho(w, "btnCliente")->setEnabled(false);
    Escolha lista;
    responder(lista);
    tecla(w, Qt::Key_F5);
    digitar(w, "E15");
    // A list opened through a queued event would appear only now. Without this pass through the
    // event loop, the check that no list was seen could succeed too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(lista.visto);
    EXPECT_EQ(w->Venda()->GetDados()->Cliente->Idpessoa(), 0);
    EXPECT_TRUE(filho<TEditEx>(w, "edtNome")->text().isEmpty());

    // A master operator has every right.
    logar(true);
    // The new login does not act on the window already open as far as this test is concerned: it
    // is closed and opened again, and the checks are made on the window created under the master.
    tecla(w, Qt::Key_Escape);
    fecharPendentes();
    w = abrir();
    EXPECT_TRUE(filho(w, "btnTabelaPreco")->isEnabled());
    EXPECT_TRUE(filho(w, "btnGravar")->isVisible());
    tecla(w, Qt::Key_F2);
    QMenu *menuPrecos = w->findChild<QMenu *>("pTabelaPreco");
    EXPECT_TRUE(menuPrecos->isVisible());
    // An open popup takes the keyboard and mouse input, so it is closed before the fixture tears
    // the windows down.
    menuPrecos->close();
}

// Combines the cash control setting with the state of the operator's shift and reads the notice
// label after opening. Without cash control the register counts as open although no shift exists.
TEST_F(VendaBalcaoTest, NoticeSaysWhetherTheRegisterIsOpen)
{
    // turno is a piece of SQL put in as the shift's closing time. Empty means no shift row at all,
    // NULL a shift still open, and a quoted date a shift already closed.
    struct Caso { const char *nome; bool controle; QString turno; QString aviso; };
    const Caso casos[] = {
        {"no cash control", false, QString(), "CAIXA ABERTO"},
        {"cash control, no shift", true, QString(), "CAIXA FECHADO"},
        {"cash control, the operator's shift open", true, "NULL", "CAIXA ABERTO"},
        {"cash control, the shift closed", true, "'2026-03-10 08:00:00'", "CAIXA FECHADO"},
    };
    // The shift is inserted under the id of the operator logged in by SetUp, and for register 1,
    // which SetUp makes the station's own.
    const QString operador = Operador::IdOperador();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        config("InfoGeral", "ControleDoCaixa", c.controle ? "True" : "False");
        // Leaves at most one shift per row and frees id 1 for the insert below.
        ASSERT_TRUE(db.runSql("DELETE FROM entrada_operadores;"));
        if (!c.turno.isEmpty())
            ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO entrada_operadores (idEntradaOperador, idCaixa, idOprAbertura, dtHrEntrada,"
                                                 " dtHrSaida) VALUES (1, 1, %1, '2026-03-10 07:00:00', %2);")
                                      .arg(operador, c.turno)));
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(texto(w, "lblAviso"), c.aviso);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
}

// Types a customer command into the code field and checks the notice, the list, the sale's
// customer and the panel. Failed and cancelled searches must leave no customer and an empty panel,
// and in every row the code field ends up empty with the focus back on it.
TEST_F(VendaBalcaoTest, CustomerByCommandOrList)
{
    struct Caso {
        const char *nome;
        QString comando;
        int linha;                // the row taken in the list; -1 cancels; -2: no list expected
        QString mensagem;         // expected notice
        int cliente;
        QString nomeCliente, cpf, cidade, uf, bairro, numero;
        Currency desconto;
    };
    const Caso casos[] = {
        {"E15 takes customer 15 at once", "E15", -2, QString(), 15, "MARIA DA SILVA", "12345678909", "CAMPINAS", "SP", "CENTRO", "10", 5},
        {"lower case works too", "e16", -2, QString(), 16, "PADARIA BOM PAO LTDA", "11222333000181", "SAO PAULO", "SP", "MOOCA", "20", 0},
        {"an unknown id", "E99", -2, "O cliente 99 não foi encontrado", 0, {}, {}, {}, {}, {}, {}, 0},
        {"an inactive customer is nobody", "E17", -2, "O cliente 17 não foi encontrado", 0, {}, {}, {}, {}, {}, {}, 0},
        {"a supplier is no customer", "E18", -2, "O cliente 18 não foi encontrado", 0, {}, {}, {}, {}, {}, {}, 0},
        {"not a number finds nobody", "EA", -2, "O cliente A não foi encontrado", 0, {}, {}, {}, {}, {}, {}, 0},
        {"E alone opens the list", "E", 1, QString(), 16, "PADARIA BOM PAO LTDA", "11222333000181", "SAO PAULO", "SP", "MOOCA", "20", 0},
        {"the list cancelled", "E", -1, QString(), 0, {}, {}, {}, {}, {}, {}, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        TScriptedUser user;
        // The expected message and the answer to the list must be set up before typing, because
        // the command runs as soon as digitar() sends Enter.
        if (!c.mensagem.isEmpty()) user.expectMessage(c.mensagem);
        Escolha lista;
        lista.linha = c.linha;
        if (c.linha != -2) responder(lista);
        digitar(w, c.comando);
        EXPECT_TRUE(user.allConsumed());
        if (!c.mensagem.isEmpty()) EXPECT_EQ(user.seen().value(0).caption, "Lista auxiliar de Cliente");
        EXPECT_EQ(lista.visto, c.linha != -2);
        if (lista.visto) {
            EXPECT_EQ(lista.caption, "Lista auxiliar de Cliente");
            // Customers 17 and 18 are also missing from the list, so it applies the same limits as
            // the search by id.
            EXPECT_EQ(lista.ids, QList<qint64>({15, 16}));
        }
        EXPECT_EQ(w->Venda()->GetDados()->Cliente->Idpessoa(), c.cliente);
        EXPECT_EQ(filho<TEditEx>(w, "edtNome")->text(), c.nomeCliente);
        EXPECT_EQ(filho<TEditEx>(w, "edtCpfCnpj")->text(), c.cpf);
        EXPECT_EQ(filho<TEditEx>(w, "edtCidade")->text(), c.cidade);
        EXPECT_EQ(filho<TEditEx>(w, "edtUF")->text(), c.uf);
        EXPECT_EQ(filho<TEditEx>(w, "EdtBairro")->text(), c.bairro);
        EXPECT_EQ(filho<TEditEx>(w, "edtNumero")->text(), c.numero);
        EXPECT_EQ(w->PercentDesconto(), c.desconto);
        EXPECT_TRUE(codigo(w)->text().isEmpty());
        EXPECT_EQ(focado(), codigo(w));
        // The panel stays locked even after a customer has been filled in.
        EXPECT_TRUE(filho<TEditEx>(w, "edtNome")->isReadOnly());
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
}

// Locks, unlocks and locks again on the same window, so that the test also shows that unlocking
// undoes every visible sign of the lock and that locking works a second time.
TEST_F(VendaBalcaoTest, LockingColoursFieldsAndTheCityButton)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    const QColor bloqueado(215, 228, 242);
    const char *seguem[] = {"edtNome", "edtCpfCnpj", "EdtBairro", "edtLogradouro", "edtNumero"};
    for (bool bloquear : {true, false, true}) {
        SCOPED_TRACE(bloquear ? "locked" : "unlocked");
        w->BloquearCliente(bloquear);
        for (const char *nome : seguem) {
            TEditEx *e = filho<TEditEx>(w, nome);
            EXPECT_EQ(fundo(e) == bloqueado, bloquear) << nome;
            EXPECT_EQ(e->focusPolicy() == Qt::StrongFocus, !bloquear) << nome;
            EXPECT_EQ(e->hasFrame(), !bloquear) << nome;
            // clear() works on a read-only field too, so each field starts empty. The text "12" is
            // used because the key filters let digits through in all these fields; an empty result
            // therefore comes from the lock and not from a filter. QTest sends the keys straight
            // to the field, so the result does not depend on the focus policy either.
            e->clear();
            e->setFocus();
            QTest::keyClicks(e, "12");
            EXPECT_EQ(e->text().isEmpty(), bloquear) << nome;
        }
        EXPECT_EQ(filho(w, "btnCidade")->isEnabled(), !bloquear);
        EXPECT_FALSE(filho<TEditEx>(w, "edtVale")->isReadOnly()) << "the voucher number is always typed";
    }
}

// Types a mix of wanted and unwanted characters into each field and compares what is left. Two
// fields also turn letters into capitals.
TEST_F(VendaBalcaoTest, KeyFiltersOfTheCustomerAndCodeFields)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    // The customer fields take no keys while locked, so they are unlocked first.
    w->BloquearCliente(false);
    struct Caso { const char *campo; QString digitado, fica; };
    // In the code field, "3*ab,c/e.f-gipvxz9" loses b, the hyphen, x and z, and the letters that
    // stay become capitals. The number field keeps digits and hyphens: "12-a/B3" leaves "12-3".
    const Caso casos[] = {
        {"edtCpfCnpj", "12a.3-4/5", "12345"},
        {"edtNumero", "12-a/B3", "12-3"},
        {"edtNome", "ana-1", "ANA-1"},
        {"edtLancamento", "3*ab,c/e.f-gipvxz9", "3*A,C/E.FGIPV9"},   // "." for a quantity such as "1.500*"
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.campo);
        TEditEx *e = filho<TEditEx>(w, c.campo);
        e->clear();
        e->setFocus();
        QTest::keyClicks(e, c.digitado);
        EXPECT_EQ(e->text(), c.fica);
        // Backspace also arrives as a key press, so the filter has to let it through: "12345" must
        // become "1234".
        QTest::keyClick(e, Qt::Key_Backspace);
        EXPECT_EQ(e->text(), c.fica.chopped(1));
        EXPECT_EQ(w->FocusControl(), e) << "the last entry field is remembered";
        e->clear();
    }
}

// The city button is pressed twice on one window: the first list is cancelled and must change
// nothing, the second is answered and must fill both the sale's customer and the panel. The focus
// shows the result as well: the name after a cancel, the district after a choice.
TEST_F(VendaBalcaoTest, CityListFillsTheCustomerOrLeavesItAlone)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    w->BloquearCliente(false);
    // Points into the data of the window's sale, which owns the customer. It is valid only while
    // that sale is in place, and here the same sale is used for both clicks.
    TPessoaDto *cliente = w->Venda()->GetDados()->Cliente;
    {
        // The block ends the first answer's life before the second one is set up.
        Escolha lista;
        lista.linha = -1;
        responder(lista);
        qobject_cast<QPushButton *>(filho(w, "btnCidade"))->click();
        EXPECT_EQ(lista.caption, "Lista auxiliar de Cidades");
        EXPECT_TRUE(cliente->Codcidade.isEmpty());
        EXPECT_TRUE(filho<TEditEx>(w, "edtCidade")->text().isEmpty());
        EXPECT_EQ(focado(), filho(w, "edtNome"));
    }
    Escolha lista;
    lista.linha = 0;
    responder(lista);
    qobject_cast<QPushButton *>(filho(w, "btnCidade"))->click();
    EXPECT_EQ(cliente->Codcidade, "3509502");
    EXPECT_EQ(cliente->Cidade, "CAMPINAS");
    EXPECT_EQ(cliente->Uf, "SP");
    EXPECT_EQ(filho<TEditEx>(w, "edtCidade")->text(), "CAMPINAS");
    EXPECT_EQ(filho<TEditEx>(w, "edtUF")->text(), "SP");
    EXPECT_EQ(focado(), filho(w, "EdtBairro"));
}

// One sale with a single cancelled item is used for both halves. Esc is refused first; then only
// the order number is set, and the same key closes the window.
TEST_F(VendaBalcaoTest, EscRefusesWhileTheSaleHasItemsEvenCancelledOnesUnlessADeliveryOrder)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    auto item = std::make_unique<TItemVendaDto>();
    item->IdProduto = 1;
    item->Qtde = 1;
    item->ValUn = 2;
    // The sale takes ownership of the item in the next step, which leaves the unique_ptr empty.
    // The plain pointer is kept so that the item can still be named when cancelling it.
    TItemVendaDto *i = item.get();
    w->Venda()->AddItem(std::move(item));
    w->Venda()->CancelItem(i);
    {
        TScriptedUser user;
        user.expectMessage("Existe uma venda em aberto. Finalize a venda ou cancele antes de sair.");
        tecla(w, Qt::Key_Escape);
        // Pending deletions are delivered before looking, so that a close that was wrongly
        // accepted would show up as a missing window.
        fecharPendentes();
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(user.seen().value(0).caption, "Venda Balcão");
        EXPECT_TRUE(aberta());
    }
    w->SetIdQmc(1);
    // Set to true by hand so that the last check proves that closing resets the flag, and does not
    // just find the value SetUp gave it.
    bEmOperacao = true;
    tecla(w, Qt::Key_Escape);
    fecharPendentes();
    EXPECT_FALSE(aberta());
    EXPECT_FALSE(bEmOperacao);
}

// Tries the ways a subwindow is usually closed from outside: its own close(), Alt+F4, Ctrl+F4 and
// the area's closeAllSubWindows(). The form must survive them all, since leaving goes through the
// window's own Esc handling.
TEST_F(VendaBalcaoTest, TheWindowManagerClosesNothingAndNeitherDoesAltF4)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    // The MDI area wraps the form in a QMdiSubWindow, which is the form's parent and the one that
    // carries the frame, the system menu and the close event.
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(sub->systemMenu(), nullptr);
    // close() returns false when the close event is not accepted.
    EXPECT_FALSE(sub->close());
    QTest::keyClick(codigo(w), Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(codigo(w), Qt::Key_F4, Qt::ControlModifier);
    principal.findChild<QMdiArea *>()->closeAllSubWindows();
    fecharPendentes();
    EXPECT_TRUE(aberta());
    EXPECT_EQ(TMDI::instance().FindForm("TfrmVendaBalcao"), w);
}

// Compares the main window before and after: abrir() has already switched to full screen, and
// closing with Esc must undo it.
TEST_F(VendaBalcaoTest, FullScreenHidesTheMenuAndClosingGivesItBack)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->EmTelaCheia());
    // The menu is squeezed to height 0 by its size limits, so closing has to lift the maximum
    // again. QWIDGETSIZE_MAX is Qt's value for no limit.
    EXPECT_EQ(menu->height(), 0);
    EXPECT_TRUE(principal.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(filho(w, "pnlCabecalho")->height(), 105);
    EXPECT_TRUE(qobject_cast<QMdiSubWindow *>(w->parentWidget())->isMaximized());
    tecla(w, Qt::Key_Escape);
    fecharPendentes();
    EXPECT_FALSE(aberta());
    EXPECT_EQ(menu->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_FALSE(principal.windowFlags() & Qt::FramelessWindowHint);
    // Qt hides a window when its flags change, so it must be shown again after the border comes
    // back.
    EXPECT_TRUE(principal.isVisible());
}

// Leaves an uncommitted row on the connection and two menu actions with the window, then closes
// it. The row must be gone and the actions must have their shortcuts.
TEST_F(VendaBalcaoTest, ClosingRollsBackWhatIsUncommittedAndHandsTheMenuKeysBack)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    // The window gets only pointers to these local actions, so it has to be closed before the test
    // body ends. They start without a shortcut, which means the keys found at the end were set
    // after they were handed over.
    QAction processo("Processos"), contas("Contas");
    w->SetMenuProcesso(&processo);
    w->SetMenuContas(&contas);
    // The query runs on the same connection as the window and is not committed, so a rollback on
    // that connection removes the row. Counting on the same connection is what makes the test
    // exact: an uncommitted row would still be visible here.
    QSqlQuery q(db.conexao().database());
    ASSERT_TRUE(q.exec("INSERT INTO tabela_precos (idTabelaPreco, nome) VALUES (77, 'PELA METADE')"));
    tecla(w, Qt::Key_Escape);
    fecharPendentes();
    ASSERT_FALSE(aberta());
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM tabela_precos WHERE idTabelaPreco = 77") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_EQ(processo.shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(contas.shortcut(), QKeySequence(Qt::Key_F11));
}

// An unplugged scale must not stop the selling: one warning, and the window opens.
TEST_F(VendaBalcaoTest, AScaleWhosePortIsMissingWarnsOnceAndTheWindowOpens)
{
    // The scale's model and port are set before opening, since the connection is tried while
    // abrir() runs.
    TConfigIni::GetInstance().Balanca().SetModelo(TFxBALModelo::balENQ);
    TConfigIni::GetInstance().Balanca().SetPorta("/dev/ttyMavoNaoExiste0");
    TScriptedUser user;
    user.expectMessage("TBalancaFx.Conectar: ");
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(user.allConsumed());
    EXPECT_EQ(user.seen().size(), 1);
    // The mask keeps only bits 4 to 7 of the message flags, so button choices and other bits do
    // not matter. The value here is 48, whereas the failed service check expects 16.
    EXPECT_EQ(user.seen().value(0).flags & 0xF0, 48);
    EXPECT_EQ(user.seen().value(0).caption, "Venda Balcão");
    EXPECT_TRUE(aberta());
}

// Runs the service check by calling the timer's handler directly, so the test does not wait for
// the timer. The scripted emitter counts the calls, and the rows cover the check switched off,
// answered, failed and interrupted by an exception.
TEST_F(VendaBalcaoTest, ServiceCheckAsksTheEmitterOnceOnlyWithNFCe)
{
    TEmissorRoteirizado emissor;
    // Starts with the kind that is not expected, so that toNFe can only come from a request made
    // by the window.
    EmissorNFe::TTipoVendaXML pedido = EmissorNFe::TTipoVendaXML::toNFCe;
    // The function keeps references to the local emitter and to pedido and hands out the emitter's
    // address without giving up ownership. It is therefore replaced by an empty one before the
    // test body ends.
    EmissorNFe::Registrar([&](EmissorNFe::TTipoVendaXML tipo, TConexao &, EmissorNFe::TTipoOperacao) -> IEmissorNFe * {
        pedido = tipo;
        return &emissor;
    });
    struct Caso { const char *nome; bool nfce, ok, lancar; int consultas; QString mensagem; };
    const Caso casos[] = {
        {"NFC-e off: not asked", false, false, false, 0, QString()},
        {"service up: silent", true, true, false, 1, QString()},
        {"service down: one message", true, false, false, 1, "Erro ao verificar comunicação com o servidor da Sefaz.\rsem resposta"},
        {"an emitter error is swallowed", true, false, true, 1, QString()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        config("NFCe", "ativado", c.nfce ? "True" : "False");
        // The emitter serves all rows, so its counter and its scripted answer are reset each time.
        emissor.consultas = 0;
        emissor.lancar = c.lancar;
        emissor.servico = TReturnBoolean();
        emissor.servico.HasError = !c.ok;
        emissor.servico.Value = c.ok;
        emissor.servico.Mensage = c.ok ? QString() : QStringLiteral("sem resposta");
        TScriptedUser user;
        if (!c.mensagem.isEmpty()) user.expectMessage(c.mensagem);
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        // The timer is started on opening in every row, even with NFC-e off; the handler is what
        // decides whether to ask.
        EXPECT_TRUE(w->TimerServico().isActive());
        EXPECT_TRUE(w->TimerServico().isSingleShot());
        EXPECT_EQ(w->TimerServico().interval(), 500);
        w->TimerServicoTimer();
        // Calling the handler must also stop the timer, otherwise it would fire later and ask a
        // second time.
        EXPECT_FALSE(w->TimerServico().isActive());
        EXPECT_EQ(emissor.consultas, c.consultas);
        if (c.consultas) EXPECT_EQ(pedido, EmissorNFe::TTipoVendaXML::toNFe);
        EXPECT_TRUE(user.allConsumed());
        if (!c.mensagem.isEmpty()) EXPECT_EQ(user.seen().value(0).flags & 0xF0, 16);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
    // During a device wait the connection is the waiting operation's: the check waits for its end.
    {
        config("NFCe", "ativado", "True");
        emissor.consultas = 0;
        emissor.lancar = false;
        emissor.servico = TReturnBoolean();
        emissor.servico.HasError = false;
        emissor.servico.Value = true;
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        {
            // The wait lasts as long as this guard exists. Inside it the handler must ask nothing
            // and leave the timer running for a new try; after the block the same call asks once
            // and leaves it stopped.
            DeviceWait::TDeviceWaitGuard espera;
            w->TimerServicoTimer();
            EXPECT_EQ(emissor.consultas, 0);
            EXPECT_TRUE(w->TimerServico().isActive());
        }
        w->TimerServicoTimer();
        EXPECT_EQ(emissor.consultas, 1);
        EXPECT_FALSE(w->TimerServico().isActive());
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
    // No emitter registered: nothing to ask, nothing said.
    EmissorNFe::Registrar({});
    // NFC-e stays on, so the silence comes from the missing emitter and not from the setting.
    config("NFCe", "ativado", "True");
    TScriptedUser user;
    TfrmVendaBalcao *w = abrir();
    w->TimerServicoTimer();
    EXPECT_TRUE(user.seen().isEmpty());
}

// Clears the screen with one open and one settled card transaction on the list, and checks what is
// undone, what is emptied and what is kept for the next sale.
TEST_F(VendaBalcaoTest, ClearingUndoesPendingCardTransactionsAndKeepsTheFee)
{
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    // The test shares the client with the global instance and keeps its own pointer to read the
    // counters afterwards.
    auto tef = std::make_shared<TTEFRoteirizado>();
    InstanciaTEF = tef;
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    const QString arquivo = home.file("ListaTransacoesEfetuadas.ini");
    QFile f(arquivo);
    // The file is created empty beforehand, so that its absence after clearing proves it was
    // deleted.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    tef->GetTransacoesEfetuadas().ArquivoDeDados = arquivo;
    tef->efetuada("111", true);
    // Only this transaction, entered with false, is expected to be undone. The list is emptied and
    // its file removed all the same, including the entry for 111.
    tef->efetuada("222", false);
    w->SetValorTaxa(Currency(5));
    w->SetPercentTaxa(Currency(10));
    filho<TEditEx>(w, "edtNome")->setText("JOSE");
    w->LimparTela(true);
    EXPECT_EQ(tef->finalizaTransacao, 1);
    EXPECT_EQ(tef->desfeitas, QStringList({"222"}));
    EXPECT_EQ(tef->GetTransacoesEfetuadas().Count(), 0);
    EXPECT_FALSE(QFile::exists(arquivo));
    EXPECT_EQ(w->ValorTaxa(), Currency(5));
    EXPECT_EQ(w->PercentTaxa(), Currency(10));
    EXPECT_TRUE(filho<TEditEx>(w, "edtNome")->text().isEmpty());
    EXPECT_EQ(texto(w, "lblTotal"), "0,00");
    // Nothing pending: nothing undone.
    tef->efetuada("333", true);
    // The counter adds up over both calls, so a value still at 1 means that this second clearing
    // finished no transaction.
    w->LimparTela(true);
    EXPECT_EQ(tef->finalizaTransacao, 1);
}
