#pragma once
#include <QByteArray>
#include <QString>

// Text in a printer's single-byte code page through glibc iconv. Characters the code page cannot
// hold become "?".
namespace CodePageText {
QByteArray encode(const QString &text, const char *codePage);   // e.g. "CP850", "CP1252", "UTF-8"
QString decode(const QByteArray &bytes, const char *codePage);
// Accented letters become their plain letters; anything but BS, LF, CR and 32..126 becomes a blank.
QByteArray semAcentos(const QString &text);
}
