/*
 * Tells tests where the source, build and schema folders are, with environment variables taking
 * precedence over the paths compiled in. It also names the running test and program, and keeps
 * documents for later reading. TTestHome points the application's process-wide paths at a
 * temporary folder, so two of them must not overlap in time.
 */
#include "support/TestEnv.h"
#include "core/AppPaths.h"
#include "core/BaseConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace TestEnv {

QString sourceDir()
{
    const QString s = qEnvironmentVariable("MAVOPDV_SOURCE_DIR");
    return s.isEmpty() ? QStringLiteral(MAVOPDV_SOURCE_DIR_DEFAULT) : s;
}

QString binaryDir()
{
    const QString s = qEnvironmentVariable("MAVOPDV_BINARY_DIR");
    return s.isEmpty() ? QStringLiteral(MAVOPDV_BINARY_DIR_DEFAULT) : s;
}

QString schemaDir()
{
    QString s = qEnvironmentVariable("MAVOPDV_SCHEMA_DIR");
    if (s.isEmpty()) s = sourceDir() + QStringLiteral("/schemas");
    // A non-fatal failure: the test is marked failed but goes on with the path.
    if (!QDir(s).exists()) ADD_FAILURE() << "schema folder missing: " << s.toStdString();
    return QDir::cleanPath(s);
}

void keepDocument(const QString &folder, const QString &name, const QByteArray &content)
{
    const QString out = qEnvironmentVariable("MAVOPDV_TEST_OUT");
    if (out.isEmpty()) return;
    // The name may hold sub-folders.
    const QString arquivo = out + QLatin1Char('/') + folder + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(arquivo).path());
    QFile f(arquivo);
    // A short write, such as on a full disk, fails the test like a file that cannot be opened.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        ADD_FAILURE() << "could not keep " << arquivo.toStdString() << ": " << f.errorString().toStdString();
}

QString programFolder()
{
    QString nome = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // For example, test_tef gives tef; a name without the prefix stays whole.
    if (nome.startsWith(QStringLiteral("test_"))) nome.remove(0, 5);
    return nome;
}

QString currentTestName()
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    // Null when no test is running, as in main() before the tests start.
    if (!t) return QString();
    // Parameterised names carry '/'.
    return QString::fromStdString(std::string(t->test_suite_name()) + '.' + t->name()).replace(QLatin1Char('/'), QLatin1Char('_'));
}

} // namespace TestEnv

TTestHome::TTestHome()
{
    QDir().mkpath(tempPath());
    AppPaths::setDataDir(m_dir.path());
    AppPaths::setTempDir(tempPath());
    ArquivoConfig.clear();   // the configuration file lives in the data folder: resolve it anew
}

TTestHome::~TTestHome()
{
    // The paths are cleared, not set back to what they were before the constructor. This runs
    // before m_dir deletes the folder they name.
    AppPaths::setDataDir(QString());
    AppPaths::setTempDir(QString());
    ArquivoConfig.clear();
}
