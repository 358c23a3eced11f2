#include <QApplication>
#include <gtest/gtest.h>
#include <utility>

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
    return RUN_ALL_TESTS();
}
