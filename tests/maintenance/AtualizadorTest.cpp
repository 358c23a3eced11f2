/*
 * Runs TAtualizador.Execute against a local update service, a test database and a manual clock,
 * and checks the returned situation, the messages, the stored date of the last check, the lock row
 * in the block table and how the installer is started. The fixture replaces the online check, the
 * program folder and the function that starts the installer, which are static and therefore have
 * to be put back after a test. UpdateArchive is tested apart, with archives built in memory and
 * written to a file. The locking test has a database server to itself and repeats the fixture's
 * set-up by hand.
 */
#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/FileUtils.h"
#include "core/MachineId.h"
#include "core/SettingsCipher.h"
#include "core/UpdateLock.h"
#include "core/VersionInfo.h"
#include "maintenance/Atualizador.h"
#include "maintenance/UpdateArchive.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "BuildInfo.h"
#include "UpdateServiceStandIn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray lerArquivo(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class AtualizadorTest : public ::testing::Test {
protected:
    // Declared first and therefore destroyed last, after the database, the clock and the service.
    TTestHome home;
    TTestDatabase db;
    // Stands at 15 December 2026, so Clock::today() is a fixed day and the dates the tests store
    // are plainly before it or equal to it.
    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(9, 0))};
    TUpdateServiceStandIn servico;
    QStringList iniciado;   // program, then args, then folder
    // Read when the installer is started, not when the function is installed, so a test may change
    // it after SetUp.
    bool instaladorInicia = true;

    // The service has to be listening before its URL goes into the configuration table. The
    // configuration singleton is dropped first, so nothing read by an earlier test is carried
    // over.
    void SetUp() override
    {
        ASSERT_DB(db);
        Clock::install(&clock);
        TConfigIni::DeleteInstance();
        SetSerialMaquinaOverride(QStringLiteral("MAQUINA01"));
        ASSERT_TRUE(servico.listen());
        servico.cnpjEsperado = QStringLiteral("12345678000195");
        servico.codEsperado = QString::fromLatin1(BuildInfo::COD);
        servico.versaoEsperada = GetFileVersion(ExecutavelPrograma());
        config(QStringLiteral("INFOGERAL"), QStringLiteral("URL"), servico.urlServico());
        TAtualizador::SetVerificaOnline([] { return true; });
        // The folder has a space on purpose: the installer receives it as /opt/Loja|PDV/bin.
        TAtualizador::SetPastaExecutavel(QStringLiteral("/opt/Loja PDV/bin"));
        TAtualizador::SetIniciarPrograma([this](const QString &prog, const QStringList &args, const QString &pasta, QString *erro) {
            if (!instaladorInicia) { *erro = QStringLiteral("não iniciou"); return false; }
            iniciado = QStringList{prog} + args + QStringList{pasta};
            return true;
        });
        // The second name carries a Windows folder part, which the unpacking has to drop:
        // bin\x.txt ends up as x.txt.
        servico.arquivo = UpdateArchive::Montar({{QStringLiteral("Atualizador"), QByteArray("#!/bin/sh\n")},
                                                 {QStringLiteral("bin\\x.txt"), QByteArray("conteudo")}});
    }
    // Empty functions and strings take the replacements away again. The starter captures this
    // fixture and the clock is one of its members, so neither may stay installed once the fixture
    // is destroyed.
    void TearDown() override
    {
        TAtualizador::SetVerificaOnline({});
        TAtualizador::SetIniciarPrograma({});
        TAtualizador::SetPastaExecutavel({});
        SetSerialMaquinaOverride(QString());
        TConfigIni::DeleteInstance();
        Clock::install(nullptr);
    }
    // The values go into the SQL text unescaped, so they must hold no quote. The ASSERT leaves
    // this helper alone; the calling test carries on after a failure.
    void config(const QString &g, const QString &k, const QString &v)
    {
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('%1', '%2', '%3');").arg(g, k, v)));
    }
    // The object points at the fixture's connection and does not own it, so it must not outlive
    // the test.
    TAtualizador novo()
    {
        TAtualizador a;
        a.Conector = &db.conexao();
        a.CNPJ = QStringLiteral("12345678000195");
        return a;
    }
};

} // namespace

TEST_F(AtualizadorTest, AnswersOfTheService)
{
    struct Case {
        const char *nome;
        TUpdateServiceStandIn::Modo modo;
        TSituacaoAtualizacao situacao;
        const char *mensagem;
        // Whether today is stored as the day of the last check. In this table that happens just
        // for a clear answer that there is no update; an unusable answer or a wrong digest leaves
        // the old date.
        bool diaMarcado;
    };
    using M = TUpdateServiceStandIn::Modo;
    using S = TSituacaoAtualizacao;
    const Case cases[] = {
        {"sem .com", M::SemCom, S::saSemAtualizacao, "Não foi possível verificar se o sistema tem atualizações disponíveis.", false},
        {"primeira vazia", M::PrimeiraVazia, S::saSemAtualizacao, "Não foi possível verificar se o sistema tem atualizações disponíveis.", false},
        {"sem atualização", M::SemAtualizacao, S::saSemAtualizacao, "Esta versão do sistema não possui atualizações disponíveis.", true},
        {"digesto errado", M::DigestoErrado, S::saAtualizacaoPendente, "O arquivo de atualização está corrompido.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        // Each case starts from 1 December, so finding 15 December afterwards can only come from
        // the run under test.
        TConfigIni::GetInstance().SetUltChecAtualizacao(QDate(2026, 12, 1));
        servico.modo = c.modo;
        TScriptedUser user;
        user.expectMessage(QString::fromUtf8(c.mensagem));
        TAtualizador a = novo();
        const TRetornoAtualizacao r = a.Execute(TTipoAtualizador::Manual);
        EXPECT_EQ(r.Situacao, c.situacao);
        EXPECT_EQ(r.Mensagem, QString::fromUtf8(c.mensagem));
        // Checks both directions: with diaMarcado true the dates must be equal, with false they
        // must differ.
        EXPECT_EQ(TConfigIni::GetInstance().UltChecAtualizacao() == Clock::today(), c.diaMarcado);
    }
    // The first answer empty three times: three attempts, then the message.
    EXPECT_GE(servico.requisicoes(), 3);
    EXPECT_TRUE(servico.tokenValido) << servico.tokenRecebido.toStdString();
}

TEST_F(AtualizadorTest, OncePerDayAutomaticallyAndNothingOffline)
{
    // With today already stored, the automatic run ends without a request and without a message.
    TConfigIni::GetInstance().SetUltChecAtualizacao(Clock::today());
    TAtualizador a = novo();
    EXPECT_EQ(a.Execute(TTipoAtualizador::Automatica).Mensagem, QString());
    EXPECT_EQ(servico.requisicoes(), 0);
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Esta versão do sistema não possui atualizações disponíveis."));
        // A manual run on the same day still asks the service.
        novo().Execute(TTipoAtualizador::Manual);
    }
    EXPECT_GT(servico.requisicoes(), 0);
    // The service counts requests over the whole test, so the offline part compares with the count
    // reached so far.
    const int antes = servico.requisicoes();
    // An old date takes the once-a-day rule out of play, which leaves the offline answer as the
    // reason for not asking.
    TConfigIni::GetInstance().SetUltChecAtualizacao(QDate(2026, 1, 1));
    TAtualizador::SetVerificaOnline([] { return false; });
    EXPECT_EQ(novo().Execute(TTipoAtualizador::Automatica).Situacao, TSituacaoAtualizacao::saSemAtualizacao);
    EXPECT_EQ(servico.requisicoes(), antes);
}

TEST_F(AtualizadorTest, UpdateUnpacksAndStartsTheInstallerWithItsArguments)
{
    servico.modo = TUpdateServiceStandIn::Modo::ComAtualizacao;
    config(QStringLiteral("MYSQL"), QStringLiteral("IDSERV"), QStringLiteral("2"));
    config(QStringLiteral("MYSQL"), QStringLiteral("QTDESERV"), QStringLiteral("2"));   // a secondary server: no lock
    TScriptedUser user;
    user.expectQuit();
    TAtualizador a = novo();
    const TRetornoAtualizacao r = a.Execute(TTipoAtualizador::Manual);
    EXPECT_EQ(r.Situacao, TSituacaoAtualizacao::saAtualizando);
    EXPECT_EQ(r.Mensagem, QStringLiteral("Fazendo download."));
    // Ten entries are the program, its eight arguments and the working folder. Stopping here on a
    // wrong count also keeps last() from being called on an empty list.
    ASSERT_EQ(iniciado.size(), 10);
    const QString pasta = iniciado.last();
    const TConexao::Params p = db.conexao().params();
    // The installer reads its arguments by position, so their order is part of the contract. The
    // database name is passed twice, as third and as sixth argument, and the program folder has
    // its space turned into a bar.
    EXPECT_EQ(iniciado, (QStringList{pasta + QStringLiteral("/Atualizador"), p.host, QString::number(p.port), p.database, p.user,
                                     p.password, p.database, QString::number(ChaveConfig()), QStringLiteral("/opt/Loja|PDV/bin"), pasta}));
    EXPECT_EQ(lerArquivo(pasta + QStringLiteral("/x.txt")), QByteArray("conteudo"));   // the folder part dropped
    EXPECT_TRUE(QFileInfo(iniciado[0]).isExecutable());
    // Masks the group and other read bits and expects none of them, since the folder holds a
    // program about to be run.
    EXPECT_EQ(QFile(pasta).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    // No row in block: a secondary server starts the installer without having locked the database.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM block")), QStringLiteral("0"));
    EXPECT_EQ(TConfigIni::GetInstance().UltChecAtualizacao(), Clock::today());
}

TEST_F(AtualizadorTest, InstallerThatDoesNotStartIsAnErrorAndLeavesNoFolder)
{
    servico.modo = TUpdateServiceStandIn::Modo::ComAtualizacao;
    config(QStringLiteral("MYSQL"), QStringLiteral("VERSAO_BD"), QStringLiteral("1"));   // database ahead: no lock
    instaladorInicia = false;
    QString pasta;
    // Replaces the fixture's starter, because this test needs the folder it is given and the state
    // of the lock at that moment. It captures local variables by reference; TearDown removes it
    // before another test can call it.
    TAtualizador::SetIniciarPrograma([&](const QString &, const QStringList &, const QString &p, QString *erro) {
        pasta = p;
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM block")), QStringLiteral("0"));
        *erro = QStringLiteral("não iniciou");
        return false;
    });
    try {
        novo().Execute(TTipoAtualizador::Manual);
        FAIL();
    } catch (const EMavoError &e) {
        // The caller sees the method name, a colon, a space and a carriage return before the text
        // the starter left in erro.
        EXPECT_EQ(e.message(), QStringLiteral("TAtualizador.Execute: \rnão iniciou"));
    }
    EXPECT_FALSE(pasta.isEmpty());
    // The folder was made and filled before the start failed, so its absence shows that Execute
    // removed it on the error path.
    EXPECT_FALSE(QFileInfo::exists(pasta));
    // The date stays old, so the next automatic check is not skipped as already done today.
    EXPECT_NE(TConfigIni::GetInstance().UltChecAtualizacao(), Clock::today());
}

// The service never answering, or dropping the line: three attempts of 30 s each on the program
// clock, then the message; nothing waits in real time.
TEST_F(AtualizadorTest, SilentOrDroppingServiceIsTriedThreeTimes)
{
    // esperaTudo marks the case in which each attempt lasts its full 30 seconds on the program
    // clock.
    struct Case { const char *nome; TUpdateServiceStandIn::Modo modo; bool esperaTudo; };
    const Case cases[] = {
        {"silencioso", TUpdateServiceStandIn::Modo::Silencioso, true},
        {"derruba a conexão", TUpdateServiceStandIn::Modo::Recusa, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        servico.modo = c.modo;
        // Requests and clock time both add up over the loop, so each case is measured as a
        // difference from these two values.
        const int antes = servico.requisicoes();
        const qint64 inicio = clock.elapsedMs();
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Não foi possível verificar se o sistema tem atualizações disponíveis."));
        try {
            EXPECT_EQ(novo().Execute(TTipoAtualizador::Manual).Situacao, TSituacaoAtualizacao::saSemAtualizacao);
        } catch (const EMavoError &e) {
            // Recorded as a failure without leaving the loop, so an exception in the first case
            // does not hide the second.
            ADD_FAILURE() << e.message().toStdString();
        }
        // A line dropped before any answer may be sent again once by the network layer itself.
        if (c.esperaTudo) EXPECT_EQ(servico.requisicoes() - antes, 3);
        else EXPECT_GE(servico.requisicoes() - antes, 3);
        // Elapsed time on the manual clock. Silence must use up 3 x 30000 = 90000 ms, while a
        // dropped line is noticed at once and has to stay below a single time limit.
        const qint64 esperado = clock.elapsedMs() - inicio;
        if (c.esperaTudo) EXPECT_GE(esperado, 3 * 30000);
        else EXPECT_LT(esperado, 30000);
        EXPECT_NE(TConfigIni::GetInstance().UltChecAtualizacao(), Clock::today());
    }
}

// The real start of the installer, with the stand-in installer of tools/update_service as the
// archive's program: it records its working folder and arguments.
TEST_F(AtualizadorTest, TheInstallerStartsInItsFolderWithTheConnectionKeyAndProgramFolder)
{
    QFile standin(TestEnv::sourceDir() + QStringLiteral("/tools/update_service/atualizador-standin.sh"));
    ASSERT_TRUE(standin.open(QIODevice::ReadOnly));
    servico.modo = TUpdateServiceStandIn::Modo::ComAtualizacao;
    servico.arquivo = UpdateArchive::Montar({{QStringLiteral("Atualizador"), standin.readAll()}});
    config(QStringLiteral("MYSQL"), QStringLiteral("VERSAO_BD"), QStringLiteral("1"));   // no lock: the shared server stays
    const QString saida = home.file(QStringLiteral("instalador.txt"));
    // The installer is a separate process and learns where to write from the environment it
    // inherits, so the variable must be set before Execute. Removing it afterwards does not touch
    // the copy the running process already has.
    qputenv("MAVOPDV_INSTALADOR_SAIDA", saida.toUtf8());
    // Drops the recording function of SetUp, so that the program's own way of starting the
    // installer is what runs.
    TAtualizador::SetIniciarPrograma({});
    {
        TScriptedUser user;
        user.expectQuit();
        EXPECT_EQ(novo().Execute(TTipoAtualizador::Manual).Situacao, TSituacaoAtualizacao::saAtualizando);
    }
    qunsetenv("MAVOPDV_INSTALADOR_SAIDA");
    // The detached installer writes on its own time; the limit only keeps a broken one from hanging the suite.
    QElapsedTimer limite;
    limite.start();
    while (!QFile::exists(saida) && limite.elapsed() < 30000) QThread::msleep(10);
    const QStringList linhas = QString::fromUtf8(lerArquivo(saida)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for the working folder and eight for the arguments. The empty part after the last
    // line break is skipped and does not count.
    ASSERT_EQ(linhas.size(), 9) << lerArquivo(saida).toStdString();
    // Skips the four characters that stand before the path on the first line.
    const QString pasta = linhas[0].mid(4);
    EXPECT_TRUE(pasta.startsWith(AppPaths::tempDir() + QStringLiteral("/mavopdv-atualizacao-"))) << pasta.toStdString();
    const TConexao::Params p = db.conexao().params();
    // One line per argument shows that the values arrive undivided and in the same order as in the
    // test with the recorded start.
    EXPECT_EQ(linhas.mid(1), (QStringList{QStringLiteral("arg=") + p.host, QStringLiteral("arg=") + QString::number(p.port),
                                          QStringLiteral("arg=") + p.database, QStringLiteral("arg=") + p.user,
                                          QStringLiteral("arg=") + p.password, QStringLiteral("arg=") + p.database,
                                          QStringLiteral("arg=") + QString::number(ChaveConfig()), QStringLiteral("arg=/opt/Loja|PDV/bin")}));
}

// Another user of the machine may plant names in the shared temporary folder: the update makes a
// folder of its own, never empties or writes through what it finds there, and stops when it
// cannot have a folder of its own.
TEST_F(AtualizadorTest, UnpacksIntoANewFolderOfItsOwnAndStopsWithoutOne)
{
    servico.modo = TUpdateServiceStandIn::Modo::ComAtualizacao;
    config(QStringLiteral("MYSQL"), QStringLiteral("VERSAO_BD"), QStringLiteral("1"));
    const QString vitima = home.file(QStringLiteral("vitima"));
    ASSERT_TRUE(QDir().mkpath(vitima));
    // The temporary QFile closes as soon as the statement ends and leaves an empty file, the one
    // that must survive the update.
    QFile(vitima + QStringLiteral("/importante.txt")).open(QIODevice::WriteOnly);
    // The planted link has a name that can be foretold, the folder prefix plus the program's code,
    // and leads to the folder with the important file.
    ASSERT_TRUE(QFile::link(vitima, AppPaths::tempDir() + QStringLiteral("/mavopdv-atualizacao-") + QString::fromLatin1(BuildInfo::COD)));
    {
        TScriptedUser user;
        user.expectQuit();
        EXPECT_EQ(novo().Execute(TTipoAtualizador::Manual).Situacao, TSituacaoAtualizacao::saAtualizando);
    }
    ASSERT_EQ(iniciado.size(), 10);
    const QFileInfo pasta(iniciado.last());
    EXPECT_FALSE(pasta.isSymLink());
    EXPECT_TRUE(pasta.isDir());
    // Qt reports the rights of the current user beside those of the owner. With the user bits
    // masked out, exactly read, write and execute for the owner must remain, and nothing for group
    // or others.
    EXPECT_EQ(pasta.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QFile::exists(vitima + QStringLiteral("/importante.txt")));
    // The planted link was not followed: the folder behind it has gained no file from the archive.
    EXPECT_EQ(QDir(vitima).entryList(QDir::Files), QStringList{QStringLiteral("importante.txt")});

    // No folder of its own (the temporary folder is a file): refused before anything is downloaded.
    const QString arquivo = home.file(QStringLiteral("nao-e-pasta"));
    QFile(arquivo).open(QIODevice::WriteOnly);
    // From here on the temporary folder is a plain file, in which no folder can be created.
    AppPaths::setTempDir(arquivo);
    // Cleared because the first run filled it; otherwise the check after the failure would see the
    // earlier start.
    iniciado.clear();
    try {
        novo().Execute(TTipoAtualizador::Manual);
        // Records the failure without returning, so the temporary folder is still put back at the
        // end of the test.
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        // Just the beginning is compared, as the rest of the message names the place, which
        // changes from run to run.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("TAtualizador.Execute: \rNão foi possível criar a pasta da atualização em ")))
            << e.message().toStdString();
    }
    EXPECT_TRUE(iniciado.isEmpty());
    AppPaths::setTempDir(home.tempPath());
}

TEST_F(AtualizadorTest, TruncatedArchiveIsAnErrorAndLeavesNoFile)
{
    servico.modo = TUpdateServiceStandIn::Modo::ArquivoTruncado;
    servico.arquivo = UpdateArchive::Montar({{QStringLiteral("a.txt"), QByteArray(5000, 'a')}}, 0);
    // The announced digest is of the whole archive: a cut download never gets past the check.
    TScriptedUser user;
    user.expectMessage(QStringLiteral("O arquivo de atualização está corrompido."));
    // The result is the same as for a wrong digest: an update exists but has not been installed.
    // No quit is scripted, since the installer is not reached.
    EXPECT_EQ(novo().Execute(TTipoAtualizador::Manual).Situacao, TSituacaoAtualizacao::saAtualizacaoPendente);
}

TEST(UpdateArchive, RefusesTruncatedArchivesAndBadNames)
{
    TTestHome home;
    struct Case { const char *nome; QByteArray arquivo; };
    const QByteArray bom = UpdateArchive::Montar({{QStringLiteral("a.txt"), QByteArray("aaaa")}, {QStringLiteral("b.txt"), QByteArray("bb")}});
    const Case cases[] = {
        {"..", UpdateArchive::Montar({{QStringLiteral("sub/.."), QByteArray("x")}})},
        {"vazio", UpdateArchive::Montar({{QStringLiteral("pasta\\"), QByteArray("x")}})},
        {"zlib cortado", bom.left(bom.size() - 6)},
        // count 2 with one entry whose size runs past the end
        {"tamanho além", qCompress(QByteArray("\x02\0\0\0\x05\0\0\0a.txt\x10\0\0\0abc", 20)).mid(4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        // Dots become the letter p, so the case named with two dots unpacks into a folder pp and
        // not into the parent of the test folder.
        const QString dir = home.file(QString::fromLatin1(c.nome).replace(QLatin1Char('.'), QLatin1Char('p')));
        QFile f(home.file(QStringLiteral("arq.zlib")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.arquivo);
        // Descompactar opens the file by its name, so the data must have left the buffer by then.
        f.close();
        EXPECT_THROW(UpdateArchive::Descompactar(f.fileName(), dir), EMavoError);
        // Holds for a folder that was not created as well as for one left empty, since listing a
        // missing folder gives an empty list.
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    }
    const QString ok = home.file(QStringLiteral("ok"));
    QFile f(home.file(QStringLiteral("bom.zlib")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bom);
    f.close();
    QStringList passos;
    // The names come back in archive order, and the progress function counts from 1 up to the
    // number of entries.
    EXPECT_EQ(UpdateArchive::Descompactar(f.fileName(), ok, [&](int i, int n) { passos << QStringLiteral("%1 de %2").arg(i).arg(n); }),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(passos, (QStringList{QStringLiteral("1 de 2"), QStringLiteral("2 de 2")}));
}

TEST(UpdateArchive, BoundedInflationAndNoWritingThroughLinks)
{
    TTestHome home;
    // Rewrites the same file on each call, so a returned path is good until the next call. The
    // QFile closes on return, which puts the content on disk before the path is used.
    const auto arquivo = [&](const QByteArray &conteudo) {
        QFile f(home.file(QStringLiteral("arq.zlib")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        return f.fileName();
    };
    // 16 MB of zeros come down as some 16 KB: far past 20 times the download.
    const QByteArray bomba = UpdateArchive::Montar({{QStringLiteral("zeros.bin"), QByteArray(16 * 1024 * 1024, '\0')}}, 9);
    // Guards the premise of the test. Below 100 KB, twenty times the download is under 2 MB, so
    // the 4 MB in the message is the lower bound of the limit and not the product.
    ASSERT_LT(bomba.size(), 100 * 1024);
    const QString destinoBomba = home.file(QStringLiteral("bomba"));
    try {
        UpdateArchive::Descompactar(arquivo(bomba), destinoBomba);
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("O arquivo de atualização passa de 4 MB descompactado."));
    }
    // Going over the limit must not leave a partly written entry behind.
    EXPECT_FALSE(QFileInfo::exists(destinoBomba + QStringLiteral("/zeros.bin")));
    // In the middle range the limit is twenty times the download: 3 MB gives 60 MB.
    EXPECT_EQ(UpdateArchive::LimiteDescompactado(3 * 1024 * 1024), 60 * 1024 * 1024);
    // Twenty times 100 MB would be 2000 MB, so the upper bound of 500 MB applies.
    EXPECT_EQ(UpdateArchive::LimiteDescompactado(100 * 1024 * 1024), 500 * 1024 * 1024);

    const QByteArray normal = UpdateArchive::Montar({{QStringLiteral("Atualizador"), QByteArray("novo")}});
    const QString alheio = home.file(QStringLiteral("alheio.txt"));
    QFile(alheio).open(QIODevice::WriteOnly);

    // A link standing at an entry's name is replaced; its target is left as it was.
    const QString pasta = home.file(QStringLiteral("pasta"));
    ASSERT_TRUE(QDir().mkdir(pasta));
    // With rights for the owner alone the folder itself is accepted, which leaves the link inside
    // it as the one unusual thing.
    QFile::setPermissions(pasta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(alheio, pasta + QStringLiteral("/Atualizador")));
    UpdateArchive::Descompactar(arquivo(normal), pasta);
    EXPECT_FALSE(QFileInfo(pasta + QStringLiteral("/Atualizador")).isSymLink());
    EXPECT_EQ(lerArquivo(pasta + QStringLiteral("/Atualizador")), QByteArray("novo"));
    EXPECT_EQ(lerArquivo(alheio), QByteArray());

    // A destination that is a link, or a folder others may write in, is refused.
    const QString link = home.file(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(pasta, link));
    const QString aberta = home.file(QStringLiteral("aberta"));
    ASSERT_TRUE(QDir().mkdir(aberta));
    // Qt keeps the rights in four hexadecimal digits for owner, user, group and others, so 0x7777
    // opens the folder to everybody.
    QFile::setPermissions(aberta, QFileDevice::Permissions(0x7777));
    // The link leads to the folder that was accepted a moment ago, so its refusal is due to the
    // link and not to the rights of its target.
    for (const QString &destino : {link, aberta}) {
        SCOPED_TRACE(destino.toStdString());
        try {
            UpdateArchive::Descompactar(arquivo(normal), destino);
            ADD_FAILURE();
        } catch (const EMavoError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("A pasta %1 não é uma pasta segura para a atualização.").arg(destino));
        }
    }
    EXPECT_EQ(QDir(aberta).entryList(QDir::Files), QStringList());
}

TEST(Atualizador, FolderArgumentAndTokenRoundTrip)
{
    // The colon becomes ^, each backslash ~ and each space a bar, so the folder travels as one
    // argument without spaces.
    EXPECT_EQ(TAtualizador::CodificarPasta(QStringLiteral("C:\\Program Files\\Loja PDV\\")), QStringLiteral("C^~Program|Files~Loja|PDV~"));
    // Tries the 20 pairs of alphabet 5 to 8 and key 1 to 5, as a fault in one of them could pass
    // unnoticed with a single sample.
    for (int alfabeto = 5; alfabeto <= 8; ++alfabeto)
        for (int chave = 1; chave <= 5; ++chave) {
            const QString texto = QStringLiteral("12345678000195!QXRT5!5.0.4.17");
            // MontarToken returns text ready for a URL, so the percent signs are undone before
            // reading. LerResposta is not told the alphabet or the key and has to recover both
            // from the token.
            const QString token = QUrl::fromPercentEncoding(TAtualizador::MontarToken(texto, alfabeto, chave).toUtf8());
            EXPECT_EQ(TAtualizador::LerResposta(token), texto) << alfabeto << " " << chave;
        }
}

// Killing connections would break every other test on the shared server: this one has its own.
TEST(AtualizadorServidor, MainServerLocksAndDropsTheOtherConnectionsOnly)
{
    TTestHome home;
    TPrivateServer server;
    ASSERT_TRUE(server.ok());
    // Created after the server and destroyed before it, so the database goes while its server is
    // still there.
    auto db = server.database();
    ASSERT_DB(*db);
    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(9, 0))};
    Clock::install(&clock);
    SetSerialMaquinaOverride(QStringLiteral("MAQUINA01"));
    TConfigIni::DeleteInstance();
    TUpdateServiceStandIn servico;
    ASSERT_TRUE(servico.listen());
    servico.modo = TUpdateServiceStandIn::Modo::ComAtualizacao;
    servico.cnpjEsperado = QStringLiteral("1");
    servico.codEsperado = QString::fromLatin1(BuildInfo::COD);
    servico.versaoEsperada = GetFileVersion(ExecutavelPrograma());
    servico.arquivo = UpdateArchive::Montar({{QStringLiteral("Atualizador"), QByteArray("#!/bin/sh\n")}});
    // The stored version equals the program's own and no row marks this as a secondary server.
    // With these settings the update takes the lock, unlike in the fixture tests that avoid it.
    ASSERT_TRUE(db->runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'URL', '%1'), "
                                          "('%2', 'VERSAOATUAL', '%3');")
                               .arg(servico.urlServico(), servico.codEsperado, servico.versaoEsperada)));
    TAtualizador::SetVerificaOnline([] { return true; });
    bool iniciou = false;
    // The assignment is also the return value, so the call is noted and reported as a successful
    // start in one step.
    TAtualizador::SetIniciarPrograma([&](const QString &, const QStringList &, const QString &, QString *) { return iniciou = true; });

    auto outra = db->newConnection();
    // Proves that the second connection was alive beforehand; without this its failed ping after
    // the update would show nothing.
    ASSERT_TRUE(outra->ping());
    TAtualizador a;
    a.Conector = &db->conexao();
    a.CNPJ = QStringLiteral("1");
    {
        TScriptedUser user;
        user.expectQuit();
        EXPECT_EQ(a.Execute(TTipoAtualizador::Manual).Situacao, TSituacaoAtualizacao::saAtualizando);
    }
    EXPECT_TRUE(iniciou);
    EXPECT_TRUE(db->conexao().ping());     // ours survives
    EXPECT_FALSE(outra->ping());           // the other station's was dropped
    // The row stays after a successful start, because the installer still needs the others kept
    // out. It holds the serial of the machine that took the lock.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT serial FROM block")), QStringLiteral("MAQUINA01"));
    // Another machine's lock keeps this one out; our own lets us in and is removed by us alone.
    TTravaAtualizacao trava(db->conexao());
    EXPECT_TRUE(trava.ChecaPermissaoConexao());
    // Changing the serial is enough to play another machine: the check compares it with the row,
    // not with the connection in use.
    SetSerialMaquinaOverride(QStringLiteral("OUTRA"));
    EXPECT_FALSE(trava.ChecaPermissaoConexao());
    // Asked by the wrong machine, this removes nothing, as the count of one below shows.
    trava.LiberaConexoes();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM block")), QStringLiteral("1"));
    SetSerialMaquinaOverride(QStringLiteral("MAQUINA01"));
    trava.LiberaConexoes();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM block")), QStringLiteral("0"));

    // The lock is taken, then the installer does not start: without it nobody would lift the lock.
    QString travaAoIniciar;
    // Reads the lock from inside the starter, the one moment at which it must be in place, as the
    // failing run has removed it again by the time Execute throws.
    TAtualizador::SetIniciarPrograma([&](const QString &, const QStringList &, const QString &, QString *erro) {
        travaAoIniciar = db->scalar(QStringLiteral("SELECT serial FROM block"));
        *erro = QStringLiteral("não iniciou");
        return false;
    });
    EXPECT_THROW(a.Execute(TTipoAtualizador::Manual), EMavoError);
    EXPECT_EQ(travaAoIniciar, QStringLiteral("MAQUINA01"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM block")), QStringLiteral("0"));

    // No fixture tidies up here. The starter and the clock refer to local variables of this test,
    // so both must be taken out before it ends.
    TAtualizador::SetVerificaOnline({});
    TAtualizador::SetIniciarPrograma({});
    SetSerialMaquinaOverride(QString());
    TConfigIni::DeleteInstance();
    Clock::install(nullptr);
}
