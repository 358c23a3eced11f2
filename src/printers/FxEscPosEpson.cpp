/*
 * Builds the byte commands for ESC/POS printers and for several makes that deviate from them, plus
 * a separate ESC/P2 table that derives straight from TFxPosPrinterClass. Constructors fill the Cmd
 * table and the list of unsupported tags; those derived from TFxEscPosEpson run after it and
 * change just the entries that differ. The Comando methods read the current settings through
 * fpPosPrinter and return bytes, while LerStatus and LerInfo exchange queries with the device.
 * fonteComposta and qrEpson take parameters for the differences between makes, so a change there
 * reaches several printers.
 */
#include "printers/FxEscPosEpson.h"

#include <algorithm>

using PosBytes::b;
using PosBytes::byte;
using PosBytes::le16;

namespace {
// Joined to the unsupported tags of the two models whose page mode commands are cleared; keep the
// list and the clearing in step.
const QStringList kTagsModoPagina = {"<mp>", "</mp>", "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>",
                                     "<mp_topo>", "<mp_largura>", "<mp_altura>", "<mp_espaco>", "</mp_configurar>"};

int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

// A missing byte reads as a clear bit, so a negated test is meaningful only after a check for an
// empty reply.
bool bit(const QByteArray &a, int idx, int n) { return a.size() > idx && (quint8(a.at(idx)) >> n) & 1; }

QString textoResposta(const QByteArray &a) { return QString::fromLatin1(a).trimmed(); }
}

TFxEscPosEpson::TFxEscPosEpson(IFxPosPrinterContext *owner) : TFxPosPrinterClass(owner)
{
    ModeloStr = QStringLiteral("EscPosEpson");
    RazaoColunaFonte.Condensada = 0.75;
    RazaoColunaFonte.Expandida = 2.0;
    Cmd.Zera = b({0x1B, 0x40});
    Cmd.PuloDeLinha = b({0x0A});
    Cmd.PuloDePagina = b({0x0C});
    Cmd.EspacoEntreLinhasPadrao = b({0x1B, 0x32});
    Cmd.EspacoEntreLinhas = b({0x1B, 0x33});
    Cmd.FonteNormal = b({0x1B, 0x21, 0x00});
    Cmd.FonteA = b({0x1B, 0x4D, 0x00});
    Cmd.FonteB = b({0x1B, 0x4D, 0x01});
    Cmd.LigaNegrito = b({0x1B, 0x45, 0x01});
    Cmd.DesligaNegrito = b({0x1B, 0x45, 0x00});
    Cmd.LigaExpandido = b({0x1D, 0x21, 0x10});
    // Width and height share the GS ! byte, so this also cancels double height, just as
    // DesligaAlturaDupla cancels double width. ComandoFonte gets round it by sending the whole
    // font state.
    Cmd.DesligaExpandido = b({0x1D, 0x21, 0x00});
    Cmd.LigaAlturaDupla = b({0x1D, 0x21, 0x01});
    Cmd.DesligaAlturaDupla = b({0x1D, 0x21, 0x00});
    Cmd.LigaSublinhado = b({0x1B, 0x2D, 0x01});
    Cmd.DesligaSublinhado = b({0x1B, 0x2D, 0x00});
    Cmd.LigaInvertido = b({0x1D, 0x42, 0x01});
    Cmd.DesligaInvertido = b({0x1D, 0x42, 0x00});
    Cmd.LigaCondensado = b({0x0F});
    Cmd.DesligaCondensado = b({0x12});
    Cmd.AlinhadoEsquerda = b({0x1B, 0x61, 0x00});
    Cmd.AlinhadoCentro = b({0x1B, 0x61, 0x01});
    Cmd.AlinhadoDireita = b({0x1B, 0x61, 0x02});
    Cmd.CorteTotal = b({0x1D, 0x56, 0x00});
    Cmd.CorteParcial = b({0x1D, 0x56, 0x01});
    // The 05 00 is the count of the five bytes that follow it; adjust it if parameters are added.
    Cmd.Beep = b({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});
    Cmd.LigaModoPagina = b({0x1B, 0x4C});
    Cmd.DesligaModoPagina = b({0x1B, 0x53});
    Cmd.ImprimePagina = b({0x1B, 0x0C});
    TagsNaoSuportadas = {"<msi>", "<i>", "</i>"};
}

// Packs the font state into the single ESC ! byte, which sets all its attributes at once: bold
// with double width gives 0x08 | 0x20, sent as 1B 21 28. Inverted print has no bit here, so its
// own command follows. Italic is either bit 0x40 or a separate command, as the caller chooses.
QByteArray TFxEscPosEpson::fonteComposta(TFxPosFonte fonte, bool italicoNoByte)
{
    int n = 0;
    if (fonte.has(ftCondensado)) n |= 0x01;
    if (fonte.has(ftNegrito)) n |= 0x08;
    if (fonte.has(ftAlturaDupla)) n |= 0x10;
    if (fonte.has(ftExpandido)) n |= 0x20;
    if (italicoNoByte && fonte.has(ftItalico)) n |= 0x40;
    if (fonte.has(ftSublinhado)) n |= 0x80;
    QByteArray r = b({0x1B, 0x21, n});
    if (fonte.has(ftInvertido)) r += Cmd.LigaInvertido;
    if (!italicoNoByte && fonte.has(ftItalico)) r += Cmd.LigaItalico;
    return r;
}

// ESC ! overwrites every attribute it carries, so switching one of them means sending all of them.
// The current state is taken into a local copy, the requested attribute is changed there and the
// whole is composed again. With bold on, turning underline on yields 0x88, where 0x80 alone would
// drop the bold.
QByteArray TFxEscPosEpson::ComandoFonte(TFxPosTipoFonte tipo, bool ligar)
{
    switch (tipo) {
    case ftCondensado:
    case ftExpandido:
    case ftNegrito:
    case ftSublinhado:
    case ftAlturaDupla: {
        TFxPosFonte f = fpPosPrinter->FonteStatus();
        f.set(tipo, ligar);
        return fonteComposta(f, false);
    }
    // Styles not listed above, such as inverted and italic, are left to the base class.
    default: return TFxPosPrinterClass::ComandoFonte(tipo, ligar);
    }
}

QByteArray TFxEscPosEpson::ComandoCodBarras(const QString &tag, const QByteArray &codigo)
{
    return codBarrasEscPos(tag, codigo, false);
}

// Chains the QR steps in the order the printer needs: settings first, then the data into its
// store, then the print order. p is the lead byte, 0x1D for Epson and 0x1B for Diebold, and
// comModelo says whether the model selection is sent.
QByteArray TFxEscPosEpson::qrEpson(char p, const QByteArray &codigo, bool comModelo)
{
    const TFxConfigQRCode &q = fpPosPrinter->ConfigQRCode();
    QByteArray r;
    if (comModelo) r += b({p, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, '0' + q.Tipo(), 0x00});
    r += b({p, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, q.LarguraModulo()});
    // Levels and model go out as ASCII digits, so level 2 is sent as 0x32.
    r += b({p, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, '0' + q.ErrorLevel()});
    // The length includes the three bytes before the data: a code of 100 bytes gives 103, sent as
    // 67 00.
    r += b({p, 0x28, 0x6B}) + le16(codigo.size() + 3) + b({0x31, 0x50, 0x30}) + codigo;
    r += b({p, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
    return r;
}

QByteArray TFxEscPosEpson::ComandoQrCode(const QByteArray &codigo) { return qrEpson(0x1D, codigo, true); }

// The last byte is the printer's own table number, not the code page number: pc850 is table 2 and
// pc1252 is table 16. A page without an entry gives an empty command, so the printer stays on its
// present table.
QByteArray TFxEscPosEpson::ComandoPaginaCodigo(TFxPosPaginaCodigo pagina)
{
    switch (pagina) {
    case pc437: return b({0x1B, 0x74, 0});
    case pc850: return b({0x1B, 0x74, 2});
    case pc852: return b({0x1B, 0x74, 18});
    case pc860: return b({0x1B, 0x74, 3});
    case pc1252: return b({0x1B, 0x74, 16});
    default: return {};
    }
}

// Drawer numbers above 1 select output 1 and all others output 0. The two times go out as one byte
// each.
QByteArray TFxEscPosEpson::ComandoGaveta(int numGaveta)
{
    const TFxConfigGaveta &g = fpPosPrinter->ConfigGaveta();
    return b({0x1B, 0x70, numGaveta > 1 ? 1 : 0, g.TempoON, g.TempoOFF});
}

// A nonzero KeyCode2 selects the logo by a two-character key, checked first because a key out of
// range raises an exception. Otherwise KeyCode1 alone is the number of the logo.
QByteArray TFxEscPosEpson::ComandoLogo()
{
    const TFxConfigLogo &l = fpPosPrinter->ConfigLogo();
    if (l.KeyCode2 != 0) {
        VerificarKeyCodes();
        return b({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, l.KeyCode1, l.KeyCode2, l.FatorX, l.FatorY});
    }
    int n = l.KeyCode1;
    // The number may come as a digit character: '3', which is 51, becomes 3, while a plain 3 stays
    // as it is.
    if (n >= '0' && n <= '9') n -= '0';
    // Bit 0 doubles the width and bit 1 the height, so factors of 2 and 2 give 3; larger factors
    // have no further effect here.
    const int m = (l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0);
    return b({0x1C, 0x70, n, m});
}

// Both codes must be printable ASCII. Derived printers replace this check with their own rule, and
// ComandoLogo then applies theirs.
void TFxEscPosEpson::VerificarKeyCodes()
{
    const TFxConfigLogo &l = fpPosPrinter->ConfigLogo();
    if (l.KeyCode1 < 32 || l.KeyCode1 > 126) throw EPosPrinterException(QStringLiteral("KeyCode1 deve estar entre 32 a 126"));
    if (l.KeyCode2 < 32 || l.KeyCode2 > 126) throw EPosPrinterException(QStringLiteral("KeyCode2 deve estar entre 32 a 126"));
}

// Sends direction, line spacing and then the print area as left, top, width and height, each low
// byte first: a width of 576 goes out as 40 02.
QByteArray TFxEscPosEpson::ComandoConfiguraModoPagina()
{
    const TFxConfigModoPagina &m = fpPosPrinter->ConfigModoPagina();
    int d = 0;
    // The printer numbers the directions differently from the order of these cases, so the mapping
    // is spelled out.
    switch (m.Direcao) {
    case dirEsquerdaParaDireita: d = 0; break;
    case dirTopoParaBaixo: d = 3; break;
    case dirDireitaParaEsquerda: d = 2; break;
    case dirBaixoParaTopo: d = 1; break;
    }
    return b({0x1B, 0x54, d}) + ComandoEspacoEntreLinhas(m.EspacoEntreLinhas) + b({0x1B, 0x57}) + le16(m.Esquerda)
           + le16(m.Topo) + le16(m.Largura) + le16(m.Altura);
}

QByteArray TFxEscPosEpson::ComandoPosicionaModoPagina(QPoint p)
{
    return b({0x1B, 0x24}) + le16(p.x()) + b({0x1D, 0x24}) + le16(p.y());
}

// With KeyCode2 at zero the image goes out in bands. Otherwise it is loaded into the printer's
// graphics buffer as one block, and a second command prints that buffer.
QByteArray TFxEscPosEpson::ComandoImprimirImagemRasterStr(const QByteArray &raster, int width, int height)
{
    if (fpPosPrinter->ConfigLogo().KeyCode2 == 0) return imagemEmBandas(raster, width, height, true);
    const QByteArray bloco = b({0x30, 0x70, 0x30, 0x01, 0x01, 0x31}) + le16(width) + le16(height) + raster;
    QByteArray r;
    // The short form has a two-byte length, which ends at 65535. The block adds 10 bytes to the
    // raster, so a raster of 65525 bytes still fits and one of 65526 needs the form with a
    // four-byte length.
    if (bloco.size() > 65535) {
        const int n = bloco.size();
        r = b({0x1D, 0x38, 0x4C, n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, (n >> 24) & 0xFF}) + bloco;
    } else {
        r = b({0x1D, 0x28, 0x4C}) + le16(bloco.size()) + bloco;
    }
    return r + b({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
}

// Sends one status query after another and adds flags as the replies come in. The first empty
// reply ends the reading with stErroLeitura, and flags found up to then stay. Exceptions end the
// same way, so none of them reaches the caller.
void TFxEscPosEpson::LerStatus(TFxPosPrinterStatus &status)
{
    try {
        fpPosPrinter->Ativar();
        QByteArray a = fpPosPrinter->TxRx(b({0x10, 0x04, 0x01}), 1, 500, false);
        // Needed before the next test: a clear bit 2 means an open drawer, so an empty reply would
        // report one.
        if (a.isEmpty()) { status.add(stErroLeitura); return; }
        if (!bit(a, 0, 2)) status.add(stGavetaAberta);
        if (bit(a, 0, 3)) status.add(stOffLine);
        if (bit(a, 0, 5)) status.add(stErro);
        if (bit(a, 0, 6)) status.add(stImprimindo);

        a = fpPosPrinter->TxRx(b({0x10, 0x04, 0x02}), 1, 500, false);
        if (a.isEmpty()) { status.add(stErroLeitura); return; }
        if (bit(a, 0, 2)) status.add(stTampaAberta);
        if (bit(a, 0, 3)) status.add(stImprimindo);
        if (bit(a, 0, 5)) status.add(stSemPapel);
        if (bit(a, 0, 6)) status.add(stErro);

        a = fpPosPrinter->TxRx(b({0x10, 0x04, 0x04}), 1, 500, false);
        if (a.isEmpty()) { status.add(stErroLeitura); return; }
        // The paper sensors count only when both bits of a pair are set: 0x0C reports low paper,
        // 0x04 alone reports nothing.
        if (bit(a, 0, 2) && bit(a, 0, 3)) status.add(stPoucoPapel);
        if (bit(a, 0, 5) && bit(a, 0, 6)) status.add(stSemPapel);

        if (fpPosPrinter->TemCheque() == 1) {
            // Slip unit: waiting for a slip, top and bottom of form.
            a = fpPosPrinter->TxRx(b({0x10, 0x04, 0x05}), 1, 500, false);
            if (a.isEmpty()) { status.add(stErroLeitura); return; }
            if (bit(a, 0, 3)) status.add(stAguardandoSlip);
            if (bit(a, 0, 5)) status.add(stTOF);
            if (bit(a, 0, 6)) status.add(stBOF);
            a = fpPosPrinter->TxRx(b({0x10, 0x04, 0x08, 0x01}), 1, 500, false);
            if (a.isEmpty()) { status.add(stErroLeitura); return; }
            if (bit(a, 0, 5)) status.add(stSlip);
            if (bit(a, 0, 6)) status.add(stMICR);
        }
    } catch (...) {
        status.add(stErroLeitura);
    }
}

// Removes a single leading underscore, which the printer may put before its answers; further ones
// stay.
QString TFxEscPosEpson::semSublinhadoInicial(const QString &s)
{
    return s.startsWith(QLatin1Char('_')) ? s.mid(1) : s;
}

QString TFxEscPosEpson::LerInfo()
{
    auto pergunta = [&](int n) {
        return semSublinhadoInicial(textoResposta(fpPosPrinter->TxRx(b({0x1D, 0x49, n}), 0, 500, true)));
    };
    QString info;
    info += linhaInfo("Fabricante", pergunta(0x42));
    info += linhaInfo("Firmware", pergunta(0x41));
    info += linhaInfo("Modelo", pergunta(0x43));
    QString serial = pergunta(0x44);
    // An empty serial is asked for once more with the last argument changed; if that brings
    // nothing either, the line is left out.
    if (serial.isEmpty())
        serial = semSublinhadoInicial(textoResposta(fpPosPrinter->TxRx(b({0x1D, 0x49, 0x44}), 0, 500, false)));
    if (!serial.isEmpty()) info += linhaInfo("Serial", serial);
    const QByteArray cap = fpPosPrinter->TxRx(b({0x1D, 0x49, 0x32}), 1, 500, false);
    // Without a reply the capability lines are missing altogether, which differs from a reported
    // "0".
    if (!cap.isEmpty()) {
        auto flag = [&](int n) { return bit(cap, 0, n) ? QStringLiteral("1") : QStringLiteral("0"); };
        info += linhaInfo("Guilhotina", flag(1));
        info += linhaInfo("Cheque", flag(3));
        info += linhaInfo(" MICR", flag(3));
        info += linhaInfo("Autenticacao", flag(6));
    }
    FInfo = info;
    return info;
}

// ---------------------------------------------------------------- Diebold

TFxEscDiebold::TFxEscDiebold(IFxPosPrinterContext *owner) : TFxEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscDiebold");
    Cmd.DesligaExpandido = b({0x1B, 0x21, 0x00});
    // With these set, fonteComposta adds italic behind ESC !, and the tag list below, which
    // replaces the Epson one, no longer holds the italic tags.
    Cmd.LigaItalico = b({0x1B, 0x34});
    Cmd.DesligaItalico = b({0x1B, 0x35});
    TagsNaoSuportadas = {"<msi>", "<code128c>"};
}

QByteArray TFxEscDiebold::ComandoCodBarras(const QString &tag, const QByteArray &codigo)
{
    return codBarrasEscPos(tag, codigo, true);
}

// Alignment is sent first, and centre and right both give '1'. The remaining steps are Epson's
// with lead byte 0x1B and no model selection.
QByteArray TFxEscDiebold::ComandoQrCode(const QByteArray &codigo)
{
    const int a = fpPosPrinter->Alinhamento() != alEsquerda ? '1' : '0';
    return b({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, a}) + qrEpson(0x1B, codigo, false);
}

// Reads the two key codes as the digits of a decimal number held to 0 to 9: '0' and '7' give 7,
// '1' and '2' give 9, and letters give 0.
QByteArray TFxEscDiebold::ComandoLogo()
{
    const TFxConfigLogo &l = fpPosPrinter->ConfigLogo();
    bool ok = false;
    int n = QString(QChar(l.KeyCode1)).append(QChar(l.KeyCode2)).toInt(&ok);
    if (!ok) n = 0;
    n = clampInt(n, 0, 9);
    return b({0x1D, 0x30, 0x39, n});
}

// Asks the device nothing; the manufacturer is the only line.
QString TFxEscDiebold::LerInfo()
{
    FInfo = linhaInfo("Fabricante", "Diebold");
    return FInfo;
}

// ---------------------------------------------------------------- CustomPos

TFxEscCustomPos::TFxEscCustomPos(IFxPosPrinterContext *owner) : TFxEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscCustomPos");
    Cmd.CorteTotal = b({0x1B, 0x69});
    Cmd.CorteParcial = b({0x1B, 0x6D});
    // The Epson constructor has already filled these, so they are emptied here to keep its bytes
    // from being sent to this printer.
    for (QByteArray *c : {&Cmd.Beep, &Cmd.ImprimePagina, &Cmd.LigaModoPagina, &Cmd.DesligaModoPagina,
                          &Cmd.LigaItalico, &Cmd.DesligaItalico, &Cmd.LigaCondensado, &Cmd.DesligaCondensado})
        c->clear();
    TagsNaoSuportadas = QStringList{"<msi>", "</beep>"} + kTagsModoPagina;
}

// Italic is among the composed styles here because this printer takes it as bit 0x40 of the ESC !
// byte: bold italic is 0x48.
QByteArray TFxEscCustomPos::ComandoFonte(TFxPosTipoFonte tipo, bool ligar)
{
    switch (tipo) {
    case ftCondensado:
    case ftExpandido:
    case ftNegrito:
    case ftSublinhado:
    case ftAlturaDupla:
    case ftItalico: {
        TFxPosFonte f = fpPosPrinter->FonteStatus();
        f.set(tipo, ligar);
        return fonteComposta(f, true);
    }
    default: return TFxPosPrinterClass::ComandoFonte(tipo, ligar);
    }
}

// Follows the Epson steps with other values: the level is a plain number rather than an ASCII
// digit, the module is at least 2, and type 2 is sent as 0 with all others as 1.
QByteArray TFxEscCustomPos::ComandoQrCode(const QByteArray &codigo)
{
    const TFxConfigQRCode &q = fpPosPrinter->ConfigQRCode();
    QByteArray r = b({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x41, q.Tipo() == 2 ? 0 : 1});
    r += b({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, std::max(2, q.LarguraModulo())});
    r += b({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, q.ErrorLevel()});
    r += b({0x1D, 0x28, 0x6B}) + le16(codigo.size() + 3) + b({0x31, 0x50, 0x31}) + codigo;
    r += b({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x31});
    return r;
}

QByteArray TFxEscCustomPos::ComandoConfiguraModoPagina() { return {}; }

// Uses bands whatever KeyCode2 holds, unlike the Epson method.
QByteArray TFxEscCustomPos::ComandoImprimirImagemRasterStr(const QByteArray &raster, int width, int height)
{
    return imagemEmBandas(raster, width, height, true);
}

void TFxEscCustomPos::VerificarKeyCodes()
{
    const TFxConfigLogo &l = fpPosPrinter->ConfigLogo();
    if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
        throw EPosPrinterException(QStringLiteral("Custom apenas aceitas KeyCode1=1, KeyCode2=0"));
}

QString TFxEscCustomPos::LerInfo()
{
    QString info = linhaInfo("Fabricante", "CUSTOM");
    info += linhaInfo("Firmware", textoResposta(fpPosPrinter->TxRx(b({0x1D, 0x49, 0x03}), 4, 500, false)));
    const QByteArray id = fpPosPrinter->TxRx(b({0x1D, 0x49, 0x01}), 1, 500, false);
    QString modelo;
    // The cast matters where char is signed: 0x8E would be negative and never match. These two ids
    // and the pair below need a second query to tell the models apart, and an answer not in the
    // list leaves the model empty.
    if (!id.isEmpty() && (quint8(id.at(0)) == 0x8E || quint8(id.at(0)) == 0xFF)) {
        const QByteArray m = fpPosPrinter->TxRx(b({0x1D, 0x49, 0xFF}), 2, 500, false);
        if (m == b({0x02, 0x0A})) modelo = "K3";
        else if (m == b({0x02, 0x29})) modelo = "Q3X";
        else if (m == b({0x02, 0x4F})) modelo = "Q3X ETH";
    } else if (!id.isEmpty() && (id.at(0) == '_' || id.at(0) == 'e')) {
        const QByteArray m = fpPosPrinter->TxRx(b({0x1D, 0x49, 0x05}), 1, 500, false);
        if (m == b({0xBC})) modelo = "KUBE II";
        else if (m == b({0xA6})) modelo = "KUBE II ETH";
    } else {
        static const char *nomes[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",
                                        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
        // Spells out an unknown id so that control bytes stay readable: 0x02 becomes [STX] and
        // 0x41 becomes A. The table is indexed by the byte, hence the limit of 32.
        for (char c : id) {
            const quint8 u = quint8(c);
            if (u < 32) modelo += QStringLiteral("[%1]").arg(QLatin1String(nomes[u]));
            else modelo += QChar(u);
        }
    }
    info += linhaInfo("Modelo", modelo);
    const QByteArray cap = fpPosPrinter->TxRx(b({0x1D, 0x49, 0x02}), 1, 500, false);
    if (!cap.isEmpty()) info += linhaInfo("Guilhotina", bit(cap, 0, 1) ? "1" : "0");
    FInfo = info;
    return info;
}

// ---------------------------------------------------------------- Star

TFxEscPosStar::TFxEscPosStar(IFxPosPrinterContext *owner) : TFxEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscPosStar");
    Cmd.Beep = b({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05});
}

QByteArray TFxEscPosStar::ComandoImprimirImagemRasterStr(const QByteArray &raster, int width, int height)
{
    return imagemEmBandas(raster, width, height, false);
}

// ---------------------------------------------------------------- ZJiang

TFxEscZJiang::TFxEscZJiang(IFxPosPrinterContext *owner) : TFxEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscZJiang");
    // The same bytes as the inherited CorteParcial, so both cut tags give a partial cut.
    Cmd.CorteTotal = b({0x1D, 0x56, 0x01});
    Cmd.Beep = b({0x1B, 0x42, 0x01, 0x03});
    Cmd.LigaModoPagina.clear();
    Cmd.DesligaModoPagina.clear();
    Cmd.ImprimePagina.clear();
    // Adds to the inherited list, so the Epson exclusions still hold.
    TagsNaoSuportadas += kTagsModoPagina;
}

// One command carries everything. The module is capped at 8, ErrorLevel must be 0 to 3 to index
// the letters, and the length counts just the code.
QByteArray TFxEscZJiang::ComandoQrCode(const QByteArray &codigo)
{
    const TFxConfigQRCode &q = fpPosPrinter->ConfigQRCode();
    static const char niveis[] = {'L', 'M', 'Q', 'H'};
    return b({0x1B, 0x5A, 0x00, niveis[q.ErrorLevel()], std::min(8, q.LarguraModulo())}) + le16(codigo.size()) + codigo;
}

// ComandoLogo calls this only when KeyCode2 is nonzero, so a two-character key ends in this
// exception.
void TFxEscZJiang::VerificarKeyCodes()
{
    const TFxConfigLogo &l = fpPosPrinter->ConfigLogo();
    if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
        throw EPosPrinterException(ModeloStr + QStringLiteral(" apenas aceitas KeyCode1=1, KeyCode2=0"));
}

// ---------------------------------------------------------------- GPrinter

TFxEscGPrinter::TFxEscGPrinter(IFxPosPrinterContext *owner) : TFxEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscGPrinter");
    Cmd.Beep = b({0x1B, 0x42, 0x01, 0x03});
}

// ---------------------------------------------------------------- Datecs

TFxEscDatecs::TFxEscDatecs(IFxPosPrinterContext *owner) : TFxEscPosEpson(owner)
{
    ModeloStr = QStringLiteral("EscDatecs");
    Cmd.Beep = b({0x07});
}

// The module is capped at 14 and levels 0 to 3 are sent as 1 to 4. The length covers the code
// alone, without the parameters before it.
QByteArray TFxEscDatecs::ComandoQrCode(const QByteArray &codigo)
{
    const TFxConfigQRCode &q = fpPosPrinter->ConfigQRCode();
    return b({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, std::min(14, q.LarguraModulo()), q.ErrorLevel() + 1})
           + le16(codigo.size()) + codigo;
}

void TFxEscDatecs::VerificarKeyCodes()
{
    const TFxConfigLogo &l = fpPosPrinter->ConfigLogo();
    if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
        throw EPosPrinterException(ModeloStr + QStringLiteral(" apenas aceitas KeyCode1=1, KeyCode2=0"));
}

// One reply holds both texts at fixed places: the model in the first 22 characters and the
// firmware in the next 3. A shorter reply gives empty values.
QString TFxEscDatecs::LerInfo()
{
    QString info = linhaInfo("Fabricante", "Datecs");
    const QString id = QString::fromLatin1(fpPosPrinter->TxRx(b({0x1B, 0x5A}), 0, 800, false));
    info += linhaInfo("Firmware", semSublinhadoInicial(id.mid(22, 3).trimmed()));
    info += linhaInfo("Modelo", semSublinhadoInicial(id.left(22).trimmed()));
    QString serial;
    try {
        serial = semSublinhadoInicial(textoResposta(fpPosPrinter->TxRx(b({0x1B, 0x4E}), 0, 500, false)));
    } catch (const std::exception &) {
        // A failed serial query costs only the serial: its line is written empty and the rest of
        // the information survives.
        serial.clear();
    }
    info += linhaInfo("Serial", serial);
    info += linhaInfo("Guilhotina", "0");
    FInfo = info;
    return info;
}

// ---------------------------------------------------------------- ESC/P2

TFxEscEpsonP2::TFxEscEpsonP2(IFxPosPrinterContext *owner) : TFxPosPrinterClass(owner)
{
    ModeloStr = QStringLiteral("EscEpsonP2");
    // The added 0x0F is LigaCondensado, so a reset leaves the printer in condensed print, in line
    // with FonteNormal below; FonteA is what switches it off.
    Cmd.Zera = b({0x1B, 0x40, 0x0F});
    Cmd.PuloDeLinha = b({0x0A});
    Cmd.EspacoEntreLinhasPadrao = b({0x1B, 0x32});
    Cmd.EspacoEntreLinhas = b({0x1B, 0x30});
    Cmd.LigaNegrito = b({0x1B, 0x47});
    Cmd.DesligaNegrito = b({0x1B, 0x48});
    Cmd.LigaExpandido = b({0x1B, 0x57, 0x31});
    Cmd.DesligaExpandido = b({0x1B, 0x57, 0x30});
    Cmd.LigaSublinhado = b({0x1B, 0x2D, 0x01});
    Cmd.DesligaSublinhado = b({0x1B, 0x2D, 0x00});
    Cmd.LigaItalico = b({0x1B, 0x34});
    Cmd.DesligaItalico = b({0x1B, 0x35});
    Cmd.LigaCondensado = b({0x0F});
    Cmd.DesligaCondensado = b({0x12});
    Cmd.FonteNormal = b({0x0F});
    Cmd.FonteA = b({0x12});
    Cmd.FonteB = b({0x0F});
    // This constructor sets no commands for alignment, inverted print, cuts or the beep, so their
    // tags are listed along with the barcode ones.
    TagsNaoSuportadas = {"<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>", "<code93>",
                         "<code128>", "<upca>", "<upce>", "<codabar>", "<msi>", "<code128a>", "<code128b>",
                         "<code128c>", "<qrcode>", "<ad>", "<ae>", "<ce>", "<in>", "</in>", "</corte_parcial>",
                         "</corte_total>", "<logo_imprimir>", "</abre_gaveta>", "<abre_gaveta>", "</beep>", "<mp>"};
}
