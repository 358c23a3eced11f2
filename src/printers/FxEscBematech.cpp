/*
 * Builds the command bytes for two related printer families and decodes their status answers. The
 * TFxEscBematech constructor fills the Cmd table, and its overrides compose the commands that
 * depend on settings or data. TFxEscElgin inherits all of this and replaces only the drawer, QR
 * code and status parts. The Comando methods just return bytes, while LerStatus and LerInfo
 * exchange data with the printer through fpPosPrinter.
 */
#include "printers/FxEscBematech.h"

#include <algorithm>

using PosBytes::b;
using PosBytes::le16;

namespace {
// Bit 0 is the lowest: 0x14 has bits 2 and 4 set. A byte that did not arrive reads as 0, so
// callers that test for a clear bit must check the length first.
bool bit(const QByteArray &a, int idx, int n) { return a.size() > idx && (quint8(a.at(idx)) >> n) & 1; }
}

TFxEscBematech::TFxEscBematech(IFxPosPrinterContext *owner) : TFxPosPrinterClass(owner)
{
    ModeloStr = QStringLiteral("EscBematech");
    RazaoColunaFonte.Condensada = 0.75;
    RazaoColunaFonte.Expandida = 2.0;
    Cmd.Zera = b({0x1B, 0x40});
    Cmd.PuloDeLinha = b({0x0A});
    Cmd.EspacoEntreLinhasPadrao = b({0x1B, 0x32});
    Cmd.EspacoEntreLinhas = b({0x1B, 0x33});
    Cmd.LigaNegrito = b({0x1B, 0x45});
    Cmd.DesligaNegrito = b({0x1B, 0x46});
    Cmd.LigaExpandido = b({0x1B, 0x57, 0x01});
    Cmd.DesligaExpandido = b({0x1B, 0x57, 0x00});
    Cmd.LigaAlturaDupla = b({0x1B, 0x64, 0x01});
    Cmd.DesligaAlturaDupla = b({0x1B, 0x64, 0x00});
    Cmd.LigaSublinhado = b({0x1B, 0x2D, 0x01});
    Cmd.DesligaSublinhado = b({0x1B, 0x2D, 0x00});
    Cmd.LigaItalico = b({0x1B, 0x34});
    Cmd.DesligaItalico = b({0x1B, 0x35});
    Cmd.LigaCondensado = b({0x1B, 0x0F});
    Cmd.DesligaCondensado = b({0x1B, 0x48});
    // The last four bytes repeat DesligaCondensado and DesligaItalico, so a change to either
    // belongs here too.
    Cmd.FonteNormal = b({0x1B, 0x21, 0x00, 0x1B, 0x48, 0x1B, 0x35});
    // Fonts A and B use the same bytes as condensed off and on, so selecting a font also changes
    // the condensed state.
    Cmd.FonteA = b({0x1B, 0x48});
    Cmd.FonteB = b({0x1B, 0x0F});
    Cmd.AlinhadoEsquerda = b({0x1B, 0x61, 0x00});
    Cmd.AlinhadoCentro = b({0x1B, 0x61, 0x01});
    Cmd.AlinhadoDireita = b({0x1B, 0x61, 0x02});
    Cmd.CorteTotal = b({0x1B, 0x77});
    Cmd.CorteParcial = b({0x1B, 0x6D});
    Cmd.Beep = b({0x1B, 0x28, 0x41, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00});
    TagsNaoSuportadas = {"<msi>", "<code128c>", "<mp>"};
}

QByteArray TFxEscBematech::ComandoInicializa()
{
    // These bytes go ahead of the base class's sequence and so reach the printer first.
    return b({0x1D, 0xF9, 0x20, 0x00}) + TFxPosPrinterClass::ComandoInicializa();
}

QByteArray TFxEscBematech::ComandoPaginaCodigo(TFxPosPaginaCodigo pagina)
{
    switch (pagina) {
    case pc437: return b({0x1B, 0x74, 3});
    case pc850: return b({0x1B, 0x74, 2});
    case pc860: return b({0x1B, 0x74, 4});
    case pcUTF8: return b({0x1B, 0x74, 8});
    // A page without a code here yields no bytes at all.
    default: return {};
    }
}

QByteArray TFxEscBematech::ComandoCodBarras(const QString &tag, const QByteArray &codigo)
{
    return codBarrasEscPos(tag, codigo, true);
}

QByteArray TFxEscBematech::ComandoQrCode(const QByteArray &codigo)
{
    const TFxConfigQRCode &q = fpPosPrinter->ConfigQRCode();
    // The module width is doubled, so a setting of 4 is sent as 8. The length goes low byte first:
    // 300 bytes of data are announced as 2C 01.
    return b({0x1D, 0x6B, 0x51, q.ErrorLevel(), q.LarguraModulo() * 2, 0x00, 0x01}) + le16(codigo.size()) + codigo;
}

int TFxEscBematech::tempoGaveta() const
{
    const TFxConfigGaveta &g = fpPosPrinter->ConfigGaveta();
    // The command has room for one time only, so the longer setting is used: 50 on and 200 off
    // send 200.
    return std::max(g.TempoON, g.TempoOFF);
}

QByteArray TFxEscBematech::ComandoGaveta(int numGaveta)
{
    // Numbers 0 and 1 both open the first drawer, and anything from 2 up uses the other command.
    return numGaveta < 2 ? b({0x1B, 0x76, tempoGaveta()}) : b({0x1B, 0x80, tempoGaveta()});
}

QByteArray TFxEscBematech::ComandoLogo()
{
    const TFxConfigLogo &l = fpPosPrinter->ConfigLogo();
    int n;
    if (l.KeyCode2 != 0) {
        bool ok = false;
        // Two key codes are read as the digits of one number: '1' and '2' give 12. Text that is
        // not a number selects logo 1.
        n = QString(QChar(l.KeyCode1)).append(QChar(l.KeyCode2)).toInt(&ok);
        if (!ok) n = 1;
    } else {
        n = l.KeyCode1;
        // A single code may be a digit character or the number itself: '5' (53) and 5 both give 5.
        if (n >= '0' && n <= '9') n -= '0';
    }
    // Bit 0 doubles the width and bit 1 the height, so both factors above 1 give 3.
    const int m = (l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0);
    return b({0x1C, 0x70, n, m});
}

QByteArray TFxEscBematech::ComandoImprimirImagemRasterStr(const QByteArray &raster, int width, int height)
{
    return imagemEmBandas(raster, width, height, true);
}

void TFxEscBematech::LerStatus(TFxPosPrinterStatus &status)
{
    try {
        fpPosPrinter->Ativar();
        const QByteArray a = fpPosPrinter->TxRx(b({0x1D, 0xF8, 0x31}), 5, 500, false);
        // The catch below turns this into stErroLeitura, so the caller sees a flag and no
        // exception. Without the check, a missing second byte would read as drawer and cover open.
        if (a.size() < 2) throw EPosPrinterException(QStringLiteral("Leitura Status, retorno inválido"));
        if (bit(a, 0, 2)) status.add(stImprimindo);
        if (bit(a, 0, 3)) status.add(stOffLine);
        if (bit(a, 0, 4)) status.add(stImprimindo);
        if (bit(a, 1, 1)) status.add(stPoucoPapel);
        if (bit(a, 1, 2)) status.add(stSemPapel);
        // This bit and bit 7 below work the other way round: 0 reports the open state. A second
        // byte of 0x90 adds no flag, while 0x10 adds stTampaAberta.
        if (!bit(a, 1, 4)) status.add(stGavetaAberta);
        if (bit(a, 1, 5)) status.add(stSemPapel);
        if (bit(a, 1, 6)) status.add(stErro);
        if (!bit(a, 1, 7)) status.add(stTampaAberta);
    } catch (...) {
        status.add(stErroLeitura);
    }
}

QString TFxEscBematech::LerInfo()
{
    // Unlike LerStatus, nothing is caught here, so an exception from an exchange reaches the
    // caller and the lines gathered so far are lost.
    QString info;
    info += linhaInfo("Modelo", QString::fromLatin1(fpPosPrinter->TxRx(b({0x1D, 0xF9, 0x27, 0x00}), 10, 500, false)));
    info += linhaInfo("Serial", QString::fromLatin1(fpPosPrinter->TxRx(b({0x1D, 0xF9, 0x27, 0x01}), 0, 500, false)));
    info += linhaInfo("Firmware", QString::fromLatin1(fpPosPrinter->TxRx(b({0x1D, 0xF9, 0x27, 0x03}), 3, 500, false)));
    const QByteArray st = fpPosPrinter->TxRx(b({0x1D, 0xF8, 0x31}), 5, 500, false);
    // The bit is inverted: clear means "1". The line is left out when fewer than three bytes came
    // back.
    if (st.size() > 2) info += linhaInfo("Guilhotina", bit(st, 2, 2) ? "0" : "1");
    return info;
}

// ---------------------------------------------------------------- Elgin

TFxEscElgin::TFxEscElgin(IFxPosPrinterContext *owner) : TFxEscBematech(owner)
{
    ModeloStr = QStringLiteral("EscElgin");
}

// The drawer number is ignored, so each one produces the same command.
QByteArray TFxEscElgin::ComandoGaveta(int) { return b({0x1B, 0x76, 0x6E, tempoGaveta()}); }

QByteArray TFxEscElgin::ComandoQrCode(const QByteArray &codigo)
{
    const TFxConfigQRCode &q = fpPosPrinter->ConfigQRCode();
    // Indexed directly by ErrorLevel, which must lie between 0 and 3: 0 sends 'L' and 3 sends 'H'.
    static const char niveis[] = {'L', 'M', 'Q', 'H'};
    return b({0x1D, 0x6F, 0x00, q.LarguraModulo(), 0x00, q.Tipo()})
           + b({0x1D, 0x6B, 0x0B, niveis[q.ErrorLevel()], 0x41, 0x2C}) + codigo + b({0x00});
}

void TFxEscElgin::LerStatus(TFxPosPrinterStatus &status)
{
    try {
        fpPosPrinter->Ativar();
        const QByteArray a = fpPosPrinter->TxRx(b({0x05}), 1, 500, false);
        // Must come before the bit tests: an absent byte reads as 0 and would report the printer
        // off line with its cover open.
        if (a.isEmpty()) { status.add(stErroLeitura); return; }
        // Bits 0 and 3 are inverted, so an answer of 0x09 adds no flag.
        if (!bit(a, 0, 0)) status.add(stOffLine);
        if (bit(a, 0, 1)) status.add(stSemPapel);
        if (bit(a, 0, 2)) status.add(stGavetaAberta);
        if (!bit(a, 0, 3)) status.add(stTampaAberta);
        if (bit(a, 0, 4)) status.add(stPoucoPapel);
    } catch (...) {
        status.add(stErroLeitura);
    }
}
