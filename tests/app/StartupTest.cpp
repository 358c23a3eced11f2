/*
 * Runs the start-up check against a real test database and checks what it leaves behind: the open
 * connection, the files written, the lock and counter rows, and the boxes shown. Most tests write
 * a configuration file, fix the program version, script the user's answers and then call the
 * fixture's check(). The configuration, the data module and several globals are shared by the
 * whole process, so they are dropped between runs to make each check read its settings afresh. A
 * last test covers the version tree and the about window without a database.
 */
#include "app/FrmSobre.h"
#include "app/Startup.h"
#include "core/BaseConfig.h"
#include "core/ConfigIni.h"
#include "core/DataModule.h"
#include "core/DbHelpers.h"
#include "core/ErrorLog.h"
#include "core/Globais.h"
#include "core/IniFile.h"
#include "core/MachineId.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "BuildInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A modal dialog is open: act on it once the event loop runs it.
void quandoModal(std::function<void(QWidget *)> acao)
{
    // The zero timer fires only when an event loop next runs, here the dialog's own. So this must
    // be called before the code that opens the dialog, which blocks until it closes. With no modal
    // dialog active the action is silently skipped.
    QTimer::singleShot(0, [acao] {
        if (QWidget *w = QApplication::activeModalWidget()) acao(w);
    });
}

// Gives each test its own home, database and database account, and resets the process-wide state
// on both sides of the test.
class StartupTest : public ::testing::Test {
protected:
    TTestHome home;
    TTestDatabase db;
    // Used as the prefix of the configuration file names, the section in empresa.ini and the group
    // of the version row in configuracoes.
    QString cod = QString::fromLatin1(BuildInfo::COD);
    TConexao::Params tcp;
    // Set only by the callback in check(), so it tells whether start-up got as far as that step.
    bool caixaObtido = false;

    void SetUp() override
    {
        ASSERT_DB(db);
        TfrmSelecaoEmpresa::SetIntervaloFechamento(0);
        SetPausaStatusSplash(0);
        TConfigIni::DeleteInstance();
        TDM1::DeleteInstance();
        ArquivoConfig.clear();
        // Fixes this machine's identity, so that a lock row with serial ESTA counts as our own.
        SetSerialMaquinaOverride(QStringLiteral("ESTA"));
        // Accounts belong to the server, not to a database. Deriving the name from the test
        // database keeps it distinct, and TearDown must drop it explicitly.
        const QString user = QStringLiteral("st_") + db.name();
        ASSERT_TRUE(db.runSql(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'pw'; GRANT ALL ON *.* TO '%1'@'127.0.0.1';").arg(user)));
        tcp.host = QStringLiteral("127.0.0.1");
        tcp.port = db.port();
        tcp.user = user;
        tcp.password = QStringLiteral("pw");
        tcp.database = db.name();
    }
    void TearDown() override
    {
        db.runSql(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';").arg(tcp.user));
        TDM1::DeleteInstance();
        TConfigIni::DeleteInstance();
        ArquivoConfig.clear();
        SetSerialMaquinaOverride(QString());
        SetVersaoProgramaTeste(QString());
    }
    // A configuration file pointing at the test database.
    QString arquivo(const QString &nome, const TConexao::Params &p)
    {
        const QString path = home.file(nome);
        ArquivoConfig = path;
        // The instance is dropped after ArquivoConfig is set, so that the next GetInstance works
        // on this file and not on one opened earlier.
        TConfigIni::DeleteInstance();
        TConectorZeos &s = TConfigIni::GetInstance().ConectorServidor();
        s.SetDatabase(p.database);
        s.SetHostName(p.host);
        s.SetPassword(p.password);
        s.SetPort(p.port);
        s.SetUser(p.user);
        // The first test expects this 3 back in IdCaixaEstacao.
        TConfigIni::GetInstance().SetIdCaixa(3);
        // The instance and the path are both cleared, so start-up has to find the file by itself.
        TConfigIni::DeleteInstance();
        ArquivoConfig.clear();
        return path;
    }
    // Runs the whole database check with the cash register step replaced by a flag, and returns
    // the global verdict that ChkBanco leaves. Create the TScriptedUser before calling it, since
    // the check may show boxes.
    bool check()
    {
        TStartupCheck c;
        c.obterControleCaixa = [this](TConexao &) { caixaObtido = true; };
        c.ChkBanco();
        return bBancoVerificado;
    }
};

} // namespace

TEST_F(StartupTest, OneFileClosesByItselfLeavesEmpresaIniAndOpensTheDatabase)
{
    arquivo(cod + QStringLiteral(".cfg"), tcp);
    SetVersaoProgramaTeste(QStringLiteral("5.0.4.17"));
    // The stored version equals the program's, so no version warning is due.
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('%1', 'VERSAOATUAL', '5.0.4.17');").arg(cod)));
    TScriptedUser user;
    EXPECT_TRUE(check());
    // With a single file there is no choice to remember.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("empresa.ini"))));
    EXPECT_TRUE(TDM1::GetInstance().ZConnection().isOpen());
    EXPECT_TRUE(caixaObtido);
    EXPECT_EQ(IdCaixaEstacao, 3);
}

TEST_F(StartupTest, NoFileCreatesTheDefaultConnectionAndReportsTheUnreachableServer)
{
    TScriptedUser user;
    user.expectMessage(QStringLiteral("Erro na conexão.\r")).expectQuit();
    EXPECT_FALSE(check());
    const QString padrao = home.file(cod + QStringLiteral(".cfg"));
    ASSERT_TRUE(QFile::exists(padrao));
    // Reopening the file proves that the defaults reached the disk and are not just held in
    // memory.
    TConfigIni::DeleteInstance();
    ArquivoConfig = padrao;
    EXPECT_EQ(TConfigIni::GetInstance().ConectorServidor().Database(), QStringLiteral("mavoserv3"));
    EXPECT_EQ(TConfigIni::GetInstance().ConectorServidor().Port(), 3306);
}

TEST_F(StartupTest, SeveralFilesWithAStaleChoiceAskForOneAndSairEndsSilently)
{
    arquivo(cod + QStringLiteral(" LOJA A.cfg"), tcp);
    arquivo(cod + QStringLiteral(" LOJA B.cfg"), tcp);
    // The remembered choice names a file that does not exist, so it cannot be used and the dialog
    // opens with nothing selected.
    IniFile::write(home.file(QStringLiteral("empresa.ini")), cod, QStringLiteral("arquivo"), home.file(QStringLiteral("sumiu.cfg")));
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Selecione um arquivo."));
        quandoModal([](QWidget *w) {
            auto *d = qobject_cast<TfrmSelecaoEmpresa *>(w);
            ASSERT_TRUE(d);
            EXPECT_EQ(d->cbEmpresas->currentIndex(), -1);
            EXPECT_EQ(d->cbEmpresas->count(), 2);
            // The click must show the expected message and leave the dialog open, so that Sair can
            // still end it.
            d->btnGerar->click();                       // nothing chosen
            EXPECT_TRUE(d->isVisible());
            d->btnSair->click();
        });
        EXPECT_FALSE(check());
    }
    // Choosing one writes it as the last choice.
    quandoModal([](QWidget *w) {
        auto *d = qobject_cast<TfrmSelecaoEmpresa *>(w);
        // Index 1 is LOJA B, the second of the two files, as the path checked below confirms.
        d->cbEmpresas->setCurrentIndex(1);
        d->btnGerar->click();
    });
    SetVersaoProgramaTeste(QStringLiteral("5.0.4.17"));
    TScriptedUser user;
    user.allowUnexpectedMessages(true);
    EXPECT_TRUE(check());
    EXPECT_EQ(IniFile::read(home.file(QStringLiteral("empresa.ini")), cod, QStringLiteral("arquivo"), QString()),
              home.file(cod + QStringLiteral(" LOJA B.cfg")));
}

TEST_F(StartupTest, StoppedServerGivesTheFixedText)
{
    TConexao::Params p = tcp;
    p.port = 1;   // nothing listens there
    arquivo(cod + QStringLiteral(".cfg"), p);
    TScriptedUser user;
    user.expectMessage(QStringLiteral("Erro na conexão.\rNão foi possivel se conectar ao servidor.")).expectQuit();
    EXPECT_FALSE(check());
}

TEST_F(StartupTest, UpdateLocks)
{
    arquivo(cod + QStringLiteral(".cfg"), tcp);
    SetVersaoProgramaTeste(QStringLiteral("5.0.4.17"));
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO block SET serial = 'ESTA';")));
    {
        TScriptedUser user;
        user.allowUnexpectedMessages(true);
        EXPECT_TRUE(check());
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM block")), QStringLiteral("0"));   // our own lock removed
    // The first check left the connection and the configuration in memory. Without dropping them
    // the second would not be a fresh start.
    TDM1::DeleteInstance();
    TConfigIni::DeleteInstance();
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO block SET serial = 'OUTRA';")));
    TScriptedUser user;
    user.allowUnexpectedMessages(true);
    user.expectMessage(QStringLiteral("O Banco de dados está sendo atualizado por outra máquina por favor tente novamente mais tarde"))
        .expectQuit();
    EXPECT_FALSE(check());
    // A lock held by another machine must survive the refusal. Only our own is removed.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT serial FROM block")), QStringLiteral("OUTRA"));
}

// A restored or migrated database whose key counters lag behind its rows: start-up raises them
// before the first sale takes a key, and logs each one it raised.
TEST_F(StartupTest, LaggingKeyCountersAreRaisedAndLogged)
{
    arquivo(cod + QStringLiteral(".cfg"), tcp);
    SetVersaoProgramaTeste(QStringLiteral("5.0.4.17"));
    // The two tables cover both sides: vendas has key 41 with its counter at 7 and must rise to
    // 41, while movimentacao has key 9 with its counter at 12 and must stay, since lowering it
    // would be wrong.
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('%1', 'VERSAOATUAL', '5.0.4.17');"
                                         "INSERT INTO vendas (idVenda) VALUES (41); INSERT INTO movimentacao (idMovimentacao) VALUES (9);"
                                         "INSERT INTO id_sequencia (tabela, ultimo) VALUES ('vendas', 7), ('movimentacao', 12);")
                              .arg(cod)));
    TScriptedUser user;
    EXPECT_TRUE(check());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(tabela, '=', ultimo ORDER BY tabela) FROM id_sequencia"
                                       " WHERE tabela IN ('vendas', 'movimentacao')")),
              QStringLiteral("movimentacao=12,vendas=41"));
    QFile log(ArquivoLogErro());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList linhas = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("Contador"));
    // One line, because only the vendas counter was raised. An untouched counter is not logged.
    ASSERT_EQ(linhas.size(), 1) << linhas.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(linhas[0].trimmed().endsWith(QStringLiteral("Contador de chaves de vendas abaixo da maior chave da tabela: elevado de 7 para 41.")))
        << linhas[0].toStdString();
}

TEST_F(StartupTest, DatabaseVersions)
{
    arquivo(cod + QStringLiteral(".cfg"), tcp);
    // A null gravada means no version row at all, an empty mensagem means no box, and segue is the
    // result expected from check().
    struct Case { const char *nome; const char *gravada; bool segue; const char *mensagem; };
    const Case cases[] = {
        {"igual", "5.0.4.17", true, ""},
        {"programa mais novo", "5.0.4.16", true, ""},
        {"banco mais novo", "5.0.4.18", true, "O Uso poderá provocar instabilidade"},
        {"sem versão", nullptr, true, ""},
    };
    SetVersaoProgramaTeste(QStringLiteral("5.0.4.17"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        // Clears the row of the previous case, which the case without a version depends on.
        ASSERT_TRUE(db.runSql(QStringLiteral("DELETE FROM configuracoes;")));
        if (c.gravada)
            ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('%1', 'VERSAOATUAL', '%2');")
                                      .arg(cod, QString::fromLatin1(c.gravada))));
        TDM1::DeleteInstance();
        TConfigIni::DeleteInstance();
        TScriptedUser user;
        if (*c.mensagem) user.expectMessage(QString::fromUtf8(c.mensagem));
        EXPECT_EQ(check(), c.segue);
    }
    // A secondary server whose data is older than this build's structure: wait for the main one.
    ASSERT_TRUE(db.runSql(QStringLiteral("DELETE FROM configuracoes; INSERT INTO configuracoes (grupo, chave, valor) VALUES "
                                         "('MYSQL', 'QTDESERV', '2'), ('MYSQL', 'IDSERV', '2'), ('MYSQL', 'VERSAO_BD', '-1');")));
    // Unlike the version differences above, this one must stop start-up: server 2 of 2 holds
    // structure version -1.
    TDM1::DeleteInstance();
    TConfigIni::DeleteInstance();
    TScriptedUser user;
    user.expectMessage(QStringLiteral("Versão atualizada.\rAguarde a atualização do servidor principal."));
    EXPECT_FALSE(check());
}

TEST(AboutWindows, VersionTreeShownTwiceIsTheSameTree)
{
    TfrmVersoes v;
    v.show();
    // Counted after the first showing and compared after the second, so a form that filled its
    // tree again on each show would fail here.
    const int topo = v.tvVersoes->topLevelItemCount();
    v.hide();
    v.show();
    EXPECT_EQ(v.tvVersoes->topLevelItemCount(), topo);
    EXPECT_EQ(topo, 18);
    // The last entry is the newest version, and it opens expanded while the first stays collapsed.
    EXPECT_EQ(v.tvVersoes->topLevelItem(topo - 1)->text(0), QStringLiteral("Versão 5.0.4.17 22/09/2020"));
    EXPECT_TRUE(v.tvVersoes->topLevelItem(topo - 1)->isExpanded());
    EXPECT_FALSE(v.tvVersoes->topLevelItem(0)->isExpanded());
    EXPECT_EQ(v.tvVersoes->topLevelItem(1)->childCount(), 4);

    // The company data is a global that the window displays, so it is set before the window is
    // created and reset at the end for the tests that follow.
    DadosEmpresa.RazaoSocial = QStringLiteral("LOJA DEMO LTDA");
    TfrmSobre s;
    s.show();
    EXPECT_EQ(s.edtEmpresa->text(), QStringLiteral("LOJA DEMO LTDA"));
    EXPECT_EQ(s.lbVersao->text(), QString::fromLatin1(BuildInfo::FileVersion));
    DadosEmpresa = TEmpresa();
}
