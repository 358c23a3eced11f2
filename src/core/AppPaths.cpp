/*
 * Each folder is looked up afresh on every call, from the override if one is set, else the
 * environment or system default, and is created before its path is returned.
 */
#include "core/AppPaths.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex g_mutex;
QString g_dataOverride;
QString g_tempOverride;
}

namespace AppPaths {

QString dataDir()
{
    QString dir;
    {
        // The lock covers just the copy of the shared text, so the environment lookup and mkpath
        // run without holding up other threads.
        QMutexLocker lock(&g_mutex);
        dir = g_dataOverride;
    }
    if (dir.isEmpty()) dir = qEnvironmentVariable("MAVOPDV_HOME");
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.local/share/MavoPDV");
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

QString tempDir()
{
    QString dir;
    {
        QMutexLocker lock(&g_mutex);
        dir = g_tempOverride;
    }
    if (dir.isEmpty()) dir = QDir::tempPath();
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

QString file(const QString &relative)
{
    return dataDir() + QLatin1Char('/') + relative;
}

QString subdir(const QString &name)
{
    const QString d = file(name);
    QDir().mkpath(d);
    return d;
}

void setDataDir(const QString &dir)
{
    QMutexLocker lock(&g_mutex);
    g_dataOverride = dir;
}

void setTempDir(const QString &dir)
{
    QMutexLocker lock(&g_mutex);
    g_tempOverride = dir;
}

} // namespace AppPaths
