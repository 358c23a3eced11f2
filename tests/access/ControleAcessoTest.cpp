/*
 * Exercises the access control from the password hash up to the login window, against a test
 * database. Login answers with a Resultado, writes session rows to acesso_logados and events to
 * logs, and leaves the current operator in the module until Logoff. Rights and operator rows count
 * only while their check keys hold, so several tests edit rows by plain SQL and expect a refusal.
 * Tests that depend on dates or waits install a manual clock and take it out again at the end,
 * because the clock is a local object. The last tests log in with the demo seed data.
 */
#include "AccessFixture.h"

#include "access/FrmLogin.h"
#include "access/PasswordHash.h"
#include "access/Senha.h"
#include "core/Clock.h"
#include "core/DbHelpers.h"
#include "support/ScriptedUser.h"
#include "ui/EditEx.h"

#include <QPushButton>
#include <QSignalSpy>

using R = TControleAcesso::Resultado;

TEST(PasswordHash, SaltedAndVerified)
{
    // The same password hashed twice gives two texts, because each hash has its own salt. The
    // second argument is the iteration count and is written into the result, which is why the
    // prefix below contains 1000.
    const QString a = PasswordHash::hash("Segredo'1\\", 1000);
    const QString b = PasswordHash::hash("Segredo'1\\", 1000);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith("pbkdf2-sha256$1000$"));
    EXPECT_TRUE(PasswordHash::verify("Segredo'1\\", a));
    EXPECT_FALSE(PasswordHash::verify("segredo'1\\", a));
    // Stored values that are not a well-formed hash must simply fail to verify: an empty one, the
    // plain password itself, one with unreadable fields and one of another scheme.
    for (const QString &bad : {QString(), QString("Segredo'1\\"), QString("pbkdf2-sha256$x$y$z"), QString("md5$1$a$b")})
        EXPECT_FALSE(PasswordHash::verify("Segredo'1\\", bad)) << bad.toStdString();
    const QString digits = PasswordHash::randomDigits(4);
    EXPECT_EQ(digits.size(), 4);
    EXPECT_TRUE(QRegularExpression("^[0-9]{4}$").match(digits).hasMatch());
}

TEST_F(AccessFixture, LoginLogoffSessionRowsAndDatabaseVariables)
{
    const int id = operador("maria", "Abc123");
    // The operator was created as "maria", so this also shows that the login name is matched
    // without regard to case. Passwords are compared exactly, as the refusal of "CERTA" in the
    // next test shows.
    EXPECT_EQ(acesso->Login("MARIA", "Abc123"), R::Ok);
    EXPECT_EQ(acesso->IdUsuario(), id);
    EXPECT_EQ(acesso->NomeUsuario(), "MARIA");
    EXPECT_EQ(value("SELECT COUNT(*) FROM acesso_logados WHERE modulo = 'QXRT5'").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM logs WHERE evento = 'Login'").toInt(), 1);
    EXPECT_TRUE(value("SELECT senha FROM acesso_operadores").toString().startsWith("pbkdf2-sha256$"));

    // The variables are filled from the id and name that the login left in the module, so this has
    // to come after a successful Login and before Logoff.
    SetUsuarioMySQL(db.conexao(), QString::number(acesso->IdUsuario()), acesso->NomeUsuario());
    EXPECT_EQ(value("SELECT @IdUser").toInt(), id);
    EXPECT_EQ(value("SELECT @User").toString(), "MARIA");

    acesso->Logoff();
    LimparUsuarioMySQL(db.conexao());
    EXPECT_FALSE(acesso->Logado());
    EXPECT_TRUE(value("SELECT @IdUser").isNull());
    EXPECT_TRUE(value("SELECT @User").isNull());
    // Logoff removes the session row but adds to the log, so acesso_logados shows who is in now
    // and logs keeps the history.
    EXPECT_EQ(value("SELECT COUNT(*) FROM acesso_logados").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM logs WHERE evento = 'Logoff'").toInt(), 1);
}

TEST_F(AccessFixture, RefusalsCountAndTheFourthEndsTheAttempts)
{
    operador("joao", "certa");
    TOperador inativo;
    inativo.nome = "INATIVO";
    inativo.login = "inativo";
    // Status 1 makes the operator inactive: the right password then gives Inativo instead of Ok.
    inativo.status = 1;
    acesso->Gravar(inativo, "certa");
    db.conexao().Commit();

    EXPECT_EQ(acesso->Login("joao", "errada"), R::Recusado);
    EXPECT_EQ(acesso->Login("ninguem", "certa"), R::Recusado);
    EXPECT_EQ(acesso->Login("inativo", "certa"), R::Inativo);
    // The count does not depend on the login name or the kind of refusal: a wrong password, an
    // unknown name and an inactive operator make three, and this wrong-case password is the
    // fourth, which gives TentativasEsgotadas. All four are logged.
    EXPECT_EQ(acesso->Login("joao", "CERTA"), R::TentativasEsgotadas);
    EXPECT_FALSE(acesso->Logado());
    EXPECT_EQ(value("SELECT COUNT(*) FROM logs WHERE evento = 'Tentativa recusada'").toInt(), 4);
    EXPECT_EQ(value("SELECT COUNT(*) FROM acesso_logados").toInt(), 0);
}

// Access bookkeeping has to be committed at once without committing what another window has
// pending on the shared connection. Each case leaves a foreign row open, runs one access action,
// and checks that only the bookkeeping became visible.
TEST_F(AccessFixture, LoginRefusalAndLogoffLeaveAnotherWindowsWorkUncommitted)
{
    TManualClock clock(QDateTime(QDate(2026, 6, 10), QTime(8, 0)));
    Clock::install(&clock);
    operador("caixa", "pdv");
    TOperador vencido;
    vencido.nome = "VENCIDO";
    vencido.login = "vencido";
    vencido.expira = true;
    // The clock stands at 10 June 2026, so a password that expired on 1 June is overdue.
    vencido.dataExpiracao = QDate(2026, 6, 1);
    acesso->Gravar(vencido, "velha");
    db.conexao().Commit();
    struct Case {
        const char *nome;
        std::function<void()> antes;    // before the other window begins its work
        std::function<void()> acao;
        const char *registro;           // what the access bookkeeping must have committed
    };
    // The cases run in this order and build on each other. The first leaves the operator logged
    // in, so the second logs off beforehand; the third logs in only to test the logoff; the fourth
    // stops at TrocarSenha so that its action is the change that completes the login.
    const Case cases[] = {
        {"login", [] {}, [&] { EXPECT_EQ(acesso->Login("caixa", "pdv"), R::Ok); },
         "SELECT COUNT(*) FROM acesso_logados"},
        {"tentativa recusada", [&] { acesso->Logoff(); }, [&] { EXPECT_EQ(acesso->Login("caixa", "errada"), R::Recusado); },
         "SELECT COUNT(*) FROM logs WHERE evento = 'Tentativa recusada'"},
        {"logoff", [&] { ASSERT_EQ(acesso->Login("caixa", "pdv"), R::Ok); }, [&] { acesso->Logoff(); },
         "SELECT COUNT(*) FROM logs WHERE evento = 'Logoff'"},
        {"senha vencida trocada no login",
         [&] { ASSERT_EQ(acesso->Login("vencido", "velha"), R::TrocarSenha); },
         [&] { ASSERT_TRUE(acesso->TrocarSenhaExpirada("nova")); },
         "SELECT COUNT(*) FROM acesso_logados"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        c.antes();
        // Another window's row, not yet committed on the shared connection.
        const QString chave = QStringLiteral("PENDENTE%1").arg(++n);
        ASSERT_TRUE(exec(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('TESTE', '%1', 'x')").arg(chave)));
        c.acao();
        // db.scalar has to see committed data only: the pending row counts 0 while the bookkeeping
        // row counts 1. Reading both through the shared connection would show the pending row too
        // and prove nothing.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM configuracoes WHERE chave = '%1'").arg(chave)), "0");
        EXPECT_EQ(db.scalar(QString::fromLatin1(c.registro)), "1");
        // The rollback must still be able to remove the foreign row. If the action had committed
        // the shared transaction, the row would survive and the next count would be 1.
        ASSERT_TRUE(db.conexao().Rollback());
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM configuracoes WHERE chave = '%1'").arg(chave)).toInt(), 0);
        // Each case expects exactly one log row. The second case logs off during its preparation,
        // for example, so without this cleanup the third would count two 'Logoff' rows.
        EXPECT_TRUE(exec("DELETE FROM logs"));
        db.conexao().Commit();
    }
    acesso->Logoff();
    EXPECT_EQ(acesso->Login("vencido", "nova"), R::Ok);   // the new password was committed
    Clock::install(nullptr);
}

// A login must cost one key derivation whatever the outcome, so that the time it takes does not
// tell whether a name exists. The cases cover an unknown name, a wrong password, an inactive
// operator, an edited row, an unusable stored hash and a success.
TEST_F(AccessFixture, EveryLoginAttemptCostsOneHashWhetherTheLoginExistsOrNot)
{
    operador("joao", "certa");
    TOperador inativo;
    inativo.nome = "INATIVO";
    inativo.login = "inativo";
    inativo.status = 1;
    acesso->Gravar(inativo, "certa");
    operador("editado", "certa");
    operador("semhash", "certa");
    // Changing the row by SQL leaves its check key as it was, so the correct password is refused
    // for 'editado'.
    ASSERT_TRUE(exec("UPDATE acesso_operadores SET operadorMaster = 1 WHERE login = 'editado'"));
    // A plain text in the senha column is no hash and never matches, even when it equals the typed
    // password; the attempt still has to cost one derivation.
    ASSERT_TRUE(exec("UPDATE acesso_operadores SET senha = 'certa' WHERE login = 'semhash'"));
    db.conexao().Commit();
    struct Case { const char *login; const char *senha; R resultado; };
    const Case cases[] = {
        {"ninguem", "certa", R::Recusado},
        {"joao", "errada", R::Recusado},
        {"inativo", "certa", R::Inativo},
        {"editado", "certa", R::Recusado},
        {"semhash", "certa", R::Recusado},
        {"joao", "certa", R::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.login);
        // A fresh module each time: the fourth refusal in a row would end the attempts.
        acesso = std::make_unique<TControleAcesso>(db.conexao(), TControleAcesso::defaultCheckSecret(), "CAIXA-TESTE");
        // The counter runs on over the whole process, so only the difference around the single
        // Login call is meaningful.
        const int antes = PasswordHash::derivations();
        EXPECT_EQ(acesso->Login(c.login, c.senha), c.resultado);
        EXPECT_EQ(PasswordHash::derivations() - antes, 1);
    }
}

TEST_F(AccessFixture, RowsEditedOutsideTheProgramGrantNothing)
{
    const int id = operador("caixa", "1234");
    // Conceder is the regular way to grant a right, and its row is the one accepted below. The two
    // rows inserted by SQL name the same operator and form, but one has a false key and the other
    // has none.
    acesso->Conceder(id, "frmPrincipal", "VendaBalcao1");
    db.conexao().Commit();
    ASSERT_TRUE(exec(QString("INSERT INTO acesso_menu (idOperador, modulo, menu, nomeForm, keyForm) "
                             "VALUES (%1, 'QXRT5', 'Estoque1', 'frmPrincipal', 'chave-falsa')").arg(id)));
    ASSERT_TRUE(exec(QString("INSERT INTO acesso_menu (idOperador, modulo, menu, nomeForm) "
                             "VALUES (%1, 'QXRT5', 'Sat1', 'frmPrincipal')").arg(id)));
    db.conexao().Commit();
    ASSERT_EQ(acesso->Login("caixa", "1234"), R::Ok);
    EXPECT_TRUE(acesso->TemDireito("frmPrincipal", "VendaBalcao1"));
    EXPECT_FALSE(acesso->TemDireito("frmPrincipal", "Estoque1"));
    EXPECT_FALSE(acesso->TemDireito("frmPrincipal", "Sat1"));
    // No row exists for this entry at all, so the default is no right.
    EXPECT_FALSE(acesso->TemDireito("frmPrincipal", "Manutencao1"));
    acesso->Logoff();

    // Made privileged by hand: the row's check key no longer holds, so the login is refused.
    ASSERT_TRUE(exec(QString("UPDATE acesso_operadores SET operadorMaster = 1 WHERE idOperador = %1").arg(id)));
    db.conexao().Commit();
    EXPECT_EQ(acesso->Login("caixa", "1234"), R::Recusado);
}

TEST_F(AccessFixture, PrivilegedUsersAndProfilesRights)
{
    // Type "P" makes this row a profile. Its id is passed as the group of "ana", who has no rights
    // of her own and gets BtnAdd through the profile.
    const int perfil = operador("perfil-caixa", "x", false, 0, "P");
    acesso->Conceder(perfil, "lstOperadores", "BtnAdd");
    db.conexao().Commit();
    operador("ana", "a", false, perfil);
    operador("chefe", "c", true);

    ASSERT_EQ(acesso->Login("ana", "a"), R::Ok);
    EXPECT_TRUE(acesso->TemDireito("lstOperadores", "BtnAdd"));
    EXPECT_FALSE(acesso->TemDireito("lstOperadores", "BtnDelete"));
    acesso->Logoff();
    ASSERT_EQ(acesso->Login("chefe", "c"), R::Ok);
    EXPECT_TRUE(acesso->TemDireito("lstOperadores", "BtnDelete"));
    // A privileged operator needs no rows: even a form and component that exist nowhere are
    // allowed.
    EXPECT_TRUE(acesso->TemDireito("qualquer", "coisa"));
}

TEST_F(AccessFixture, ExpiredPasswordMustBeChangedBeforeTheLoginCompletes)
{
    TManualClock clock(QDateTime(QDate(2026, 6, 10), QTime(8, 0)));
    Clock::install(&clock);
    TOperador op;
    op.nome = "PEDRO";
    op.login = "pedro";
    op.expira = true;
    op.dataExpiracao = QDate(2026, 6, 1);
    op.diasExpiracao = 30;
    acesso->Gravar(op, "velha");
    db.conexao().Commit();

    // The password is right but expired, so the module remembers the operator without logging in.
    // TrocarSenhaExpirada finishes that pending login and therefore needs this call first.
    EXPECT_EQ(acesso->Login("pedro", "velha"), R::TrocarSenha);
    EXPECT_FALSE(acesso->Logado());
    // An empty new password is refused and the pending login survives it, so the next call can
    // still succeed.
    EXPECT_FALSE(acesso->TrocarSenhaExpirada(""));
    ASSERT_TRUE(acesso->TrocarSenhaExpirada("nova"));
    EXPECT_TRUE(acesso->Logado());
    acesso->Logoff();
    // The new expiry counts from the day of the change, not from the old date: 10 June plus
    // diasExpiracao of 30 gives 10 July 2026.
    EXPECT_EQ(acesso->Buscar(op.id)->dataExpiracao, QDate(2026, 7, 10));
    EXPECT_EQ(acesso->Login("pedro", "velha"), R::Recusado);
    EXPECT_EQ(acesso->Login("pedro", "nova"), R::Ok);
    Clock::install(nullptr);
}

TEST_F(AccessFixture, PasswordChangeAndInitialSupportLogin)
{
    // Without an address and a password nothing is created, and Erro names the Suporte login that
    // is missing.
    EXPECT_FALSE(acesso->CriarLoginInicial("", ""));
    EXPECT_TRUE(acesso->Erro().contains("Suporte"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM acesso_operadores").toInt(), 0);
    ASSERT_TRUE(acesso->CriarLoginInicial("suporte@mavo.test", "inicial"));
    ASSERT_EQ(acesso->Login("Suporte", "inicial"), R::Ok);
    EXPECT_TRUE(acesso->UsuarioMaster());
    // A change needs the correct current password and a new one that is not empty. There is no
    // minimum length beyond that, as the single letter accepted below shows.
    EXPECT_FALSE(acesso->TrocarSenha(acesso->IdUsuario(), "errada", "outra"));
    EXPECT_FALSE(acesso->TrocarSenha(acesso->IdUsuario(), "inicial", ""));
    EXPECT_TRUE(acesso->TrocarSenha(acesso->IdUsuario(), "inicial", "o"));
    db.conexao().Commit();
    acesso->Logoff();
    EXPECT_EQ(acesso->Login("Suporte", "o"), R::Ok);
    // A second call with users present creates nothing.
    EXPECT_TRUE(acesso->CriarLoginInicial("x@y", "z"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM acesso_operadores").toInt(), 1);
}

TEST_F(AccessFixture, LoginWindowEndsTheProgramAfterFourFailures)
{
    operador("lu", "boa");
    TScriptedUser user;
    // The script is strict about order: three ordinary refusals, then the message about the
    // maximum, then the request to quit in place of a fourth refusal text.
    user.expectMessage("Usuário ou senha inválidos.")
        .expectMessage("Usuário ou senha inválidos.")
        .expectMessage("Usuário ou senha inválidos.")
        .expectMessage("Número máximo de tentativas")
        .expectQuit();
    TfrmLoginWindow w(*acesso);
    QSignalSpy logged(&w, &TfrmLoginWindow::Logado);
    w.EdtLogin()->setText("lu");
    for (int i = 0; i < 4; ++i) {
        w.EdtSenha()->setText("ruim");
        w.BtnOk()->click();
    }
    EXPECT_EQ(logged.count(), 0);
    EXPECT_FALSE(acesso->Logado());
}

// The count of wrong passwords is kept by login name in the log, not in the run: after a restart
// the guessing goes on slower, "Entrar" disabled while the answer waits; an unknown name alike.
// A login, or a quarter of an hour, starts it again.
TEST_F(AccessFixture, LoginWindowAnswersGuessesLaterAcrossARestart)
{
    TManualClock clock(QDateTime(QDate(2026, 6, 10), QTime(8, 0)));
    Clock::install(&clock);
    operador("lu", "boa");
    // Points at the button of the window now running and is null between runs, so the clock
    // callback never touches a destroyed window.
    QPushButton *entrar = nullptr;
    bool habilitadoNaEspera = false;
    // Called while the clock advances, that is, during a wait. The flag stays set once the button
    // was seen enabled in any wait.
    clock.onAdvance = [&](int) { habilitadoNaEspera = habilitadoNaEspera || (entrar && entrar->isEnabled()); };
    // One run of the program: a new module and window, `senhas` typed in turn; answers the waits.
    const auto execucao = [&](const QString &login, const QStringList &senhas) {
        // A new module forgets the attempts counted in memory, as a restart would. Only what is in
        // the database carries over to the next run.
        acesso = std::make_unique<TControleAcesso>(db.conexao(), TControleAcesso::defaultCheckSecret(), "CAIXA-TESTE");
        TfrmLoginWindow w(*acesso);
        entrar = w.BtnOk();
        w.EdtLogin()->setText(login);
        QList<qint64> esperas;
        for (const QString &senha : senhas) {
            w.EdtSenha()->setText(senha);
            const qint64 antes = clock.elapsedMs();
            w.BtnOk()->click();
            // The manual clock moves only when the code under test waits on it, so the difference
            // is exactly the delay given to this answer.
            esperas << clock.elapsedMs() - antes;
            EXPECT_TRUE(w.BtnOk()->isEnabled());
        }
        entrar = nullptr;
        return esperas;
    };
    const QStringList quatro{"ruim", "ruim", "ruim", "ruim"};
    for (const char *login : {"lu", "ninguem"}) {
        SCOPED_TRACE(login);
        QList<qint64> esperas;
        for (int vez = 0; vez < 2; ++vez) {
            TScriptedUser user;
            user.expectMessage("Usuário ou senha inválidos.")
                .expectMessage("Usuário ou senha inválidos.")
                .expectMessage("Usuário ou senha inválidos.")
                .expectMessage("Número máximo de tentativas")
                .expectQuit();
            esperas += execucao(login, quatro);
            EXPECT_TRUE(user.allConsumed());
        }
        // Two runs of four failures make eight in a row. The first three are answered at once;
        // from the fourth on the wait doubles from 1000 ms, so the eighth takes 1000 * 2^4 = 16000
        // ms.
        EXPECT_EQ(esperas, (QList<qint64>{0, 0, 0, 1000, 2000, 4000, 8000, 16000}));
        EXPECT_FALSE(habilitadoNaEspera);
    }
    {
        TScriptedUser user;
        user.expectMessage("Usuário ou senha inválidos.");
        // The ninth failure would double to 32000 ms but gets 30000, the upper limit. The right
        // password straight after it is not delayed at all.
        EXPECT_EQ(execucao("lu", {"ruim", "boa"}), (QList<qint64>{30000, 0}));
        EXPECT_TRUE(user.allConsumed());
    }
    acesso->Logoff();
    // Sixteen minutes pass the quarter of an hour. "lu" was already reset by its login, while
    // "ninguem" can never log in and is released by time alone.
    clock.advance(16 * 60 * 1000);
    for (const char *login : {"lu", "ninguem"}) {
        SCOPED_TRACE(login);
        TScriptedUser user;
        user.expectMessage("Usuário ou senha inválidos.");
        EXPECT_EQ(execucao(login, {"ruim"}), QList<qint64>{0});
    }
    clock.onAdvance = nullptr;
    Clock::install(nullptr);
}

TEST_F(AccessFixture, LoginWindowLogsInAndChangesAnExpiredPassword)
{
    TOperador op;
    op.nome = "RITA";
    op.login = "rita";
    op.expira = true;
    // A date this far back is expired under the real clock, so no manual clock is needed here.
    op.dataExpiracao = QDate(2000, 1, 1);
    acesso->Gravar(op, "antiga");
    db.conexao().Commit();
    TScriptedUser user;
    // The new password is asked for twice and both entries must agree. Logado is emitted once,
    // after the change, not when the old password is accepted.
    user.expectMessage("Sua senha expirou").expectPassword("Nova1").expectPassword("Nova1");
    TfrmLoginWindow w(*acesso);
    QSignalSpy logged(&w, &TfrmLoginWindow::Logado);
    w.EdtLogin()->setText("rita");
    w.EdtSenha()->setText("antiga");
    w.BtnOk()->click();
    EXPECT_EQ(logged.count(), 1);
    EXPECT_EQ(acesso->NomeUsuario(), "RITA");
    acesso->Logoff();
    EXPECT_EQ(acesso->Login("rita", "Nova1"), R::Ok);
}

TEST(DemoSeed, DemoOperatorLogsIn)
{
    TTestDatabase db({"db/seed.d/12_core_access.sql"});
    ASSERT_DB(db);
    TControleAcesso acesso(db.conexao(), TControleAcesso::defaultCheckSecret(), "DEMO");
    EXPECT_EQ(acesso.Login("demo", "demo"), R::Ok);
    EXPECT_TRUE(acesso.UsuarioMaster());
}

// The demo's cashier: the counter and its register, the surcharge, discount and cancel-sale
// controls enabled so that using them asks for the release; a supervisor's password (demo's)
// releases what the cashier's own does not.
TEST(DemoSeed, CashierHasTheCountersRightsAndTheSupervisorReleases)
{
    TTestDatabase db({"db/seed.d/11_core_settings.sql", "db/seed.d/12_core_access.sql"});
    ASSERT_DB(db);
    TControleAcesso acesso(db.conexao(), TControleAcesso::defaultCheckSecret(), "DEMO");
    ASSERT_EQ(acesso.Login("caixa", "caixa"), R::Ok);
    EXPECT_FALSE(acesso.UsuarioMaster());
    // Pairs of form and component with the expected right. ConfiguracoesLivres1 is the one
    // refusal, which shows that the seed does not simply allow everything.
    const struct {
        const char *form, *componente;
        bool direito;
    } casos[] = {
        {"frmPrincipal", "VendaBalcao1", true},          {"frmPrincipal", "PesquisadeProdutos1", true},
        {"frmVendaBalcao", "BtnCacelaItem", true},       {"frmVendaBalcao", "Sangria1", true},
        {"frmPrincipal", "ConfiguracoesLivres1", false}, {"frmVendaBalcao", "BtnCancel", true},
        {"frmFinalizaVendaBalcao", "edtpAcrescimo", true}, {"frmFinalizaVendaBalcao", "edtvAcrescimo", true},
        {"frmFinalizaVendaBalcao", "edtpDesconto", true},  {"frmFinalizaVendaBalcao", "edtvDesconto", true},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.componente);
        EXPECT_EQ(acesso.TemDireito(c.form, c.componente), c.direito);
    }
    const struct {
        const char *senha;
        bool libera;
    } liberacoes[] = {{"caixa", false}, {"demo", true}};
    for (const auto &l : liberacoes) {
        SCOPED_TRACE(l.senha);
        TScriptedUser usuario;
        usuario.expectPassword(QString::fromLatin1(l.senha));
        TSenha senha(db.conexao(), acesso);
        const TReturnBoolean r = senha.ParaDesconto(false);
        // A password that may not release the discount is a normal answer: HasError stays false
        // and only Value tells the refusal apart.
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        EXPECT_EQ(r.Value, l.libera);
        EXPECT_TRUE(usuario.allConsumed());
    }
}
