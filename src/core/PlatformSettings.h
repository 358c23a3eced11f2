#pragma once
#include <QString>

// Machine settings that only this platform needs (file names of the makers' libraries and the
// like), in "plataforma.ini" of the data folder, section "Plataforma". Read at each call.
namespace PlatformSettings {
QString value(const QString &key, const QString &defaultValue);
// A library's file: the setting's value (default when missing), relative names in the data folder.
QString libraryFile(const QString &key, const QString &defaultName);
}
