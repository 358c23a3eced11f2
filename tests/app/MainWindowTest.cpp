/*
 * Runs the real main window against a test database and checks what its start-up, login, menu
 * entries, timers and closing do. Prompts are answered by a scripted user, time comes from a
 * manual clock, and web services are played by local servers. A typical test builds the window,
 * saves an operator, calls the start-up tick by hand, logs in through the login window and then
 * triggers menu actions. Much of the state involved is process-wide (configuration, device
 * instances, form registry, online checks), so whatever a test replaces must be put back before
 * its locals or the fixture are destroyed.
 */
#include "access/CicloLogin.h"
#include "access/ControleAcesso.h"
#include "access/FrmLogin.h"
#include "app/FrmPrincipal.h"
#include "app/Startup.h"
#include "cash/ControleCaixa.h"
#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/InstallSettings.h"
#include "core/ConfigIni.h"
#include "core/DataModule.h"
#include "core/DeviceWait.h"
#include "core/Globais.h"
#include "core/VersionInfo.h"
#include "counter/Balanca.h"
#include "counter/Estoque.h"
#include "counter/FrmPesquisaProduto.h"
#include "counter/FrmVendaBalcao.h"
#include "delivery/DeliveryManipulator.h"
#include "maintenance/Atualizador.h"
#include "maintenance/IBPTax.h"
#include "sale/PessoaDto.h"
#include "sale/Venda.h"
#include "sale/VendaDto.h"
#include "sat/Sat.h"
#include "support/SatRoteirizado.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "tef/TEF.h"
#include "ui/EditEx.h"
#include "ui/MDI.h"
#include "HttpStandIn.h"
#include "UpdateServiceStandIn.h"
#include "BuildInfo.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Supplies a database with one company, a fixed clock and an offline program. The helpers have an
// order: `operador` saves the account, `TimerInicioTimer()` opens the login window, and only then
// can `entrar` find that window and log in.
class MainWindowTest : public ::testing::Test {
protected:
    TTestHome home;
    TTestDatabase db;
    TManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};

    void SetUp() override
    {
        ASSERT_DB(db);
        Clock::install(&clock);
        TConfigIni::DeleteInstance();
        // Must come before any window is built, because the constructor itself already runs the
        // tax table refresh, which asks whether the machine is online.
        TFrmPrincipalSeams();
        // As at start-up, the data module's shared queries run on the main window's connection.
        TDM1::GetInstance().UsarConexao(&db.conexao());
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO empresa (idEmpresa, razaoSocial, cnpj, uf) VALUES (1, 'LOJA TESTE', '12.345.678/0001-95', 'SP');")));
        TControleCaixa::DeleteInstance();
        TBalancaFx::DeleteInstance();
        // The station's cash register number. It matches the `caixas` row and the
        // `entrada_operadores` row that the counter sale test inserts with idCaixa 1, which is how
        // that shift is found as open.
        IdCaixaEstacao = 1;
    }
    void TearDown() override
    {
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
        // Windows removed through `deleteLater` die only when their deferred delete event is
        // delivered, and no event loop runs between tests. Sending those events here destroys them
        // while the singletons dropped below still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TControleCaixa::DeleteInstance();
        TBalancaFx::DeleteInstance();
        TEstoque::DeleteInstance();
        bEmOperacao = false;
        TFormRegistry::instance().unregisterForm("TfrmVendaBalcao");
        TFormRegistry::instance().unregisterForm("TfrmPesquisaProduto");
        TFormRegistry::instance().unregisterForm("TfrmTextoContrato");
        InstanciaSat.reset();
        TfrmPrincipal::SetVerificaOnline({});
        TfrmPrincipal::SetAutoAtualizar(true);
        TConfigIni::DeleteInstance();
        TDM1::DeleteInstance();
        Clock::install(nullptr);
    }
    static void TFrmPrincipalSeams()
    {
        TfrmPrincipal::SetVerificaOnline([] { return false; });
        TfrmPrincipal::SetAutoAtualizar(false);
    }
    void operador(TfrmPrincipal &w, const QString &login, const QString &senha)
    {
        TOperador op;
        // The display name is the login in capitals, so "caixa" gives "CAIXA", the name later
        // expected in the status panel and from `Operador::NomeOperador()`.
        op.nome = login.toUpper();
        op.login = login;
        op.email = login + QStringLiteral("@loja.test");
        op.master = true;
        w.Acesso()->Gravar(op, senha);
        db.conexao().Commit();
    }
    // Runs the start-up with the card client of kind `tipoTEF` on and the automatic self-update
    // counting its online checks; `erro` is the one message it may show, `depois` checks the
    // window. Answers how many checks the self-update made.
    int iniciarComTEF(int tipoTEF, const QString &erro, const std::function<void(TfrmPrincipal &)> &depois)
    {
        TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
        TConfigIni::GetInstance().TEF().SetTipo(tipoTEF);
        int consultas = 0;
        // This hook belongs to the updater and is separate from the window's own online check,
        // which stays at no. Each question is counted and answered no, so the self-update is seen
        // to start but goes no further.
        TAtualizador::SetVerificaOnline([&consultas] {
            ++consultas;
            return false;
        });
        TfrmPrincipal::SetAutoAtualizar(true);
        {
            TfrmPrincipal w(db.conexao());
            w.CicloLogin()->SetTimerAutomatico(false);
            operador(w, QStringLiteral("caixa"), QStringLiteral("pdv"));
            TScriptedUser user;
            // The single message allowed. Since `erro` is the only text scripted, a second error
            // box during start-up would not be covered by the script.
            user.expectMessage(erro);
            w.TimerInicioTimer();
            EXPECT_TRUE(user.allConsumed());
            depois(w);
        }
        // The hook holds a reference to the local `consultas`, so it has to be removed before this
        // function returns.
        TAtualizador::SetVerificaOnline({});
        return consultas;
    }
    // Needs the login window that the start-up tick opens. The click alone does not finish the
    // login: with the automatic timer off, `Verificar()` has to move the cycle on.
    void entrar(TfrmPrincipal &w, const QString &login, const QString &senha)
    {
        auto *janela = qobject_cast<TfrmLoginWindow *>(TMDI::instance().FindForm(QStringLiteral("TfrmLoginWindow")));
        ASSERT_NE(janela, nullptr);
        janela->EdtLogin()->setText(login);
        janela->EdtSenha()->setText(senha);
        janela->BtnOk()->click();
        w.CicloLogin()->Verificar();
    }
};

} // namespace

TEST_F(MainWindowTest, LoginOpensTheCounterSaleOnceAndClosingFollowsTheOpenWindows)
{
    // Cash control is on, but no shift row exists yet, so the first counter sale shows "CAIXA
    // FECHADO". The shift is inserted further down, and the reopened window then shows "CAIXA
    // ABERTO". Person 15 is the customer typed later as "E15".
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'CONTROLEDOCAIXA', 'True');"
        "INSERT INTO caixas (idCaixa, descricao) VALUES (1, 'CAIXA 01');"
        "INSERT INTO cidades (codCidade, cidade, uf) VALUES ('3509502', 'CAMPINAS', 'SP');"
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, tpCliente, status, codCidade) VALUES"
        " (15, 'F', 'MARIA DA SILVA', '12345678909', 'S', 'A', '3509502');")));
    TfrmPrincipal w(db.conexao());
    w.CicloLogin()->SetTimerAutomatico(false);
    operador(w, QStringLiteral("caixa"), QStringLiteral("pdv"));
    {
        // Start-up waits while a device wait holds the shared connection.
        DeviceWait::TDeviceWaitGuard espera;
        const QString titulo = w.windowTitle();
        w.TimerInicioTimer();
        EXPECT_EQ(w.windowTitle(), titulo);
        // The postponed start-up must leave its timer running, since a later tick is what gets the
        // program started once the device wait is over.
        EXPECT_TRUE(w.TimerInicio.isActive());
        EXPECT_EQ(TMDI::instance().FindForm(QStringLiteral("TfrmLoginWindow")), nullptr);
    }
    w.TimerInicioTimer();
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Mavo PDV ")));
    EXPECT_EQ(w.Panel(0)->text(), QStringLiteral("LOJA TESTE"));
    // The company row stores the number with punctuation, "12.345.678/0001-95", while the global
    // holds its digits alone.
    EXPECT_EQ(DadosEmpresa.CNPJ, QStringLiteral("12345678000195"));
    {
        // Only the login window open: closing is asked.
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Deseja encerrar a aplicação?"), IUserInteraction::IdNo);
        // Answering no makes `close()` return false, and the window stays usable for the rest of
        // the test.
        EXPECT_FALSE(w.close());
    }
    entrar(w, QStringLiteral("caixa"), QStringLiteral("pdv"));
    // Looks the window up anew on each call. The sale window is closed and reopened below, so a
    // pointer kept from before the closing would no longer be valid.
    const auto balcao = [] { return qobject_cast<TfrmVendaBalcao *>(TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao"))); };
    TfrmVendaBalcao *venda = balcao();
    ASSERT_NE(venda, nullptr);
    ASSERT_NE(venda->Venda(), nullptr);
    EXPECT_TRUE(venda->EmTelaCheia());
    // Full screen hides the menu bar by giving it a maximum height of zero rather than by removing
    // it. Its actions can still be triggered, and leaving the sale restores `QWIDGETSIZE_MAX`.
    EXPECT_EQ(w.menuBar()->maximumHeight(), 0);
    EXPECT_EQ(venda->findChild<QLabel *>("lblAviso")->text(), QStringLiteral("CAIXA FECHADO"));
    EXPECT_EQ(w.Panel(1)->text(), QStringLiteral(" Operador: CAIXA"));
    const QString id = db.scalar(QStringLiteral("SELECT idOperador FROM acesso_operadores WHERE login = 'caixa'"));
    // The logged operator is held in two places that must agree with the account's row: the
    // database session variable and the program's `Operador` values.
    EXPECT_EQ(db.conexao().sessionVariable(QStringLiteral("IdUser")).toString(), id);
    EXPECT_EQ(Operador::IdOperador(), id);

    // Another window set operator values of its own: activating the main window brings the logged one's back.
    Operador::Definir(QStringLiteral("99"), QStringLiteral("OUTRO"));
    QEvent ativar(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w, &ativar);
    EXPECT_EQ(Operador::IdOperador(), id);
    EXPECT_EQ(Operador::NomeOperador(), QStringLiteral("CAIXA"));

    // A second "Venda Balcão" brings the same window forward and keeps its sale.
    TVenda *antes = venda->Venda();
    w.Acao({QStringLiteral("Vendas"), QStringLiteral("Venda Balcão")})->trigger();
    EXPECT_EQ(balcao(), venda);
    EXPECT_EQ(venda->Venda(), antes);

    // F12 twice: one product search, run once on the program's connection.
    w.show();
    w.TimerInicio.stop();   // start-up already ran above
    w.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &w);
    QTest::keyClick(&w, Qt::Key_F12);
    QTest::keyClick(&w, Qt::Key_F12);
    int pesquisas = 0;
    // Counted over all open windows, because `FindForm` returns a single window and could not
    // reveal a second one.
    for (QWidget *f : TMDI::instance().openForms())
        if (TMDI::classNameOf(f) == QLatin1String("TfrmPesquisaProduto")) ++pesquisas;
    EXPECT_EQ(pesquisas, 1);
    auto *pesquisa = qobject_cast<TfrmPesquisaProduto *>(TMDI::instance().FindForm(QStringLiteral("TfrmPesquisaProduto")));
    ASSERT_NE(pesquisa, nullptr);
    EXPECT_EQ(pesquisa->Connector(), &db.conexao());
    // The query is a child of the main window, not of the search window, so its lifetime does not
    // depend on the search being open.
    EXPECT_EQ(pesquisa->Consulta()->parent(), &w);

    // "Editar Contrato" opens the contract template, made on first use.
    w.Acao({QStringLiteral("Vendas"), QStringLiteral("Editar Contrato")})->trigger();
    EXPECT_NE(TMDI::instance().FindForm(QStringLiteral("TfrmTextoContrato")), nullptr);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT descricao FROM mala_direta WHERE tipo = 1")), QStringLiteral("CONTRATO DE VENDAS"));
    TDM1::GetInstance().zqMalaDireta->Close();

    // Leaving gives the menu and the border back; the menu opens the window again, now with the
    // operator's shift open.
    QTest::keyClick(venda->findChild<TEditEx *>("edtLancamento"), Qt::Key_Escape);
    // Delivers the pending deletion now; until then the closed sale window could still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(balcao(), nullptr);
    EXPECT_EQ(w.menuBar()->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint);
    // The shift belongs to register 1 and to the operator who is logged in, the two values that
    // tie it to this station and this login.
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO entrada_operadores (idEntradaOperador, idCaixa, idOprAbertura, dtHrEntrada)"
                                         " VALUES (1, 1, %1, '2026-03-10 08:00:00');").arg(w.Acesso()->IdUsuario())));
    w.Acao({QStringLiteral("Vendas"), QStringLiteral("Venda Balcão")})->trigger();
    venda = balcao();
    ASSERT_NE(venda, nullptr);
    EXPECT_EQ(venda->findChild<QLabel *>("lblAviso")->text(), QStringLiteral("CAIXA ABERTO"));
    TEditEx *codigo = venda->findChild<TEditEx *>("edtLancamento");
    QTest::keyClicks(codigo, QStringLiteral("E15"));
    QTest::keyClick(codigo, Qt::Key_Return);
    // "E" followed by a number and Return picks a customer by id: "E15" loads person 15 and fills
    // in the name field.
    EXPECT_EQ(venda->Venda()->GetDados()->Cliente->Idpessoa(), 15);
    EXPECT_EQ(venda->findChild<TEditEx *>("edtNome")->text(), QStringLiteral("MARIA DA SILVA"));

    // An open sale keeps the window, and the window keeps the program.
    auto item = std::make_unique<TItemVendaDto>();
    item->IdProduto = 1;
    item->Qtde = 1;
    item->ValUn = 3;
    // The sale takes ownership of the item, so `item` is empty after this line. From here on the
    // sale counts as open, and both Escape and closing the program are refused.
    venda->Venda()->AddItem(std::move(item));
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Existe uma venda em aberto. Finalize a venda ou cancele antes de sair."));
        QTest::keyClick(codigo, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(balcao(), venda);
    }
    TScriptedUser user;
    user.expectMessage(QStringLiteral("O sistema não pode ser encerrado.\rUma ou mais telas estão abertas."));
    // Unlike the first attempt, with only the login window open, this one asks nothing: while
    // another window is open, closing is refused outright.
    EXPECT_FALSE(w.close());
}

// Each SAT entry of the menu, without a device: the error box names the command; nothing escapes.
TEST_F(MainWindowTest, SatCommandsWithoutADevice)
{
    // Start-up is deliberately not run, so no device object has been made and each command meets
    // an empty `InstanciaSat`.
    TfrmPrincipal w(db.conexao());
    // `prefixo` is the beginning of the box's text, with `\r` as the line separator. The
    // operational status entry differs from the others: its text names the command without the
    // window's class in front.
    struct Case { const char *entrada; const char *prefixo; };
    const Case cases[] = {
        {"Atualizar SAT/MFe", "TfrmPrincipal.AtualizarSAT: \rSAT/MFe não inicializado\r"},
        {"Extrair Logs", "TfrmPrincipal.ExtrairLogs: \rSAT/MFe não inicializado\r"},
        {"Comunicar Certificado", "TfrmPrincipal.ComunicarCertificado: \rSAT/MFe não inicializado\r"},
        {"Bloquear", "TfrmPrincipal.Bloquear: \rSAT/MFe não inicializado\r"},
        {"Desbloquear", "TfrmPrincipal.Desbloquear: \rSAT/MFe não inicializado\r"},
        {"Consultar SAT/MFe", "TfrmPrincipal.ConsultarSATMFe: \rSAT/MFe não inicializado\r"},
        {"Teste Fim a Fim", "TfrmPrincipal.TesteFimaFim: \rSAT/MFe não inicializado\r"},
        {"Consultar Status Operacional", "ConsultarStatusOperacional: \rSAT/MFe não inicializado"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entrada);
        QAction *acao = w.Acao({QStringLiteral("SAT/MFe"), QString::fromUtf8(c.entrada)});
        ASSERT_NE(acao, nullptr);
        TScriptedUser user;
        user.expectMessage(QString::fromUtf8(c.prefixo));
        acao->trigger();
        ASSERT_EQ(user.messages().size(), 1);
        EXPECT_TRUE(user.messages()[0].startsWith(QString::fromUtf8(c.prefixo))) << user.messages()[0].toStdString();
    }
}

namespace {
// A device that never answers its query.
class SatMudo : public TSatRoteirizado {
public:
    int consultas = 0;
    // Counts before throwing, so a query that gets no answer still shows up in `consultas`. The
    // exception is what the check has to turn into the "desconectado" notice instead of letting it
    // escape.
    bool Ativo() override { ++consultas; throw EMavoError(QStringLiteral("sem resposta")); }
};
}

TEST_F(MainWindowTest, SatCheckWarnsWhenTheDeviceIsSilentAndWaitsDuringASale)
{
    TfrmPrincipal w(db.conexao());
    auto sat = std::make_shared<SatMudo>();
    InstanciaSat = sat;
    bEmOperacao = true;
    w.TimerMFeTimer();
    EXPECT_EQ(sat->consultas, 0);
    // Start-up never ran in this test, yet the timer is active after the skipped check, which
    // shows that the check itself keeps the timer going.
    EXPECT_TRUE(w.TimerMFe.isActive());
    bEmOperacao = false;
    {
        // A printer wait holds the shared connection: the check waits for the next tick.
        DeviceWait::TDeviceWaitGuard espera;
        w.TimerMFeTimer();
        EXPECT_EQ(sat->consultas, 0);
        EXPECT_TRUE(w.TimerMFe.isActive());
    }
    TScriptedUser user;
    user.expectTimed(QStringLiteral("SAT/MFe desconectado, por favor verifique a conexão usb e o módulo ou contate o suporte técnico."));
    w.TimerMFeTimer();
    // One query per tick: a silent device is reported straight away and not asked again until the
    // timer fires next.
    EXPECT_EQ(sat->consultas, 1);
    EXPECT_FALSE(bEmOperacao);
    EXPECT_TRUE(w.TimerMFe.isActive());
}

TEST_F(MainWindowTest, TaxTableRefreshByPeriod)
{
    int pedidos = 0;
    // The server only counts requests and serves the same table each time, so `pedidos` tells
    // whether a case really downloaded it.
    THttpStandIn servidor([&](const THttpStandIn::Request &) {
        ++pedidos;
        THttpStandIn::Response r;
        r.body = "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio\n"
                 "01012100;;0;Cavalos reprodutores;13,45;15,45;18,00;0,00;01/01/2026\n"
                 "0102;;1;Servico NBS;1;1;1;1;01/01/2026\n";
        return r;
    });
    ASSERT_TRUE(servidor.listen());
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'IBPTAXURL', '%1');")
                              .arg(servidor.url(QStringLiteral("/tabela.csv")))));
    TfrmPrincipal::SetVerificaOnline([] { return true; });
    // `antes` is the period stored beforehand, with nullptr for no stored row. `pede` says whether
    // a download is expected, and `depois` is the period that must be stored afterwards.
    struct Case { const char *nome; QDate dia; const char *uf; const char *antes; bool secundario; bool online; bool pede; const char *depois; };
    // The dates show the rule: 10 March belongs to period 0, 1 June to period 1 and 1 December to
    // period 2. A download happens when the current period is above the stored one. A missing row
    // counts as -1, so March fetches and stores 0; on 20 March the stored 0 is already current; in
    // June 1 is above 0, so the table is fetched again. The last four cases would be due in June
    // but are held back by the state, the server role or the missing connection.
    const Case cases[] = {
        {"março, período 0 após -1", QDate(2026, 3, 10), "SP", nullptr, false, true, true, "0"},
        {"março de novo", QDate(2026, 3, 20), "SP", "0", false, true, false, "0"},
        {"junho", QDate(2026, 6, 1), "SP", "0", false, true, true, "1"},
        {"dezembro", QDate(2026, 12, 1), "SP", "1", false, true, true, "2"},
        {"UF EX", QDate(2026, 6, 1), "EX", "0", false, true, false, "0"},
        {"UF vazia", QDate(2026, 6, 1), "", "0", false, true, false, "0"},
        {"servidor secundário", QDate(2026, 6, 1), "SP", "0", true, true, false, "0"},
        {"sem internet", QDate(2026, 6, 1), "SP", "0", false, false, false, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        clock.set(QDateTime(c.dia, QTime(9, 0)));
        // Clears what the previous case stored, so that each row of the table depends only on its
        // own `antes` and `secundario`.
        ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE empresa SET uf = '%1'; DELETE FROM configuracoes WHERE chave IN ('IBPTAXSEMESTRE', 'QTDESERV', 'IDSERV');")
                                  .arg(QString::fromLatin1(c.uf))));
        if (c.antes)
            ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'IBPTAXSEMESTRE', '%1');").arg(QString::fromLatin1(c.antes))));
        // Server 2 of 2 makes this machine the secondary one, which leaves the refresh to the
        // other server.
        if (c.secundario)
            ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes VALUES ('MYSQL', 'QTDESERV', '2'), ('MYSQL', 'IDSERV', '2');")));
        TfrmPrincipal::SetVerificaOnline([on = c.online] { return on; });
        db.conexao().Commit();
        const int antes = pedidos;
        // Building the window is enough to trigger the refresh; no start-up tick or login is
        // needed. That is why the settings are committed just before.
        TfrmPrincipal w(db.conexao());
        EXPECT_EQ(pedidos > antes, c.pede);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COALESCE(MAX(valor), '') FROM configuracoes WHERE chave = 'IBPTAXSEMESTRE'")),
                  QString::fromLatin1(c.depois));
    }
    // Decimal commas become points on the way in: "13,45" is stored as 13.45 and "18,00" as 18.
    // Three of the cases downloaded this table and there is still one row, so a refresh replaces
    // the entries instead of adding them again.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CONCAT(descricao, '|', pNacional, '|', pInternacional, '|', pEstadual) FROM ncm")),
              QStringLiteral("Cavalos reprodutores|13.45|15.45|18"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ncm")), QStringLiteral("1"));   // the NBS row is left out
}

TEST(IBPTaxTable, RefusesTablesThatAreNotTheTable)
{
    // A web server's error page has none of the expected columns and must be refused, not read as
    // an empty table.
    EXPECT_THROW(IBPTax::Ler("<html>404</html>"), EMavoError);
    // Here the header is right, but a rate is "abc". One unreadable number refuses the whole
    // table.
    EXPECT_THROW(IBPTax::Ler("codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal\n0101;;0;x;abc;1;1;1\n"), EMavoError);
    // Latin-1 text is read as such.
    const auto linhas = IBPTax::Ler(QByteArray("codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal\n"
                                               "0101;;0;Cora\xe7\xe3o;1,5;2;3;4\n"));
    // The bytes E7 E3 cannot be UTF-8: E7 opens a three-byte sequence and E3 is not a continuation
    // byte. That is what tells the reader to fall back to Latin-1.
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(linhas[0].descricao, QStringLiteral("Coração"));
}

namespace {
// A file that cannot be opened reads as empty, so a lost target fails the comparison with its
// expected contents instead of passing unnoticed.
QByteArray lerArquivo(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Opening with `WriteOnly` discards earlier contents, and the file is closed on return, so the
// program then reads exactly these bytes.
void gravarArquivo(const QString &p, const QByteArray &conteudo)
{
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}
} // namespace

// The new company file replaces one of that name only once the copy is whole; the company's own
// file is refused as its base.
TEST_F(MainWindowTest, NovaEmpresaCopiesAsideAndNeverLosesTheTarget)
{
    TfrmPrincipal w(db.conexao());
    QAction *acao = w.Acao({QStringLiteral("Manutenção"), QStringLiteral("Nova Empresa")});
    ASSERT_NE(acao, nullptr);
    const QString base = home.file(QStringLiteral("base.cfg"));
    const QString alvo = AppPaths::file(QStringLiteral("QXRT5 Loja Centro.cfg"));
    gravarArquivo(base, "[InfoGeral]\nnovo=1\n");
    struct Case { const char *nome; QString base; QStringList respostas; const char *mensagem; bool copia; };
    // The first case needs two answers: three blanks are not a name, so the prompt comes again,
    // and "  Loja Centro  " is trimmed to match the file name in `alvo`. The other two fail for
    // different reasons, the base being the target itself and the base not existing, and both must
    // leave the old contents in place.
    const Case cases[] = {
        {"nome aparado, em branco pergunta de novo", base, {QStringLiteral("   "), QStringLiteral("  Loja Centro  ")},
         "Arquivo de empresa criado com sucesso!", true},
        {"a base é o próprio arquivo", alvo, {QStringLiteral("Loja Centro")}, "O arquivo de base é o próprio arquivo desta empresa", false},
        {"a base não abre", home.file(QStringLiteral("sumiu.cfg")), {QStringLiteral("Loja Centro")}, "Não foi possível copiar o arquivo: ",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        // Each case starts with an existing company file holding "antigo=1", so the check below
        // can tell a replaced file from one left untouched.
        gravarArquivo(alvo, "[InfoGeral]\nantigo=1\n");
        TScriptedUser user;
        user.expectFile(TScriptedUser::OpenFile, c.base);
        for (const QString &r : c.respostas) user.expectInput(r);
        user.expectMessage(QString::fromUtf8(c.mensagem));
        acao->trigger();
        EXPECT_EQ(lerArquivo(alvo), c.copia ? QByteArray("[InfoGeral]\nnovo=1\n") : QByteArray("[InfoGeral]\nantigo=1\n"));
        // Hidden files are listed too, so a leftover temporary copy bearing the company's name
        // would appear beside the target and fail the comparison.
        EXPECT_EQ(QDir(AppPaths::dataDir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("Loja")),
                  QStringList{QFileInfo(alvo).fileName()});
        // Owner-only, as the configuration file it is.
        if (c.copia) {
            // Qt's User flags describe the rights of whoever is running the program and can appear
            // along with the Owner flags. They are masked out so that only the owner, group and
            // other rights are compared.
            EXPECT_EQ(QFile::permissions(alvo) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
}

// The refresh writes its row progress on the splash while it stores the table.
TEST_F(MainWindowTest, TaxTableRefreshShowsItsRowProgress)
{
    QByteArray tabela = "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal\n";
    // Gives 1000 distinct codes, 10000000 to 10000999. With the service row added below, the
    // progress counts 1001 rows, while only 1000 reach the `ncm` table.
    for (int i = 0; i < 1000; ++i) tabela += QByteArray::number(10000000 + i) + ";;0;Produto;1;2;3;4\n";
    tabela += "0102;;1;Servico NBS;1;1;1;1\n";   // the last row is a service: it still counts
    THttpStandIn servidor([&](const THttpStandIn::Request &) {
        THttpStandIn::Response r;
        r.body = tabela;
        return r;
    });
    ASSERT_TRUE(servidor.listen());
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'IBPTAXURL', '%1');")
                              .arg(servidor.url(QStringLiteral("/tabela.csv")))));
    db.conexao().Commit();
    TfrmPrincipal::SetVerificaOnline([] { return true; });
    QLabel status;
    QStringList textos;
    SetLabelStatus(&status);
    SetPausaStatusSplash(1);   // each text "waits" on the test clock, which records it
    // Each pause of the splash advances the manual clock and lands here, so every text is recorded
    // while it stands on the label and no real time passes.
    clock.onAdvance = [&](int) { textos << status.text(); };
    {
        TfrmPrincipal w(db.conexao());
    }
    // The hook and the label pointer refer to locals of this test and are taken away before those
    // go out of scope.
    clock.onAdvance = nullptr;
    SetPausaStatusSplash(0);
    SetLabelStatus(nullptr);
    // Other start-up texts also pass through the label, so only the download and storing steps are
    // kept. Progress appears every 500 rows and once more at the end: 500, 1000, then 1001 of
    // 1001.
    EXPECT_EQ(textos.filter(QRegularExpression(QStringLiteral("^(Baixando|Atualizando)"))),
              (QStringList{QStringLiteral("Baixando tabela IBPTax"), QStringLiteral("Atualizando Registros NCMs"),
                           QStringLiteral("Atualizando Registros NCMs (500 de 1001)"), QStringLiteral("Atualizando Registros NCMs (1000 de 1001)"),
                           QStringLiteral("Atualizando Registros NCMs (1001 de 1001)")}));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ncm")), QStringLiteral("1000"));
}

namespace {
class TfrmConfiguracoesTeste : public QWidget {
public:
    using QWidget::QWidget;
};
} // namespace

// The entries of access, maintenance and support, each through its menu action (the chat through
// its button), logged in as an operator with every right.
TEST_F(MainWindowTest, AccessMaintenanceAndSupportEntries)
{
    TUpdateServiceStandIn servico;
    ASSERT_TRUE(servico.listen());
    servico.cnpjEsperado = QStringLiteral("12345678000195");
    servico.codEsperado = QString::fromLatin1(BuildInfo::COD);
    servico.versaoEsperada = GetFileVersion(ExecutavelPrograma());
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'URL', '%1');")
                              .arg(servico.urlServico())));
    // Only the updater believes that it is online. The window's own check still answers no, so
    // building the window does not try to refresh the tax table.
    TAtualizador::SetVerificaOnline([] { return true; });
    int configuracoes = 0;
    // Replaces the settings window with a plain widget and counts its creations. The count has to
    // stay at 0, because the code typed in this test is not the right one.
    TFormRegistry::instance().registerForm("TfrmConfiguracoes", [&](QWidget *) -> QWidget * {
        ++configuracoes;
        return new TfrmConfiguracoesTeste;
    });
    const QString base = home.file(QStringLiteral("base.cfg"));
    gravarArquivo(base, "[InfoGeral]\n");

    TfrmPrincipal w(db.conexao());
    w.CicloLogin()->SetTimerAutomatico(false);
    operador(w, QStringLiteral("caixa"), QStringLiteral("pdv"));
    // Shown before its start-up tick, as the program does: a first show after the login would
    // start the tick again and log the operator off at the next event loop.
    w.show();
    w.TimerInicioTimer();
    entrar(w, QStringLiteral("caixa"), QStringLiteral("pdv"));
    const QString id = db.scalar(QStringLiteral("SELECT idOperador FROM acesso_operadores WHERE login = 'caixa'"));
    ASSERT_EQ(db.conexao().sessionVariable(QStringLiteral("IdUser")).toString(), id);
    // The counter sale opened by the login is left first.
    if (QWidget *balcao = TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao")))
        QTest::keyClick(balcao->findChild<QWidget *>(QStringLiteral("edtLancamento")), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const auto aberta = [](const char *classe) { return TMDI::instance().FindForm(QString::fromLatin1(classe)) != nullptr; };
    using Roteiro = std::function<void(TScriptedUser &)>;
    // `caminho` is the menu path, or empty for the chat button. `roteiro` scripts the prompts
    // expected, `modal` names the dialog that must open, and `confere` checks the result
    // afterwards. An unset member skips its step.
    struct Case { const char *nome; QStringList caminho; Roteiro roteiro; const char *modal; std::function<bool()> confere; };
    // The order counts in one place: "Login / Logout" comes last because it logs the operator off,
    // and the entries before it need his rights to be enabled.
    const Case cases[] = {
        {"Acesso", {QStringLiteral("Acesso"), QStringLiteral("Acesso")}, {}, nullptr, [&] { return aberta("TfrmUsuarios"); }},
        {"Setores por Operador", {QStringLiteral("Acesso"), QStringLiteral("Setores por Operador")}, {}, nullptr,
         [&] { return aberta("TlstOperadores"); }},
        {"Trocar Senha", {QStringLiteral("Acesso"), QStringLiteral("Trocar Senha")}, {}, "TfrmTrocarSenha", {}},
        {"Atualizar Sistema", {QStringLiteral("Manutenção"), QStringLiteral("Atualizar Sistema")},
         [](TScriptedUser &u) { u.expectMessage(QStringLiteral("Esta versão do sistema não possui atualizações disponíveis.")); }, nullptr,
         [&] { return servico.tokenValido; }},
        {"Backup", {QStringLiteral("Manutenção"), QStringLiteral("Backup")}, {}, "TfrmBackup", {}},
        {"Restore", {QStringLiteral("Manutenção"), QStringLiteral("Restore")}, {}, nullptr, [&] { return aberta("TfrmRestore"); }},
        {"Sobre", {QStringLiteral("Manutenção"), QStringLiteral("Sobre")}, {}, "TfrmSobre", {}},
        {"Configurações com outro código", {QStringLiteral("Manutenção"), QStringLiteral("Configurações")},
         [](TScriptedUser &u) {
             // Adding a character to the day's support code gives a password that is wrong
             // whatever the clock says.
             u.expectPassword(InstallSettings::CodigoSuporte(Clock::today()) + QLatin1Char('0'))
                 .expectMessage(QStringLiteral("Somente o suporte técnico tem acesso."));
         },
         nullptr, [&] { return configuracoes == 0; }},
        {"Nova Empresa com uma barra no nome", {QStringLiteral("Manutenção"), QStringLiteral("Nova Empresa")},
         [&](TScriptedUser &u) {
             // A name containing a path separator would place the new file outside the data
             // folder. It is refused, and the check that follows finds no file with that name.
             u.expectFile(TScriptedUser::OpenFile, base)
                 .expectInput(QStringLiteral("../Loja"))
                 .expectMessage(QStringLiteral("Não foi possível copiar o arquivo: nome de empresa inválido."));
         },
         nullptr, [] { return QDir(AppPaths::dataDir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("Loja")).isEmpty(); }},
        {"conversa com o suporte", {}, [](TScriptedUser &u) { u.expectUrl(QStringLiteral("https://api.whatsapp.com/send?phone=55")); }, nullptr,
         {}},
        {"Login / Logout", {QStringLiteral("Acesso"), QStringLiteral("Login / Logout")}, {}, nullptr, [&] {
             // Logging off has to clear each trace of the operator: the status panel, the
             // `Operador` values and the database session variable, with the login window open
             // again.
             return aberta("TfrmLoginWindow") && w.Panel(1)->text().isEmpty() && Operador::IdOperador().isEmpty() &&
                    db.conexao().sessionVariable(QStringLiteral("IdUser")).toString().isEmpty();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        TScriptedUser user;
        if (c.roteiro) c.roteiro(user);
        QString modal;
        // Queued before the action is triggered, since a modal dialog blocks inside `trigger()`.
        // The callback records the dialog's class and rejects it, which ends its loop and lets the
        // case continue.
        if (c.modal)
            QTimer::singleShot(0, [&modal] {
                if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                    modal = QString::fromLatin1(d->metaObject()->className());
                    d->reject();
                }
            });
        if (c.caminho.isEmpty()) {
            QTest::mouseClick(w.findChild<QLabel *>(QStringLiteral("imgWhats")), Qt::LeftButton);
        } else {
            QAction *acao = w.Acao(c.caminho);
            ASSERT_NE(acao, nullptr);
            EXPECT_TRUE(acao->isEnabled());
            acao->trigger();
        }
        if (c.modal) {
            EXPECT_EQ(modal, QString::fromLatin1(c.modal));
        }
        if (c.confere) {
            EXPECT_TRUE(c.confere());
        }
    }
    // The registered factory refers to the local `configuracoes`, so it must not stay in the
    // registry after this test.
    TFormRegistry::instance().unregisterForm("TfrmConfiguracoes");
    TAtualizador::SetVerificaOnline({});
}

#include "MainWindowTest.moc"

// A card client whose start fails is shown, and the steps after it (the self-update) still run.
TEST_F(MainWindowTest, AFailingCardClientIsShownAndStartUpGoesOn)
{
    constexpr int kTipo = 9;
    // Registers a creator that throws under a kind of its own, which `iniciarComTEF` then selects
    // in the configuration. The text shown is the exception's message with "TTEFFactory.GetTTEF: "
    // in front.
    TTEFFactory::Registrar(kTipo, []() -> std::shared_ptr<ATEF> { throw EMavoError(QStringLiteral("Cliente TEF ausente")); });
    const int consultas = iniciarComTEF(kTipo, QStringLiteral("TTEFFactory.GetTTEF: Cliente TEF ausente"),
                                        [](TfrmPrincipal &) { EXPECT_FALSE(InstanciaTEF); });
    EXPECT_EQ(consultas, 1);   // the automatic self-update asked whether the machine is online
    // The factory's table outlives the test; an empty function takes the throwing creator out
    // again.
    TTEFFactory::Registrar(kTipo, {});
}

TEST_F(MainWindowTest, DeliveryWebEntryAndPollingFollowTheSetting)
{
    for (const bool ativo : {false, true}) {
        SCOPED_TRACE(ativo ? "switched on" : "switched off");
        // The old value is deleted first, so the second pass does not meet the row left by the
        // first.
        ASSERT_TRUE(db.runSql(QStringLiteral("DELETE FROM configuracoes WHERE grupo = 'DELIVERYWEB';"
                                             "INSERT INTO configuracoes (grupo, chave, valor) VALUES ('DELIVERYWEB', 'ATIVARDELIVERYWEB', '%1');")
                                  .arg(ativo ? "True" : "False")));
        {
            TfrmPrincipal w(db.conexao());
            w.CicloLogin()->SetTimerAutomatico(false);
            operador(w, QStringLiteral("caixa"), QStringLiteral("pdv"));
            w.show();
            w.TimerInicioTimer();
            QAction *entrada = nullptr;
            // Looks the entry up among all actions by its text, so it is found even while hidden,
            // and the check can then compare its visibility with the setting.
            for (QAction *a : w.findChildren<QAction *>())
                if (a->text() == QStringLiteral("Delivery Web")) entrada = a;
            ASSERT_NE(entrada, nullptr);
            EXPECT_EQ(entrada->isVisible(), ativo);
            ASSERT_TRUE(delivery::TDeliveryManipulator::Existe());
            // The manipulator exists with the setting on or off; what follows the setting is
            // whether it has been started.
            EXPECT_EQ(delivery::TDeliveryManipulator::GetInstance().Iniciado(), ativo);
            EXPECT_EQ(StatusDelivery::Manipulador(), &delivery::TDeliveryManipulator::GetInstance());
        }
        // The block above ends the window's life, and the manipulator must go with it. Otherwise
        // the second pass would begin with the one from the first.
        EXPECT_FALSE(delivery::TDeliveryManipulator::Existe());
    }
}

// A SAT back-end whose creation fails is shown; start-up goes on without CF-e, the card client
// is started and the self-update runs.
TEST_F(MainWindowTest, AFailingSatIsShownAndTheCardClientAndUpdateStillStart)
{
    constexpr int kEquipamento = 7, kTipoTEF = 9;
    // Makes the factory ask for equipment 7, where the throwing creator is registered next,
    // without touching the SAT configuration.
    TSatFactory::SetEquipamento([] { return kEquipamento; });
    TSatFactory::Registrar(kEquipamento, []() -> std::shared_ptr<ISat> {
        throw EMavoError(QStringLiteral("Biblioteca do SAT não encontrada"));
    });
    int criacoesTEF = 0;
    // Returns no client but counts the call. This shows that the card client step is reached after
    // the SAT failure, and `iniciarComTEF` allows no second message for the empty result.
    TTEFFactory::Registrar(kTipoTEF, [&criacoesTEF]() -> std::shared_ptr<ATEF> {
        ++criacoesTEF;
        return nullptr;
    });
    const int consultas = iniciarComTEF(kTipoTEF, QStringLiteral("TSatFactory.GetTSat: Biblioteca do SAT não encontrada"),
                                        [](TfrmPrincipal &w) {
                                            EXPECT_FALSE(InstanciaSat);
                                            // Without a device there is nothing to check, so the
                                            // periodic check must not be running.
                                            EXPECT_FALSE(w.TimerMFe.isActive());
                                        });
    EXPECT_EQ(criacoesTEF, 1);
    EXPECT_EQ(consultas, 1);   // the automatic self-update asked whether the machine is online
    // The card client creator holds a reference to the local `criacoesTEF`, and the equipment
    // choice would affect later tests, so all three replacements are withdrawn.
    TTEFFactory::Registrar(kTipoTEF, {});
    TSatFactory::Registrar(kEquipamento, {});
    TSatFactory::SetEquipamento({});
}
