/*
 * Looks up text settings in an ini file, falling back to the caller's default, and turns a setting
 * into a library path.
 */
#include "core/PlatformSettings.h"

#include "core/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace PlatformSettings {

QString value(const QString &key, const QString &defaultValue)
{
    const QString arquivo = AppPaths::file(QStringLiteral("plataforma.ini"));
    if (!QFileInfo::exists(arquivo)) return defaultValue;
    QSettings s(arquivo, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Plataforma"));
    const QString v = s.value(key).toString().trimmed();
    // A key that is absent, empty or only blanks gives the default.
    return v.isEmpty() ? defaultValue : v;
}

QString libraryFile(const QString &key, const QString &defaultName)
{
    const QString v = value(key, defaultName);
    return QDir::isAbsolutePath(v) ? v : AppPaths::file(v);
}
}
