#pragma once
#include <QString>

// A Windows-style INI file read and written one key at a time. Sections and keys are matched
// without regard to case; a value is everything after the first "=" exactly as written (no
// trimming, since enciphered values may begin or end with a blank). A write changes or adds one
// line and leaves every other line of the file as it was; it replaces the file atomically.
namespace IniFile {
// False when the file does not exist (value then stays the default).
bool exists(const QString &path);
// The value, or `padrao` when the file, the section or the key is missing. `achou` tells which.
QString read(const QString &path, const QString &section, const QString &key, const QString &padrao,
             bool *achou = nullptr);
// Raises EMavoError when the file cannot be written.
void write(const QString &path, const QString &section, const QString &key, const QString &value);
}
