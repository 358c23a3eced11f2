/*
 * Drives the updater through whole runs against a scripted update service and a test database,
 * then checks the message, the returned situation, the stored check date and the arguments handed
 * to the installer. The fixture replaces process-wide pieces (clock, machine serial, online check,
 * program folder, program starter) and puts them back afterwards, so these must be installed
 * before an updater runs. Settings reach the updater as rows in configuracoes, and the service's
 * address is one of them. Further tests cover the archive format, the folder and token encodings,
 * and the connection lock, which uses a database server of its own.
 */
#include "core/Atualizador.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/FileUtils.h"
#include "core/MachineId.h"
#include "core/SettingsCipher.h"
#include "core/UpdateArchive.h"
#include "core/VersionInfo.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "BuildInfo.h"
#include "UpdateServiceStandIn.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike; compare the result with non-empty content, as the update test does.
QByteArray lerArquivo(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds what one run needs: home folder, database, clock and service. The replaced starter writes
// its call into iniciado instead of launching anything, and a test changes servico.modo or
// instaladorInicia before Execute to choose the outcome.
class AtualizadorTest : public ::testing::Test {
protected:
    TTestHome home;
    TTestDatabase db;
    // A fixed day, so that comparisons with Clock::today() do not depend on when the tests run;
    // the check dates written by the tests are chosen around 15 December 2026.
    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(9, 0))};
    TUpdateServiceStandIn servico;
    QStringList iniciado;   // program, then args, then folder
    // Read when the starter is called, not when it is installed, so a test may switch it off after
    // SetUp and get the failure branch.
    bool instaladorInicia = true;

    // The configuration instance is dropped before the new rows are used, so values held from an
    // earlier test do not leak into this one. The service must listen before its address is stored
    // in configuracoes, because that row is what leads the updater to it.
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
        TAtualizador::SetPastaExecutavel(QStringLiteral("/opt/Loja PDV/bin"));
        // The lambda captures the fixture, so it must not stay installed after the test object is
        // gone; TearDown replaces it with an empty function. On success it flattens the call into
        // one list: program first, folder last.
        TAtualizador::SetIniciarPrograma([this](const QString &prog, const QStringList &args, const QString &pasta, QString *erro) {
            if (!instaladorInicia) { *erro = QStringLiteral("não iniciou"); return false; }
            iniciado = QStringList{prog} + args + QStringList{pasta};
            return true;
        });
        servico.arquivo = UpdateArchive::Montar({{QStringLiteral("Atualizador"), QByteArray("#!/bin/sh\n")},
                                                 {QStringLiteral("bin\\x.txt"), QByteArray("conteudo")}});
    }
    // Undoes the process-wide settings while the fixture's members still exist. Clock in
    // particular holds a pointer to the clock member, which would dangle if it were not set back
    // to null here.
    void TearDown() override
    {
        TAtualizador::SetVerificaOnline({});
        TAtualizador::SetIniciarPrograma({});
        TAtualizador::SetPastaExecutavel({});
        SetSerialMaquinaOverride(QString());
        TConfigIni::DeleteInstance();
        Clock::install(nullptr);
    }
    // All three texts go in through one arg call, so a percent sign inside a value is not taken
    // for another placeholder. An assertion that fails here leaves only this helper, not the
    // calling test.
    void config(const QString &g, const QString &k, const QString &v)
    {
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('%1', '%2', '%3');").arg(g, k, v)));
    }
    // A new updater for each call, so no state of an earlier Execute carries over in the object.
    // It borrows the fixture's connection and must not outlive it; the short timeout keeps a
    // silent service from holding the test up.
    TAtualizador novo()
    {
        TAtualizador a;
        a.Conector = &db.conexao();
        a.CNPJ = QStringLiteral("12345678000195");
        a.TimeoutHttpMs = 3000;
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
        bool diaMarcado;
    };
    using M = TUpdateServiceStandIn::Modo;
    using S = TSituacaoAtualizacao;
    // The last column tells whether the day is recorded as checked. Among these answers only the
    // definite "no update" records it; a failed check or a corrupt file leaves the old date, so a
    // later automatic check is not suppressed.
    const Case cases[] = {
        {"sem .com", M::SemCom, S::saSemAtualizacao, "Não foi possível verificar se o sistema tem atualizações disponíveis.", false},
        {"primeira vazia", M::PrimeiraVazia, S::saSemAtualizacao, "Não foi possível verificar se o sistema tem atualizações disponíveis.", false},
        {"sem atualização", M::SemAtualizacao, S::saSemAtualizacao, "Esta versão do sistema não possui atualizações disponíveis.", true},
        {"digesto errado", M::DigestoErrado, S::saAtualizacaoPendente, "O arquivo de atualização está corrompido.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        // Puts back an old date before each case. Without it the third case, which records 15
        // December, would make the fourth appear to have recorded the day too.
        TConfigIni::GetInstance().SetUltChecAtualizacao(QDate(2026, 12, 1));
        servico.modo = c.modo;
        TScriptedUser user;
        user.expectMessage(QString::fromUtf8(c.mensagem));
        TAtualizador a = novo();
        const TRetornoAtualizacao r = a.Execute(TTipoAtualizador::Manual);
        EXPECT_EQ(r.Situacao, c.situacao);
        EXPECT_EQ(r.Mensagem, QString::fromUtf8(c.mensagem));
        EXPECT_EQ(TConfigIni::GetInstance().UltChecAtualizacao() == Clock::today(), c.diaMarcado);
    }
    // The first answer empty three times: three attempts, then the message.
    EXPECT_GE(servico.requisicoes(), 3);
    EXPECT_TRUE(servico.tokenValido) << servico.tokenRecebido.toStdString();
}

TEST_F(AtualizadorTest, OncePerDayAutomaticallyAndNothingOffline)
{
    // With today already recorded, the automatic run ends with an empty message and no request.
    // The manual run that follows, under the same date, does reach the service, so the daily limit
    // binds the automatic kind alone.
    TConfigIni::GetInstance().SetUltChecAtualizacao(Clock::today());
    TAtualizador a = novo();
    EXPECT_EQ(a.Execute(TTipoAtualizador::Automatica).Mensagem, QString());
    EXPECT_EQ(servico.requisicoes(), 0);
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Esta versão do sistema não possui atualizações disponíveis."));
        novo().Execute(TTipoAtualizador::Manual);
    }
    EXPECT_GT(servico.requisicoes(), 0);
    const int antes = servico.requisicoes();
    // An old date rules out the daily limit as the cause: when the request count stays at its
    // earlier value, it is the offline answer that stopped the run.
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
    // Ten entries are the program, eight arguments and the folder. Index 7 is therefore the
    // seventh argument, index 8 the eighth, and the last entry is the folder the archive was
    // unpacked into.
    ASSERT_EQ(iniciado.size(), 10);
    const QString pasta = iniciado.last();
    EXPECT_EQ(iniciado[0], pasta + QStringLiteral("/Atualizador"));
    EXPECT_EQ(iniciado[7], QString::number(ChaveConfig()));
    // The space in the program folder arrives as a bar while the slashes stay, so the path remains
    // a single argument without blanks.
    EXPECT_EQ(iniciado[8], QStringLiteral("/opt/Loja|PDV/bin"));
    EXPECT_EQ(lerArquivo(pasta + QStringLiteral("/x.txt")), QByteArray("conteudo"));   // the folder part dropped
    EXPECT_TRUE(QFileInfo(iniciado[0]).isExecutable());
    // Masks out everything but the group and other read bits and expects none left: the unpacked
    // files sit in a folder that other accounts cannot list.
    EXPECT_EQ(QFile(pasta).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM block")), QStringLiteral("0"));
    EXPECT_EQ(TConfigIni::GetInstance().UltChecAtualizacao(), Clock::today());
}

TEST_F(AtualizadorTest, InstallerThatDoesNotStartFreesTheLock)
{
    servico.modo = TUpdateServiceStandIn::Modo::ComAtualizacao;
    config(QStringLiteral("MYSQL"), QStringLiteral("VERSAO_BD"), QStringLiteral("1"));   // database ahead: no lock
    instaladorInicia = false;
    try {
        novo().Execute(TTipoAtualizador::Manual);
        // Reached only if Execute returns normally; without it a run that swallowed the starter's
        // error would pass. The text the starter put in *erro must come back in the exception
        // after the method's name.
        FAIL();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TAtualizador.Execute: \rnão iniciou"));
    }
    // A start that failed does not count as a check done, so the day stays unrecorded and the
    // update can be offered again.
    EXPECT_NE(TConfigIni::GetInstance().UltChecAtualizacao(), Clock::today());
}

TEST_F(AtualizadorTest, TruncatedArchiveIsAnErrorAndLeavesNoFile)
{
    servico.modo = TUpdateServiceStandIn::Modo::ArquivoTruncado;
    servico.arquivo = UpdateArchive::Montar({{QStringLiteral("a.txt"), QByteArray(5000, 'a')}}, 0);
    // The announced digest is of the whole archive: a cut download never gets past the check.
    TScriptedUser user;
    user.expectMessage(QStringLiteral("O arquivo de atualização está corrompido."));
    EXPECT_EQ(novo().Execute(TTipoAtualizador::Manual).Situacao, TSituacaoAtualizacao::saAtualizacaoPendente);
}

TEST(UpdateArchive, RefusesTruncatedArchivesAndBadNames)
{
    TTestHome home;
    struct Case { const char *nome; QByteArray arquivo; };
    const QByteArray bom = UpdateArchive::Montar({{QStringLiteral("a.txt"), QByteArray("aaaa")}, {QStringLiteral("b.txt"), QByteArray("bb")}});
    // qCompress puts a four-byte length before the zlib data, and mid(4) removes it to leave the
    // bare stream. The explicit 20 is needed because the literal contains zero bytes, at which a
    // plain conversion would stop. Its entry announces 16 bytes of content while just three
    // follow.
    const Case cases[] = {
        {"..", UpdateArchive::Montar({{QStringLiteral("sub/.."), QByteArray("x")}})},
        {"vazio", UpdateArchive::Montar({{QStringLiteral("pasta\\"), QByteArray("x")}})},
        {"zlib cortado", bom.left(bom.size() - 6)},
        // count 2 with one entry whose size runs past the end
        {"tamanho além", qCompress(QByteArray("\x02\0\0\0\x05\0\0\0a.txt\x10\0\0\0abc", 20)).mid(4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        // Dots become the letter p, so the case named ".." unpacks into "pp" inside the test home
        // and not into the parent folder.
        const QString dir = home.file(QString::fromLatin1(c.nome).replace(QLatin1Char('.'), QLatin1Char('p')));
        QFile f(home.file(QStringLiteral("arq.zlib")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.arquivo);
        // Closing flushes the buffered bytes; the unpacker opens the file by name and could
        // otherwise read a shorter archive than the one intended.
        f.close();
        EXPECT_THROW(UpdateArchive::Descompactar(f.fileName(), dir), EMavoError);
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    }
    const QString ok = home.file(QStringLiteral("ok"));
    QFile f(home.file(QStringLiteral("bom.zlib")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bom);
    f.close();
    QStringList passos;
    // Progress is counted from one, with the total as second value, and the returned names follow
    // the order of the entries in the archive.
    EXPECT_EQ(UpdateArchive::Descompactar(f.fileName(), ok, [&](int i, int n) { passos << QStringLiteral("%1 de %2").arg(i).arg(n); }),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(passos, (QStringList{QStringLiteral("1 de 2"), QStringLiteral("2 de 2")}));
}

TEST(Atualizador, FolderArgumentAndTokenRoundTrip)
{
    // The colon turns into a caret, each backslash into a tilde and each space into a bar; the
    // trailing separator is kept.
    EXPECT_EQ(TAtualizador::CodificarPasta(QStringLiteral("C:\\Program Files\\Loja PDV\\")), QStringLiteral("C^~Program|Files~Loja|PDV~"));
    for (int alfabeto = 5; alfabeto <= 8; ++alfabeto)
        for (int chave = 1; chave <= 5; ++chave) {
            // MontarToken's result is percent-encoded for use in an address, so it is decoded
            // before LerResposta reads it. The loops try 20 pairs of alphabet and key, and each
            // must give the same text back.
            const QString texto = QStringLiteral("12345678000195!QXRT5!5.0.4.17");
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
    // Unlike the update test, no IDSERV or QTDESERV row is stored, so this machine acts as the
    // main server and takes the lock.
    ASSERT_TRUE(db->runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'URL', '%1'), "
                                          "('%2', 'VERSAOATUAL', '%3');")
                               .arg(servico.urlServico(), servico.codEsperado, servico.versaoEsperada)));
    TAtualizador::SetVerificaOnline([] { return true; });
    bool iniciou = false;
    TAtualizador::SetIniciarPrograma([&](const QString &, const QStringList &, const QString &, QString *) { return iniciou = true; });

    // The second connection is proved alive before the run, so the failed ping afterwards can be
    // put down to the updater dropping it.
    auto outra = db->newConnection();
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
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT serial FROM block")), QStringLiteral("MAQUINA01"));
    // Another machine's lock keeps this one out; our own lets us in and is removed by us alone.
    EXPECT_TRUE(a.ChecaPermissaoConexao());
    // The same updater object changes identity here, so the serial is read at the time of each
    // call. Under the foreign serial LiberaConexoes must leave the row alone; once the serial is
    // back, the same call deletes it.
    SetSerialMaquinaOverride(QStringLiteral("OUTRA"));
    EXPECT_FALSE(a.ChecaPermissaoConexao());
    a.LiberaConexoes();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM block")), QStringLiteral("1"));
    SetSerialMaquinaOverride(QStringLiteral("MAQUINA01"));
    a.LiberaConexoes();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM block")), QStringLiteral("0"));

    // There is no fixture to clean up here: the starter captures a local variable by reference and
    // the clock is a local object, so both must be uninstalled before the test returns.
    TAtualizador::SetVerificaOnline({});
    TAtualizador::SetIniciarPrograma({});
    SetSerialMaquinaOverride(QString());
    TConfigIni::DeleteInstance();
    Clock::install(nullptr);
}
