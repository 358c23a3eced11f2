#include "support/TestEnv.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <utility>

namespace {
// With MAVOPDV_TEST_OUT set, the stand-in printers of each test keep their byte streams under
// $MAVOPDV_TEST_OUT/<folder>/<suite>.<test>/.
class TStreamsPorTeste : public ::testing::EmptyTestEventListener {
public:
    explicit TStreamsPorTeste(QString pasta) : m_pasta(std::move(pasta)) {}
    void OnTestStart(const ::testing::TestInfo &) override
    {
        qputenv("MAVO_STANDIN_KEEP_DIR", (m_pasta + QLatin1Char('/') + TestEnv::currentTestName()).toLocal8Bit());
    }
    void OnTestEnd(const ::testing::TestInfo &) override { qunsetenv("MAVO_STANDIN_KEEP_DIR"); }

private:
    QString m_pasta;
};
}

// Every test program gets a QApplication (offscreen under CTest) before its tests run.
int main(int argc, char **argv)
{
    // Tests run offscreen against the build tree's throw-away server unless told otherwise.
    const std::pair<const char *, const char *> defaults[] = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"MAVOPDV_TEST_DB_SOCKET", MAVOPDV_TEST_DB_SOCKET_DEFAULT},
        {"MAVOPDV_SOURCE_DIR", MAVOPDV_SOURCE_DIR_DEFAULT},
        {"MAVOPDV_BINARY_DIR", MAVOPDV_BINARY_DIR_DEFAULT},
        {"MAVOPDV_SCHEMA_DIR", MAVOPDV_SCHEMA_DIR_DEFAULT},
    };
    for (const auto &[name, value] : defaults)
        if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (const QString out = qEnvironmentVariable("MAVOPDV_TEST_OUT"); !out.isEmpty())
        ::testing::UnitTest::GetInstance()->listeners().Append(new TStreamsPorTeste(out + QLatin1Char('/') + TestEnv::programFolder()));
    return RUN_ALL_TESTS();
}
