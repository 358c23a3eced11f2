#pragma once
#include "PrinterTestSupport.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "support/ScriptedUser.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

// A fresh data folder with its own settings file, a manual clock, and the stand-in libraries'
// journal, script and capture files in that folder.
class PrinterFixture : public ::testing::Test {
protected:
    TTestHome home;
    TManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};

    void SetUp() override
    {
        Clock::install(&clock);
        TConfigIni::DeleteInstance();
        qputenv("MAVO_STANDIN_JOURNAL", home.file("journal.txt").toLocal8Bit());
        qputenv("MAVO_STANDIN_SCRIPT", home.file("script.txt").toLocal8Bit());
        qputenv("MAVO_STANDIN_DARUMA_XML", home.file("DarumaFrameWork.xml").toLocal8Bit());
        qputenv("MAVO_STANDIN_CAPTURE", home.file("capture.bin").toLocal8Bit());
    }
    void TearDown() override
    {
        // The last stream a capture file got (the stand-in libraries' or a FILE: port's).
        for (const char *f : {"capture.bin", "cupom.prn"})
            if (QFile::exists(home.file(f)))
                TestEnv::keepDocument(QStringLiteral("printers"), TestEnv::currentTestName() + QLatin1Char('/') + QLatin1String(f),
                                      PrinterTest::readFile(home.file(f)));
        // MAVO_STANDIN_PRINTER is not set in SetUp; it is cleared here too, so that a value set by
        // a test does not reach the next one.
        for (const char *v : {"MAVO_STANDIN_JOURNAL", "MAVO_STANDIN_SCRIPT", "MAVO_STANDIN_DARUMA_XML", "MAVO_STANDIN_CAPTURE",
                              "MAVO_STANDIN_PRINTER"})
            qunsetenv(v);
        TConfigIni::DeleteInstance();
        // The installed pointer is to a member, so it must be withdrawn before the fixture is
        // destroyed.
        Clock::install(nullptr);
    }
    TMiniImpressora &mini() { return TConfigIni::GetInstance().MiniImpressora(); }
    QStringList journal() const
    {
        // A missing journal reads as empty, and splitting that gives one empty entry, which
        // removeAll drops along with the one after a final newline.
        QStringList r = QString::fromLatin1(PrinterTest::readFile(home.file("journal.txt"))).split('\n');
        r.removeAll(QString());
        return r;
    }
    void script(const QByteArray &s) { PrinterTest::writeFile(home.file("script.txt"), s); }
    void instalar(const QString &lib, const QString &destino) { QFile::copy(PrinterTest::standinLib(lib), home.file(destino)); }
    void xmlDaruma(const QByteArray &porta = "COM1")
    {
        PrinterTest::writeFile(home.file("DarumaFrameWork.xml"),
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DARUMAFRAMEWORK><START><LocalArquivos>c:\\</LocalArquivos></START>"
                               "<DUAL><PortaComunicacao>" + porta + "</PortaComunicacao><Velocidade>9600</Velocidade></DUAL></DARUMAFRAMEWORK>\n");
    }
};

// Catches EMavoError only; another exception type passes through to the test.
inline QString erroDe(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EMavoError &e) {
        return e.message();
    }
    return QStringLiteral("<sem erro>");
}
