/*
 * Converts between Unicode text and Windows-1252 bytes with one table for both directions. Bytes
 * outside 0x80 to 0x9F have the value of their character; the table serves just that range, by
 * index when reading and by search when writing.
 */
#include "core/Windows1252.h"

#include <QList>
#include <string>

namespace {
// Unicode of the bytes 0x80..0x9F of Windows-1252 (0 = no character at that byte).
const char16_t kCp1252Alto[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                  0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                  0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

int byteCP1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    // The slot gives the byte: U+20AC in slot 0 is 0x80, U+0178 in slot 31 is 0x9F.
    for (int i = 0; i < 32; ++i)
        if (kCp1252Alto[i] && kCp1252Alto[i] == c)
            return 0x80 + i;
    return -1;
}
} // namespace

char32_t UnicodeDoByteCP1252(unsigned char b)
{
    if (b >= 0x80 && b <= 0x9F)
        return kCp1252Alto[b - 0x80] ? char32_t(kCp1252Alto[b - 0x80]) : char32_t(b);
    return char32_t(b);
}

bool CaractereEmCP1252(char32_t c)
{
    return byteCP1252(c) >= 0;
}

QByteArray TextoParaCP1252(const QString &texto)
{
    QByteArray r;
    // Works on whole code points, so a character stored as a surrogate pair gives one "?" and not
    // two.
    for (char32_t c : texto.toUcs4()) {
        const int b = byteCP1252(c);
        r.append(char(b < 0 ? '?' : b));
    }
    return r;
}

QString CP1252ParaTexto(const QByteArray &bytes)
{
    std::u32string s;
    s.reserve(size_t(bytes.size()));
    for (char b : bytes)
        s.push_back(UnicodeDoByteCP1252((unsigned char)b));
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}
