// The main window's SAT/MFe commands and its 30-minute check on the MF-e that start-up obtains
// from the factory, against the stand-in Integrador (whose MF-e is the stand-in device).
#include "access/CicloLogin.h"
#include "access/ControleAcesso.h"
#include "access/FrmLogin.h"
#include "app/FrmPrincipal.h"
#include "app/Registro.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Globais.h"
#include "sat/ConfigSat.h"
#include "sat/SatBase.h"
#include "sat/SatIntegrador.h"
#include "sat/VFPe.h"
#include "support/IntegradorSimProcesso.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "ui/EditEx.h"
#include "ui/MDI.h"
#include "vfpe/FrmEnviaVFPe.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QPushButton>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Member order matters: `sim` takes its folder from `home`, so `home` must be built first, and it
// is destroyed last, after the simulator. `SetUp` swaps in process-wide state (clock,
// configuration, SAT instance, data connection), and `TearDown` gives each back before these
// members die.
class MainWindowSatTest : public ::testing::Test {
protected:
    TTestHome home;
    TTestDatabase db;
    TManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    TIntegradorSimProcesso sim{QStringLiteral(INTEGRADOR_SIM), home.file("integrador")};

    void SetUp() override
    {
        ASSERT_DB(db);
        ASSERT_TRUE(sim.pronto());
        Clock::install(&clock);
        sim.acompanhar(clock);
        TConfigIni::DeleteInstance();
        TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
        TSat::DeleteInstance();
        // Keeps start-up off the network: the window's own online check answers no and the
        // automatic self-update stays off.
        TfrmPrincipal::SetVerificaOnline([] { return false; });
        TfrmPrincipal::SetAutoAtualizar(false);
        RegistrarServicos();
        SetConexaoDados(&db.conexao());
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO empresa (idEmpresa, razaoSocial, cnpj, uf) VALUES (1, 'LOJA TESTE', '12.345.678/0001-95', 'CE');")));
        TSatConfig &s = TConfigSATBlo::GetInstance().Sat();
        // With equipment 2, start-up leaves a `TSatIntegrador` in `InstanciaSat`, which the first
        // test checks by its type. This has to be set before `iniciar`, because the device object
        // is made during start-up.
        s.SetEquipamentoSAT(2);
        s.SetCodigoAtivacao(QStringLiteral("cod-ativ-1"));
        // Both exchange folders are the simulator's own, so what the program asks ends up in
        // `sim.journal()` and `sim.metodos()`, where the tests count it.
        s.SetIntegradorInput(sim.entrada);
        s.SetIntegradorOutput(sim.saida);
        s.SetversaoDadosEnt(QStringLiteral("0.07"));
        s.SetDiretorioXML(home.file("xml/"));
        s.SetChaveAcessoValidador(TEnviarPagamento::ChaveAcessoValidadorTeste);
    }
    // Start-up as the program runs it, then a master operator logs in (the menu follows the rights).
    void iniciar(TfrmPrincipal &w)
    {
        // With the automatic timer off, the login cycle moves on only when `Verificar()` is called
        // below, so the test decides the moment the login takes effect.
        w.CicloLogin()->SetTimerAutomatico(false);
        TOperador op;
        op.nome = QStringLiteral("CAIXA");
        op.login = QStringLiteral("caixa");
        op.email = QStringLiteral("caixa@loja.test");
        op.master = true;
        w.Acesso()->Gravar(op, QStringLiteral("pdv"));
        db.conexao().Commit();
        w.TimerInicioTimer();
        auto *janela = qobject_cast<TfrmLoginWindow *>(TMDI::instance().FindForm(QStringLiteral("TfrmLoginWindow")));
        // A failed ASSERT leaves only this helper, not the test that called it. That is why the
        // tests assert their own preconditions, such as `InstanciaSat` being set, after calling
        // `iniciar`.
        ASSERT_NE(janela, nullptr);
        janela->EdtLogin()->setText(QStringLiteral("caixa"));
        janela->EdtSenha()->setText(QStringLiteral("pdv"));
        janela->BtnOk()->click();
        w.CicloLogin()->Verificar();
    }
    void TearDown() override
    {
        // The device object is a global that would outlive the test. It is released here, while
        // the simulator and the manual clock still exist.
        InstanciaSat.reset();
        TSat::DeleteInstance();
        bEmOperacao = false;
        TfrmPrincipal::SetVerificaOnline({});
        TfrmPrincipal::SetAutoAtualizar(true);
        TConfigIni::DeleteInstance();
        SetConexaoDados(nullptr);
        clock.onAdvance = {};
        // The installed clock is a member of this fixture, so the global pointer must be cleared
        // before the fixture is destroyed.
        Clock::install(nullptr);
    }
};

} // namespace

TEST_F(MainWindowSatTest, StartUpObtainsTheMFeAndTheMenuCommandsReachIt)
{
    TfrmPrincipal w(db.conexao());
    iniciar(w);
    ASSERT_NE(dynamic_cast<TSatIntegrador *>(InstanciaSat.get()), nullptr);
    EXPECT_TRUE(w.TimerMFe.isActive());
    // Start-up does not activate the device. Without this step a command such as "Extrair Logs"
    // would get the 15002 refusal that the next test relies on.
    InstanciaSat->Ativar(QStringLiteral("12345678000195"), 23);
    ASSERT_EQ(InstanciaSat->GetResposta().CodigoDeRetorno, 4000) << InstanciaSat->GetResposta().MensagemRetorno.toStdString();

    const QString log = home.file("SAT_LOG.txt");
    // One row per menu command. An empty `pergunta` means that the command runs without a
    // confirmation, and an empty `resposta` means that only the shape of the reply line is
    // checked, for example "08000 " followed by some text.
    const struct {
        const char *entrada;
        const char *pergunta;   // answered Yes; none when empty
        const char *resposta;   // the start of the reply shown
        const char *metodo;     // what reached the Integrador
    } casos[] = {
        {"Consultar SAT/MFe", "", "08000 ", "ConsultarMFe"},
        {"Consultar Status Operacional", "", "\rRETORNO DO STATUS OPERACIONAL\r\rNSERIE.........: ", "ConsultarStatusOperacionalMFE"},
        {"Bloquear", "Deseja bloquear o SAT?", "", "BloquearMFe"},
        {"Desbloquear", "Deseja desbloquear o SAT?", "", "DesbloquearMFe"},
        {"Teste Fim a Fim", "Deseja executar o Teste Fim a Fim?", "", "TesteFimAFim"},
        {"Extrair Logs", "", "Log extraido.", "ExtrairLogs"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.entrada);
        TScriptedUser user;
        if (*c.pergunta) user.expectMessage(QString::fromUtf8(c.pergunta), IUserInteraction::IdYes);
        if (QByteArray(c.metodo) == "ExtrairLogs") user.expectFile(TScriptedUser::SaveFile, log);
        user.expectMessage(QString());
        // The journal length before the command is the offset into `metodos()` afterwards.
        // Comparing the remainder with a one-element list proves that the command sent its own
        // request and no second one.
        const qsizetype antes = sim.journal().size();
        w.Acao({QStringLiteral("SAT/MFe"), QString::fromUtf8(c.entrada)})->trigger();
        const QStringList mensagens = user.messages();
        ASSERT_FALSE(mensagens.isEmpty());
        EXPECT_TRUE(mensagens.last().startsWith(QString::fromUtf8(c.resposta))) << mensagens.last().toStdString();
        // the reply line: the code in five digits, a blank, the device's message
        if (!*c.resposta) EXPECT_TRUE(QRegularExpression("^\\d{5} \\S").match(mensagens.last()).hasMatch()) << mensagens.last().toStdString();
        EXPECT_EQ(sim.metodos().mid(antes), QStringList{QString::fromUtf8(c.metodo)});
    }
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().isEmpty());
}

// A device that refuses the log (here: not yet activated) shows its reply, not a success, and
// leaves no log file.
TEST_F(MainWindowSatTest, ExtractingTheLogFromARefusingDeviceShowsItsReply)
{
    TfrmPrincipal w(db.conexao());
    iniciar(w);
    ASSERT_TRUE(InstanciaSat);
    const QString log = home.file("SAT_LOG.txt");
    TScriptedUser user;
    user.expectFile(TScriptedUser::SaveFile, log);
    user.expectMessage(QString());
    w.Acao({QStringLiteral("SAT/MFe"), QStringLiteral("Extrair Logs")})->trigger();
    // One message in total: the refusal is shown alone, with no "Log extraido." before or after
    // it.
    ASSERT_EQ(user.messages().size(), 1);
    EXPECT_EQ(user.messages().last(), QStringLiteral("15002 SAT ainda não ativado"));
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(MainWindowSatTest, TheCheckWarnsWhenTheIntegradorDoesNotAnswerAndWaitsDuringASale)
{
    TfrmPrincipal w(db.conexao());
    iniciar(w);
    ASSERT_TRUE(InstanciaSat);
    {
        TScriptedUser user;   // the MF-e answers: no notice
        w.TimerMFeTimer();
        EXPECT_TRUE(user.messages().isEmpty());
        EXPECT_EQ(sim.metodos(), QStringList{QStringLiteral("ConsultarMFe")});
    }
    bEmOperacao = true;
    w.TimerMFeTimer();
    // Still the single entry from the first check, so the tick during a sale sent nothing to the
    // device. The timer stays active, which leaves the check to a later tick.
    EXPECT_EQ(sim.journal().size(), 1);
    EXPECT_TRUE(w.TimerMFe.isActive());
    bEmOperacao = false;

    sim.livre = true;
    sim.falhas("parado\n");
    TScriptedUser user;
    user.expectTimed(QStringLiteral("SAT/MFe desconectado, por favor verifique a conexão usb e o módulo ou contate o suporte técnico."));
    w.TimerMFeTimer();
    EXPECT_TRUE(user.allConsumed());
    // The flag has to be down again even after a failed check: left up, it would look like an open
    // sale and hold back the checks that follow.
    EXPECT_FALSE(bEmOperacao);
    EXPECT_TRUE(w.TimerMFe.isActive());
}

// "Transmitir VFP-e" opens the validator window modally on the main window's connection.
TEST_F(MainWindowSatTest, TheMenuOpensTheValidatorWindowOnTheProgramsConnection)
{
    TfrmPrincipal w(db.conexao());
    iniciar(w);
    QAction *acao = w.Acao({QStringLiteral("Vendas"), QStringLiteral("Transmitir VFP-e")});
    ASSERT_NE(acao, nullptr);
    EXPECT_TRUE(acao->isEnabled());
    void *conector = nullptr;
    bool modal = false;
    // Queued before the trigger because `trigger()` does not return while the modal window is
    // open. The callback runs inside that window's event loop, notes what it needs, and clicks
    // cancel to let `trigger()` return.
    QTimer::singleShot(0, [&] {
        auto *janela = qobject_cast<TfrmEnviaVFPe *>(QApplication::activeModalWidget());
        if (!janela) return;
        modal = true;
        conector = janela->property("Connector").value<void *>();
        janela->BtnCancelar->click();
    });
    acao->trigger();
    EXPECT_TRUE(modal);
    EXPECT_EQ(conector, static_cast<void *>(&db.conexao()));
}
