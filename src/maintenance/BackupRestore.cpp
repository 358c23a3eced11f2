/*
 * Backs up and restores the database by running the MySQL or MariaDB command-line tools as child
 * processes. TMySQL::Find locates their folder, Dump and Cliente pick the program in it,
 * ArgumentosConexao builds the connection options and ExecutarFerramentaMySQL runs the tool while
 * the event loop goes on. TBackup and TRestore commit the program's own transaction before the
 * tool starts and leave its outcome in UltimoResultado. The list of folders to search is shared by
 * the whole process, so changing it affects every later run.
 */
#include "maintenance/BackupRestore.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/Connection.h"
#include "core/Mensagens.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

namespace {

QStringList g_pastas = {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")};
// Order matters here and in kClientes: within a folder the MySQL name is tried before the MariaDB
// one.
const QStringList kDumps = {QStringLiteral("mysqldump"), QStringLiteral("mariadb-dump")};
const QStringList kClientes = {QStringLiteral("mysql"), QStringLiteral("mariadb")};

// The first file with one of the names below the folder (the folder itself first).
QString procurar(const QString &pasta, const QStringList &nomes)
{
    // An empty path has to stop here, because QDir would take it as the current folder and the
    // search would walk its whole tree.
    if (pasta.isEmpty() || !QDir(pasta).exists()) return {};
    for (const QString &n : nomes) {
        const QFileInfo fi(QDir(pasta).filePath(n));
        if (fi.isFile() && fi.isExecutable()) return fi.absoluteFilePath();
    }
    // Reached only when the folder itself has none of the names. The walk is unsorted, so below
    // the folder the order of nomes no longer decides.
    QDirIterator it(pasta, nomes, QDir::Files | QDir::Executable, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// Dump and Cliente append the program's name directly, so the folder must end in a slash.
QString comBarra(const QString &p) { return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/'); }

// One option file per run, owner-only, removed on every path.
class OpcoesSenha {
public:
    // ativo() stays false for an empty password or when the file cannot be opened; the tool is
    // then run without the option file.
    explicit OpcoesSenha(const QString &senha)
    {
        if (senha.isEmpty()) return;
        m_file.setFileTemplate(AppPaths::tempDir() + QStringLiteral("/mavopdv-XXXXXX.cnf"));
        if (!m_file.open()) return;
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QString escapada = senha;
        // Backslashes go first: a"b\c becomes a\"b\\c. The other way round, the backslash put
        // before the quote would itself be doubled and the quote would end the value early.
        escapada.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        m_file.write("[client]\npassword=\"" + escapada.toUtf8() + "\"\n");
        // The file stays open while the tool reads it by name, so the text must not remain in this
        // object's buffer.
        m_file.flush();
        m_ok = true;
    }
    bool ativo() const { return m_ok; }
    QString caminho() const { return m_file.fileName(); }

private:
    QTemporaryFile m_file;   // removed with the object
    bool m_ok = false;
};

} // namespace

void TMySQL::SetPastasProgramas(const QStringList &pastas) { g_pastas = pastas; }
QStringList TMySQL::PastasProgramas() { return g_pastas; }

QString TMySQL::ArquivoConfiguracaoUsuario()
{
    return QDir::homePath() + QStringLiteral("/.config/MySQL/mysql.ini");
}

// Searches the configured folders, then Dados, then the folder named in the user's file, and the
// first with a dump tool wins. When none has one only the message is set, so a new TReturnString
// has to start out with HasError true.
TReturnString TMySQL::Find()
{
    TReturnString r;
    QStringList pastas = g_pastas;
    pastas << AppPaths::file(QStringLiteral("Dados"));
    const QString usuario = ArquivoConfiguracaoUsuario();
    if (QFile::exists(usuario)) {
        QSettings s(usuario, QSettings::IniFormat);
        // A missing key adds an empty entry, which procurar skips.
        pastas << s.value(QStringLiteral("CaminhoMySQL")).toString();
    }
    for (const QString &p : pastas) {
        const QString achado = procurar(p, kDumps);
        if (!achado.isEmpty()) {
            r.HasError = false;
            r.Value = comBarra(QFileInfo(achado).absolutePath());
            return r;
        }
    }
    r.Mensage = QStringLiteral("Não foi possivel fazer um Backup a partir desse terminal.\rO MySQL não está instalado nessa máquina.");
    return r;
}

// The folder must end in a slash, as Find returns it. If neither name is executable the first is
// returned anyway, and the failed start then supplies the error text.
QString TMySQL::Dump(const QString &pasta)
{
    for (const QString &n : kDumps)
        if (QFileInfo(pasta + n).isExecutable()) return pasta + n;
    return pasta + kDumps.first();
}

// For example, "/usr/bin/" holding only mariadb gives "/usr/bin/mariadb".
QString TMySQL::Cliente(const QString &pasta)
{
    for (const QString &n : kClientes)
        if (QFileInfo(pasta + n).isExecutable()) return pasta + n;
    return pasta + kClientes.first();
}

// A socket takes precedence, and host and port are then ignored. Host db1, port 3307 and user
// caixa without a socket give --protocol=TCP --host=db1 --port=3307 --user=caixa; a port of 0 is
// left out, so the tool uses its default.
QStringList ArgumentosConexao(const QString &host, int porta, const QString &socket, const QString &usuario)
{
    QStringList a;
    // The connection's own endpoint: otherwise the tools reach whatever answers on the default one.
    if (!socket.isEmpty()) {
        a << QStringLiteral("--protocol=SOCKET") << QStringLiteral("--socket=") + socket;
    } else {
        // TCP is stated because on Unix the tools otherwise take the host name localhost to mean
        // the socket.
        a << QStringLiteral("--protocol=TCP") << QStringLiteral("--host=") + host;
        if (porta > 0) a << QStringLiteral("--port=") + QString::number(porta);
    }
    a << QStringLiteral("--user=") + usuario;
    return a;
}

// Blocks its caller while events are still handled, so windows can be used in the meantime.
// iniciou tells whether the program started at all; sucesso also needs a normal exit with code 0.
TResultadoFerramenta ExecutarFerramentaMySQL(const QString &programa, const QStringList &argumentos,
                                             const QString &senha, const QString &arquivoEntrada,
                                             const QString &arquivoSaida)
{
    TResultadoFerramenta r;
    // Lives until the function returns, so the option file exists for as long as the tool runs.
    OpcoesSenha opcoes(senha);
    QStringList args;
    // The tools accept this option only as the first argument, hence before the caller's.
    if (opcoes.ativo()) args << QStringLiteral("--defaults-extra-file=") + opcoes.caminho();
    args << argumentos;

    QProcess p;
    p.setWorkingDirectory(AppPaths::tempDir());
    if (!arquivoEntrada.isEmpty()) p.setStandardInputFile(arquivoEntrada);
    if (!arquivoSaida.isEmpty()) p.setStandardOutputFile(arquivoSaida, QIODevice::Truncate);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start never emits finished, so this signal has to end the loop as
    // well.
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&loop, &p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart || p.state() == QProcess::NotRunning) loop.quit();
    });
    p.start(programa, args);
    if (!p.waitForStarted(30000)) {
        r.erro = p.errorString();
        return r;
    }
    r.iniciou = true;
    // A quick tool may already have ended during waitForStarted. Its finished signal is then past,
    // and entering the loop would wait for ever.
    if (p.state() != QProcess::NotRunning) loop.exec();   // the window keeps painting meanwhile
    r.codigoSaida = p.exitCode();
    r.sucesso = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // mysqldump -v writes its progress to stderr: keep the error lines only.
    QStringList linhas;
    for (const QString &l : QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!l.startsWith(QStringLiteral("-- "))) linhas << l.trimmed();
    r.erro = linhas.join(QLatin1Char('\r'));
    return r;
}

TBackup::TBackup() { Clear(); }

// Only forgets the connection; it is neither closed nor deleted here.
void TBackup::Clear()
{
    Conector = nullptr;
    HostName.clear();
    Usuario.clear();
    Senha.clear();
    Porta = 0;
    Socket.clear();
    DataBase.clear();
    Local.clear();
    UltimoResultado = {};
}

// Database loja at 14:07:09 gives LOJA, the day as yyyyMMdd and 140709.sql. The hours run from 00
// to 23, as the format has no AM/PM mark.
QString TBackup::NomeProposto(const QString &database)
{
    const QDateTime agora = Clock::now();
    return database.toUpper() + QLatin1Char(' ') + agora.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ') +
           agora.toString(QStringLiteral("hhmmss")) + QStringLiteral(".sql");
}

// True only once the finished dump stands under its final name. Missing tools and a cancelled file
// dialog return false with an empty UltimoResultado.erro.
bool TBackup::Execute(bool aMsg)
{
    UltimoResultado = {};
    const TReturnString ferramentas = TMySQL::Find();
    if (ferramentas.HasError) {
        if (aMsg)
            MsgBox(QStringLiteral("Neste Terminal não é possível fazer um Backup automático.\rO MySQL não está instalado."),
                   QStringLiteral("Backup"), 64);
        // Done whether or not the message is shown, so a machine without the tools stops trying
        // automatic backups.
        TConfigIni::GetInstance().SetBackupAutomatico(false);
        return false;
    }
    // Values set by the caller win; the connection only fills the gaps.
    if (Conector) {
        const TConexao::Params &p = Conector->params();
        if (HostName.isEmpty()) HostName = p.host;
        if (Usuario.isEmpty()) Usuario = p.user;
        if (Senha.isEmpty()) Senha = p.password;
        if (Porta <= 0) Porta = p.port;
        if (Socket.isEmpty()) Socket = p.socket;
        if (DataBase.isEmpty()) DataBase = p.database;
    }
    if (Local.isEmpty()) {
        Local = UserInteraction::instance().saveFileName(QStringLiteral("Backup do Banco de dados"),
                                                         AppPaths::dataDir() + QLatin1Char('/') + NomeProposto(DataBase),
                                                         QStringLiteral("Backup (*.sql)"));
        if (Local.isEmpty()) return false;
        // "copia" becomes "copia.sql", while "copia.bak" keeps its own ending.
        if (QFileInfo(Local).suffix().isEmpty()) Local += QStringLiteral(".sql");
    }
    const QFileInfo destino(Local);
    // The result is not tested, because a folder that could not be made shows up as a failed open
    // below.
    QDir().mkpath(destino.absolutePath());
    // Its open transaction would hold locks that the dump waits for.
    if (Conector) Conector->Commit();

    // The dump goes to a temporary file beside the target: a failed run never truncates an older backup.
    const QString temporario = destino.absolutePath() + QStringLiteral("/.") + destino.fileName() + QStringLiteral(".parcial");
    // The dump holds the shop's customers: owner-only from its first byte (the tool's output
    // would otherwise take the umask's mode), kept by the rename below.
    const int fd = ::open(QFile::encodeName(temporario).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open counts only for a new file; fchmod also restricts one left behind by
    // an interrupted run.
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        UltimoResultado.erro = QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(Local, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0) ::close(fd);
        QFile::remove(temporario);
        return false;
    }
    ::close(fd);
    QStringList args = ArgumentosConexao(HostName, Porta, Socket, Usuario);
    // With -B the names that follow are databases, so DataBase comes last, and the dump includes
    // CREATE DATABASE and USE. -v causes the progress lines that ExecutarFerramentaMySQL filters
    // out.
    args << QStringLiteral("-B") << QStringLiteral("--opt") << QStringLiteral("-v") << DataBase;
    UltimoResultado = ExecutarFerramentaMySQL(TMySQL::Dump(ferramentas.Value), args, Senha, QString(), temporario);
    if (!UltimoResultado.sucesso) {
        QFile::remove(temporario);
        return false;
    }
    // rename() puts the new dump in place of the old in one step: a failure keeps the older backup.
    if (::rename(QFile::encodeName(temporario).constData(), QFile::encodeName(Local).constData()) != 0) {
        // The tool itself succeeded, so its result has to be turned into a failure here.
        UltimoResultado.sucesso = false;
        UltimoResultado.erro = QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(Local, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(temporario);
        return false;
    }
    return true;
}

// Views are counted too, since information_schema lists them in TABLES. No connection or a failed
// query gives 0.
int TBackup::QuantidadeTabelas()
{
    if (!Conector) return 0;
    QSqlQuery q(Conector->database());
    q.prepare(QStringLiteral("SELECT COUNT(*) AS qtdeTabs FROM information_schema.`TABLES` WHERE table_schema = ?"));
    q.addBindValue(Conector->params().database);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// For InnoDB table_rows is an estimate, so the sum suits a display but not an exact comparison. A
// schema without tables yields NULL, which becomes 0.
int TBackup::QuantidadeRegistros()
{
    if (!Conector) return 0;
    QSqlQuery q(Conector->database());
    q.prepare(QStringLiteral("SELECT SUM(table_rows) AS qtdeRegs FROM information_schema.`TABLES` WHERE table_schema = ?"));
    q.addBindValue(Conector->params().database);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

TRestore::TRestore() { Clear(); }

void TRestore::Clear()
{
    Conector = nullptr;
    Arquivo.clear();
    UltimoResultado = {};
}

// Cancelling returns an empty string and leaves an earlier choice in Arquivo untouched.
QString TRestore::SelecionaArquivo()
{
    const QString f = UserInteraction::instance().openFileName(QStringLiteral("Restore do Banco de dados"),
                                                               AppPaths::dataDir(), QStringLiteral("Restore (*.sql)"));
    if (f.isEmpty()) return {};
    Arquivo = f;
    return f;
}

// Tools and file are checked before the connection is touched, so those refusals leave its
// transaction open.
bool TRestore::Execute()
{
    UltimoResultado = {};
    const TReturnString ferramentas = TMySQL::Find();
    if (ferramentas.HasError) {
        MsgBox(ferramentas.Mensage, QStringLiteral("Backup"), 16);
        return false;
    }
    if (Arquivo.isEmpty() || !QFile::exists(Arquivo)) {
        MsgBox(QStringLiteral("Selecione um backup para restaurar."), QStringLiteral("Restore"), 16);
        return false;
    }
    TConexao::Params p;
    if (Conector) {
        p = Conector->params();
        // Its read locks would keep the restore's DROP TABLE waiting for ever.
        Conector->Commit();
    }
    QStringList args = ArgumentosConexao(p.host, p.port, p.socket, p.user);
    args << p.database;
    // The file is fed to the client's standard input. The client stops at the first failing
    // statement with a non-zero exit code, which makes sucesso false.
    UltimoResultado = ExecutarFerramentaMySQL(TMySQL::Cliente(ferramentas.Value), args, p.password, Arquivo, QString());
    return UltimoResultado.sucesso;
}
