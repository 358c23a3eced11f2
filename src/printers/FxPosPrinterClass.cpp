/*
 * Supplies the neutral command set and the byte builders that printer families can share.
 * CriarComandosPosPrinter picks the object for a model, and the tag decoder then asks it for bytes
 * through its virtual methods. The answers draw on the fixed strings in Cmd, empty at first except
 * for the two feeds, and on settings read from the owner at each call. The owner is held by plain
 * pointer and must outlive the object.
 */
#include "printers/FxPosPrinterClass.h"

#include "printers/FxEscBematech.h"
#include "printers/FxEscDaruma.h"
#include "printers/FxEscPosEpson.h"

#include <algorithm>

using PosBytes::b;
using PosBytes::byte;
using PosBytes::le16;

namespace {
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }
}

// The two feeds are set last because the loop empties them as well. A new field has to join the
// list, or it would keep its old bytes when a filled set is cleared again.
void TFxPosComandos::Clear()
{
    for (QByteArray *c : {&Zera, &EspacoEntreLinhas, &EspacoEntreLinhasPadrao, &LigaNegrito, &DesligaNegrito,
                          &LigaExpandido, &DesligaExpandido, &LigaAlturaDupla, &DesligaAlturaDupla, &LigaSublinhado,
                          &DesligaSublinhado, &LigaItalico, &DesligaItalico, &LigaCondensado, &DesligaCondensado,
                          &LigaInvertido, &DesligaInvertido, &FonteNormal, &FonteA, &FonteB, &AlinhadoEsquerda,
                          &AlinhadoDireita, &AlinhadoCentro, &Beep, &CorteTotal, &CorteParcial, &PuloDeLinha,
                          &PuloDePagina, &LigaModoPagina, &DesligaModoPagina, &ImprimePagina})
        c->clear();
    PuloDeLinha = QByteArray(1, '\x0A');
    PuloDePagina = QByteArray(1, '\x0C');
}

TFxPosPrinterClass::TFxPosPrinterClass(IFxPosPrinterContext *owner) : fpPosPrinter(owner)
{
    // With the style strings empty, condensed and expanded text keeps its normal width, so the
    // struct's 0.75 and 2.0 would misstate it here.
    RazaoColunaFonte.Condensada = 1.0;
    RazaoColunaFonte.Expandida = 1.0;
}

void TFxPosPrinterClass::AntesDecodificar(QByteArray &) {}
void TFxPosPrinterClass::AdicionarBlocoResposta(const QByteArray &) {}
void TFxPosPrinterClass::DepoisDecodificar(QByteArray &) {}
// False sends the tag decoder on to its own handling. True replaces that handling whole, including
// its updates of the owner's font status and alignment.
bool TFxPosPrinterClass::TraduzirTag(const QString &, QByteArray &) { return false; }
bool TFxPosPrinterClass::TraduzirTagBloco(const QString &, const QByteArray &, QByteArray &) { return false; }
QByteArray TFxPosPrinterClass::ComandoCodBarras(const QString &, const QByteArray &codigo) { return codigo; }
QByteArray TFxPosPrinterClass::ComandoQrCode(const QByteArray &codigo) { return codigo; }

QByteArray TFxPosPrinterClass::ComandoEspacoEntreLinhas(quint8 espacos)
{
    if (espacos == 0) return Cmd.EspacoEntreLinhasPadrao;
    // Without a prefix the spacing byte would go out alone, as a stray character, so nothing is
    // sent.
    if (Cmd.EspacoEntreLinhas.isEmpty()) return {};
    return Cmd.EspacoEntreLinhas + PosBytes::byte(espacos);
}

QByteArray TFxPosPrinterClass::ComandoPaginaCodigo(TFxPosPaginaCodigo) { return {}; }
QByteArray TFxPosPrinterClass::ComandoGaveta(int) { return {}; }

// Both parts are virtual calls, so a family that overrides just one of them still gets its own
// bytes here.
QByteArray TFxPosPrinterClass::ComandoInicializa()
{
    return ComandoEspacoEntreLinhas(fpPosPrinter->EspacoEntreLinhas())
           + ComandoPaginaCodigo(fpPosPrinter->PaginaDeCodigo());
}

// Each line is a space and a feed: 2 gives 20 0A 20 0A with the default feed. Zero or a negative
// count gives nothing.
QByteArray TFxPosPrinterClass::ComandoPuloLinhas(int nLinhas)
{
    QByteArray r;
    for (int i = 0; i < nLinhas; ++i) r += ' ' + Cmd.PuloDeLinha;
    return r;
}

// Font B has no off string of its own: switching it off selects font A. ftNormal gives no bytes.
QByteArray TFxPosPrinterClass::ComandoFonte(TFxPosTipoFonte tipo, bool ligar)
{
    switch (tipo) {
    case ftCondensado: return ligar ? Cmd.LigaCondensado : Cmd.DesligaCondensado;
    case ftExpandido: return ligar ? Cmd.LigaExpandido : Cmd.DesligaExpandido;
    case ftNegrito: return ligar ? Cmd.LigaNegrito : Cmd.DesligaNegrito;
    case ftSublinhado: return ligar ? Cmd.LigaSublinhado : Cmd.DesligaSublinhado;
    case ftInvertido: return ligar ? Cmd.LigaInvertido : Cmd.DesligaInvertido;
    case ftItalico: return ligar ? Cmd.LigaItalico : Cmd.DesligaItalico;
    case ftFonteB: return ligar ? Cmd.FonteB : Cmd.FonteA;
    case ftAlturaDupla: return ligar ? Cmd.LigaAlturaDupla : Cmd.DesligaAlturaDupla;
    case ftNormal: break;
    }
    return {};
}

QByteArray TFxPosPrinterClass::ComandoConfiguraModoPagina() { return {}; }
QByteArray TFxPosPrinterClass::ComandoPosicionaModoPagina(QPoint) { return {}; }
void TFxPosPrinterClass::Configurar() { fpPosPrinter->LimparOnEnviarStringDevice(); }
void TFxPosPrinterClass::LerStatus(TFxPosPrinterStatus &) {}
QString TFxPosPrinterClass::LerInfo() { return {}; }
QByteArray TFxPosPrinterClass::ComandoImprimirImagemRasterStr(const QByteArray &, int, int) { return {}; }
QByteArray TFxPosPrinterClass::ComandoLogo() { return {}; }

QString TFxPosPrinterClass::linhaInfo(const QString &nome, const QString &valor)
{
    return nome + QLatin1Char('=') + valor + QStringLiteral("\r\n");
}

QByteArray TFxPosPrinterClass::codBarrasEscPos(const QString &tagIn, const QByteArray &codigoIn, bool semPrefixo128)
{
    QString tag = tagIn.toLower();
    // Folding the subsets into one also keeps code128c from being packed in pairs below, so its
    // digits go out as characters.
    if (semPrefixo128 && (tag == "<code128a>" || tag == "<code128b>" || tag == "<code128c>")) tag = "<code128>";
    int m = 0;
    QByteArray prefixo;
    bool empacotar = false;
    if (tag == "<upca>") m = 65;
    else if (tag == "<upce>") m = 66;
    else if (tag == "<ean13>") m = 67;
    else if (tag == "<ean8>") m = 68;
    else if (tag == "<code39>") m = 69;
    else if (tag == "<inter>") m = 70;
    else if (tag == "<codabar>") m = 71;
    else if (tag == "<code93>") m = 72;
    else if (tag == "<code128>" || tag == "<code128b>") { m = 73; prefixo = "{B"; }
    else if (tag == "<code128a>") { m = 73; prefixo = "{A"; }
    else if (tag == "<code128c>") { m = 73; prefixo = "{C"; empacotar = true; }
    else if (tag == "<msi>") m = 82;
    else return codigoIn;

    QByteArray codigo = codigoIn;
    // A code that already starts with a brace brings its own marker and is passed on unpacked and
    // without a second one.
    if (!prefixo.isEmpty() && !codigo.startsWith('{')) {
        if (empacotar) {
            QByteArray digitos = codigo;
            // Subset C holds two digits per byte, so an odd count gets a leading zero: 12345
            // becomes 012345, then the bytes 1, 23 and 45. The arithmetic needs pure digits;
            // PrepararCodigoBarras drops everything else for this tag.
            if (digitos.size() % 2) digitos.prepend('0');
            QByteArray pacote;
            for (int i = 0; i + 1 < digitos.size(); i += 2)
                pacote.append(char((digitos.at(i) - '0') * 10 + (digitos.at(i + 1) - '0')));
            codigo = pacote;
        }
        codigo.prepend(prefixo);
        // The length goes in one byte: the subset marker must not push the code past 255 bytes.
        if (codigo.size() > 255) codigo.truncate(255);
    }
    const TFxConfigBarras &cb = fpPosPrinter->ConfigBarras();
    // Zero takes the default, 2 or 50. Other values are pulled into range: a width of 9 becomes 4,
    // a height of 300 becomes 255, the most its byte can hold.
    const int w = cb.LarguraLinha == 0 ? 2 : clampInt(cb.LarguraLinha, 1, 4);
    const int h = cb.Altura == 0 ? 50 : clampInt(cb.Altura, 1, 255);
    const int hri = cb.MostrarCodigo ? 2 : 0;
    QByteArray r = b({0x1D, 0x77, w, 0x1D, 0x68, h, 0x1D, 0x48, hri, 0x1D, 0x6B, m});
    if (semPrefixo128 && m == 73) {
        // The subset marker is dropped again and the length is that of the code as handed over.
        if (codigo.size() >= 2 && codigo.at(0) == '{' && !codigoIn.startsWith('{')) codigo = codigo.mid(2);
        r += byte(codigoIn.size()) + codigo;
        return r;
    }
    // The length counts the marker too: ten characters of subset B go out with a length of 12.
    r += byte(codigo.size()) + codigo;
    return r;
}

QByteArray TFxPosPrinterClass::imagemEmBandas(const QByteArray &raster, int width, int height, bool comLF)
{
    QByteArray r = ComandoEspacoEntreLinhas(16);
    const int bytesLinha = (width + 7) / 8;
    auto ponto = [&](int x, int y) -> bool {
        // Rows below the image, and bytes that a short raster lacks, read as blank.
        if (y >= height) return false;
        const int idx = y * bytesLinha + x / 8;
        return idx < raster.size() && (quint8(raster.at(idx)) >> (7 - x % 8)) & 1;
    };
    // Rows are turned into columns here: each column sends three bytes, top dot in the high bit. A
    // height of 30 gives two bands, the second with 18 blank rows at its foot.
    for (int topo = 0; topo < height; topo += 24) {
        r += b({0x1B, 0x2A, 0x21}) + le16(width);
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < 3; ++k) {
                int v = 0;
                for (int bitN = 0; bitN < 8; ++bitN)
                    if (ponto(x, topo + k * 8 + bitN)) v |= 0x80 >> bitN;
                r += char(v);
            }
        }
        if (comLF) r += Cmd.PuloDeLinha;
    }
    // Sent again because the spacing set at the top would otherwise hold for the text that
    // follows.
    r += ComandoEspacoEntreLinhas(fpPosPrinter->EspacoEntreLinhas());
    return r;
}

// A model added without a case here would end in the base class, as the text and external ones do.
// The caller owns the result.
std::unique_ptr<TFxPosPrinterClass> CriarComandosPosPrinter(TFxPosPrinterModelo modelo, IFxPosPrinterContext *owner)
{
    switch (modelo) {
    case ppEscPosEpson: return std::make_unique<TFxEscPosEpson>(owner);
    case ppEscBematech: return std::make_unique<TFxEscBematech>(owner);
    case ppEscDaruma: return std::make_unique<TFxEscDaruma>(owner);
    case ppEscVox: return std::make_unique<TFxEscElgin>(owner);
    case ppEscDiebold: return std::make_unique<TFxEscDiebold>(owner);
    case ppEscEpsonP2: return std::make_unique<TFxEscEpsonP2>(owner);
    case ppCustomPos: return std::make_unique<TFxEscCustomPos>(owner);
    case ppEscPosStar: return std::make_unique<TFxEscPosStar>(owner);
    case ppEscZJiang: return std::make_unique<TFxEscZJiang>(owner);
    case ppEscGPrinter: return std::make_unique<TFxEscGPrinter>(owner);
    case ppEscDatecs: return std::make_unique<TFxEscDatecs>(owner);
    case ppTexto:
    case ppExterno: break;
    }
    return std::make_unique<TFxPosPrinterClass>(owner);
}
