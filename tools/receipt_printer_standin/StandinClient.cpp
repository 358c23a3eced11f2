#include "StandinClient.h"

#include <QFile>
#include <QJsonDocument>

TStandinPrinterProcess::TStandinPrinterProcess(const QString &programa, const QString &dialeto, const QString &modo,
                                               const QStringList &extra)
{
    QStringList args = {"--dialect", dialeto, "--capture", m_dir.filePath("capture.bin"), "--events",
                        m_dir.filePath("events.jsonl"), "--text", m_dir.filePath("text.txt")};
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
        m_proc.write("quit\n");
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }
}

bool TStandinPrinterProcess::comando(const QString &linha)
{
    if (m_proc.state() != QProcess::Running) return false;
    m_proc.write(linha.toUtf8() + "\n");
    m_proc.waitForBytesWritten(5000);
    while (!m_proc.canReadLine() && m_proc.waitForReadyRead(10000)) {}
    return QString::fromUtf8(m_proc.readLine()).trimmed() == "OK";
}

static QList<QJsonObject> lerEventos(const QString &arquivo)
{
    QList<QJsonObject> r;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (const QByteArray &l : f.readAll().split('\n'))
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
    QFile f(m_dir.filePath("capture.bin"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList TStandinPrinterProcess::textLines()
{
    QFile f(m_dir.filePath("text.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList r = QString::fromUtf8(f.readAll()).split('\n');
    if (!r.isEmpty() && r.last().isEmpty()) r.removeLast();
    return r;
}

QList<QJsonObject> TStandinPrinterProcess::decode(const QString &dialeto, const QByteArray &bytes)
{
    TStandinDecoder d(dialeto);
    d.feed(bytes);
    d.finish();
    return d.events();
}
