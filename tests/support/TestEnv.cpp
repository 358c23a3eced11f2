#include "support/TestEnv.h"
#include "core/AppPaths.h"
#include "core/BaseConfig.h"

#include <QDir>
#include <QFile>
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
    if (!QDir(s).exists()) ADD_FAILURE() << "schema folder missing: " << s.toStdString();
    return QDir::cleanPath(s);
}

void keepDocument(const QString &folder, const QString &name, const QByteArray &content)
{
    const QString out = qEnvironmentVariable("MAVOPDV_TEST_OUT");
    if (out.isEmpty()) return;
    const QString dir = out + QLatin1Char('/') + folder;
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly)) f.write(content);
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
    AppPaths::setDataDir(QString());
    AppPaths::setTempDir(QString());
    ArquivoConfig.clear();
}
