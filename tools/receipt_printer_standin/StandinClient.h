#pragma once
#include "StandinDecoder.h"

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Runs the stand-in receipt printer for a test: starts the program, tells it what to do on its
// control channel, and reads back the raw bytes, the events and the text it wrote.
// When MAVO_STANDIN_KEEP_DIR names a folder, every stream a printer received (kept when it stops)
// and every stream decoded in-process is kept there as <dialect>-<n>.bin with its .events.jsonl
// and .txt, for readers outside the tests.
class TStandinPrinterProcess {
public:
    // mode "tcp" or "pty"; extra options such as {"--model", "TM-T20"}.
    TStandinPrinterProcess(const QString &programa, const QString &dialeto, const QString &modo = "tcp",
                           const QStringList &extra = {});
    ~TStandinPrinterProcess();
    bool started() const { return !m_endereco.isEmpty(); }
    QString erro() const { return m_erro; }
    // The port name for the printer component: "TCP:127.0.0.1:<n>" or the pty path.
    QString porta() const { return m_endereco; }
    bool comando(const QString &linha);   // true on "OK"
    bool setState(const QString &s) { return comando("state " + s); }
    void sync() { comando("sync"); }
    QList<QJsonObject> events();           // after sync
    QList<QJsonObject> events(const QString &tipo);
    QByteArray capture();
    QStringList textLines();
    QString dir() const { return m_dir.path(); }

    // Decodes bytes in-process with the same decoder.
    static QList<QJsonObject> decode(const QString &dialeto, const QByteArray &bytes);

private:
    QTemporaryDir m_dir;
    QString m_dialeto;
    QProcess m_proc;
    QString m_endereco, m_erro;
};
