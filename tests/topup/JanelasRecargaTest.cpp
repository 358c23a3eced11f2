#include "StandinClient.h"
#include "TopupFixture.h"
#include "access/ControleAcesso.h"
#include "core/BaseConfig.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/DataModule.h"
#include "core/ErrorLog.h"
#include "core/Globais.h"
#include "core/MachineId.h"
#include "printers/MiniImpressora.h"
#include "topup/FrmListaPendentes.h"
#include "topup/FrmListaProdutos.h"
#include "topup/FrmOperadoras.h"
#include "topup/FrmVendaRecarga.h"
#include "topup/RegistrarJanelas.h"
#include "ui/MDI.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// The four windows in a main-window area, on the test database, the logged-in operator ANA and
// the stand-in receipt printer; the clock stands still unless a wait moves it.
class TopupWindowsTest : public TopupTest {
public:
    // The date matters to the tests: the pending window asks for dataConsulta=20261216 and shows
    // 16/12/2026. The time only moves forward through waits, which lets a test measure the waiting
    // without spending it.
    TManualClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0))};
    std::unique_ptr<QMdiArea> area;
    std::unique_ptr<TStandinPrinterProcess> printer;

    void SetUp() override
    {
        TopupTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the rest would run on a half-built fixture.
        if (HasFatalFailure()) return;
        Clock::install(&clock);
        ArquivoConfig = home.file("loja.cfg");
        // The path is set before the old instance is dropped, so the one GetInstance creates next
        // starts with the test's own file and not with settings kept from another test.
        TConfigIni::DeleteInstance();
        SetSerialMaquinaOverride(QStringLiteral("MAQ-TESTE"));
        // The windows reach the database through this module, so lending it the fixture's
        // connection puts their postings where linhas and livroCaixa look. TearDown takes the
        // connection back before the module is deleted.
        TDM1::GetInstance().UsarConexao(&db.conexao());
        // Plain messages need no script; the tests read them afterwards from messages(). Questions
        // still get their answers through expectTimed and expectMessage.
        user->allowUnexpectedMessages(true);
        // Both values come back in the checks: 5 in the caixa column of the cash book, ANA as
        // usuario_local in the sale request.
        Operador::Definir(QStringLiteral("5"), QStringLiteral("ANA"));
        DadosEmpresa = TEmpresa();
        DadosEmpresa.RazaoSocial = QStringLiteral("LOJA TESTE LTDA");
        DadosEmpresa.CNPJ = QStringLiteral("11222333000181");
        DadosEmpresa.Logradouro = QStringLiteral("DAS FLORES");
        DadosEmpresa.Bairro = QStringLiteral("CENTRO");
        DadosEmpresa.Numero = QStringLiteral("120");
        DadosEmpresa.Cidade = QStringLiteral("FORTALEZA");
        DadosEmpresa.UF = QStringLiteral("CE");
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "INSERT INTO tipo_pg (codTipoPg, descricao) VALUES ('01', 'DINHEIRO'), ('02', 'CHEQUE');"
            "INSERT INTO contas_caixa (codContasCaixa, descricao, tipo, tipoLancamento, tpTransferencia) VALUES ('1.01', 'RECARGAS', 'L', 'C', 0);")));
        // A sale is refused while either of these two settings is missing. The account 1.01 has to
        // exist in contas_caixa, filled just above, and returns as the second field of livroCaixa.
        config("CaixaRecarga", "1");
        config("ContasCaixaRegarca", "1.01");
        topup::registrarJanelas();
        area = std::make_unique<QMdiArea>();
        // Windows made by CriaForm go into this area, so it has to be set before the first one is
        // opened.
        TMDI::instance().SetFormPai(area.get());
        area->show();
        QApplication::setActiveWindow(area.get());
        printer = std::make_unique<TStandinPrinterProcess>(
            TestEnv::binaryDir() + QStringLiteral("/tools/receipt_printer_standin/receipt_printer_standin"), QStringLiteral("epson"));
        // Checked before porta() is used below, since the configuration needs the port of a
        // running process.
        ASSERT_TRUE(printer->started()) << printer->erro().toStdString();
        TConfigIni::GetInstance().MiniImpressora().SetFabricante(impEpsonPOS);
        TConfigIni::GetInstance().MiniImpressora().SetPorta(printer->porta());
    }
    // Undoes SetUp from the windows outwards: they are closed while the area, the connection and
    // the configuration still exist, and the database fixture goes last.
    void TearDown() override
    {
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
        area.reset();
        // Objects released with deleteLater normally wait for an event loop, and none runs here;
        // this carries out those deletions before the connection is taken away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        printer.reset();
        TDM1::GetInstance().UsarConexao(nullptr);
        TDM1::DeleteInstance();
        TConfigIni::DeleteInstance();
        ArquivoConfig.clear();
        ResetSerialMaquina();
        // The clock is a member of this fixture and dies with it, so it must not stay installed.
        Clock::install(nullptr);
        TopupTest::TearDown();
    }

    // Gives null when no such window is open, so the tests use it both to reach a window and to
    // tell whether it is still there.
    template <class T> T *janela(const char *classe) { return qobject_cast<T *>(TMDI::instance().FindForm(QString::fromLatin1(classe))); }
    // Looks the widget up by object name and type, so renaming a control in a window breaks the
    // tests at run time and not when compiling. A name that matches nothing gives null.
    template <class T> T *c(QWidget *w, const char *nome) { return w->findChild<T *>(QString::fromLatin1(nome)); }
    TfrmOperadoras *escolha()
    {
        // Windows are created by class name, which works because SetUp has called
        // registrarJanelas.
        TMDI::instance().CriaForm(QStringLiteral("TfrmOperadoras"));
        return janela<TfrmOperadoras>("TfrmOperadoras");
    }
    // The plan list of the operator, opened from the chooser by its key.
    TfrmListaProdutos *planos(Qt::Key tecla)
    {
        TfrmOperadoras *e = escolha();
        if (!e) return nullptr;
        // The key goes to the list widget, yet it picks the operator by its letter. For an
        // operator the catalogue lacks, no plan list opens and the result is null.
        QTest::keyClick(c<QListWidget>(e, "listBoxOperadoras"), tecla);
        return janela<TfrmListaProdutos>("TfrmListaProdutos");
    }
    // The sale dialog of the plan at `linha` in the operator's list, with the model item chosen.
    TfrmVendaRecarga *venda(Qt::Key tecla, int linha, int modelo = -2)
    {
        TfrmListaProdutos *p = planos(tecla);
        if (!p) return nullptr;
        auto *lista = c<QListWidget>(p, "listBoxProdutos");
        lista->setCurrentRow(linha);
        // Setting the row from code sends no click signal, so the handler is called directly to
        // make the window take up the plan.
        p->listBoxProdutosClick();
        // The default -2 leaves the model as the plan set it, because -1 is itself a combo box
        // state, that of nothing chosen. Item 0 is the ONLINE model.
        if (modelo > -2) c<QComboBox>(p, "cbModeloRecarga")->setCurrentIndex(modelo);
        // When the window refuses the plan, for instance one of both kinds with no model chosen,
        // no dialog opens and venda returns null.
        p->btnVenderClick();
        return janela<TfrmVendaRecarga>("TfrmVendaRecarga");
    }
    void digitar(QWidget *w, const QString &digitos)
    {
        // The keys go to the confirm button and not to the phone field, which shows that the
        // window itself collects digits wherever the focus is. The digit 7 becomes Key_0 + 7, that
        // is Key_7; the text must hold digits only.
        for (QChar d : digitos) QTest::keyClick(c<QPushButton>(w, "btnConfirmar"), Qt::Key(Qt::Key_0 + d.digitValue()));
    }
    // The table name is pasted into the statement because a bound parameter cannot stand for a
    // name; callers pass literals.
    int linhas(const char *tabela) { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(tabela))).toInt(); }
    // The request codes the stand-in received, in order ("1 5 6 6 7").
    QString codigos()
    {
        // The file names sort in order of arrival and carry the code as their second
        // dash-separated field. In the sequences below, 1 fetches the catalogue, 5 is an online
        // sale, 3 a PIN sale, 6 a status query, 7 a confirmation or undo and 8 the pending list.
        // Codes are single digits, which is what lets tests search the joined text for one
        // character.
        QStringList l;
        for (const QString &n : QDir(diario).entryList({"*-pedido.txt"}, QDir::Files, QDir::Name)) l << n.section('-', 1, 1);
        return l.join(' ');
    }
    QStringList impresso()
    {
        // Synchronises with the printer process before reading, so that a receipt just sent is
        // counted. The result covers everything printed since the process started, without blank
        // lines or outer spaces; column gaps inside a line stay and are compared.
        printer->sync();
        QStringList l = printer->textLines();
        for (QString &s : l) s = s.trimmed();
        l.removeAll(QString());
        return l;
    }
    QString livroCaixa()
    {
        // Joins one cash-book row into a single string to compare, such as 1|1.01|C|25.00|01|...,
        // with the amount cast to two decimals so that its stored scale does not matter. CONCAT_WS
        // leaves out NULL fields, so a missing value shows up as a shorter string. Meant for a
        // table holding one row.
        return db.scalar("SELECT CONCAT_WS('|', idCaixa, codContasCaixa, tipo, CAST(valor AS DECIMAL(10,2)), codTipoPg, historico) FROM livro_caixa");
    }
};
}

TEST_F(TopupWindowsTest, ChooserOpensOperatorsByTileKeyAndListAndTellsTheMissingOnes)
{
    iniciar();
    TfrmOperadoras *e = escolha();
    ASSERT_TRUE(e);
    auto *lista = c<QListWidget>(e, "listBoxOperadoras");
    ASSERT_EQ(lista->count(), 2);
    EXPECT_EQ(lista->item(0)->text().toStdString(), "VIVO");
    EXPECT_EQ(lista->item(1)->text().toStdString(), "CLARO");

    // The catalogue names it "CLARO": tile and key compare ignoring case.
    QTest::keyClick(lista, Qt::Key_C);
    TfrmListaProdutos *p = janela<TfrmListaProdutos>("TfrmListaProdutos");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Operadora().toStdString(), "CLARO");
    // Closed first, so that the next lookup can only find a list opened by the tile.
    TMDI::instance().ApagaForm(p);
    e->imgClaroClick();
    ASSERT_TRUE(janela<TfrmListaProdutos>("TfrmListaProdutos"));
    TMDI::instance().ApagaForm(janela<TfrmListaProdutos>("TfrmListaProdutos"));

    for (Qt::Key k : {Qt::Key_T, Qt::Key_O}) QTest::keyClick(lista, k);
    // The catalogue has neither operator, so each key ends in a message and no plan list opens.
    EXPECT_EQ(user->messages(), QStringList({"Operadora \"tim\" indisponível.", "Operadora \"oi\" indisponível."}));
    EXPECT_FALSE(janela<TfrmListaProdutos>("TfrmListaProdutos"));

    // With the focus on the list the list moves by itself, once; elsewhere the window moves it.
    lista->setFocus();
    ASSERT_TRUE(lista->hasFocus());
    lista->setCurrentRow(0);
    QTest::keyClick(lista, Qt::Key_Down);
    EXPECT_EQ(lista->currentRow(), 1);
    QTest::keyClick(lista, Qt::Key_Down);
    EXPECT_EQ(lista->currentRow(), 1);
    QTest::keyClick(lista, Qt::Key_Return);
    ASSERT_TRUE(janela<TfrmListaProdutos>("TfrmListaProdutos"));
    EXPECT_EQ(janela<TfrmListaProdutos>("TfrmListaProdutos")->Operadora().toStdString(), "CLARO");

    // Remembers how many messages there were, so that only those caused by the next click are
    // compared. The figures shown agree with each other: 5.000,00 less 4.321,10 available leaves
    // 678,90 open.
    const int antes = int(user->messages().size());
    e->bitBtnLimiteClick();
    EXPECT_EQ(user->messages().mid(antes),
              QStringList({"Limite: \r\nCrédito:      5.000,00\r\nDisponível:   4.321,10\r\nAntecipado:   0,00\r\nValor Aberto: 678,90\r\n"}));
}

TEST_F(TopupWindowsTest, UnreachableCatalogueClosesTheChooserARefusedOneLeavesItEmpty)
{
    // Built by hand, with no catalogue involved, for the ownership check at the end of the test.
    TRVOperadora nordeste;
    nordeste.Nome = QStringLiteral("TIM NORDESTE");
    auto plano = std::make_unique<TRVProduto>();
    plano->Nome = QStringLiteral("TIM 10");
    nordeste.Produtos.push_back(std::move(plano));

    // A reply that is no catalogue at all: the chooser closes after its message.
    iniciar({"--modo", "nao-xml"});
    TfrmOperadoras *e = escolha();
    ASSERT_TRUE(e);
    // The chooser does not close while it is being created, so escolha still returns it; the
    // closing waits as a posted event, which this delivers.
    QCoreApplication::sendPostedEvents(e);
    EXPECT_FALSE(janela<TfrmOperadoras>("TfrmOperadoras"));
    ASSERT_FALSE(user->messages().isEmpty());
    EXPECT_EQ(user->messages().last().toStdString(), "Configure corretamente os dados da operadora.");

    // A refused catalogue keeps the chooser open and empty.
    iniciar({"--modo", "erro"});
    // The second iniciar changes how the provider answers within the same test, and the new
    // chooser asks for the catalogue again.
    e = escolha();
    ASSERT_TRUE(e);
    EXPECT_EQ(user->messages().last().toStdString(), "Erro ao Obter Produtos: Falha");
    EXPECT_EQ(c<QListWidget>(e, "listBoxOperadoras")->count(), 0);
    e->imgTimClick();
    EXPECT_EQ(user->messages().last().toStdString(), "Operadora \"tim\" indisponível.");
    TMDI::instance().ApagaForm(e);

    // The plan list keeps its own copy of the plans the chooser handed it.
    TMDI::instance().CriaForm(QStringLiteral("TfrmListaProdutos"));
    auto *p = janela<TfrmListaProdutos>("TfrmListaProdutos");
    ASSERT_TRUE(p);
    p->SetOperadora(nordeste);
    // The plans are held by unique_ptr, so clearing the vector destroys them. A list that had kept
    // pointers to them would now read freed memory.
    nordeste.Produtos.clear();
    ASSERT_TRUE(p->ProdutoSelecionado());
    EXPECT_EQ(p->ProdutoSelecionado()->Nome.toStdString(), "TIM 10");
}

TEST_F(TopupWindowsTest, PlanListShowsLimitsOnlyForVariablePricesAndAsksTheModelOfEitherKind)
{
    iniciar();
    TfrmListaProdutos *p = planos(Qt::Key_V);
    ASSERT_TRUE(p);
    // isHidden tells whether the panel itself was hidden; isVisible would also be false whenever a
    // parent is not on screen.
    const auto visivel = [&](const char *n) { return !c<QWidget>(p, n)->isHidden(); };
    const auto texto = [&](const char *n) { return c<QLineEdit>(p, n)->text().toStdString(); };
    auto *modelo = c<QComboBox>(p, "cbModeloRecarga");
    // First plan selected on opening: AMBOS, fixed price.
    EXPECT_EQ(c<QListWidget>(p, "listBoxProdutos")->currentRow(), 0);
    EXPECT_EQ(texto("editValidade"), "30 DIAS");
    EXPECT_FALSE(visivel("panelValorMinimo"));
    EXPECT_TRUE(visivel("panelModeloRecarga"));
    // A plan of both kinds gets no default model, so the sale is stopped until the operator picks
    // one.
    EXPECT_EQ(modelo->currentIndex(), -1);
    p->btnVenderClick();
    EXPECT_EQ(user->messages().last().toStdString(),
              "Esse plano aceita vendas PIN e ONLINE.\r\nSelecione um dos dois modelos para essa venda.");
    EXPECT_FALSE(janela<TfrmVendaRecarga>("TfrmVendaRecarga"));

    // Down from outside the list selects the next plan: variable, ONLINE.
    c<QPushButton>(p, "btnVender")->setFocus();
    QTest::keyClick(c<QPushButton>(p, "btnVender"), Qt::Key_Down);
    EXPECT_EQ(c<QListWidget>(p, "listBoxProdutos")->currentRow(), 1);
    EXPECT_TRUE(visivel("panelValorMinimo") && visivel("panelValorMaximo") && visivel("panelValorInc"));
    EXPECT_EQ(texto("editValorMin"), "10");
    EXPECT_EQ(texto("editValorMax"), "100");
    EXPECT_EQ(texto("editValorInc"), "5");
    EXPECT_FALSE(visivel("panelModeloRecarga"));
    // For a plan of a single kind the window sets the model itself and hides the choice; ONLINE is
    // item 0.
    EXPECT_EQ(modelo->currentIndex(), 0);

    // An operator without plans: nothing to sell.
    TRVOperadora vazia;
    vazia.Nome = QStringLiteral("SEM PLANOS");
    p->SetOperadora(vazia);
    p->btnVenderClick();
    EXPECT_EQ(user->messages().last().toStdString(), "Selecione um plano para vender!");
}

TEST_F(TopupWindowsTest, OnlineSalePendingAtTheThirdQueryIsConfirmedPostedOnceAndPrinted)
{
    // The provider reports the sale as pending only at the third query, so the dialog has to keep
    // asking: three 6 codes before the 7 in the sequence below.
    iniciar({"--pendente-apos", "3"});
    TfrmVendaRecarga *v = venda(Qt::Key_V, 1);
    ASSERT_TRUE(v);
    auto *valor = c<QLineEdit>(v, "editValor");
    EXPECT_TRUE(valor->isEnabled());
    // Row 1 is the variable plan, and the amount starts at its minimum of 10.
    EXPECT_EQ(valor->text().toStdString(), "10,00");
    // Digits typed in the amount field go to the amount, not to the phone.
    valor->clear();
    valor->setFocus();
    ASSERT_TRUE(valor->hasFocus());
    QTest::keyClicks(valor, QStringLiteral("25,00"));
    EXPECT_EQ(valor->text().toStdString(), "25,00");
    c<QLineEdit>(v, "editTelefone")->setFocus();
    digitar(v, QStringLiteral("119"));
    EXPECT_EQ(c<QLineEdit>(v, "editTelefone")->text().toStdString(), "(11)9____-____");
    digitar(v, QStringLiteral("8765432199"));   // the 12th and 13th are ignored
    EXPECT_EQ(c<QLineEdit>(v, "editTelefone")->text().toStdString(), "(11)98765-4321");
    // Scripted ahead of the key press, because the question is asked and answered inside it.
    user->expectTimed(QStringLiteral("Confirma uma recarga?"), IUserInteraction::IdYes);
    QTest::keyClick(c<QPushButton>(v, "btnConfirmar"), Qt::Key_Return);

    EXPECT_EQ(codigos().toStdString(), "1 5 6 6 6 7");
    // Three queries take at least three seconds on the manual clock; the test itself does not
    // wait.
    EXPECT_EQ(clock.elapsedMs() >= 3000, true);
    // Body 0 is the catalogue request, body 1 the sale. The masked phone (11)98765-4321 is split
    // into ddd=11 and fone=987654321, and 25,00 is sent as 25.
    const QByteArray pedido = corpos()[1];
    EXPECT_TRUE(pedido.contains("&valor=25&ddd=11&fone=987654321&id_terminal=MAQ-TESTE&usuario_local=ANA&bitBoleto=1")) << pedido.toStdString();
    EXPECT_EQ(user->seen()[0].text.toStdString(), "Valor: R$ 25,00\rNúmero: (11)98765-4321\rConfirma uma recarga?");
    EXPECT_EQ(user->messages().mid(1), QStringList({"Venda Confirmada!\r\nAguarde a impressão do comprovante."}));
    EXPECT_EQ(linhas("contas"), 1);
    EXPECT_EQ(livroCaixa().toStdString(), "1|1.01|C|25.00|01|Venda de recarga: VIVO LIVRE | COD ONLINE: 9000000001");
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS('|', status, tpOrigem, tipo) FROM contas").toStdString(), "P|VEN|C");
    EXPECT_EQ(db.scalar("SELECT caixa FROM livro_caixa").toStdString(), "5");   // the operator
    // A finished sale closes its dialog and the plan list but leaves the chooser ready for the
    // next customer.
    EXPECT_FALSE(janela<TfrmVendaRecarga>("TfrmVendaRecarga"));
    EXPECT_FALSE(janela<TfrmListaProdutos>("TfrmListaProdutos"));
    EXPECT_TRUE(janela<TfrmOperadoras>("TfrmOperadoras"));

    const QStringList papel = impresso();
    TestEnv::keepDocument(QStringLiteral("topup"), QStringLiteral("comprovante-recarga-online.txt"), papel.join('\n').toUtf8());
    // Shows the formatting the receipt adds: the bare CNPJ 11222333000181 gets its punctuation,
    // and RUA is put before the street set in SetUp. The failure message prints the whole receipt.
    for (const char *linha : {"RECARGA ONLINE", "16/12/2026 10:15:00", "LOJA TESTE LTDA - 11.222.333/0001-81",
                              "RUA DAS FLORES, CENTRO, 120, FORTALEZA - CE", "Cod Compra:    1", "Operadora:     VIVO",
                              "Valor:         R$ 25,00", "Fone:          (11)98765-4321", "NSU:           500001", "RECARGA EFETUADA"})
        EXPECT_TRUE(papel.contains(QString::fromUtf8(linha))) << linha << "\n" << papel.join('\n').toStdString();
}

TEST_F(TopupWindowsTest, PinSaleSendsTheShopsStateAndPrintsPinLotAndSeries)
{
    iniciar();
    TfrmVendaRecarga *v = venda(Qt::Key_C, 0);
    ASSERT_TRUE(v);
    // A PIN sale needs no phone, so the field is hidden and the digit buttons are off; the amount
    // is the plan's fixed price.
    EXPECT_TRUE(c<QLineEdit>(v, "editTelefone")->isHidden());
    EXPECT_FALSE(c<QPushButton>(v, "btn5")->isEnabled());
    EXPECT_EQ(c<QLineEdit>(v, "editValor")->text().toStdString(), "20,00");
    user->expectTimed(QStringLiteral("Confirma a venda do PIN CLARO PIN 20?"), IUserInteraction::IdYes);
    v->btnConfirmarClick();
    // Here the first status query already finds the sale pending, so a single 6 is enough before
    // the confirmation.
    EXPECT_EQ(codigos().toStdString(), "1 3 6 7");
    // The doubled ampersands belong to the body this request is expected to have.
    EXPECT_TRUE(corpos()[1].contains("produto=201&&uf_terminal=CE&&id_terminal=MAQ-TESTE&&usuario_local=ANA&bitBoleto=1"));
    EXPECT_EQ(livroCaixa().toStdString(), "1|1.01|C|20.00|01|Venda de recarga: CLARO PIN 20 | COD ONLINE: 9000000001");
    const QStringList papel = impresso();
    TestEnv::keepDocument(QStringLiteral("topup"), QStringLiteral("comprovante-recarga-pin.txt"), papel.join('\n').toUtf8());
    for (const char *linha : {"PIN", "PIN:           1234-5678-9012", "Lote / Serie:  L77 / S01"})
        EXPECT_TRUE(papel.contains(QString::fromUtf8(linha))) << linha << "\n" << papel.join('\n').toStdString();
}

TEST_F(TopupWindowsTest, SaleChecksStopBeforeAnythingIsSent)
{
    iniciar();
    struct Caso {
        const char *nome;
        const char *valor;
        const char *digitos;
        // Runs after the good settings are restored and before the windows open, to break just the
        // setting its case is about.
        std::function<void()> preparar;
        int resposta;   // of the confirmation question; -1: not asked
        const char *mensagem;
    };
    // The amounts sit one cent outside the limits of 10 and 100. The ten-digit case uses 100,00
    // and is stopped by the phone, so the upper limit itself is accepted; the cases with 10 get
    // past the amount check in the same way.
    const Caso casos[] = {
        {"abaixo do mínimo", "9,99", "11987654321", {}, -1, "Valor para recarga incorreto!\r\nEsse plano só aceita valores entre 10 e 100"},
        {"acima do máximo", "100,01", "11987654321", {}, -1, "Valor para recarga incorreto!\r\nEsse plano só aceita valores entre 10 e 100"},
        {"dez dígitos", "100,00", "1198765432", {}, -1, "Telefone inválido!"},
        {"sem caixa", "10", "11987654321", [&] { config("CaixaRecarga", "0"); }, -1,
         "Informe o caixa padrão para recarga nas configurações do sistema"},
        {"sem conta", "10", "11987654321", [&] { config("ContasCaixaRegarca", ""); }, -1,
         "Informe o código de conta do caixa padrão para recarga nas configurações do sistema"},
        {"pergunta recusada", "10", "11987654321", {}, IUserInteraction::IdNo, nullptr},
        // Another timed window was open: this question was never answered.
        {"pergunta sem resposta", "10", "11987654321", {}, 0, nullptr},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // Put back every round, because the case before may have emptied one of them.
        config("CaixaRecarga", "1");
        config("ContasCaixaRegarca", "1.01");
        if (k.preparar) k.preparar();
        TfrmVendaRecarga *v = venda(Qt::Key_V, 1);
        ASSERT_TRUE(v);
        c<QLineEdit>(v, "editValor")->setText(QString::fromUtf8(k.valor));
        for (QChar d : QString::fromLatin1(k.digitos)) v->btnNumClick(d.digitValue());
        // Zero is a scripted answer as well, standing for a question that closed unanswered; only
        // -1 means that no question may come.
        if (k.resposta >= 0) user->expectTimed(QStringLiteral("Confirma uma recarga?"), k.resposta);
        const int antes = int(user->seen().size());
        v->btnConfirmarClick();
        const QList<TScriptedUser::Seen> vistos = user->seen().mid(antes);
        // Exactly one thing is seen, either the refusal or the question, so a stopped sale does
        // not go on to a second message.
        ASSERT_EQ(vistos.size(), 1);
        if (k.mensagem) EXPECT_EQ(vistos[0].text.toStdString(), k.mensagem);
        EXPECT_TRUE(user->allConsumed());
        EXPECT_TRUE(janela<TfrmVendaRecarga>("TfrmVendaRecarga"));   // stays open
        EXPECT_FALSE(codigos().contains('5'));
        // No purchase number is taken either: the counter's row does not exist until a sale passes
        // its checks.
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM configuracoes WHERE chave = 'IDULTIMACOMPRA'").toInt(), 0);
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
    }
}

TEST_F(TopupWindowsTest, RefusedConfirmationClosesSaleAndPlanListAndPostsNothing)
{
    // The failure is tied to request 7, so the catalogue, the sale and the status query succeed
    // and only the confirmation is refused.
    iniciar({"--modo", "erro", "--codigo-falha", "7"});
    TfrmVendaRecarga *v = venda(Qt::Key_V, 0, 0);
    ASSERT_TRUE(v);
    for (QChar d : QStringLiteral("85999887766")) v->btnNumClick(d.digitValue());
    user->expectTimed(QStringLiteral("Confirma uma recarga?"), IUserInteraction::IdYes);
    v->btnConfirmarClick();
    EXPECT_EQ(user->messages().last().toStdString(), "Erro ao confirmar venda: \r\nFalha");
    EXPECT_FALSE(janela<TfrmVendaRecarga>("TfrmVendaRecarga"));
    EXPECT_FALSE(janela<TfrmListaProdutos>("TfrmListaProdutos"));
    // A refused confirmation may leave nothing in either table, so the sum of both counts has to
    // be zero.
    EXPECT_EQ(linhas("contas") + linhas("livro_caixa"), 0);
    EXPECT_TRUE(impresso().isEmpty());
}

// A sold PIN reaches the customer on its receipt alone: without a printer, or with one that fails,
// the message after the posting hands it over, and a failed print can be tried again; nothing is
// sent to the provider or posted a second time.
TEST_F(TopupWindowsTest, AReceiptNotPrintedHandsThePinOverAndCanBePrintedAgain)
{
    struct Caso {
        const char *nome;
        bool semImpressora, recusa;
        int resposta;      // to "Deseja tentar imprimir novamente?"; 0: not asked
        bool impresso;     // the receipt came out in the end
    };
    const Caso casos[] = {
        {"no printer", true, false, 0, false},
        {"printer off, back before Yes", false, true, IUserInteraction::IdYes, true},
        {"printer off, No", false, true, IUserInteraction::IdNo, false},
    };
    iniciar();
    // The purchase number keeps rising from case to case although the posted rows are deleted, and
    // the hand-over text has to name the current one.
    int compra = 0;
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        ASSERT_TRUE(db.runSql("DELETE FROM livro_caixa; DELETE FROM contas;"));
        ASSERT_TRUE(db.conexao().Commit());
        const QString entregar = QStringLiteral("\rComprovante não impresso. Entregue ao cliente:\rPIN: 1234-5678-9012\r"
                                                "Lote / Serie: L77 / S01\rCod Compra: %1")
                                     .arg(++compra);
        const int impressoAntes = int(impresso().size());
        // Length of the text, not a number of requests; it is used below to cut off what earlier
        // cases sent.
        const int pedidosAntes = int(codigos().size());
        TConfigIni::GetInstance().MiniImpressora().SetFabricante(k.semImpressora ? impNenhuma : impEpsonPOS);
        if (k.recusa) ASSERT_TRUE(printer->comando(QStringLiteral("refuse")));
        TfrmVendaRecarga *v = venda(Qt::Key_C, 0);
        ASSERT_TRUE(v);
        user->expectTimed(QString(), IUserInteraction::IdYes);
        if (k.resposta) {
            // The printer is switched back on just as the question is answered, so a Yes meets a
            // working printer. With No it works again too, and still nothing may be printed.
            user->expectMessage(QStringLiteral("Deseja tentar imprimir novamente?"), k.resposta).then([this] {
                ASSERT_TRUE(printer->comando(QStringLiteral("accept")));
            });
        }
        const int vistos = int(user->seen().size());
        v->btnConfirmarClick();
        EXPECT_TRUE(user->allConsumed());
        const QStringList mensagens = user->messages().mid(vistos);
        // The sale question, the confirmation and the hand-over. A fourth message would mean that
        // the second print had failed or that something was asked twice.
        ASSERT_EQ(mensagens.size(), 3) << mensagens.join('\n').toStdString();
        EXPECT_EQ(mensagens[1], QStringLiteral("Venda Confirmada!\r\nAguarde a impressão do comprovante."));
        if (k.semImpressora) {
            EXPECT_EQ(mensagens[2], QStringLiteral("Mini-Impressora não selecionada! \r\nComprovante não será impresso!") + entregar);
        } else {
            EXPECT_TRUE(mensagens[2].startsWith(QStringLiteral("Erro: ")) &&
                        mensagens[2].endsWith(entregar + QStringLiteral("\rDeseja tentar imprimir novamente?")))
                << mensagens[2].toStdString();
        }
        EXPECT_EQ(user->seen().last().flags, k.semImpressora ? 16 : 16 + 4);   // an error; a question after a failed print
        EXPECT_EQ(linhas("livro_caixa"), 1);
        // From the second case on, the cut falls before the separating space, hence the leading
        // blank. Trying the print again adds no request, so the sequence is the same in every
        // case.
        EXPECT_EQ(codigos().mid(pedidosAntes).toStdString(), compra == 1 ? "1 3 6 7" : " 1 3 6 7");
        const QStringList papel = impresso().mid(impressoAntes);
        EXPECT_EQ(papel.contains(QStringLiteral("PIN:           1234-5678-9012")), k.impresso) << papel.join('\n').toStdString();
        EXPECT_FALSE(janela<TfrmVendaRecarga>("TfrmVendaRecarga"));
        // Leaves the printer accepting whatever the case did, so that the next one starts from the
        // same state.
        ASSERT_TRUE(printer->comando(QStringLiteral("accept")));
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TopupWindowsTest, FailedPostingOfAConfirmedSaleIsLoggedAndOfferedAgain)
{
    // Refuses as many inserts into contas as @recusas says and counts down. With the variable at 1
    // the first posting fails and a second attempt goes through; while it is unset the comparison
    // with NULL is not true, so inserts pass.
    ASSERT_TRUE(db.runSql("DELIMITER //\nCREATE TRIGGER recusa_recarga BEFORE INSERT ON contas FOR EACH ROW BEGIN"
                          " IF @recusas > 0 THEN SET @recusas = @recusas - 1; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'conta recusada'; END IF;"
                          " END//\nDELIMITER ;\n"));
    struct Caso {
        const char *nome;
        int repetir;   // the answer to the retry question
        int contas;
        const char *ultima;
    };
    const Caso casos[] = {
        {"tentada de novo", IUserInteraction::IdYes, 1, "Venda Confirmada!\r\nAguarde a impressão do comprovante."},
        {"desistida", IUserInteraction::IdNo, 0,
         "A venda de recarga (compra 2, COD ONLINE 9000000002, valor R$ 20,00, plano CLARO PIN 20) foi confirmada na operadora e não "
         "foi lançada no caixa."},
    };
    iniciar();
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(impNenhuma);
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        ASSERT_TRUE(db.runSql("DELETE FROM livro_caixa; DELETE FROM contas;"));
        // A user variable belongs to one database session, so it has to be set on the very
        // connection the windows post through.
        QSqlQuery(db.conexao().database()).exec(QStringLiteral("SET @recusas = 1"));
        TfrmVendaRecarga *v = venda(Qt::Key_C, 0);
        ASSERT_TRUE(v);
        user->expectTimed(QString(), IUserInteraction::IdYes);
        user->expectMessage(QStringLiteral("Deseja tentar lançar novamente?"), k.repetir);
        const int antes = int(user->seen().size());
        v->btnConfirmarClick();
        EXPECT_TRUE(user->allConsumed());
        const QStringList vistos = user->messages().mid(antes);
        // The sale question comes first, the posting error second, and third either the success
        // message or the notice that the sale was not posted.
        ASSERT_GE(vistos.size(), 3);
        EXPECT_TRUE(vistos[1].startsWith("Ocorreu um erro ao lançar conta: ")) << vistos[1].toStdString();
        EXPECT_TRUE(vistos[1].contains("conta recusada"));
        if (k.repetir == IUserInteraction::IdNo) EXPECT_EQ(vistos[2].toStdString(), k.ultima);
        EXPECT_EQ(linhas("contas"), k.contas);
        // The account and its cash-book entry stand or fall together, so both tables have to give
        // the same count.
        EXPECT_EQ(linhas("livro_caixa"), k.contas);
        // Posted or not, the provider holds the money: the plan list goes only after a posting.
        EXPECT_EQ(janela<TfrmListaProdutos>("TfrmListaProdutos") == nullptr, k.contas == 1);
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
    }
    QFile log(ArquivoLogErro());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(log.readAll());
    // The first sale was posted at the second attempt, and its failed first attempt is still in
    // the log.
    EXPECT_TRUE(texto.contains("compra 1, COD ONLINE 9000000001, valor R$ 20,00, plano CLARO PIN 20")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("compra 2, COD ONLINE 9000000002"));
}

TEST_F(TopupWindowsTest, SalesNeverPendingAreSettledFromThePendingWindowAndAConfirmedOnePostedOnce)
{
    iniciar({"--modo", "nunca-pendente"});
    for (const char *fone : {"11987654321", "85999887766"}) {
        TfrmVendaRecarga *v = venda(Qt::Key_V, 0, 0);
        ASSERT_TRUE(v);
        for (QChar d : QString::fromLatin1(fone)) v->btnNumClick(d.digitValue());
        user->expectTimed(QString(), IUserInteraction::IdYes);
        v->btnConfirmarClick();
        EXPECT_EQ(user->messages().last().toStdString(), "Erro! Não foi possível enviar venda!");
        EXPECT_TRUE(janela<TfrmVendaRecarga>("TfrmVendaRecarga"));
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
    }
    // Each sale asks for its status ten times before giving up, so two sales make 20 queries.
    EXPECT_EQ(codigos().count("6"), 20);
    EXPECT_EQ(linhas("contas"), 0);

    TMDI::instance().CriaForm(QStringLiteral("TfrmListaPendentes"));
    auto *p = janela<TfrmListaPendentes>("TfrmListaPendentes");
    ASSERT_TRUE(p);
    QStandardItemModel *t = p->cdsPendentes();
    EXPECT_EQ(t->rowCount(), 0);   // nothing asked before "Atualizar"
    const int antes = int(user->messages().size());
    p->btnAtualizarPendentesClick();
    // The query date is taken from the manual clock, 16/12/2026, written as year, month and day.
    EXPECT_TRUE(corpos().last().endsWith("dataConsulta=20261216"));
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->index(0, TfrmListaPendentes::IDVenda).data().toInt(), 1);
    EXPECT_EQ(t->index(0, TfrmListaPendentes::Data).data().toString().toStdString(), "16/12/2026 10:15:00");
    // The area code is not part of this column: 85999887766 shows as 999887766.
    EXPECT_EQ(t->index(1, TfrmListaPendentes::Fone).data().toString().toStdString(), "999887766");

    // Mark cycle: confirm, undo, none.
    auto *grade = c<QTableView>(p, "DBGrid1");
    const auto marca = [&](int linha) { return t->index(linha, TfrmListaPendentes::Finalizar).data(Qt::EditRole).toInt(); };
    const auto clicar = [&](int linha) { p->DBGrid1CellClick(t->index(linha, TfrmListaPendentes::Finalizar)); };
    int ciclo[3];
    // Clicks the same row three times and keeps the mark after each click: 1 confirms, 2 undoes, 0
    // leaves the sale alone.
    for (int &m : ciclo) {
        clicar(1);
        m = marca(1);
    }
    EXPECT_EQ(std::vector<int>(ciclo, ciclo + 3), std::vector<int>({1, 2, 0}));
    // Only the mark column reacts; a click on the phone changes nothing.
    p->DBGrid1CellClick(t->index(1, TfrmListaPendentes::Fone));
    EXPECT_EQ(marca(1), 0);
    // Grabbing the viewport forces a paint, so the drawing code of that column really runs.
    grade->viewport()->grab();   // the icon column draws without the number

    // Both marks are at 0 here, so one click sets sale 1 to confirm and two clicks set sale 2 to
    // undo.
    clicar(0);
    clicar(1);
    clicar(1);
    // A confirmed sale needs the cash settings: nothing goes while one is missing.
    config("ContasCaixaRegarca", "");
    p->btnOkClick();
    EXPECT_FALSE(codigos().contains('7'));
    ASSERT_TRUE(janela<TfrmListaPendentes>("TfrmListaPendentes"));
    config("ContasCaixaRegarca", "1.01");
    p->btnOkClick();
    // The first OK yields only the message about the missing account and keeps the marks; the
    // second goes through the rows in order and ends with one summary, a line for each sale.
    EXPECT_EQ(user->messages().mid(antes),
              QStringList({"Consultando data: 16/12/2026", "Informe o código de conta do caixa padrão para recarga nas configurações do sistema",
                           "Confirmando venda: 1", "Cancelando venda: 2", "Venda 1: confirmada e lançada no caixa\r\nVenda 2: desfeita"}));
    // This local hides the fixture's helper of the same name down to the end of the test.
    const QList<QByteArray> c = corpos();
    // One request type serves both outcomes: cod_retorno=0 confirms the sale and 1 undoes it.
    EXPECT_TRUE(c[c.size() - 2].contains("compra=1") && c[c.size() - 2].contains("cod_retorno=0"));
    EXPECT_TRUE(c.last().contains("compra=2") && c.last().contains("cod_retorno=1"));
    EXPECT_EQ(linhas("contas"), 1);
    // Only the confirmed sale is posted. Its history names the operator by number, where a sale
    // made through the dialog names the plan.
    EXPECT_EQ(livroCaixa().toStdString(), "1|1.01|C|15.50|01|Venda de recarga: operadora 1 | COD ONLINE: 9000000001");
    EXPECT_FALSE(janela<TfrmListaPendentes>("TfrmListaPendentes"));

    // Settled sales leave the provider's list.
    TMDI::instance().CriaForm(QStringLiteral("TfrmListaPendentes"));
    p = janela<TfrmListaPendentes>("TfrmListaPendentes");
    ASSERT_TRUE(p);
    p->btnAtualizarPendentesClick();
    EXPECT_EQ(p->cdsPendentes()->rowCount(), 0);
}

// The confirmation is carried out at the provider and its reply lost, so the sale has left the
// pending list: its status is asked and a confirmed one posted once; when the link stays down the
// outcome is unknown, nothing is posted and the error log names the sale.
TEST_F(TopupWindowsTest, ALostConfirmationReplyIsLookedUpAndAConfirmedSalePostedOnce)
{
    struct Caso {
        const char *nome, *modo;
        int contas;
        const char *codigos, *ultima;
    };
    // Up to the 7 both cases run alike. When the status is answered, one further 6 settles the
    // sale; when the link stays down, three are tried before the outcome is declared unknown.
    const Caso casos[] = {
        {"status answered", "resposta-perdida", 1, "1 3 6 7 6", "Venda Confirmada!\r\nAguarde a impressão do comprovante."},
        {"status unanswered too", "conexao-caida", 0, "1 3 6 7 6 6 6",
         "Não foi possível saber se a venda 2 foi confirmada pela operadora."},
    };
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(impNenhuma);
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // Empties the request record, so that codigos covers this case alone.
        QDir(diario).removeRecursively();
        ASSERT_TRUE(db.runSql("DELETE FROM livro_caixa; DELETE FROM contas;"));
        iniciar({"--modo", k.modo, "--codigo-falha", "7"});
        TfrmVendaRecarga *v = venda(Qt::Key_C, 0);
        ASSERT_TRUE(v);
        user->expectTimed(QString(), IUserInteraction::IdYes);
        const int antes = int(user->seen().size());
        v->btnConfirmarClick();
        EXPECT_EQ(codigos().toStdString(), k.codigos);
        const QStringList vistos = user->messages().mid(antes);
        EXPECT_TRUE(vistos.contains(QString::fromUtf8(k.ultima))) << vistos.join('\n').toStdString();
        // A lost reply is not a refusal, so the refusal message must not appear.
        EXPECT_FALSE(vistos.join('\n').contains(QStringLiteral("Erro ao confirmar venda"))) << vistos.join('\n').toStdString();
        EXPECT_EQ(linhas("contas"), k.contas);
        EXPECT_EQ(linhas("livro_caixa"), k.contas);
        if (k.contas) {
            EXPECT_EQ(livroCaixa().toStdString(), "1|1.01|C|20.00|01|Venda de recarga: CLARO PIN 20 | COD ONLINE: 9000000001");
        }
        EXPECT_FALSE(janela<TfrmVendaRecarga>("TfrmVendaRecarga"));
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
    }
    QFile log(ArquivoLogErro());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(log.readAll());
    // The purchase number goes on counting in the database, while the provider was started afresh
    // for the second case and numbers from 9000000001 again.
    EXPECT_TRUE(texto.contains("compra 2, COD ONLINE 9000000001, valor R$ 20,00, plano CLARO PIN 20")) << texto.toStdString();
    // The sale whose status was answered is no loose end and stays out of the log.
    EXPECT_FALSE(texto.contains("compra 1,"));
}

// The same from the pending window: a sale left pending is confirmed there and the reply lost.
TEST_F(TopupWindowsTest, ALostConfirmationReplyFromThePendingWindowIsLookedUpAndPostedOnce)
{
    struct Caso {
        const char *nome, *modo;
        int contas;
        const char *resumo;
    };
    const Caso casos[] = {
        {"status answered", "resposta-perdida", 1, "Venda %1: confirmada e lançada no caixa"},
        {"status unanswered too", "conexao-caida", 0, "Venda %1: sem resposta da operadora"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        QDir(diario).removeRecursively();
        ASSERT_TRUE(db.runSql("DELETE FROM livro_caixa; DELETE FROM contas;"));
        iniciar({"--modo", k.modo, "--codigo-falha", "7"});
        // A sale registered at the provider and never confirmed.
        TRVVendaPIN pin(db.conexao());
        // The sale is sent without any window, so neither a catalogue request nor a status query
        // precedes the pending list. The number drawn here is kept in pin.Compra and is what the
        // later messages have to name.
        pin.CalcIdCompra();
        pin.Produto = QStringLiteral("201");
        pin.UFTerminal = QStringLiteral("CE");
        ASSERT_TRUE(como<TRVRetornoVendaPIN>(rv.VendaRecargaPIN(pin)));
        TMDI::instance().CriaForm(QStringLiteral("TfrmListaPendentes"));
        auto *p = janela<TfrmListaPendentes>("TfrmListaPendentes");
        ASSERT_TRUE(p);
        p->btnAtualizarPendentesClick();
        ASSERT_EQ(p->cdsPendentes()->rowCount(), 1);
        // A single click marks the sale for confirmation.
        p->DBGrid1CellClick(p->cdsPendentes()->index(0, TfrmListaPendentes::Finalizar));
        const int antes = int(user->seen().size());
        p->btnOkClick();
        const QStringList vistos = user->messages().mid(antes);
        ASSERT_FALSE(vistos.isEmpty());
        EXPECT_EQ(vistos.last(), QString::fromUtf8(k.resumo).arg(pin.Compra));
        if (k.contas == 0) {
            EXPECT_TRUE(vistos.contains(QStringLiteral("Não foi possível saber se a venda %1 foi confirmada pela operadora.").arg(pin.Compra)));
        }
        // Sale, pending list and confirmation come first, then the queries after the lost reply:
        // one when it is answered, three when it is not.
        EXPECT_EQ(codigos().toStdString(), k.contas ? "3 8 7 6" : "3 8 7 6 6 6");
        EXPECT_EQ(linhas("contas"), k.contas);
        EXPECT_EQ(linhas("livro_caixa"), k.contas);
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
    }
    QFile log(ArquivoLogErro());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Only the second case leaves its sale in doubt, so that is the one looked for, with purchase
    // number, provider code and amount to trace it by.
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("compra 2, COD ONLINE 9000000001, valor R$ 20,00, operadora 1"));
}
