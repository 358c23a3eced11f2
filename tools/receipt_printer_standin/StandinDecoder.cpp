/*
 * Turns the bytes sent to a receipt printer into JSON events, text lines and the printer's
 * replies. feed() joins new bytes to those left over and calls parse(), which handles text itself
 * and passes control codes to the dialect's parser. A parser returns the bytes it used, or 0 while
 * a command is incomplete; it must not change state before that is known, since the same bytes are
 * parsed again later. Text gathers in m_linha with its styles until flushLine() makes it a line.
 * finish() closes the stream.
 */
#include "StandinDecoder.h"

#include <QJsonArray>
#include <iconv.h>

namespace {
// Goes through quint8 because char may be signed, and 0x9B would then come out negative. The index
// must be in range, so callers check the length first.
int u(const QByteArray &b, int i) { return quint8(b.at(i)); }
QString hexOf(const QByteArray &a) { return QString::fromLatin1(a.toHex(' ').toUpper()); }
}

// The dialect is kept in lower case, as all later comparisons expect.
TStandinDecoder::TStandinDecoder(const QString &dialeto) : m_dialeto(dialeto.toLower())
{
    codepage = m_dialeto == "daruma" ? "CP1252" : "CP850";
}

// States add up: "paper_low" followed by "cover_open" leaves both set, and only "ok" clears them.
// An unknown name returns false and changes nothing.
bool TStandinDecoder::applyState(Estado &e, const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == "ok") { e = Estado(); return true; }
    if (n == "paper_low") { e.poucoPapel = true; return true; }
    if (n == "paper_out") { e.semPapel = true; return true; }
    if (n == "cover_open") { e.tampaAberta = true; return true; }
    if (n == "offline") { e.offline = true; return true; }
    if (n == "error") { e.erro = true; return true; }
    if (n == "drawer_open") { e.gavetaAberta = true; return true; }
    if (n == "silent") { e.silencioso = true; return true; }
    return false;
}

// Empties the event list as it hands it over, so each event is taken once; the text lines stay.
QList<QJsonObject> TStandinDecoder::takeEvents()
{
    QList<QJsonObject> r = m_events;
    m_events.clear();
    return r;
}

QStringList TStandinDecoder::textLines() const { return m_text; }

void TStandinDecoder::emitEvent(QJsonObject e) { m_events << e; }

void TStandinDecoder::unknown(const QByteArray &bytes) { emitEvent({{"type", "unknown"}, {"hex", hexOf(bytes)}}); }

QString TStandinDecoder::decodeText(const QByteArray &raw) const
{
    if (codepage == "UTF-8") return QString::fromUtf8(raw);
    iconv_t cd = iconv_open("UTF-8", codepage.toLatin1().constData());
    // With no converter for the code page, Latin-1 still gives one character for each byte.
    if (cd == iconv_t(-1)) return QString::fromLatin1(raw);
    // The code pages set here use one byte a character, and UTF-8 needs at most 4, so the output
    // always fits.
    QByteArray in = raw, out(raw.size() * 4 + 8, '\0');
    char *ip = in.data(), *op = out.data();
    size_t il = size_t(in.size()), ol = size_t(out.size());
    // iconv stops at a byte it cannot convert and leaves ip on it. That byte is replaced and the
    // conversion resumes after it; il shrinks on each pass, so the loop ends.
    while (il > 0) {
        if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) {
            // Unmappable byte: shown as "?".
            ++ip;
            --il;
            if (ol > 0) { *op++ = '?'; --ol; }
        }
    }
    iconv_close(cd);
    // op marks the end of what was written; the rest of the buffer is padding.
    return QString::fromUtf8(out.constData(), int(op - out.data()));
}

// Opens a new segment whenever one of the eight styles differs from the last segment's. "AB" in
// bold followed by a plain "C" makes two segments, while a style switched on and off with no text
// between makes none.
void TStandinDecoder::texto(char c)
{
    if (m_linha.isEmpty() || m_linha.last().bold != bold || m_linha.last().underline != underline
        || m_linha.last().italic != italic || m_linha.last().condensed != condensed || m_linha.last().expanded != expanded
        || m_linha.last().dheight != dheight || m_linha.last().inverted != inverted || m_linha.last().fontB != fontB)
        m_linha << Segmento{QByteArray(), bold, underline, italic, condensed, expanded, dheight, inverted, fontB};
    // Kept as a raw byte: decoding waits for flushLine(), which uses the code page set at that
    // moment.
    m_linha.last().raw += c;
}

// A line feed passes true, so a blank line is still reported. Cuts, images and the like pass
// false, which closes pending text but invents no empty line.
void TStandinDecoder::flushLine(bool forcar)
{
    if (m_linha.isEmpty() && !forcar) return;
    QString texto;
    QJsonArray segs;
    bool fb = false, fu = false, fi = false, fc = false, fe = false, fd = false, fn = false, ff = false;
    for (const Segmento &s : m_linha) {
        const QString t = decodeText(s.raw);
        texto += t;
        segs.append(QJsonObject{{"text", t}, {"bold", s.bold}, {"underline", s.underline}, {"italic", s.italic},
                                {"condensed", s.condensed}, {"expanded", s.expanded}, {"doubleHeight", s.dheight},
                                {"inverted", s.inverted}, {"fontB", s.fontB}});
        // Blanks do not count for the line's own flags: bold spaces before a plain "TOTAL" leave
        // bold false. A flag that is true means some visible segment has the style, not the whole
        // line; the segment list tells which.
        if (t.trimmed().isEmpty()) continue;
        fb |= s.bold; fu |= s.underline; fi |= s.italic; fc |= s.condensed; fe |= s.expanded; fd |= s.dheight;
        fn |= s.inverted; ff |= s.fontB;
    }
    emitEvent({{"type", "line"}, {"text", texto}, {"align", align}, {"bold", fb}, {"underline", fu}, {"italic", fi},
               {"condensed", fc}, {"expanded", fe}, {"doubleHeight", fd}, {"inverted", fn}, {"fontB", ff},
               {"segments", segs}});
    m_text << texto;
    m_linha.clear();
}

void TStandinDecoder::barcode(const QString &simb, QByteArray data)
{
    // CODE128 data may open with "{" and a subset letter, which select the encoding and are not
    // part of the content, so both are dropped.
    if (simb == "CODE128" && data.size() >= 2 && data.at(0) == '{') {
        const char subset = data.at(1);
        data = data.mid(2);
        if (subset == 'C') {
            QByteArray digitos;
            // In subset C each byte stands for two digits: 0x0C 0x22 becomes "1234", and 5 becomes
            // "05", since a lost zero would shift the number.
            for (char c : data) digitos += QByteArray::number(quint8(c)).rightJustified(2, '0');
            data = digitos;
        }
    }
    emitEvent({{"type", "barcode"}, {"symbology", simb}, {"data", QString::fromLatin1(data)}, {"height", barH},
               {"width", barW}, {"hri", hri != 0}});
    m_text << QStringLiteral("[barras %1 %2]").arg(simb, QString::fromLatin1(data));
}

// Bytes may arrive cut anywhere. If "A" 1B 61 comes first, "A" is used and the other two wait in
// m_in; a following 01 completes the command and centres the text.
QByteArray TStandinDecoder::feed(const QByteArray &bytes)
{
    m_in += bytes;
    QByteArray resposta;
    int pos = 0;
    while (pos < m_in.size()) {
        const int n = parse(m_in, pos, resposta);
        // Zero means the command at pos lacks bytes. Any other result moves forward, so the loop
        // cannot stand still.
        if (n == 0) break;
        pos += n;
    }
    m_in = m_in.mid(pos);
    // A silent printer still carries out the commands and records their events; only the reply is
    // withheld.
    return estado.silencioso ? QByteArray() : resposta;
}

// Bytes of a command that never got complete become one unknown event, which comes before the
// event of the last line.
void TStandinDecoder::finish()
{
    if (!m_in.isEmpty()) unknown(m_in);
    m_in.clear();
    flushLine(false);
}

int TStandinDecoder::parse(const QByteArray &b, int pos, QByteArray &resposta)
{
    const int c = u(b, pos);
    if (c == 0x0A) { flushLine(true); return 1; }
    // Ignored, so that CR LF ends one line and not two.
    if (c == 0x0D) return 1;
    // Bytes from 0x80 up are text too and get their meaning from the code page. The dialect
    // parsers therefore see only control codes below 0x20.
    if (c >= 0x20 || c == 0x09) {
        if (c == 0x09) texto(' '); else texto(char(c));
        return 1;
    }
    if (m_dialeto == "daruma") return parseDaruma(b, pos, resposta);
    // These two share a parser; a name that is neither of them nor "daruma" is read as Epson.
    if (m_dialeto == "bematech" || m_dialeto == "elgin") return parseBematech(b, pos, resposta);
    return parseEpson(b, pos, resposta);
}

// Leaves the calling parser with 0 unless n bytes are present from pos on. It belongs before any
// event or change of state, because the whole command is read again once more bytes arrive; an
// event sent earlier would appear twice. It relies on b and pos in the caller.
#define NEED(n) do { if (b.size() - pos < (n)) return 0; } while (0)

// The same symbology has two numbers, one for the form ended by a zero byte and one for the form
// with a length: 2 and 67 are both EAN13. parseBematech() uses this table too, and an unlisted
// number shows as, for example, "?90".
static QString epsonSimbologia(int m)
{
    switch (m) {
    case 0: case 65: return "UPCA";
    case 1: case 66: return "UPCE";
    case 2: case 67: return "EAN13";
    case 3: case 68: return "EAN8";
    case 4: case 69: return "CODE39";
    case 5: case 70: return "ITF";
    case 6: case 71: return "CODABAR";
    case 72: return "CODE93";
    case 73: return "CODE128";
    case 82: return "MSI";
    default: return QStringLiteral("?%1").arg(m);
    }
}

int TStandinDecoder::parseEpson(const QByteArray &b, int pos, QByteArray &resp)
{
    const int c = u(b, pos);
    const Estado &e = estado;
    if (c == 0x0F) { condensed = true; return 1; }
    if (c == 0x12) { condensed = false; return 1; }
    if (c == 0x0C) { flushLine(false); emitEvent({{"type", "formfeed"}}); return 1; }
    if (c == 0x10) {
        NEED(3);
        if (u(b, pos + 1) != 0x04) { unknown(b.mid(pos, 2)); return 2; }
        const int n = u(b, pos + 2);
        int used = 3;
        // Bits present in every reply. With the drawer closed and nothing wrong, n = 1 gives 0x12
        // | 0x04 = 0x16; without paper, n = 2 gives 0x32 and n = 4 gives 0x72. The request with n
        // = 8 is one byte longer, which is why used can become 4.
        int v = 0x12;
        if (n == 1) v |= (e.gavetaAberta ? 0 : 0x04) | (e.offline ? 0x08 : 0) | (e.erro ? 0x20 : 0);
        else if (n == 2) v |= (e.tampaAberta ? 0x04 : 0) | (e.semPapel ? 0x20 : 0) | (e.erro ? 0x40 : 0);
        else if (n == 4) v |= (e.poucoPapel ? 0x0C : 0) | (e.semPapel ? 0x60 : 0);
        else if (n == 8) { NEED(4); used = 4; }
        emitEvent({{"type", "question"}, {"hex", hexOf(b.mid(pos, used))}});
        resp += char(v);
        return used;
    }
    if (c == 0x1C) {
        NEED(2);
        if (u(b, pos + 1) == 0x70) {
            NEED(4);
            flushLine(false);
            emitEvent({{"type", "logo"}, {"form", "1C70"}, {"n", u(b, pos + 2)}, {"m", u(b, pos + 3)}});
            return 4;
        }
        unknown(b.mid(pos, 2));
        return 2;
    }
    if (c == 0x1B) {
        NEED(2);
        const int d = u(b, pos + 1);
        switch (d) {
        // The pending line is closed before the reset, because flushLine() reads the alignment at
        // that moment and would otherwise report the new one.
        case 0x40: flushLine(false); emitEvent({{"type", "init"}});
            bold = underline = italic = condensed = expanded = dheight = inverted = fontB = false; align = "left"; return 2;
        // One byte sets all six styles at once, switching off those whose bit is clear: 0x28 is
        // 0x08 + 0x20, so bold and expanded on and the rest off.
        case 0x21: { NEED(3); const int n = u(b, pos + 2);
            condensed = n & 0x01; bold = n & 0x08; dheight = n & 0x10; expanded = n & 0x20; italic = n & 0x40; underline = n & 0x80;
            return 3; }
        case 0x45: NEED(3); bold = u(b, pos + 2) & 1; return 3;
        // Off may come as the number 0 or the digit "0"; any other value, such as 2, means on.
        case 0x2D: NEED(3); underline = u(b, pos + 2) != 0 && u(b, pos + 2) != '0'; return 3;
        case 0x4D: NEED(3); fontB = u(b, pos + 2) & 1; return 3;
        case 0x34: italic = true; return 2;
        case 0x35: italic = false; return 2;
        // The mask makes the number 1 and the digit "1" (0x31) equal, so both centre. Values other
        // than 1 and 2 fall back to left.
        case 0x61: { NEED(3); const int n = u(b, pos + 2) & 0x0F; align = n == 1 ? "center" : n == 2 ? "right" : "left"; return 3; }
        case 0x32: return 2;
        // Has no effect on the result, but its argument must be used up, or it would be read as
        // text or as another command.
        case 0x33: NEED(3); return 3;
        // An unlisted number leaves the code page as it was, and the event still reports the
        // number received.
        case 0x74: { NEED(3); const int n = u(b, pos + 2);
            codepage = n == 0 ? "CP437" : n == 2 ? "CP850" : n == 3 ? "CP860" : n == 16 ? "CP1252" : n == 18 ? "CP852" : codepage;
            emitEvent({{"type", "codepage"}, {"value", n}}); return 3; }
        // The lowest bit picks the drawer: 0 or "0" is drawer 1, 1 or "1" is drawer 2.
        case 0x70: NEED(5);
            emitEvent({{"type", "drawer"}, {"drawer", (u(b, pos + 2) & 1) + 1}, {"on", u(b, pos + 3)}, {"off", u(b, pos + 4)}});
            return 5;
        case 0x28: { NEED(5);
            // The length is sent low byte first and does not count the five bytes before the data:
            // 04 00 means 4 more, 9 in all. It can only be checked once those five are there,
            // hence the second NEED.
            const int len = u(b, pos + 3) | (u(b, pos + 4) << 8);
            NEED(5 + len);
            if (u(b, pos + 2) == 0x41) emitEvent({{"type", "beep"}});
            else unknown(b.mid(pos, 5 + len));
            return 5 + len; }
        case 0x4C: flushLine(false); pageMode = true; emitEvent({{"type", "pagemode"}, {"on", true}}); return 2;
        case 0x53: flushLine(false); pageMode = false; emitEvent({{"type", "pagemode"}, {"on", false}}); return 2;
        case 0x0C: flushLine(false); emitEvent({{"type", "pagemode_print"}}); return 2;
        case 0x54: NEED(3); emitEvent({{"type", "pagemode_direction"}, {"value", u(b, pos + 2)}}); return 3;
        case 0x57: NEED(10);
            emitEvent({{"type", "pagemode_region"}, {"x", u(b, pos + 2) | (u(b, pos + 3) << 8)}, {"y", u(b, pos + 4) | (u(b, pos + 5) << 8)},
                       {"width", u(b, pos + 6) | (u(b, pos + 7) << 8)}, {"height", u(b, pos + 8) | (u(b, pos + 9) << 8)}});
            return 10;
        case 0x24: NEED(4); emitEvent({{"type", "pagemode_x"}, {"value", u(b, pos + 2) | (u(b, pos + 3) << 8)}}); return 4;
        // Modes 32 and 33 have columns 24 dots high, three bytes each; the other modes take one. A
        // width of 200 in mode 33 thus carries 600 bytes, and 605 are used. Skipping too few would
        // turn image data into text and commands.
        case 0x2A: { NEED(5); const int m = u(b, pos + 2); const int w = u(b, pos + 3) | (u(b, pos + 4) << 8);
            const int bytes = w * ((m == 32 || m == 33) ? 3 : 1);
            NEED(5 + bytes);
            flushLine(false);
            emitEvent({{"type", "raster_band"}, {"width", w}, {"height", (m == 32 || m == 33) ? 24 : 8}});
            return 5 + bytes; }
        // Besides the event, a row of 48 dashes marks the cut in the text.
        case 0x69: flushLine(false); emitEvent({{"type", "cut"}, {"partial", false}}); m_text << QString(48, '-'); return 2;
        case 0x6D: flushLine(false); emitEvent({{"type", "cut"}, {"partial", true}}); m_text << QString(48, '-'); return 2;
        default: unknown(b.mid(pos, 2)); return 2;
        }
    }
    if (c == 0x1D) {
        NEED(2);
        const int d = u(b, pos + 1);
        switch (d) {
        // The high half of the byte is the width and the low half the height: 0x10 only expands,
        // 0x01 only doubles the height, 0x11 does both.
        case 0x21: { NEED(3); const int n = u(b, pos + 2); expanded = (n >> 4) > 0; dheight = (n & 0x0F) > 0; return 3; }
        case 0x42: NEED(3); inverted = u(b, pos + 2) & 1; return 3;
        // Modes 65 and 66 bring one more byte, which has to be used up with the command.
        case 0x56: { NEED(3); const int m = u(b, pos + 2); int used = 3;
            if (m == 65 || m == 66) { NEED(4); used = 4; }
            flushLine(false);
            emitEvent({{"type", "cut"}, {"partial", (m == 1 || m == 49 || m == 66)}});
            m_text << QString(48, '-');
            return used; }
        case 0x77: NEED(3); barW = u(b, pos + 2); return 3;
        case 0x68: NEED(3); barH = u(b, pos + 2); return 3;
        case 0x48: NEED(3); hri = u(b, pos + 2); return 3;
        case 0x6B: { NEED(3); const int m = u(b, pos + 2);
            // The older form ends at a zero byte instead of giving a length. While that byte has
            // not arrived the command waits; the result counts it, so 1D 6B 04 "A" "B" 00 uses 6
            // bytes.
            if (m <= 6) {
                const int fim = b.indexOf('\0', pos + 3);
                if (fim < 0) return 0;
                flushLine(false);
                barcode(epsonSimbologia(m), b.mid(pos + 3, fim - pos - 3));
                return fim - pos + 1;
            }
            NEED(4); const int len = u(b, pos + 3); NEED(4 + len);
            flushLine(false);
            barcode(epsonSimbologia(m), b.mid(pos + 4, len));
            return 4 + len; }
        case 0x28: { NEED(5); const int k = u(b, pos + 2); const int len = u(b, pos + 3) | (u(b, pos + 4) << 8);
            NEED(5 + len);
            const QByteArray p = b.mid(pos + 5, len);
            // A QR code takes several commands: 43 sets the module, 45 the level, 50 stores the
            // data and 51 reports the symbol. The values live in members to last from one command
            // to the next. The level comes as a digit, so "1" becomes index 1, M.
            if (k == 0x6B && p.size() >= 2 && u(p, 0) == 0x31) {
                const int fn = u(p, 1);
                if (fn == 0x43 && p.size() >= 3) qrModule = u(p, 2);
                else if (fn == 0x45 && p.size() >= 3) qrLevel = u(p, 2) - '0';
                else if (fn == 0x50) pendenteQr = p.mid(3);
                else if (fn == 0x51) {
                    flushLine(false);
                    static const char *lv[] = {"L", "M", "Q", "H"};
                    emitEvent({{"type", "qr"}, {"data", QString::fromLatin1(pendenteQr)}, {"module", qrModule},
                               {"level", (qrLevel >= 0 && qrLevel < 4) ? lv[qrLevel] : "?"}});
                    m_text << "[qrcode " + QString::fromLatin1(pendenteQr) + "]";
                }
            } else if (k == 0x4C && p.size() >= 2 && u(p, 0) == 0x30) {
                // An image arrives in two steps: 70 reports the data with its size and 32 reports
                // the printing.
                const int fn = u(p, 1);
                if (fn == 0x45 && p.size() >= 6) {
                    flushLine(false);
                    emitEvent({{"type", "logo"}, {"form", "1D284C"}, {"kc1", u(p, 2)}, {"kc2", u(p, 3)}, {"fx", u(p, 4)}, {"fy", u(p, 5)}});
                } else if (fn == 0x70 && p.size() >= 10) {
                    flushLine(false);
                    emitEvent({{"type", "raster"}, {"width", u(p, 6) | (u(p, 7) << 8)}, {"height", u(p, 8) | (u(p, 9) << 8)}});
                } else if (fn == 0x32) {
                    emitEvent({{"type", "raster_print"}});
                }
            } else {
                unknown(b.mid(pos, 5 + len));
            }
            return 5 + len; }
        // Here the length has four bytes. The highest is widened before the shift, because a value
        // of 0x80 or more would not fit in an int.
        case 0x38: { NEED(7); const qint64 len = u(b, pos + 3) | (u(b, pos + 4) << 8) | (u(b, pos + 5) << 16) | (qint64(u(b, pos + 6)) << 24);
            // Without a ceiling, a garbled length would keep feed() waiting and storing bytes.
            // Above 16 MiB only the 7 header bytes are used and parsing goes on behind them; below
            // it, the conversions to int cannot overflow.
            if (len > 16 * 1024 * 1024) { unknown(b.mid(pos, 7)); return 7; }
            NEED(int(7 + len));
            const QByteArray p = b.mid(pos + 7, int(len));
            if (p.size() >= 10 && u(p, 1) == 0x70) {
                flushLine(false);
                emitEvent({{"type", "raster"}, {"width", u(p, 6) | (u(p, 7) << 8)}, {"height", u(p, 8) | (u(p, 9) << 8)}});
            }
            return int(7 + len); }
        // Texts are answered with a closing zero byte, the manufacturer also with a leading "_",
        // while 0x32 gets a single byte telling whether there is a cutter. Other values are
        // recorded as a question and get no reply.
        case 0x49: { NEED(3); const int n = u(b, pos + 2);
            emitEvent({{"type", "question"}, {"hex", hexOf(b.mid(pos, 3))}});
            const Identidade &i = identidade;
            if (n == 0x42) resp += "_" + i.fabricante.toLatin1() + '\0';
            else if (n == 0x41) resp += i.firmware.toLatin1() + '\0';
            else if (n == 0x43) resp += i.modelo.toLatin1() + '\0';
            else if (n == 0x44) resp += i.serial.toLatin1() + '\0';
            else if (n == 0x32) resp += char(i.guilhotina ? 0x02 : 0x00);
            return 3; }
        case 0x24: NEED(4); emitEvent({{"type", "pagemode_y"}, {"value", u(b, pos + 2) | (u(b, pos + 3) << 8)}}); return 4;
        default: unknown(b.mid(pos, 2)); return 2;
        }
    }
    // Uses only the unknown byte, so the stream moves on and what follows is parsed afresh.
    unknown(b.mid(pos, 1));
    return 1;
}

// Serves both dialects; elgin marks where they part: the one-byte status request, a longer drawer
// command and a QR form of its own.
int TStandinDecoder::parseBematech(const QByteArray &b, int pos, QByteArray &resp)
{
    const int c = u(b, pos);
    const Estado &e = estado;
    const bool elgin = m_dialeto == "elgin";
    if (c == 0x0C) { flushLine(false); emitEvent({{"type", "formfeed"}}); return 1; }
    if (c == 0x05 && elgin) {
        emitEvent({{"type", "question"}, {"hex", "05"}});
        // Some bits report the good state and others the bad one. Online with the cover closed and
        // nothing else gives 0x01 | 0x08 = 0x09, and running out of paper makes it 0x0B.
        resp += char((e.offline ? 0 : 0x01) | (e.semPapel ? 0x02 : 0) | (e.gavetaAberta ? 0x04 : 0)
                     | (e.tampaAberta ? 0 : 0x08) | (e.poucoPapel ? 0x10 : 0));
        return 1;
    }
    if (c == 0x1C) {
        NEED(4);
        if (u(b, pos + 1) == 0x70) {
            flushLine(false);
            emitEvent({{"type", "logo"}, {"form", "1C70"}, {"n", u(b, pos + 2)}, {"m", u(b, pos + 3)}});
            return 4;
        }
        unknown(b.mid(pos, 2));
        return 2;
    }
    if (c == 0x1B) {
        NEED(2);
        const int d = u(b, pos + 1);
        switch (d) {
        case 0x40: flushLine(false); emitEvent({{"type", "init"}});
            bold = underline = italic = condensed = expanded = dheight = false; align = "left"; return 2;
        // On and off are separate commands without an argument here, unlike parseEpson(), where 45
        // takes one. Reading a third byte would swallow the first letter of the text.
        case 0x45: bold = true; return 2;
        case 0x46: bold = false; return 2;
        case 0x57: NEED(3); expanded = u(b, pos + 2) & 1; return 3;
        case 0x64: NEED(3); dheight = u(b, pos + 2) & 1; return 3;
        case 0x2D: NEED(3); underline = u(b, pos + 2) & 1; return 3;
        case 0x34: italic = true; return 2;
        case 0x35: italic = false; return 2;
        case 0x0F: condensed = true; return 2;
        case 0x48: condensed = false; return 2;
        // Only 0 acts, clearing these four styles; italic and condensed stay as they are.
        case 0x21: NEED(3); if (u(b, pos + 2) == 0) { bold = underline = expanded = dheight = false; } return 3;
        case 0x61: { NEED(3); const int n = u(b, pos + 2) & 0x0F; align = n == 1 ? "center" : n == 2 ? "right" : "left"; return 3; }
        case 0x77: flushLine(false); emitEvent({{"type", "cut"}, {"partial", false}}); m_text << QString(48, '-'); return 2;
        case 0x6D: flushLine(false); emitEvent({{"type", "cut"}, {"partial", true}}); m_text << QString(48, '-'); return 2;
        case 0x76:
            // With 0x6E as third byte the value is in the fourth; otherwise the third byte itself
            // is the value, handled below. Both forms send one number, reported as on and off
            // alike.
            if (elgin) {
                NEED(4);
                if (u(b, pos + 2) == 0x6E) {
                    emitEvent({{"type", "drawer"}, {"drawer", 1}, {"on", u(b, pos + 3)}, {"off", u(b, pos + 3)}});
                    return 4;
                }
            }
            NEED(3);
            emitEvent({{"type", "drawer"}, {"drawer", 1}, {"on", u(b, pos + 2)}, {"off", u(b, pos + 2)}});
            return 3;
        case 0x80: NEED(3); emitEvent({{"type", "drawer"}, {"drawer", 2}, {"on", u(b, pos + 2)}, {"off", u(b, pos + 2)}}); return 3;
        case 0x28: { NEED(5); const int len = u(b, pos + 3) | (u(b, pos + 4) << 8); NEED(5 + len);
            if (u(b, pos + 2) == 0x41) emitEvent({{"type", "beep"}}); else unknown(b.mid(pos, 5 + len));
            return 5 + len; }
        case 0x32: return 2;
        case 0x33: NEED(3); return 3;
        case 0x74: { NEED(3); const int n = u(b, pos + 2);
            // The numbering differs from parseEpson(): 3 is CP437 here and CP860 there. UTF-8 is
            // possible only in this dialect family, and decodeText() treats it apart.
            codepage = n == 3 ? "CP437" : n == 2 ? "CP850" : n == 4 ? "CP860" : n == 8 ? "UTF-8" : codepage;
            emitEvent({{"type", "codepage"}, {"value", n}}); return 3; }
        case 0x2A: { NEED(5); const int m = u(b, pos + 2); const int w = u(b, pos + 3) | (u(b, pos + 4) << 8);
            const int bytes = w * ((m == 32 || m == 33) ? 3 : 1); NEED(5 + bytes);
            flushLine(false);
            emitEvent({{"type", "raster_band"}, {"width", w}, {"height", (m == 32 || m == 33) ? 24 : 8}});
            return 5 + bytes; }
        default: unknown(b.mid(pos, 2)); return 2;
        }
    }
    if (c == 0x1D) {
        NEED(2);
        const int d = u(b, pos + 1);
        switch (d) {
        case 0xF9: { NEED(4); const int k = u(b, pos + 2), n = u(b, pos + 3);
            if (k == 0x20) { emitEvent({{"type", "mode"}, {"value", n}}); return 4; }
            if (k == 0x27) {
                emitEvent({{"type", "question"}, {"hex", hexOf(b.mid(pos, 4))}});
                const Identidade &i = identidade;
                // The true argument also cuts longer text, so the model always takes exactly 10
                // bytes and the firmware 3. The serial number goes out at its own length.
                if (n == 0) resp += i.modelo.toLatin1().leftJustified(10, ' ', true);
                else if (n == 1) resp += i.serial.toLatin1();
                else if (n == 3) resp += i.firmware.toLatin1().leftJustified(3, ' ', true);
                return 4;
            }
            unknown(b.mid(pos, 4));
            return 4; }
        case 0xF8: { NEED(3);
            emitEvent({{"type", "question"}, {"hex", hexOf(b.mid(pos, 3))}});
            // Always five bytes, the last two zero. With paper, drawer and cover closed and no
            // error, the second is 0x10 | 0x80 = 0x90; without paper 0x24 is added, giving 0xB4.
            QByteArray s(5, '\0');
            s[0] = char(e.offline ? 0x08 : 0);
            s[1] = char((e.poucoPapel ? 0x02 : 0) | (e.semPapel ? 0x24 : 0) | (e.gavetaAberta ? 0 : 0x10) | (e.erro ? 0x40 : 0)
                        | (e.tampaAberta ? 0 : 0x80));
            s[2] = char(identidade.guilhotina ? 0 : 0x04);
            resp += s;
            return 3; }
        case 0x77: NEED(3); barW = u(b, pos + 2); return 3;
        case 0x68: NEED(3); barH = u(b, pos + 2); return 3;
        case 0x48: NEED(3); hri = u(b, pos + 2); return 3;
        // Of the six bytes only the fourth is kept, as the module size for the Elgin QR form
        // further down, which carries none itself.
        case 0x6F: NEED(6); qrModule = u(b, pos + 3); return 6;
        case 0x6B: { NEED(3); const int m = u(b, pos + 2);
            if (m == 0x51) {   // QR: e, s*2, 00, 01, LE16 len, data
                NEED(9); const int len = u(b, pos + 7) | (u(b, pos + 8) << 8); NEED(9 + len);
                flushLine(false);
                static const char *lv[] = {"L", "M", "Q", "H"};
                // Comes from u() and so cannot be negative; checking the upper end is enough
                // before it indexes the table.
                const int lvl = u(b, pos + 3);
                const QByteArray data = b.mid(pos + 9, len);
                emitEvent({{"type", "qr"}, {"data", QString::fromLatin1(data)}, {"module", u(b, pos + 4) / 2},
                           {"level", lvl < 4 ? lv[lvl] : "?"}});
                m_text << "[qrcode " + QString::fromLatin1(data) + "]";
                return 9 + len;
            }
            if (m == 0x0B && elgin) {   // QR: level letter, 41 2C, data, 00
                NEED(6);
                // The search starts behind the level letter and the bytes that follow it, so only
                // a zero in the data part ends the symbol.
                const int fim = b.indexOf('\0', pos + 6);
                if (fim < 0) return 0;
                flushLine(false);
                const QByteArray data = b.mid(pos + 6, fim - pos - 6);
                emitEvent({{"type", "qr"}, {"data", QString::fromLatin1(data)}, {"module", qrModule},
                           {"level", QString(QChar(u(b, pos + 3)))}});
                m_text << "[qrcode " + QString::fromLatin1(data) + "]";
                return fim - pos + 1;
            }
            // Every remaining symbology brings a length byte, including 0 to 6, which parseEpson()
            // reads up to a zero byte.
            NEED(4); const int len = u(b, pos + 3); NEED(4 + len);
            flushLine(false);
            barcode(epsonSimbologia(m), b.mid(pos + 4, len));
            return 4 + len; }
        default: unknown(b.mid(pos, 2)); return 2;
        }
    }
    unknown(b.mid(pos, 1));
    return 1;
}

int TStandinDecoder::parseDaruma(const QByteArray &b, int pos, QByteArray &resp)
{
    const int c = u(b, pos);
    const Estado &e = estado;
    if (c == 0x12) { condensed = false; return 1; }
    if (c == 0x14) { fontB = false; return 1; }
    if (c == 0x07) { emitEvent({{"type", "beep"}}); return 1; }
    if (c == 0x0C) { flushLine(false); emitEvent({{"type", "formfeed"}}); return 1; }
    if (c == 0x05) {
        emitEvent({{"type", "question"}, {"hex", "05"}});
        // Online with nothing wrong gives 0x10; opening the cover makes it 0x90.
        resp += char((e.erro ? 0x08 : 0) | (e.offline ? 0 : 0x10) | (e.semPapel ? 0x20 : 0) | (e.tampaAberta ? 0x80 : 0));
        return 1;
    }
    if (c == 0x16) {
        NEED(4);
        // All four bytes must match. Otherwise only the first is used, and the other three are
        // parsed again on their own.
        if (b.mid(pos, 4) == QByteArray::fromHex("16081609")) {
            flushLine(false);
            emitEvent({{"type", "logo"}, {"form", "16081609"}});
            return 4;
        }
        unknown(b.mid(pos, 1));
        return 1;
    }
    if (c == 0x1D) {
        NEED(2);
        if (u(b, pos + 1) == 0x05) {
            emitEvent({{"type", "question"}, {"hex", "1D 05"}});
            // The bits are not those of the shorter request above: here 0x10 means the cover is
            // closed, there it means online. Low paper and the drawer are told only in this reply.
            resp += char((e.poucoPapel ? 0x01 : 0) | (e.semPapel ? 0x02 : 0) | (e.offline ? 0x08 : 0)
                         | (e.tampaAberta ? 0 : 0x10) | (e.erro ? 0x40 : 0) | (e.gavetaAberta ? 0x80 : 0));
            return 2;
        }
        unknown(b.mid(pos, 2));
        return 2;
    }
    if (c == 0x1B) {
        NEED(2);
        const int d = u(b, pos + 1);
        switch (d) {
        case 0x40: flushLine(false); emitEvent({{"type", "init"}});
            bold = underline = italic = condensed = expanded = dheight = false; align = "left"; return 2;
        case 0x45: bold = true; return 2;
        case 0x46: bold = false; return 2;
        case 0x57: NEED(3); expanded = u(b, pos + 2) & 1; return 3;
        case 0x77: NEED(3); dheight = u(b, pos + 2) & 1; return 3;
        case 0x2D: NEED(3); underline = u(b, pos + 2) & 1; return 3;
        // Takes an argument for on and off, while the other dialects use 34 and 35 without one.
        case 0x34: NEED(3); italic = u(b, pos + 2) & 1; return 3;
        case 0x0F: condensed = true; return 2;
        case 0x21: NEED(3); if (u(b, pos + 2) == 0) { bold = underline = italic = expanded = dheight = false; } return 3;
        case 0x6A: { NEED(3); const int n = u(b, pos + 2) & 0x0F; align = n == 1 ? "center" : n == 2 ? "right" : "left"; return 3; }
        case 0x6D: flushLine(false); emitEvent({{"type", "cut"}, {"partial", false}}); m_text << QString(48, '-'); return 2;
        case 0x70: emitEvent({{"type", "drawer"}, {"drawer", 1}, {"on", 0}, {"off", 0}}); return 2;
        case 0x32: return 2;
        case 0x33: NEED(3); return 3;
        // The search for the closing zero starts after the type, width, height and hri bytes,
        // because any of these may itself be zero. Until it arrives nothing is changed, not even
        // barW.
        case 0x62: { NEED(6); const int fim = b.indexOf('\0', pos + 6); if (fim < 0) return 0;
            static const char *tipos[] = {"?", "EAN13", "EAN8", "STD25", "ITF", "CODE128", "CODE39", "CODE93", "UPCA",
                                          "CODABAR", "MSI", "CODE11"};
            const int t = u(b, pos + 2);
            barW = u(b, pos + 3); barH = u(b, pos + 4); hri = u(b, pos + 5);
            flushLine(false);
            // Types past the end of the table are reported as "?", as is type 0.
            barcode(t < 12 ? tipos[t] : "?", b.mid(pos + 6, fim - pos - 6));
            return fim - pos + 1; }
        // The length counts the module and level bytes as well: 12 means 10 bytes of data, and 16
        // bytes are used in all.
        case 0x81: { NEED(4); const int len = u(b, pos + 2) | (u(b, pos + 3) << 8); NEED(4 + len);
            // Too short to hold those two bytes, so the whole command is reported as unknown
            // before they are read.
            if (len < 2) { unknown(b.mid(pos, 4 + len)); return 4 + len; }
            const int s = u(b, pos + 4);
            const int lvl = u(b, pos + 5);
            const QByteArray data = b.mid(pos + 6, len - 2);
            flushLine(false);
            emitEvent({{"type", "qr"}, {"data", QString::fromLatin1(data)}, {"module", s},
                       {"level", lvl == 0 ? "auto" : QString(QChar(lvl))}});
            m_text << "[qrcode " + QString::fromLatin1(data) + "]";
            return 4 + len; }
        // A fixed block: two command bytes and 40 of settings. The hex field holds the 40, and c
        // is the one at index 30 among them.
        case 0xC6: { NEED(42);
            emitEvent({{"type", "setup"}, {"c", QString(QChar(u(b, pos + 32)))}, {"hex", hexOf(b.mid(pos + 2, 40))}});
            return 42; }
        case 0xC7: emitEvent({{"type", "question"}, {"hex", "1B C7"}});
            resp += "V" + identidade.firmware.toLatin1() + '\0'; return 2;
        case 0xC3: emitEvent({{"type", "question"}, {"hex", "1B C3"}});
            resp += "D" + identidade.numeroModelo.toLatin1() + '\0'; return 2;
        case 0xE5: { emitEvent({{"type", "question"}, {"hex", "1B E5"}});
            // The reply is 40 ASCII digits, not bits. Index 8 tells whether there is a cutter;
            // index 11 gives the width, "1" for 52 columns, "2" for 34 and "0" for any other.
            QByteArray cfg(40, '0');
            cfg[8] = identidade.guilhotina ? '1' : '0';
            cfg[11] = identidade.colunas == 52 ? '1' : identidade.colunas == 34 ? '2' : '0';
            cfg[39] = '3';
            resp += cfg;
            return 2; }
        default: unknown(b.mid(pos, 2)); return 2;
        }
    }
    unknown(b.mid(pos, 1));
    return 1;
}
