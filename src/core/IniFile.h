#pragma once
#include <QHash>
#include <QString>

// A Windows-style INI file read and written one key at a time. Sections and keys are matched
// without regard to case; a value is everything after the first "=" exactly as written (no
// trimming, since enciphered values may begin or end with a blank). A write changes or adds one
// line and leaves every other line of the file as it was; it replaces the file atomically and
// leaves it readable by its owner only, since configuration files hold passwords.
// A file that is not what the program writes is refused with an EMavoError naming it and the key
// (or line) where it breaks, by reads and writes alike: not text (binary, UTF-16, NUL bytes), a
// value cut by the end of the file without its line end or in the middle of a character, a byte
// that is not UTF-8 beside UTF-8 characters. UTF-8 is read as such; an older installation's file
// in the Windows code page (no UTF-8 character at all) as Latin-1.
namespace IniFile {
// False when the file does not exist (value then stays the default).
bool exists(const QString &path);
// The value, or `padrao` when the file, the section or the key is missing. `achou` tells which.
QString read(const QString &path, const QString &section, const QString &key, const QString &padrao,
             bool *achou = nullptr);
// Raises EMavoError when the file cannot be written.
void write(const QString &path, const QString &section, const QString &key, const QString &value);

// The whole file read once, for reading many keys (the configuration singleton reads a hundred);
// the same matching as read(): the first section of a name, the first line of a key in it.
class TArquivo {
public:
    explicit TArquivo(const QString &path);
    bool existe() const { return m_existe; }
    QString caminho() const { return m_caminho; }
    QString read(const QString &section, const QString &key, const QString &padrao) const;

private:
    QString m_caminho;
    bool m_existe = false;
    QHash<QString, QHash<QString, QString>> m_valores;   // case-folded section -> case-folded key -> value
};

// Files read so far by this process (tests of the one read at start-up).
int leituras();
}
