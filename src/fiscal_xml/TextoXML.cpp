/*
 * Converts text between the program and its XML files, with small helpers for numbers, dates, tag
 * lists and hashing. PrepararTextoXML escapes a field for writing and DecodificarTextoXML turns
 * entities back into characters on reading. Both end by trimming through the same helper, so
 * blanks at either end of a field do not survive. DecodificarBytes comes earlier on the reading
 * side, turning raw bytes into text. The functions share no state and can be called in any order.
 */
#include "fiscal_xml/TextoXML.h"
#include <QCryptographicHash>
#include <QStringDecoder>
#include <QStringList>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace {
QString deUcs4(const std::u32string &s)
{
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

// Works on whole code points, so a character that takes a surrogate pair in QString is tested and
// replaced as one, not as two halves.
std::u32string paraUcs4(const QString &s)
{
    const QList<uint> v = s.toUcs4();
    return std::u32string(v.begin(), v.end());
}

// Gives one character for one, so the length is kept: Æ becomes a single A. Unlisted characters
// come back unchanged and are left to the caller's range test.
char32_t semAcento(char32_t c)
{
    switch (c) {
    case U'À': case U'Á': case U'Â': case U'Ã': case U'Ä': case U'Å': case U'Æ': return U'A';
    case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': case U'æ': return U'a';
    case U'Ç': return U'C';
    case U'ç': return U'c';
    case U'È': case U'É': case U'Ê': case U'Ë': return U'E';
    case U'è': case U'é': case U'ê': case U'ë': return U'e';
    case U'Ì': case U'Í': case U'Î': case U'Ï': return U'I';
    case U'ì': case U'í': case U'î': case U'ï': return U'i';
    case U'Ð': return U'D';
    case U'ð': case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': return U'o';
    case U'Ñ': return U'N';
    case U'ñ': return U'n';
    case U'Ò': case U'Ó': case U'Ô': case U'Õ': case U'Ö': return U'O';
    case U'÷': return U'/';
    case U'×': return U'x';
    case U'ø': case U'Ø': return U'0';
    case U'ù': case U'ú': case U'û': case U'ü': return U'u';
    case U'Ù': case U'Ú': case U'Û': case U'Ü': return U'U';
    case U'ý': case U'ÿ': return U'y';
    case U'Ý': return U'Y';
    case U'þ': case U'Þ': return U'b';
    case U'ß': return U'B';
    default: return c;
    }
}

// Covers tab, CR, LF and the other control characters, but not the no-break space, which
// QString::trimmed would remove.
bool ehBrancoOuControle(QChar c)
{
    return c.unicode() <= 0x20;
}

// On all-blank text the first loop brings i up to f, the second stops at once and the result is
// empty.
QString aparar(const QString &s)
{
    qsizetype i = 0, f = s.size();
    while (i < f && ehBrancoOuControle(s[i]))
        ++i;
    while (f > i && ehBrancoOuControle(s[f - 1]))
        --f;
    return s.mid(i, f - i);
}

bool ehHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// A character reference: up to 0xFF read as a Windows-1252 byte (as the files were written),
// above as a Unicode code point. False for a value that is no character.
bool caractereDaReferencia(quint64 v, QString &out)
{
    // Zero, values past the end of Unicode and surrogate halves are refused.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return false;
    // Reference 128 is byte 0x80, the euro sign in Windows-1252, whereas code point U+0080 is a
    // control character.
    const char32_t c = v <= 0xFF ? UnicodeDoByteCP1252((unsigned char)v) : char32_t(v);
    out = QString::fromUcs4(&c, 1);
    return true;
}
} // namespace

// The order matters: accents go first, then escaping, space collapsing, line breaks and the final
// trim. retirarEspacos only reduces runs of spaces to one, it does not remove single spaces.
QString PrepararTextoXML(bool retirarEspacos, const QString &texto, bool retirarAcentos, const QString &quebraLinha,
                         bool substituirQuebrasLinha)
{
    // Most field texts are plain printable ASCII with nothing to escape, collapse or replace:
    // every step below would leave them unchanged but the trimming.
    {
        bool simples = true;
        const QChar *p = texto.constData();
        const qsizetype n = texto.size();
        for (qsizetype i = 0; i < n && simples; ++i) {
            const char16_t c = p[i].unicode();
            // A double space leaves the short path even when retirarEspacos is off; the full path
            // then keeps it.
            simples = c >= 0x20 && c <= 0x7E && c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != u'\'' &&
                      !(c == u' ' && i + 1 < n && p[i + 1].unicode() == u' ');
        }
        if (simples)
            return aparar(texto);
    }
    std::u32string s = paraUcs4(texto);
    if (retirarAcentos) {
        for (char32_t &c : s) {
            c = semAcento(c);
            // Must follow semAcento, or the accented letters would be blanked instead of folded.
            // Backspace, LF and CR are kept, while a tab becomes a space.
            if (!(c == 8 || c == 10 || c == 13 || (c >= 0x20 && c <= 0x7E)))
                c = U' ';
        }
    }
    QString r;
    r.reserve(qsizetype(s.size()));
    for (char32_t c : s) {
        if (!CaractereEmCP1252(c)) {
            r += QLatin1Char('?');
            continue;
        }
        switch (c) {
        case U'&': r += QLatin1String("&amp;"); break;
        case U'<': r += QLatin1String("&lt;"); break;
        case U'>': r += QLatin1String("&gt;"); break;
        case U'"': r += QLatin1String("&quot;"); break;
        case U'\'': r += QLatin1String("&#39;"); break;
        default: r += QString::fromUcs4(&c, 1);
        }
    }
    // One replace pass only halves a run, so four spaces become two and then one; hence the loop.
    if (retirarEspacos)
        while (r.contains(QLatin1String("  ")))
            r.replace(QLatin1String("  "), QLatin1String(" "));
    // CRLF is reduced first so that it counts as one break: "a\r\nb" with ";" gives "a;b".
    // quebraLinha goes in after escaping and is therefore written as given, and a break at the end
    // is replaced before the trim can drop it.
    if (substituirQuebrasLinha && !r.trimmed().isEmpty()) {
        r.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        r.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (quebraLinha != QLatin1String("\n"))
            r.replace(QLatin1Char('\n'), quebraLinha);
    }
    return aparar(r);
}

QString DecodificarTextoXML(const QString &texto)
{
    // Without "&" or "<" there is neither an entity nor a section to unwrap: only the trimming is left.
    if (!texto.contains(QLatin1Char('&')) && !texto.contains(QLatin1Char('<')))
        return aparar(texto);
    const int ini = texto.indexOf(QLatin1String("<![CDATA["));
    if (ini >= 0) {
        // Only the first section's markers are removed, and entities are left as written because
        // CDATA content is literal.
        QString r = texto;
        r.remove(ini, 9);
        const int fim = r.indexOf(QLatin1String("]]>"));
        if (fim >= 0)
            r.remove(fim, 3);
        return aparar(r);
    }
    // One pass, so that a decoded "&" never starts a second entity.
    QString r;
    r.reserve(texto.size());
    const qsizetype n = texto.size();
    qsizetype i = 0;
    // Near the end mid returns a shorter piece, which simply fails to match.
    auto comeca = [&](const char *e) { return texto.mid(i, qsizetype(strlen(e))) == QLatin1String(e); };
    while (i < n) {
        const QChar c = texto[i];
        if (c != QLatin1Char('&')) {
            r += c;
            ++i;
            continue;
        }
        static const struct {
            const char *ent;
            char ch;
        } nomes[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
        bool feito = false;
        // For "&amp;lt;" this adds "&" and moves i by 5, so "lt;" is then copied as plain text.
        for (const auto &e : nomes)
            if (comeca(e.ent)) {
                r += QLatin1Char(e.ch);
                i += qsizetype(strlen(e.ent));
                feito = true;
                break;
            }
        if (feito)
            continue;
        // This branch always consumes the reference. "&#x41;" gives "A", a refused value leaves
        // just its digits, and without a semicolon the rest of the text is taken as digits.
        if (comeca("&#x") || comeca("&#X")) {
            const qsizetype ini2 = i + 3;
            qsizetype fim = texto.indexOf(QLatin1Char(';'), ini2);
            const bool comPontoVirgula = fim >= 0;
            if (!comPontoVirgula)
                fim = n;
            const QString digitos = texto.mid(ini2, fim - ini2);
            bool ok = !digitos.isEmpty() && digitos.size() <= 8;
            for (QChar d : digitos)
                ok = ok && ehHex(d);
            QString ch;
            if (ok && caractereDaReferencia(digitos.toULongLong(nullptr, 16), ch))
                r += ch;
            else
                r += digitos;
            i = comPontoVirgula ? fim + 1 : fim;
            continue;
        }
        if (comeca("&#")) {
            const qsizetype ini2 = i + 2;
            const qsizetype fim = texto.indexOf(QLatin1Char(';'), ini2);
            // Rejects both a missing semicolon (fim is -1) and an empty number. Unlike the
            // hexadecimal case, a refused reference falls through and is copied unchanged,
            // starting with its "&".
            if (fim > ini2 && fim - ini2 <= 8) {
                const QString digitos = texto.mid(ini2, fim - ini2);
                bool ok = true;
                for (QChar d : digitos)
                    ok = ok && d.isDigit() && d.unicode() < 128;
                QString ch;
                if (ok && caractereDaReferencia(digitos.toULongLong(), ch)) {
                    r += ch;
                    i = fim + 1;
                    continue;
                }
            }
        }
        r += c;
        ++i;
    }
    return aparar(r);
}

// Pads one or two digits to three: "7" gives "007" and "12" gives "012". Empty text, "7A" and
// longer numbers are only trimmed.
QString AjustarNumeroEndereco(bool ajustar, const QString &numero)
{
    QString r = numero.trimmed();
    if (ajustar && (r.size() == 1 || r.size() == 2)) {
        bool digitos = true;
        for (QChar c : r)
            digitos = digitos && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digitos)
            r = QString(3 - r.size(), QLatin1Char('0')) + r;
    }
    return r;
}

QString IntToStrZeros(qint64 n, int largura)
{
    // Needed because right() with a negative length returns the whole string.
    if (largura <= 0)
        return QString();
    const QString s = QString(largura, QLatin1Char('0')) + QString::number(n);
    // With width 3, 5 becomes "0005" and then "005"; 1234 keeps only its last digits, "234".
    return s.right(largura);
}

QString DataHoraParaXML(const QDateTime &dataHora)
{
    // An invalid value would otherwise format as a lone "T". Valid ones are written without zone
    // offset or milliseconds.
    if (!dataHora.isValid())
        return QStringLiteral("1899-12-30T00:00:00");
    return dataHora.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
           dataHora.time().toString(QStringLiteral("HH:mm:ss"));
}

// Both values are evaluated before the call, so an expression valid only under the condition needs
// a plain ?: instead.
TFisVariant IfThenVariant(bool condicao, const TFisVariant &valor1, const TFisVariant &valor2)
{
    return condicao ? valor1 : valor2;
}

bool TagConstaNaLista(const QString &tag, const QString &lista)
{
    // Walks the "|a|b|" items in place (empty items skipped): called for every group written.
    const QStringView l(lista);
    qsizetype i = 0;
    while (i < l.size()) {
        qsizetype j = l.indexOf(QLatin1Char('|'), i);
        if (j < 0)
            j = l.size();
        // Items are case-sensitive prefixes, so "Reference URI=" matches whatever URI follows. An
        // empty item would match every tag, hence j > i.
        if (j > i && tag.startsWith(l.mid(i, j - i)))
            return true;
        i = j + 1;
    }
    return false;
}

// Positions count from 1, and 0 means not found. Looking for "b" in "abcb" from 3 searches from
// index 2, finds index 3 and returns 4, counted from the start of the text.
int PosicaoAPartirDe(const QString &sub, const QString &texto, int inicio)
{
    if (inicio < 1)
        inicio = 1;
    if (inicio > texto.size() + 1)
        return 0;
    const qsizetype p = texto.indexOf(sub, inicio - 1);
    return p < 0 ? 0 : int(p + 1);
}

// An existing declaration is kept as it is, whatever encoding it names.
QString InserirDeclaracaoXML(const QString &xml)
{
    if (xml.trimmed().startsWith(QLatin1String("<?xml")))
        return xml;
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + xml;
}

QString CalcularHashCSRT(const QString &csrt, const QString &chave)
{
    // The order and the encoding are part of the result: swapping the two texts or hashing other
    // bytes gives a different hash.
    const QByteArray dados = TextoParaCP1252(csrt + chave);
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char *>(dados.constData()), size_t(dados.size()), md);
    // Base64 of the 20 raw hash bytes takes 4 * 7 = 28 characters, plus one for the terminating
    // zero EVP_EncodeBlock writes.
    unsigned char b64[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(b64, md, SHA_DIGEST_LENGTH);
    return QString::fromLatin1(reinterpret_cast<const char *>(b64), n);
}

// A byte order mark decides the encoding; without one, the bytes are read as UTF-8 if valid and as
// Windows-1252 otherwise.
QString DecodificarBytes(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return dec(bytes.mid(2));
    }
    // Qt's decoder substitutes bad bytes instead of failing: validity is checked first.
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Decoding happens on conversion to QString, so hasError has meaning only after this line.
    // Stateless makes a sequence cut off at the end count as an error too.
    const QString texto = dec(bytes);
    return dec.hasError() ? CP1252ParaTexto(bytes) : texto;
}
