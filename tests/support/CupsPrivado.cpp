/*
 * Runs a cupsd of its own as a child process and reads back what its queues print. The first call
 * of instancia() builds the single object, whose constructor goes through the whole start:
 * folders, configuration, fork, wait for the socket, environment, default queue. From then on the
 * two sides meet in the folder "captura": the shell backend run by cupsd files each job there, and
 * trabalhos() parses those files afresh at each call. Failures are gathered in m_erro, which also
 * decides ok().
 */
#include "support/CupsPrivado.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Files each job under the queue's name and job number: the document first, then the facts, the
// latter renamed into place so a reader never sees half of them. Without arguments it answers the
// device discovery, as every backend must.
const char kBackend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Captura de trabalhos"'; exit 0; fi
pasta=${DEVICE_URI#capture:}
base="$pasta/$PRINTER-$1"
if [ -n "$6" ]; then cat "$6" > "$base.doc" || exit 1; else cat > "$base.doc" || exit 1; fi
printf 'fila=%s\ncopias=%s\ntitulo=%s\n' "$PRINTER" "$4" "$3" > "$base.tmp" && mv "$base.tmp" "$base.info"
)";

// Succeeds only when the content was accepted whole and the mode was set; the file is closed on
// return, so the backend script is no longer open for writing when cupsd comes to run it.
bool gravar(const QString &arquivo, const QByteArray &conteudo, QFile::Permissions permissoes)
{
    QFile f(arquivo);
    return f.open(QIODevice::WriteOnly) && f.write(conteudo) == conteudo.size() && f.setPermissions(permissoes);
}

// Probes the socket by connecting and hanging up at once. A connection proves that the server is
// listening, which the mere presence of the socket file would not.
bool conecta(const QString &socket)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    // The zeroed structure together with the "- 1" in the copy keeps the path terminated.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray caminho = QFile::encodeName(socket);
    std::strncpy(a.sun_path, caminho.constData(), sizeof a.sun_path - 1);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

} // namespace

TCupsPrivado &TCupsPrivado::instancia()
{
    static TCupsPrivado c;
    return c;
}

// A short folder under /tmp: the socket's path must fit a sockaddr_un whatever TMPDIR is.
TCupsPrivado::TCupsPrivado() : m_dir(QStringLiteral("/tmp/mavo-cups-XXXXXX"))
{
    // ok() looks at nothing but m_erro, so a failed start must always leave some text there.
    if (!iniciar() && m_erro.isEmpty())
        m_erro = QStringLiteral("servidor CUPS privado não iniciou");
}

TCupsPrivado::~TCupsPrivado()
{
    // Waiting for the child matters: m_dir removes the folder after this body, when cupsd has
    // stopped writing into it. The pid is -1 when the fork failed or the child was already reaped,
    // and then there is nothing to signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int st = 0;
        ::waitpid(m_pid, &st, 0);
    }
}

bool TCupsPrivado::iniciar()
{
    if (!m_dir.isValid()) {
        m_erro = QStringLiteral("sem pasta temporária para o CUPS");
        return false;
    }
    const QString r = m_dir.path();
    for (const char *p : {"root", "bin/backend", "bin/daemon", "spool", "cache", "state", "log", "tmp", "captura"})
        QDir().mkpath(r + QLatin1Char('/') + QLatin1String(p));
    // The helpers cupsd runs come from the system; the backend is ours. Mode 0700 makes a cupsd
    // started by root run it as root, so it can write into this folder.
    QFile::link(QStringLiteral("/usr/lib/cups/daemon/cups-exec"), r + QStringLiteral("/bin/daemon/cups-exec"));
    const bool root = ::geteuid() == 0;
    QByteArray arquivos = QStringLiteral("ServerRoot %1/root\nServerBin %1/bin\nDataDir /usr/share/cups\n"
                                         "RequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
                                         "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                                         "Sandboxing Relaxed\n")
                              .arg(r)
                              .toUtf8();
    // cupsd started by root refuses to run its children as root; as a user it runs them as itself.
    if (root)
        arquivos += "User lp\nGroup lp\nSystemGroup root\n";
    // The server listens on the socket in its own folder and on no network port, so several test
    // programs can run side by side. Requests need no authentication, which lets lpadmin work
    // without a password prompt.
    const QByteArray servidor = QStringLiteral("Listen %1/cups.sock\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                               "DefaultAuthType None\n"
                                               "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                               "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                                               "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
                                    .arg(r)
                                    .toUtf8();
    if (!gravar(r + QStringLiteral("/root/cups-files.conf"), arquivos, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)
        || !gravar(r + QStringLiteral("/root/cupsd.conf"), servidor, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)
        || !gravar(r + QStringLiteral("/bin/backend/capture"), kBackend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_erro = QStringLiteral("configuração do CUPS não gravada em ") + r;
        return false;
    }

    // Paths are encoded before the fork, leaving the child only plain system calls to make before
    // it becomes cupsd.
    const QByteArray cupsd = "/usr/sbin/cupsd";
    const QByteArray c = QFile::encodeName(r + QStringLiteral("/root/cupsd.conf"));
    const QByteArray s = QFile::encodeName(r + QStringLiteral("/root/cups-files.conf"));
    const QByteArray log = QFile::encodeName(r + QStringLiteral("/log/cupsd.out"));
    // Taken before the fork so the child can tell whether its parent is still the same.
    const pid_t pai = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0) {
        m_erro = QStringLiteral("fork: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (m_pid == 0) {
        // The server goes with the test program, even when that one crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl; one that died earlier shows
        // as a changed parent pid.
        if (::getppid() != pai)
            ::_exit(1);
        const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execl(cupsd.constData(), "cupsd", "-f", "-c", c.constData(), "-s", s.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }

    const QString socket = r + QStringLiteral("/cups.sock");
    QElapsedTimer t;
    t.start();
    while (!conecta(socket)) {
        int st = 0;
        // Catches a cupsd that gave up, for instance over its configuration, and also a failed
        // exec (exit 127), without sitting out the 30 seconds. The pid is forgotten once reaped,
        // as the system may give it to another process.
        if (::waitpid(m_pid, &st, WNOHANG) == m_pid) {
            m_pid = -1;
            QFile l(r + QStringLiteral("/log/cupsd.out")), e(r + QStringLiteral("/log/error_log"));
            l.open(QIODevice::ReadOnly);
            e.open(QIODevice::ReadOnly);
            m_erro = QStringLiteral("cupsd terminou: ") + QString::fromLocal8Bit(l.readAll() + e.readAll());
            return false;
        }
        // The child is still running here and m_pid keeps its number, so the destructor stops it.
        if (t.elapsed() > 30000) {
            m_erro = QStringLiteral("cupsd não abriu ") + socket;
            return false;
        }
        QThread::msleep(20);
    }
    // Must come before the first lpadmin call, which inherits this environment and finds the
    // private server through it.
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    // A queue named by the environment would take the place of the server's default.
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    // The queue has to exist before "-d" can make it the default.
    return adicionarFila(filaPadrao()) && lpadmin({QStringLiteral("-d"), filaPadrao()});
}

bool TCupsPrivado::lpadmin(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/sbin/lpadmin"), args);
    // Also covers a program that could not be started. Nothing clears m_erro afterwards, so one
    // refused command leaves ok() false for good.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_erro = QStringLiteral("lpadmin %1: %2").arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

bool TCupsPrivado::adicionarFila(const QString &nome)
{
    // The scheme of the URI picks the backend "capture", which strips it to get the folder:
    // "capture:/tmp/x/captura" files into /tmp/x/captura. "-E" placed after "-p" enables the queue
    // and makes it accept jobs.
    return lpadmin({QStringLiteral("-p"), nome, QStringLiteral("-v"), QStringLiteral("capture:") + m_dir.filePath(QStringLiteral("captura")),
                    QStringLiteral("-E")});
}

std::vector<TCupsPrivado::TTrabalho> TCupsPrivado::trabalhos() const
{
    std::vector<TTrabalho> r;
    const QDir d(m_dir.filePath(QStringLiteral("captura")));
    // Listing the .info files skips jobs still being filed. The order is by name, not by job
    // number: job 10 of a queue comes before job 9.
    for (const QString &info : d.entryList({QStringLiteral("*.info")}, QDir::Files)) {
        QFile f(d.filePath(info));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        TTrabalho t;
        // The number follows the last hyphen, so queue names may contain hyphens: "fila-a-12.info"
        // gives "12.info", then 12.
        t.id = info.section(QLatin1Char('-'), -1).section(QLatin1Char('.'), 0, 0).toInt();
        for (const QByteArray &linha : f.readAll().split('\n')) {
            const QString l = QString::fromUtf8(linha);
            if (l.startsWith(QStringLiteral("fila=")))
                t.fila = l.mid(5);
            else if (l.startsWith(QStringLiteral("copias=")))
                t.copias = l.mid(7).toInt();
            else if (l.startsWith(QStringLiteral("titulo=")))
                t.titulo = l.mid(7);
        }
        // Dropping the five characters of ".info" gives the base name shared with the document.
        QFile doc(d.filePath(info.chopped(5) + QStringLiteral(".doc")));
        if (doc.open(QIODevice::ReadOnly))
            t.documento = doc.readAll();
        r.push_back(std::move(t));
    }
    return r;
}

std::optional<TCupsPrivado::TTrabalho> TCupsPrivado::aguardarTrabalho(const QString &titulo)
{
    // The only wait on the outside: the server hands the job to its backend in its own time.
    QElapsedTimer t;
    t.start();
    do {
        // The first match in name order wins, so a test that prints twice needs distinct titles.
        for (TTrabalho &j : trabalhos())
            if (j.titulo == titulo)
                return std::move(j);
        QThread::msleep(20);
    } while (t.elapsed() < 60000);
    return std::nullopt;
}

QString TCupsPrivado::arquivoDocumento(const TTrabalho &t) const
{
    // Same naming as the backend's, queue and job number; the file's existence is not checked.
    return m_dir.filePath(QStringLiteral("captura/%1-%2.doc").arg(t.fila).arg(t.id));
}
