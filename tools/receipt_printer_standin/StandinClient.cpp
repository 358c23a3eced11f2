/*
 * Runs the printer program as a child process and speaks with it over standard input and output,
 * one line out and one line back. What the child received and understood comes back through three
 * files in a temporary folder, so call sync() before reading them. decode() takes the other path
 * and runs the decoder in this process, without a child. Both paths leave copies through guardar()
 * when a keep folder is set.
 */
#include "StandinClient.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <utility>

namespace {

// A file that cannot be opened reads as empty, so a file the child has not yet created looks like
// no data.
QByteArray lerArquivo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray linhasJson(const QList<QJsonObject> &eventos)
{
    QByteArray r;
    for (const QJsonObject &e : eventos) r += QJsonDocument(e).toJson(QJsonDocument::Compact) + "\n";
    return r;
}

// Writes the stream and what was read from it under the first free <dialect>-<n> of the keep folder.
void guardar(const QString &dialeto, const QByteArray &bytes, const QByteArray &eventos, const QByteArray &texto)
{
    const QString pasta = qEnvironmentVariable("MAVO_STANDIN_KEEP_DIR");
    if (pasta.isEmpty() || bytes.isEmpty()) return;
    QDir().mkpath(pasta);
    QString base;
    for (int n = 1;; ++n) {
        base = QStringLiteral("%1/%2-%3").arg(pasta, dialeto).arg(n);
        QFile reserva(base + QStringLiteral(".bin"));
        // NewOnly checks and creates in one step, so test processes running side by side cannot
        // take the same number. With 1 and 2 present, the third try succeeds.
        if (reserva.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            reserva.write(bytes);
            break;
        }
        if (!reserva.exists()) return;   // not writable: nothing to keep
    }
    for (const auto &[sufixo, conteudo] : {std::pair{".events.jsonl", eventos}, std::pair{".txt", texto}}) {
        QFile f(base + QLatin1String(sufixo));
        if (f.open(QIODevice::WriteOnly)) f.write(conteudo);
    }
}

} // namespace

TStandinPrinterProcess::TStandinPrinterProcess(const QString &programa, const QString &dialeto, const QString &modo,
                                               const QStringList &extra)
    : m_dialeto(dialeto)
{
    QStringList args = {"--dialect", dialeto, "--capture", m_dir.filePath("capture.bin"), "--events",
                        m_dir.filePath("events.jsonl"), "--text", m_dir.filePath("text.txt")};
    // Port 0 lets the system pick a free port, which the child then reports.
    args << (modo == "pty" ? QStringList{"--pty"} : QStringList{"--tcp", "0"}) << extra;
    m_proc.setProgram(programa);
    m_proc.setArguments(args);
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_proc.start();
    if (!m_proc.waitForStarted(10000)) { m_erro = m_proc.errorString(); return; }
    while (!m_proc.canReadLine() && m_proc.waitForReadyRead(10000)) {}
    const QString linha = QString::fromUtf8(m_proc.readLine()).trimmed();
    if (linha.startsWith("PORT ")) m_endereco = "TCP:127.0.0.1:" + linha.mid(5);
    else if (linha.startsWith("PTY ")) m_endereco = linha.mid(4);
    else m_erro = "resposta inesperada: " + linha;
}

TStandinPrinterProcess::~TStandinPrinterProcess()
{
    if (m_proc.state() == QProcess::Running) {
        const bool guardando = !qEnvironmentVariableIsEmpty("MAVO_STANDIN_KEEP_DIR");
        // The files must be complete before they are copied, and the copy must happen in this
        // body, because m_dir deletes the folder right after it.
        if (guardando) sync();
        m_proc.write("quit\n");
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
        if (guardando)
            guardar(m_dialeto, capture(), lerArquivo(m_dir.filePath("events.jsonl")), lerArquivo(m_dir.filePath("text.txt")));
    }
}

bool TStandinPrinterProcess::comando(const QString &linha)
{
    if (m_proc.state() != QProcess::Running) return false;
    m_proc.write(linha.toUtf8() + "\n");
    m_proc.waitForBytesWritten(5000);
    // Each command's answer is consumed here; left unread, it would be taken for the answer to the
    // next one.
    while (!m_proc.canReadLine() && m_proc.waitForReadyRead(10000)) {}
    return QString::fromUtf8(m_proc.readLine()).trimmed() == "OK";
}

static QList<QJsonObject> lerEventos(const QString &arquivo)
{
    QList<QJsonObject> r;
    for (const QByteArray &l : lerArquivo(arquivo).split('\n'))
        if (!l.trimmed().isEmpty()) r << QJsonDocument::fromJson(l).object();
    return r;
}

QList<QJsonObject> TStandinPrinterProcess::events() { return lerEventos(m_dir.filePath("events.jsonl")); }

QList<QJsonObject> TStandinPrinterProcess::events(const QString &tipo)
{
    QList<QJsonObject> r;
    for (const QJsonObject &e : events())
        if (e.value("type").toString() == tipo) r << e;
    return r;
}

QByteArray TStandinPrinterProcess::capture()
{
    return lerArquivo(m_dir.filePath("capture.bin"));
}

QStringList TStandinPrinterProcess::textLines()
{
    QFile f(m_dir.filePath("text.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList r = QString::fromUtf8(f.readAll()).split('\n');
    // The final line break leaves an empty piece after split, which is not a line.
    if (!r.isEmpty() && r.last().isEmpty()) r.removeLast();
    return r;
}

QList<QJsonObject> TStandinPrinterProcess::decode(const QString &dialeto, const QByteArray &bytes)
{
    TStandinDecoder d(dialeto);
    d.feed(bytes);
    // Without this, an unfinished command and a last line with no line feed would be missing.
    d.finish();
    QByteArray texto;
    for (const QString &l : d.textLines()) texto += l.toUtf8() + "\n";
    guardar(dialeto, bytes, linhasJson(d.events()), texto);
    return d.events();
}
