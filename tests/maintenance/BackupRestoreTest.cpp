/*
 * Backs up and restores a test database through the MySQL command-line tools, both directly with
 * TBackup and TRestore and through their two windows. The tools are looked up in a static list of
 * folders, so a test can put scripts there that record a call and pass it on, or that fail in a
 * chosen way; the list has to be set back afterwards. The checks follow what a run leaves behind:
 * the dump and its rights, the password's whereabouts, the older backup, the stored date and the
 * messages shown. Dialogs are answered by a scripted user, whose expectations are set before the
 * click.
 */
#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "core/Connection.h"
#include "maintenance/BackupRestore.h"
#include "maintenance/FrmBackup.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QDate>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A user with a password over TCP on the server's own (non-default) port.
struct TcpLogin {
    // A reference, not a copy: the destructor still uses the database, so the login has to be
    // declared after it.
    TTestDatabase &db;
    TConexao::Params params;
    // The default password has a space, an @ and double quotes, so it fails to log in if the
    // option file does not quote it properly.
    explicit TcpLogin(TTestDatabase &d, const QString &senha = QStringLiteral("s3nh@ \"secreta\""))
        : db(d)
    {
        const QString user = QStringLiteral("bk_") + db.name();
        QString esc = senha;
        // Backslashes are doubled before quotes are escaped. In the other order the backslash
        // added for a quote would be doubled too, and the quote would end the SQL string.
        esc.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        EXPECT_TRUE(db.runSql(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'; GRANT ALL ON *.* TO '%1'@'127.0.0.1';")
                                  .arg(user, esc)));
        params.host = QStringLiteral("127.0.0.1");
        params.port = db.port();
        params.user = user;
        params.password = senha;
        params.database = db.name();
    }
    // Accounts belong to the server and not to the test database, so dropping the database would
    // leave this one behind.
    ~TcpLogin() { db.runSql(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';").arg(params.user)); }
};

// A stand-in tool placed first in the search: records its argument vector and the option
// file it was given, then hands over to the real tool.
QString standIn(const QString &dir, const QString &name, const QString &real)
{
    // The result is an executable shell script under the tool's own name, which is how the search
    // comes to find it.
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The shell reads its own command line from /proc, where zero bytes part the arguments. The
    // option file has to be copied during the run, because it is gone afterwards. The final exec
    // keeps the process, its input, its output and its exit code for the real tool.
    f.write(QStringLiteral("#!/bin/sh\ntr '\\0' ' ' < /proc/$$/cmdline > \"%1/cmdline.txt\"\nprintf '%s\\n' \"$@\" > \"%1/args.txt\"\n"
                           "case \"$1\" in --defaults-extra-file=*) cp \"${1#--defaults-extra-file=}\" \"%1/optfile.txt\"; "
                           "echo \"${1#--defaults-extra-file=}\" > \"%1/optpath.txt\";; esac\nexec %2 \"$@\"\n")
                .arg(dir, real).toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Returns the first name found on the PATH, as a MariaDB installation may have the tools under its
// own names, or an empty string when none is there.
QString realTool(const QStringList &names)
{
    for (const QString &n : names) {
        const QString p = QStandardPaths::findExecutable(n);
        if (!p.isEmpty()) return p;
    }
    return {};
}

QString readFile(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(BackupRestore, BackupChangeRestoreOverTcpWithPassword)
{
    TTestHome home;
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QStringLiteral("CREATE TABLE amostra (id INT PRIMARY KEY, nome VARCHAR(20)); "
                                         "INSERT INTO amostra VALUES (1, 'ÁGUA'), (2, 'PÃO');")));
    TcpLogin login(db);
    TConexao conexao;
    ASSERT_TRUE(conexao.open(login.params)) << conexao.lastErrorText().toStdString();
    // A read that leaves the connection's transaction open must not block the tools.
    QSqlQuery leitura(conexao.database());
    ASSERT_TRUE(leitura.exec(QStringLiteral("SELECT * FROM amostra")));

    const QString tools = home.file(QStringLiteral("ferramentas"));
    standIn(tools, QStringLiteral("mysqldump"), realTool({QStringLiteral("mysqldump"), QStringLiteral("mariadb-dump")}));
    standIn(tools, QStringLiteral("mysql"), realTool({QStringLiteral("mysql"), QStringLiteral("mariadb")}));
    // The list now holds just this folder, so both runs have to go through the recording scripts.
    TMySQL::SetPastasProgramas({tools});

    TBackup backup;
    backup.Conector = &conexao;
    // The folders bk and novo do not exist yet and the file name has spaces; the backup has to
    // cope with both.
    backup.Local = home.file(QStringLiteral("bk/novo/MAVOSERV3 20240531 143015.sql"));
    ASSERT_TRUE(backup.Execute(true)) << backup.UltimoResultado.erro.toStdString();
    EXPECT_TRUE(QFile::exists(backup.Local));
    EXPECT_GE(backup.QuantidadeTabelas(), 1);
    // The dump holds the customers' data: owner-only whatever the umask.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(backup.Local).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The password is in no argument, neither in what we gave the process nor in its cmdline.
    EXPECT_FALSE(readFile(tools + QStringLiteral("/args.txt")).contains(QStringLiteral("s3nh@")));
    EXPECT_FALSE(readFile(tools + QStringLiteral("/cmdline.txt")).contains(QStringLiteral("s3nh@")));
    EXPECT_TRUE(readFile(tools + QStringLiteral("/args.txt")).contains(QStringLiteral("--port=%1").arg(db.port())));
    // This is the counterpart of the two checks above: the password does reach the tool, but by
    // way of the option file.
    EXPECT_TRUE(readFile(tools + QStringLiteral("/optfile.txt")).contains(QStringLiteral("s3nh@")));
    // The option file must be gone once the tool has ended. The path is trimmed because echo added
    // a line break to it.
    EXPECT_FALSE(QFile::exists(readFile(tools + QStringLiteral("/optpath.txt")).trimmed()));

    // Changes one row and deletes the other, so the restore has to bring back both content and
    // rows to give the joined names again.
    ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE amostra SET nome = 'MUDOU'; DELETE FROM amostra WHERE id = 2;")));
    TRestore restore;
    restore.Conector = &conexao;
    restore.Arquivo = backup.Local;
    ASSERT_TRUE(restore.Execute()) << restore.UltimoResultado.erro.toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(nome ORDER BY id) FROM amostra")), QStringLiteral("ÁGUA,PÃO"));
    // The list of folders is static and would otherwise still name this test's folder when the
    // next test searches.
    TMySQL::SetPastasProgramas({QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
}

TEST(BackupRestore, WrongPasswordShowsTheToolsErrorAndLeavesNoFile)
{
    TTestHome home;
    TTestDatabase db;
    ASSERT_DB(db);
    TcpLogin login(db);
    TConexao conexao;
    ASSERT_TRUE(conexao.open(login.params));
    const QString older = home.file(QStringLiteral("antigo.sql"));
    {
        QFile f(older);
        f.open(QIODevice::WriteOnly);
        f.write("-- backup anterior\n");
    }
    TBackup backup;
    backup.Conector = &conexao;
    // Overrides the password for the tool alone. The connection was opened with the right one and
    // stays usable, so the refusal comes from the dump.
    backup.Senha = QStringLiteral("errada");
    backup.Local = older;
    EXPECT_FALSE(backup.Execute(true));
    // Tells a tool that ran and failed from one that could not be started.
    EXPECT_TRUE(backup.UltimoResultado.iniciou);
    EXPECT_TRUE(backup.UltimoResultado.erro.contains(QStringLiteral("Access denied"))) << backup.UltimoResultado.erro.toStdString();
    EXPECT_EQ(readFile(older), QStringLiteral("-- backup anterior\n"));   // the older backup is untouched
    // Hidden files are listed too, so a leftover partial dump is found whatever its name begins
    // with.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".parcial")).size(), 0);
}

TEST(BackupRestore, FindLooksInTheDataFoldersDadosAndReportsMissingTools)
{
    TTestHome home;
    TMySQL::SetPastasProgramas({home.file(QStringLiteral("nada"))});
    TReturnString r = TMySQL::Find();
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, QStringLiteral("Não foi possivel fazer um Backup a partir desse terminal.\rO MySQL não está instalado nessa máquina."));
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Neste Terminal não é possível fazer um Backup automático.\rO MySQL não está instalado."));
        TConfigIni::DeleteInstance();
        TConfigIni::GetInstance().SetBackupAutomatico(true);
        TBackup b;
        EXPECT_FALSE(b.Execute(true));
        EXPECT_FALSE(TConfigIni::GetInstance().BackupAutomatico());   // written to the file at once
        // Drops the object in memory, so the next read has to come from the stored file.
        TConfigIni::DeleteInstance();
        EXPECT_FALSE(TConfigIni::GetInstance().BackupAutomatico());
        TConfigIni::DeleteInstance();
    }
    // The search list still names the missing folder, so finding this tool shows that
    // Dados/mysql/bin under the data folder is searched as well. Nothing runs it here; it just has
    // to exist and be executable.
    standIn(home.file(QStringLiteral("Dados/mysql/bin")), QStringLiteral("mysqldump"), QStringLiteral("/bin/true"));
    r = TMySQL::Find();
    EXPECT_FALSE(r.HasError);
    EXPECT_EQ(r.Value, home.file(QStringLiteral("Dados/mysql/bin/")));
    TMySQL::SetPastasProgramas({QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
}

TEST(BackupRestoreWindows, BackupWindowStoresTheDateOnlyAfterASuccessfulDump)
{
    TTestHome home;
    TTestDatabase db;
    ASSERT_DB(db);
    TcpLogin login(db);
    TConexao conexao;
    ASSERT_TRUE(conexao.open(login.params));
    TfrmBackup w(&conexao);
    w.show();
    EXPECT_EQ(w.Lbd->text(), db.name());
    EXPECT_EQ(w.lStatus->text(), QStringLiteral("Aguardando"));
    {
        TScriptedUser user;
        user.expectFile(TScriptedUser::SaveFile, QString());   // cancelled
        w.btnBackupClick();
    }
    EXPECT_EQ(w.lStatus->text(), QStringLiteral("Aguardando."));
    EXPECT_EQ(TfrmBackup::UltimoBackup(conexao), QString());
    {
        TScriptedUser user;
        // Neither the extension nor the folder exists: the window has to add .sql, and the folder
        // copias is made on the way.
        user.expectFile(TScriptedUser::SaveFile, home.file(QStringLiteral("copias/loja")));
        w.btnBackupClick();
    }
    EXPECT_EQ(w.lStatus->text(), QStringLiteral("Concluido!"));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("copias/loja.sql"))));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT valor FROM configuracoes WHERE grupo = 'BACKUP' AND chave = 'DATA'")),
              QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
}

TEST(BackupRestoreWindows, RestoreWindowReadsNameAndTimeFromTheFileName)
{
    struct Case { const char *arquivo; const char *base; const char *dataHora; };
    // The name is cut by position after the space: 20240531 143015 becomes 31/05/2024 14:30:15.
    // There is no check of the content, so 2024.sql gives year 2024, month .s and day ql, and a
    // name without a space leaves just the separators.
    const Case cases[] = {
        {"/x/MAVOSERV3 20240531 143015.sql", "MAVOSERV3", "31/05/2024 14:30:15"},
        {"/x/copia.sql", "copia.sql", "// ::"},
        {"/x/LOJA 2024.sql", "LOJA", "ql/.s/2024 ::"},
    };
    for (const Case &c : cases) {
        QString base, dataHora;
        TfrmRestore::LerNomeArquivo(QString::fromUtf8(c.arquivo), base, dataHora);
        EXPECT_EQ(base, QString::fromUtf8(c.base));
        EXPECT_EQ(dataHora, QString::fromUtf8(c.dataHora)) << c.arquivo;
    }
    TTestHome home;
    // No connection is needed, since the missing file is noticed before one would be used.
    TfrmRestore w(nullptr);
    TScriptedUser user;
    user.expectFile(TScriptedUser::OpenFile, QStringLiteral("/x/MAVOSERV3 20240531 143015.sql"))
        .expectMessage(QStringLiteral("Selecione um backup para restaurar."));
    w.BitBtn1Click();
    EXPECT_EQ(w.Lbd->text(), QStringLiteral("MAVOSERV3"));
    EXPECT_EQ(w.LdtBkp->text(), QStringLiteral("31/05/2024 14:30:15"));
    w.btnRestoreClick();   // the file does not exist
}

namespace {
// A tool of the test's own in a folder of its own, put first in the search (with a dump tool
// beside it, which is what the search looks for).
void ferramenta(const QString &dir, const QString &name, const QByteArray &script)
{
    QDir().mkpath(dir);
    for (const QString &n : {name, QStringLiteral("mysqldump")}) {
        QFile f(dir + QLatin1Char('/') + n);
        // The dump tool is a filler when another tool is under test and is left alone once it
        // exists. The tool under test is written anew on each call, so a loop can change its
        // script.
        if (n != name && f.exists()) continue;
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + (n == name ? script : QByteArray("exit 0\n")));
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    TMySQL::SetPastasProgramas({dir});
}
} // namespace

// A run that fails, in the tool or in putting the new file in place: status "Falhou.", the reason
// shown, no date stored, and the older backup of that name still whole.
TEST(BackupRestoreWindows, FailedBackupShowsWhyKeepsTheOlderFileAndStoresNoDate)
{
    TTestHome home;
    TTestDatabase db;
    ASSERT_DB(db);
    struct Case { const char *nome; QByteArray dump; const char *mensagem; };
    // The second script looks up the file behind its own standard output, deletes it and still
    // reports success. The failure then lies in putting the new file in place, not in the tool.
    const Case cases[] = {
        {"a ferramenta falha", "echo 'mysqldump: Got error: 1049: Unknown database' >&2\nexit 2\n",
         "O backup não foi concluído.\rmysqldump: Got error: 1049: Unknown database"},
        // The new dump is gone before it could take the old one's place.
        {"o novo arquivo some", "echo '-- novo'\nrm -f \"$(readlink /proc/$$/fd/1)\"\nexit 0\n",
         "O backup não foi concluído.\rNão foi possível gravar o arquivo "},
    };
    const QString anterior = home.file(QStringLiteral("copias/loja.sql"));
    QDir().mkpath(home.file(QStringLiteral("copias")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        {
            // Written again for each case, so the check at the end of one does not depend on what
            // the case before it left.
            QFile f(anterior);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("-- backup anterior\n");
        }
        ferramenta(home.file(QStringLiteral("ferramentas")), QStringLiteral("mysqldump"), c.dump);
        TfrmBackup w(&db.conexao());
        w.show();
        {
            TScriptedUser user;
            user.expectFile(TScriptedUser::SaveFile, anterior).expectMessage(QString::fromUtf8(c.mensagem));
            w.btnBackupClick();
        }
        EXPECT_EQ(w.lStatus->text(), QStringLiteral("Falhou."));
        EXPECT_EQ(TfrmBackup::UltimoBackup(db.conexao()), QString());
        EXPECT_EQ(w.LdtBkp->text(), QString());
        EXPECT_EQ(readFile(anterior), QStringLiteral("-- backup anterior\n"));
        // The older backup must be the one file in the folder, hidden ones included, so a leftover
        // partial file would show here.
        EXPECT_EQ(QDir(home.file(QStringLiteral("copias"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("loja.sql")});
        // The button has to work again after a failure, or the user could not try a second time in
        // the same window.
        EXPECT_TRUE(w.btnBackup->isEnabled());
    }
    TMySQL::SetPastasProgramas({QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
}

namespace {
// Raises an error from inside the restore, where it asks its first question.
class UsuarioQueFalha : public TScriptedUser {
public:
    // Throws before the base class sees the call, so this question is not recorded among the
    // messages. Other texts go on to the scripted answers.
    int messageBox(const QString &text, const QString &caption, int flags, bool defaultFirst) override
    {
        if (text.startsWith(QStringLiteral("Selecione um backup"))) throw EMavoError(QStringLiteral("falha no meio do restore"));
        return TScriptedUser::messageBox(text, caption, flags, defaultFirst);
    }
};
} // namespace

// "Restore concluído" only when the client succeeded; otherwise its error; an error raised on the
// way is shown too, and the window is usable again.
TEST(BackupRestoreWindows, RestoreWindowTellsSuccessTheToolsErrorOrTheRaisedError)
{
    TTestHome home;
    const QString copia = home.file(QStringLiteral("MAVOSERV3 20240531 143015.sql"));
    {
        QFile f(copia);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SELECT 1;\n");
    }
    struct Case { const char *nome; QByteArray cliente; QString arquivo; const char *mensagem; };
    // The scripts read their whole input with cat before ending, so the side that feeds them the
    // file does not meet a closed pipe. The third case names a missing file, which brings up the
    // question that throws; the client is not reached.
    const Case cases[] = {
        {"sucesso", "cat > /dev/null\nexit 0\n", copia, "Restore concluído"},
        {"a ferramenta falha", "cat > /dev/null\necho 'ERROR 1064 (42000) at line 1' >&2\nexit 1\n", copia,
         "O restore não foi concluído.\rERROR 1064 (42000) at line 1"},
        {"erro no caminho", "exit 0\n", home.file(QStringLiteral("sumiu.sql")), "falha no meio do restore"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        ferramenta(home.file(QStringLiteral("ferramentas")), QStringLiteral("mysql"), c.cliente);
        TfrmRestore w(nullptr);
        UsuarioQueFalha user;
        user.expectFile(TScriptedUser::OpenFile, c.arquivo).expectMessage(QString::fromUtf8(c.mensagem));
        w.BitBtn1Click();
        w.btnRestoreClick();
        // Compares the whole list, so a second box, such as a success text after an error, would
        // also fail the test.
        EXPECT_EQ(user.messages(), QStringList{QString::fromUtf8(c.mensagem)});
        EXPECT_TRUE(w.btnRestore->isEnabled());
    }
    TMySQL::SetPastasProgramas({QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
}
