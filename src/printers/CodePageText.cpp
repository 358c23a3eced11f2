/*
 * Converts text between QString and a named code page, and reduces it to plain ASCII. encode and
 * decode share converter, with UTF-8 as the form on the Qt side.
 */
#include "printers/CodePageText.h"

#include <cerrno>
#include <iconv.h>

namespace CodePageText {

namespace {
// Repeats iconv until the input is used up, stepping over what it rejects. tamanhoCharEntrada is
// only compared with 0, which marks UTF-8 input. An unknown code page returns the input
// unconverted.
QByteArray converter(const QByteArray &in, const char *from, const char *to, int tamanhoCharEntrada)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return in;
    QByteArray src = in, out;
    out.resize(in.size() * 4 + 16);
    char *ip = src.data(), *op = out.data();
    size_t il = size_t(src.size()), ol = size_t(out.size());
    while (il > 0) {
        if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1)) break;
        if (errno == E2BIG) {
            // resize may move the buffer, so the write position is kept as an offset and rebuilt.
            const qsizetype usado = op - out.data();
            out.resize(out.size() * 2);
            op = out.data() + usado;
            ol = size_t(out.size() - usado);
            continue;
        }
        // Unmappable or invalid: one "?" for one input character.
        int pular = 1;
        if (tamanhoCharEntrada == 0) {   // UTF-8 input: skip the whole sequence
            const quint8 c = quint8(*ip);
            // The lead byte tells the length: a three-byte character that CP850 lacks gives one
            // "?", not three. A sequence cut off at the end is limited to the bytes left.
            pular = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (size_t(pular) > il) pular = int(il);
        }
        ip += pular;
        il -= size_t(pular);
        if (ol == 0) {
            const qsizetype usado = op - out.data();
            out.resize(out.size() * 2);
            op = out.data() + usado;
            ol = size_t(out.size() - usado);
        }
        *op++ = '?';
        --ol;
    }
    // Writes any closing shift sequence that a stateful encoding still owes.
    iconv(cd, nullptr, nullptr, &op, &ol);
    iconv_close(cd);
    out.resize(op - out.data());
    return out;
}
}

QByteArray encode(const QString &text, const char *codePage)
{
    if (QByteArray(codePage) == "UTF-8") return text.toUtf8();
    return converter(text.toUtf8(), "UTF-8", codePage, 0);
}

QString decode(const QByteArray &bytes, const char *codePage)
{
    if (QByteArray(codePage) == "UTF-8") return QString::fromUtf8(bytes);
    return QString::fromUtf8(converter(bytes, codePage, "UTF-8", 1));
}

QByteArray semAcentos(const QString &text)
{
    // Decomposition splits "é" into "e" and a combining mark, which the loop drops. "ß" does not
    // split and becomes a blank; a character outside the basic plane is two QChars and becomes
    // two.
    const QString plano = text.normalized(QString::NormalizationForm_D);
    QByteArray r;
    r.reserve(plano.size());
    for (QChar c : plano) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        const ushort u = c.unicode();
        if (u == 8 || u == 10 || u == 13 || (u >= 32 && u <= 126)) r += char(u);
        else r += ' ';
    }
    return r;
}
}
