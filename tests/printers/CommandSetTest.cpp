/*
 * Drives the printer command classes against a fake context and compares what they produce
 * (command bytes, model names, error messages, status flags and identification text) with tables
 * of expected values. A row fills a new TFakePosContext, passes its address to the command object
 * for the row's model, makes one or more calls and compares the result. The context is shared
 * state in both directions: the commands read fonts, sizes and scripted answers from it, and some
 * calls write back to it, so a context reused between rows could carry one row's changes into the
 * next. The context is declared before the command object, which keeps a pointer to it valid until
 * that object is gone.
 */
#include "FakePosContext.h"
#include "printers/FxEscDaruma.h"
#include "printers/FxPosPrinterClass.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

using Setup = std::function<void(TFakePosContext &)>;
using Call = std::function<QByteArray(TFxPosPrinterClass &)>;

// One row of the byte table. It is an aggregate filled by position, so a field added or moved here
// shifts the meaning of the values in the rows of casos().
struct CmdCase {
    const char *name;
    TFxPosPrinterModelo modelo;
    // Runs before the command object is created, so a setting takes effect whether it is read on
    // construction or during the call.
    Setup setup;
    // Returns the bytes by value, so they stay valid whatever the command object does later.
    Call call;
    const char *hex;   // expected bytes; the code text given literally is appended as hex by the case
};

// Builds a payload of a chosen length; the content is irrelevant where it is used, since that test
// looks at the length, module and level bytes in front of it.
QByteArray qrData(int n) { return QByteArray(n, 'A'); }

// A do-nothing setup for rows that use the context as constructed. The test calls setup without a
// check, and an empty std::function would throw there.
const Setup nada = [](TFakePosContext &) {};

// Builds the table from small factories that return a Setup or a Call. Image rows need the most
// decoding: for the band form, the two pixel rows 80 80 become columns of three bytes each, so the
// first column has its top two dots set (C0 00 00) and the second is blank (00 00 00). In the
// graphic buffer form the length 0C 00 is 12: ten parameter bytes plus the two image bytes.
std::vector<CmdCase> casos()
{
    // The inner lambdas here capture by value because they run after casos() has returned; a
    // reference to t or on would dangle by then.
    auto fonte = [](TFxPosTipoFonte t, bool on) { return [=](TFxPosPrinterClass &c) { return c.ComandoFonte(t, on); }; };
    // Captures bare pointers, so pass string literals, which outlive the table. For Epson code128c
    // the odd "12345" is padded to 01 23 45 and packed as 01 17 2D; the length 05 also counts the
    // prefix 7B 43. Diebold sends the same five digits unpacked, again with length 05. Heights are
    // limited per family: 300 becomes FF on Epson and C8 on Daruma, and 10 becomes 32 on Daruma.
    auto barras = [](const char *tag, const char *code) {
        return [=](TFxPosPrinterClass &c) { return c.ComandoCodBarras(tag, code); };
    };
    // Lengths go low byte first, and what they count differs by family. For "AB" Epson sends 05
    // 00, the three bytes 31 50 30 plus two of data; Daruma sends 04 00, two more than the data;
    // ZJiang sends 02 00, the data alone. Module widths are limited too: 12 comes out as 08 on
    // ZJiang, 16 as 0E on Datecs and 9 as 07 on Daruma.
    auto qr = [](QByteArray code) { return [=](TFxPosPrinterClass &c) { return c.ComandoQrCode(code); }; };
    // Families encode the drawer number differently: Epson changes one parameter (00 or 01), while
    // Bematech changes the command itself (1B 76 or 1B 80). The pulse time comes from the context,
    // so a TempoON of 250 is expected as FA.
    auto gaveta = [](int n) { return [=](TFxPosPrinterClass &c) { return c.ComandoGaveta(n); }; };
    // The key codes in the context decide the form. On Epson 48 48 gives the 1D 28 4C command,
    // while a second code of 0 gives 1C 70, where '1' and 1 both mean logo 01. Diebold and
    // Bematech join the two digits into a number: '0' '5' is 05, and '4' '2' is 42, which Diebold
    // limits to 09. Scale factors 2 and 2 turn the last Epson byte into 03.
    auto logo = [](TFxPosPrinterClass &c) { return c.ComandoLogo(); };
    // A page the family has no command for must give empty bytes, not a fallback: pcUTF8 on Epson
    // and pc1252 on Bematech expect "".
    auto pagina = [](TFxPosPaginaCodigo p) { return [=](TFxPosPrinterClass &c) { return c.ComandoPaginaCodigo(p); }; };
    // The result depends on the context as well as the model: on Epson a line spacing of 40
    // appears as 1B 33 28, followed by the code page command.
    auto init = [](TFxPosPrinterClass &c) { return c.ComandoInicializa(); };
    // Reads a field of the Cmd table through a pointer to member instead of calling a method, so
    // these rows check fixed command strings. The deduced return type is a plain QByteArray, hence
    // a copy.
    auto cmd = [](QByteArray TFxPosComandos::*m) { return [=](TFxPosPrinterClass &c) { return c.Cmd.*m; }; };
    // Gives a Setup, not a Call, so it goes in the third column. The parameters are int, so a
    // character such as '1' arrives as its code 49, which is not the same input as the number 1.
    auto keys = [](int k1, int k2) { return [=](TFakePosContext &x) { x.logo.KeyCode1 = k1; x.logo.KeyCode2 = k2; }; };

    // In the Epson style rows 1B 21 carries a whole set of style bits, so styles already on in the
    // context must reappear: condensado 01 plus negrito 08 gives 09, and 01 + 10 + 20 + 80 gives
    // B1. Turning expandido off while the context still holds it must leave 08, negrito alone.
    // Invertido has no bit in that byte and follows as 1D 42 01. Custom puts itálico in the byte
    // as 40, so with negrito it is 48.
    return {
        // ---- base
        {"texto sem bytes de código", ppTexto, nada, barras("<ean13>", "789"), "37 38 39"},
        {"texto pulo de linhas", ppTexto, nada, [](TFxPosPrinterClass &c) { return c.ComandoPuloLinhas(2); }, "20 0A 20 0A"},
        {"texto espaço sem comando", ppTexto, nada, [](TFxPosPrinterClass &c) { return c.ComandoEspacoEntreLinhas(40); }, ""},
        // ---- Epson styles
        {"epson negrito sobre condensado", ppEscPosEpson, [](TFakePosContext &x) { x.fonte.add(ftCondensado); },
         fonte(ftNegrito, true), "1B 21 09"},
        {"epson todos os bits", ppEscPosEpson,
         [](TFakePosContext &x) { x.fonte.add(ftExpandido).add(ftAlturaDupla).add(ftSublinhado); }, fonte(ftCondensado, true),
         "1B 21 B1"},
        {"epson desliga expandido", ppEscPosEpson, [](TFakePosContext &x) { x.fonte.add(ftExpandido).add(ftNegrito); },
         fonte(ftExpandido, false), "1B 21 08"},
        {"epson invertido como sufixo", ppEscPosEpson, [](TFakePosContext &x) { x.fonte.add(ftInvertido); },
         fonte(ftNegrito, true), "1B 21 08 1D 42 01"},
        {"epson fonte B pela tabela", ppEscPosEpson, nada, fonte(ftFonteB, true), "1B 4D 01"},
        {"epson invertido pela tabela", ppEscPosEpson, nada, fonte(ftInvertido, false), "1D 42 00"},
        {"epson beep", ppEscPosEpson, nada, cmd(&TFxPosComandos::Beep), "1B 28 41 05 00 61 64 01 32 32"},
        {"epson corte parcial", ppEscPosEpson, nada, cmd(&TFxPosComandos::CorteParcial), "1D 56 01"},
        // ---- Epson barcodes
        {"epson code128c empacotado", ppEscPosEpson, nada, barras("<code128c>", "12345"),
         "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 7B 43 01 17 2D"},
        {"epson code128 com prefixo B", ppEscPosEpson, nada, barras("<code128>", "AB"),
         "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 7B 42 41 42"},
        {"epson code128a com prefixo A", ppEscPosEpson, nada, barras("<code128a>", "AB"),
         "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 7B 41 41 42"},
        {"epson prefixo já presente", ppEscPosEpson, nada, barras("<code128>", "{CAB"),
         "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 7B 43 41 42"},
        {"epson largura 9 altura 0", ppEscPosEpson, [](TFakePosContext &x) { x.barras.LarguraLinha = 9; },
         barras("<ean13>", "1"), "1D 77 04 1D 68 32 1D 48 00 1D 6B 43 01 31"},
        {"epson HRI e altura 300", ppEscPosEpson,
         [](TFakePosContext &x) { x.barras.MostrarCodigo = true; x.barras.Altura = 300; x.barras.LarguraLinha = 3; },
         barras("<upca>", "1"), "1D 77 03 1D 68 FF 1D 48 02 1D 6B 41 01 31"},
        {"epson msi", ppEscPosEpson, nada, barras("<msi>", "1"), "1D 77 02 1D 68 32 1D 48 00 1D 6B 52 01 31"},
        {"epson std sem simbologia", ppEscPosEpson, nada, barras("<std>", "12"), "31 32"},
        // ---- Epson QR, code pages, drawer, logo, page mode
        {"epson qr", ppEscPosEpson, nada, qr("AB"),
         "1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 04 1D 28 6B 03 00 31 45 30 "
         "1D 28 6B 05 00 31 50 30 41 42 1D 28 6B 03 00 31 51 30"},
        {"epson pc850", ppEscPosEpson, nada, pagina(pc850), "1B 74 02"},
        {"epson pc852", ppEscPosEpson, nada, pagina(pc852), "1B 74 12"},
        {"epson pc1252", ppEscPosEpson, nada, pagina(pc1252), "1B 74 10"},
        {"epson utf8 sem comando", ppEscPosEpson, nada, pagina(pcUTF8), ""},
        {"epson inicializa", ppEscPosEpson, [](TFakePosContext &x) { x.espaco = 40; }, init, "1B 33 28 1B 74 02"},
        {"epson gaveta 1", ppEscPosEpson, nada, gaveta(1), "1B 70 00 32 C8"},
        {"epson gaveta 2", ppEscPosEpson, nada, gaveta(2), "1B 70 01 32 C8"},
        {"epson logo kc 48 48", ppEscPosEpson, keys(48, 48), logo, "1D 28 4C 06 00 30 45 30 30 01 01"},
        {"epson logo kc '1' 0", ppEscPosEpson, keys('1', 0), logo, "1C 70 01 00"},
        {"epson logo fatores", ppEscPosEpson, [](TFakePosContext &x) { x.logo.KeyCode1 = 1; x.logo.KeyCode2 = 0; x.logo.FatorX = 2; x.logo.FatorY = 2; },
         logo, "1C 70 01 03"},
        {"epson modo página", ppEscPosEpson,
         [](TFakePosContext &x) {
             // The command sends these values in another order: the 10 and 20 come first as 0A 00
             // 14 00, then 300 and 200 as 2C 01 C8 00, low byte first (300 is 012C). The closing
             // 30 is the line spacing and goes out earlier, as 1B 33 1E.
             x.modoPagina = {300, 200, 10, 20, dirTopoParaBaixo, 30};
         },
         [](TFxPosPrinterClass &c) { return c.ComandoConfiguraModoPagina(); },
         "1B 54 03 1B 33 1E 1B 57 0A 00 14 00 2C 01 C8 00"},
        {"epson posição", ppEscPosEpson, nada, [](TFxPosPrinterClass &c) { return c.ComandoPosicionaModoPagina({258, 3}); },
         "1B 24 02 01 1D 24 03 00"},
        {"epson imagem no buffer gráfico", ppEscPosEpson, nada,
         [](TFxPosPrinterClass &c) { return c.ComandoImprimirImagemRasterStr(hx("FF 80"), 8, 2); },
         "1D 28 4C 0C 00 30 70 30 01 01 31 08 00 02 00 FF 80 1D 28 4C 02 00 30 32"},
        {"epson imagem em bandas", ppEscPosEpson, keys(1, 0),
         [](TFxPosPrinterClass &c) { return c.ComandoImprimirImagemRasterStr(hx("80 80"), 2, 2); },
         "1B 33 10 1B 2A 21 02 00 C0 00 00 00 00 00 0A 1B 32"},
        // ---- derived Epson families
        {"diebold code128c sem prefixo", ppEscDiebold, nada, barras("<code128c>", "12345"),
         "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 31 32 33 34 35"},
        {"diebold qr", ppEscDiebold, [](TFakePosContext &x) { x.alinhamento = alCentro; }, qr("A"),
         "1B 28 6B 03 00 31 42 31 1B 28 6B 03 00 31 43 04 1B 28 6B 03 00 31 45 30 1B 28 6B 04 00 31 50 30 41 "
         "1B 28 6B 03 00 31 51 30"},
        {"diebold logo 05", ppEscDiebold, keys('0', '5'), logo, "1D 30 39 05"},
        {"diebold logo limitado a 9", ppEscDiebold, keys('4', '2'), logo, "1D 30 39 09"},
        {"diebold logo não numérico", ppEscDiebold, nada, logo, "1D 30 39 00"},
        {"diebold itálico", ppEscDiebold, nada, fonte(ftItalico, true), "1B 34"},
        {"custom itálico no byte", ppCustomPos, [](TFakePosContext &x) { x.fonte.add(ftNegrito); }, fonte(ftItalico, true),
         "1B 21 48"},
        {"custom qr", ppCustomPos, [](TFakePosContext &x) { x.qr.setLarguraModulo(1); x.qr.setErrorLevel(3); }, qr("A"),
         "1D 28 6B 03 00 31 41 00 1D 28 6B 03 00 31 42 02 1D 28 6B 03 00 31 45 03 1D 28 6B 04 00 31 50 31 41 "
         "1D 28 6B 03 00 31 51 31"},
        {"custom corte", ppCustomPos, nada, cmd(&TFxPosComandos::CorteTotal), "1B 69"},
        {"custom beep vazio", ppCustomPos, nada, cmd(&TFxPosComandos::Beep), ""},
        {"custom modo página vazio", ppCustomPos, nada, [](TFxPosPrinterClass &c) { return c.ComandoConfiguraModoPagina(); }, ""},
        {"custom logo 1C 70", ppCustomPos, keys(1, 0), logo, "1C 70 01 00"},
        {"star beep", ppEscPosStar, nada, cmd(&TFxPosComandos::Beep), "1B 1D 07 01 02 05"},
        {"star bandas sem LF", ppEscPosStar, keys(48, 48),
         [](TFxPosPrinterClass &c) { return c.ComandoImprimirImagemRasterStr(hx("80"), 1, 1); },
         "1B 33 10 1B 2A 21 01 00 80 00 00 1B 32"},
        {"zjiang qr L módulo 8", ppEscZJiang, [](TFakePosContext &x) { x.qr.setLarguraModulo(12); }, qr("AB"),
         "1B 5A 00 4C 08 02 00 41 42"},
        {"zjiang corte total", ppEscZJiang, nada, cmd(&TFxPosComandos::CorteTotal), "1D 56 01"},
        {"zjiang beep", ppEscZJiang, nada, cmd(&TFxPosComandos::Beep), "1B 42 01 03"},
        {"gprinter beep", ppEscGPrinter, nada, cmd(&TFxPosComandos::Beep), "1B 42 01 03"},
        {"datecs qr", ppEscDatecs, [](TFakePosContext &x) { x.qr.setLarguraModulo(16); x.qr.setErrorLevel(2); }, qr("A"),
         "1D 53 00 1D 51 06 0E 03 01 00 41"},
        {"datecs beep", ppEscDatecs, nada, cmd(&TFxPosComandos::Beep), "07"},
        {"epson p2 negrito", ppEscEpsonP2, nada, fonte(ftNegrito, true), "1B 47"},
        {"epson p2 zera", ppEscEpsonP2, nada, cmd(&TFxPosComandos::Zera), "1B 40 0F"},
        {"epson p2 sem código de barras", ppEscEpsonP2, nada, barras("<ean13>", "1"), "31"},
        // ---- Bematech
        {"bematech inicializa", ppEscBematech, nada, init, "1D F9 20 00 1B 32 1B 74 02"},
        {"bematech pc860", ppEscBematech, nada, pagina(pc860), "1B 74 04"},
        {"bematech utf8", ppEscBematech, nada, pagina(pcUTF8), "1B 74 08"},
        {"bematech 1252 sem comando", ppEscBematech, nada, pagina(pc1252), ""},
        {"bematech negrito", ppEscBematech, [](TFakePosContext &x) { x.fonte.add(ftCondensado); }, fonte(ftNegrito, true), "1B 45"},
        {"bematech fonte normal", ppEscBematech, nada, cmd(&TFxPosComandos::FonteNormal), "1B 21 00 1B 48 1B 35"},
        {"bematech gaveta 2", ppEscBematech, nada, gaveta(2), "1B 80 C8"},
        {"bematech gaveta 1", ppEscBematech, [](TFakePosContext &x) { x.gaveta.TempoON = 250; }, gaveta(1), "1B 76 FA"},
        {"bematech logo 48 49", ppEscBematech, keys(48, 49), logo, "1C 70 01 00"},
        {"bematech logo não numérico", ppEscBematech, nada, logo, "1C 70 01 00"},
        {"bematech logo kc2 0", ppEscBematech, [](TFakePosContext &x) { x.logo.KeyCode1 = '3'; x.logo.KeyCode2 = 0; x.logo.FatorY = 2; },
         logo, "1C 70 03 02"},
        {"bematech qr", ppEscBematech, [](TFakePosContext &x) { x.qr.setErrorLevel(1); }, qr("AB"),
         "1D 6B 51 01 08 00 01 02 00 41 42"},
        {"bematech code128 sem subset", ppEscBematech, nada, barras("<code128b>", "AB"),
         "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 02 41 42"},
        {"bematech corte total", ppEscBematech, nada, cmd(&TFxPosComandos::CorteTotal), "1B 77"},
        {"bematech beep", ppEscBematech, nada, cmd(&TFxPosComandos::Beep), "1B 28 41 04 00 01 02 01 00"},
        {"elgin gaveta", ppEscVox, nada, gaveta(2), "1B 76 6E C8"},
        {"elgin qr", ppEscVox, [](TFakePosContext &x) { x.qr.setErrorLevel(2); }, qr("AB"),
         "1D 6F 00 04 00 02 1D 6B 0B 51 41 2C 41 42 00"},
        // ---- Daruma
        {"daruma inicializa sem configurar", ppEscDaruma, nada, init,
         "1B C6 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 31 "
         "58 58 58 58 58 58 58 58 58 1B 32"},
        {"daruma barras largura 0 altura 300", ppEscDaruma, [](TFakePosContext &x) { x.barras.Altura = 300; },
         barras("<ean13>", "12"), "1B 62 01 02 C8 00 31 32 00"},
        {"daruma barras largura 9 altura 10 HRI", ppEscDaruma,
         [](TFakePosContext &x) { x.barras.LarguraLinha = 9; x.barras.Altura = 10; x.barras.MostrarCodigo = true; },
         barras("<code128c>", "1"), "1B 62 05 05 32 01 31 00"},
        {"daruma barras code11", ppEscDaruma, nada, barras("<code11>", "1"), "1B 62 0B 02 32 00 31 00"},
        {"daruma qr nível 0", ppEscDaruma, nada, qr("AB"), "1B 81 04 00 04 00 41 42"},
        {"daruma qr H módulo 9", ppEscDaruma, [](TFakePosContext &x) { x.qr.setErrorLevel(3); x.qr.setLarguraModulo(9); },
         qr("A"), "1B 81 03 00 07 48 41"},
        {"daruma logo", ppEscDaruma, nada, logo, "16 08 16 09"},
        {"daruma gaveta", ppEscDaruma, nada, gaveta(2), "1B 70"},
        {"daruma altura dupla", ppEscDaruma, nada, fonte(ftAlturaDupla, true), "1B 77 01"},
        {"daruma itálico", ppEscDaruma, nada, fonte(ftItalico, false), "1B 34 00"},
        {"daruma alinhamento", ppEscDaruma, nada, cmd(&TFxPosComandos::AlinhadoCentro), "1B 6A 01"},
        {"daruma corte parcial", ppEscDaruma, nada, cmd(&TFxPosComandos::CorteParcial), "1B 6D"},
        {"daruma sem raster", ppEscDaruma, nada,
         [](TFxPosPrinterClass &c) { return c.ComandoImprimirImagemRasterStr(hx("FF"), 8, 1); }, ""},
    };
}

// Runs the rows of casos() one by one. EXPECT rather than ASSERT lets the remaining rows run after
// a mismatch, and the row name says which one failed.
TEST(CommandSet, BytesOfEveryFamily)
{
    for (const CmdCase &c : casos()) {
        TFakePosContext ctx;
        c.setup(ctx);
        auto cs = CriarComandosPosPrinter(c.modelo, &ctx);
        // The expected text is turned into bytes and back, so both sides are formatted by the same
        // function and the failure message shows readable hex.
        EXPECT_EQ(toHex(c.call(*cs)), toHex(hx(c.hex))) << c.name;
    }
}

// Checks the facts a command object has right after creation, before any command is asked for: its
// name, the condensed font ratio and the tags it does not support.
TEST(CommandSet, ModelNamesRatiosAndUnsupportedTags)
{
    struct Row { TFxPosPrinterModelo m; const char *nome; double cond; QStringList tags; };
    // Shared by Custom and ZJiang, which list the page mode tags one by one; the Bematech, Elgin
    // and Daruma rows list just the opening "<mp>".
    const QStringList mp = {"<mp>", "</mp>", "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>", "<mp_topo>",
                            "<mp_largura>", "<mp_altura>", "<mp_espaco>", "</mp_configurar>"};
    const std::vector<Row> rows = {
        {ppTexto, "Texto", 1.0, {}},
        {ppEscPosEpson, "EscPosEpson", 0.75, {"<msi>", "<i>", "</i>"}},
        {ppEscDiebold, "EscDiebold", 0.75, {"<msi>", "<code128c>"}},
        {ppCustomPos, "EscCustomPos", 0.75, QStringList{"<msi>", "</beep>"} + mp},
        {ppEscZJiang, "EscZJiang", 0.75, QStringList{"<msi>", "<i>", "</i>"} + mp},
        {ppEscPosStar, "EscPosStar", 0.75, {"<msi>", "<i>", "</i>"}},
        {ppEscGPrinter, "EscGPrinter", 0.75, {"<msi>", "<i>", "</i>"}},
        {ppEscDatecs, "EscDatecs", 0.75, {"<msi>", "<i>", "</i>"}},
        {ppEscBematech, "EscBematech", 0.75, {"<msi>", "<code128c>", "<mp>"}},
        {ppEscVox, "EscElgin", 0.75, {"<msi>", "<code128c>", "<mp>"}},
        {ppEscDaruma, "EscDaruma", 0.8421, {"<code128c>", "<mp>"}},
    };
    for (const Row &r : rows) {
        TFakePosContext ctx;
        auto cs = CriarComandosPosPrinter(r.m, &ctx);
        EXPECT_EQ(cs->ModeloStr, r.nome);
        EXPECT_DOUBLE_EQ(cs->RazaoColunaFonte.Condensada, r.cond) << r.nome;
        // Both lists are copied and sorted, so the order of the tags does not matter and the
        // command object's own list stays as it was. A missing, extra or repeated tag still fails.
        QStringList got = cs->TagsNaoSuportadas, want = r.tags;
        got.sort();
        want.sort();
        EXPECT_EQ(got, want) << r.nome;
    }
    TFakePosContext ctx;
    auto p2 = CriarComandosPosPrinter(ppEscEpsonP2, &ctx);
    // For this model the test pins the number of tags and one sample instead of the full list, so
    // adding or removing a tag means changing the count here.
    EXPECT_EQ(p2->TagsNaoSuportadas.size(), 28);
    EXPECT_TRUE(p2->TagsNaoSuportadas.contains("</corte_total>"));
    TFxPosComandos limpo;
    // A value is put in first so that the check after Clear() proves it was erased. Clear() does
    // not empty everything: the line feed 0A and the form feed 0C must be there afterwards.
    limpo.Zera = "x";
    limpo.Clear();
    EXPECT_TRUE(limpo.Zera.isEmpty());
    EXPECT_EQ(limpo.PuloDeLinha, hx("0A"));
    EXPECT_EQ(limpo.PuloDePagina, hx("0C"));
}

// Checks that logo key codes a model cannot use raise EPosPrinterException with the exact message.
TEST(CommandSet, KeyCodeErrors)
{
    struct Row { TFxPosPrinterModelo m; int k1, k2; const char *erro; };
    // The accepted codes depend on the model. Epson refuses 20 and 200 as outside 32 to 126, while
    // Custom, ZJiang and Datecs refuse even codes inside that range, such as 32 32, because they
    // take just the pair 1 and 0.
    const std::vector<Row> rows = {
        {ppEscPosEpson, 48, 20, "KeyCode2 deve estar entre 32 a 126"},
        {ppEscPosEpson, 200, 48, "KeyCode1 deve estar entre 32 a 126"},
        {ppCustomPos, 48, 48, "Custom apenas aceitas KeyCode1=1, KeyCode2=0"},
        {ppEscZJiang, 32, 32, "EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0"},
        {ppEscDatecs, 32, 32, "EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0"},
    };
    for (const Row &r : rows) {
        TFakePosContext ctx;
        ctx.logo.KeyCode1 = r.k1;
        ctx.logo.KeyCode2 = r.k2;
        auto cs = CriarComandosPosPrinter(r.m, &ctx);
        // Caught by hand because the message is compared too. ADD_FAILURE records a call that did
        // not throw and lets the loop go on to the next row.
        try {
            cs->ComandoLogo();
            ADD_FAILURE() << "sem erro: " << r.erro;
        } catch (const EPosPrinterException &e) {
            EXPECT_EQ(e.message(), r.erro);
        }
    }
}

// Shows that a QR call can change the context for later ones, so both calls must use the same
// context and in this order. For 300 bytes the length is 302, or 012E, sent as 2E 01; this first
// command still carries module 03 and level 4D. Afterwards the context holds module 4, and the
// short code that follows is sent with 04.
TEST(CommandSet, DarumaLongQrRaisesModuleForLaterCodes)
{
    TFakePosContext ctx;
    ctx.qr.setLarguraModulo(3);
    auto cs = CriarComandosPosPrinter(ppEscDaruma, &ctx);
    const QByteArray primeiro = cs->ComandoQrCode(qrData(300));
    EXPECT_EQ(toHex(primeiro.left(6)), toHex(hx("1B 81 2E 01 03 4D")));
    EXPECT_EQ(ctx.qr.LarguraModulo(), 4);
    EXPECT_EQ(toHex(cs->ComandoQrCode("A").left(6)), toHex(hx("1B 81 03 00 04 00")));
}

// Status: one row per bit, answers scripted per question.
struct StatusCase {
    const char *name;
    TFxPosPrinterModelo modelo;
    // Maps the exact bytes of a question to the printer's answer. A question left out of the map
    // plays a printer that stays silent, which the rows expect to end in stErroLeitura.
    QMap<QByteArray, QByteArray> respostas;
    TFxPosPrinterStatus esperado;
    // Defaults to 0 so that rows may omit it; the cheque row sets 1 and scripts two more
    // questions, 10 04 05 and 10 04 08 01.
    int temCheque = 0;
};

// Starts from an answer that means no condition and changes what one condition needs, so a failing
// row points at one bit test.
TEST(CommandSet, StatusBits)
{
    // The three Epson questions, each with its own meaning for the same bit: bit 5 (counted from
    // 0) is stErro in the first answer but stSemPapel in the second.
    const QByteArray e1 = hx("10 04 01"), e2 = hx("10 04 02"), e4 = hx("10 04 04");
    const QByteArray ok1 = hx("16");   // drawer closed (bit 2), bit 1 and 4 always set
    const QByteArray bem = hx("1D F8 31");
    // Some conditions are signalled by a cleared bit: a second byte of 80 lacks bit 4 and means
    // drawer open, and 10 lacks bit 7 and means cover open. Two bytes are enough for the status,
    // as the shorter rows show, but one byte is a reading error.
    const QByteArray okB = hx("00 90 00 00 00");   // drawer closed (bit 4), cover closed (bit 7)
    // On the third Epson question a paper condition needs both bits of a pair: 1E has bits 2 and 3
    // and gives stPoucoPapel, 16 has bit 2 alone and gives nothing, and 72 has bits 5 and 6 and
    // gives stSemPapel. Elgin starts from 09, where clearing bit 0 (08) means off-line and
    // clearing bit 3 (01) means cover open. Daruma needs both of its answers; the second one
    // missing is a reading error.
    const std::vector<StatusCase> rows = {
        {"epson tudo ok", ppEscPosEpson, {{e1, ok1}, {e2, hx("12")}, {e4, hx("12")}}, {}},
        {"epson gaveta aberta", ppEscPosEpson, {{e1, hx("12")}, {e2, hx("12")}, {e4, hx("12")}}, {stGavetaAberta}},
        {"epson off-line", ppEscPosEpson, {{e1, hx("1E")}, {e2, hx("12")}, {e4, hx("12")}}, {stOffLine}},
        {"epson erro (1)", ppEscPosEpson, {{e1, hx("36")}, {e2, hx("12")}, {e4, hx("12")}}, {stErro}},
        {"epson imprimindo (1)", ppEscPosEpson, {{e1, hx("56")}, {e2, hx("12")}, {e4, hx("12")}}, {stImprimindo}},
        {"epson tampa", ppEscPosEpson, {{e1, ok1}, {e2, hx("16")}, {e4, hx("12")}}, {stTampaAberta}},
        {"epson imprimindo (2)", ppEscPosEpson, {{e1, ok1}, {e2, hx("1A")}, {e4, hx("12")}}, {stImprimindo}},
        {"epson sem papel (2)", ppEscPosEpson, {{e1, ok1}, {e2, hx("32")}, {e4, hx("12")}}, {stSemPapel}},
        {"epson erro (2)", ppEscPosEpson, {{e1, ok1}, {e2, hx("52")}, {e4, hx("12")}}, {stErro}},
        {"epson pouco papel", ppEscPosEpson, {{e1, ok1}, {e2, hx("12")}, {e4, hx("1E")}}, {stPoucoPapel}},
        {"epson um bit não basta", ppEscPosEpson, {{e1, ok1}, {e2, hx("12")}, {e4, hx("16")}}, {}},
        {"epson sem papel (4)", ppEscPosEpson, {{e1, ok1}, {e2, hx("12")}, {e4, hx("72")}}, {stSemPapel}},
        {"epson sem resposta", ppEscPosEpson, {{e1, ok1}}, {stErroLeitura}},
        {"epson cheque", ppEscPosEpson,
         {{e1, ok1}, {e2, hx("12")}, {e4, hx("12")}, {hx("10 04 05"), hx("08")}, {hx("10 04 08 01"), hx("20")}},
         {stAguardandoSlip, stSlip}, 1},
        {"bematech ok", ppEscBematech, {{bem, okB}}, {}},
        {"bematech imprimindo (bit 2)", ppEscBematech, {{bem, hx("04 90")}}, {stImprimindo}},
        {"bematech off-line", ppEscBematech, {{bem, hx("08 90")}}, {stOffLine}},
        {"bematech imprimindo (bit 4)", ppEscBematech, {{bem, hx("10 90")}}, {stImprimindo}},
        {"bematech pouco papel", ppEscBematech, {{bem, hx("00 92")}}, {stPoucoPapel}},
        {"bematech sem papel (bit 2)", ppEscBematech, {{bem, hx("00 94")}}, {stSemPapel}},
        {"bematech gaveta", ppEscBematech, {{bem, hx("00 80")}}, {stGavetaAberta}},
        {"bematech sem papel (bit 5)", ppEscBematech, {{bem, hx("00 B0")}}, {stSemPapel}},
        {"bematech erro", ppEscBematech, {{bem, hx("00 D0")}}, {stErro}},
        {"bematech tampa", ppEscBematech, {{bem, hx("00 10")}}, {stTampaAberta}},
        {"bematech um byte", ppEscBematech, {{bem, hx("00")}}, {stErroLeitura}},
        {"elgin ok", ppEscVox, {{hx("05"), hx("09")}}, {}},
        {"elgin off-line", ppEscVox, {{hx("05"), hx("08")}}, {stOffLine}},
        {"elgin sem papel", ppEscVox, {{hx("05"), hx("0B")}}, {stSemPapel}},
        {"elgin gaveta", ppEscVox, {{hx("05"), hx("0D")}}, {stGavetaAberta}},
        {"elgin tampa", ppEscVox, {{hx("05"), hx("01")}}, {stTampaAberta}},
        {"elgin pouco papel", ppEscVox, {{hx("05"), hx("19")}}, {stPoucoPapel}},
        {"elgin sem resposta", ppEscVox, {}, {stErroLeitura}},
        {"daruma ok", ppEscDaruma, {{hx("05"), hx("10")}, {hx("1D 05"), hx("10")}}, {}},
        {"daruma imprimindo", ppEscDaruma, {{hx("05"), hx("11")}, {hx("1D 05"), hx("10")}}, {stImprimindo}},
        {"daruma erro (05)", ppEscDaruma, {{hx("05"), hx("18")}, {hx("1D 05"), hx("10")}}, {stErro}},
        {"daruma off-line (05)", ppEscDaruma, {{hx("05"), hx("00")}, {hx("1D 05"), hx("10")}}, {stOffLine}},
        {"daruma sem papel (05)", ppEscDaruma, {{hx("05"), hx("30")}, {hx("1D 05"), hx("10")}}, {stSemPapel}},
        {"daruma tampa (05)", ppEscDaruma, {{hx("05"), hx("90")}, {hx("1D 05"), hx("10")}}, {stTampaAberta}},
        {"daruma pouco papel", ppEscDaruma, {{hx("05"), hx("10")}, {hx("1D 05"), hx("11")}}, {stPoucoPapel}},
        {"daruma sem papel (1D 05)", ppEscDaruma, {{hx("05"), hx("10")}, {hx("1D 05"), hx("12")}}, {stSemPapel}},
        {"daruma off-line (1D 05)", ppEscDaruma, {{hx("05"), hx("10")}, {hx("1D 05"), hx("18")}}, {stOffLine}},
        {"daruma tampa (1D 05)", ppEscDaruma, {{hx("05"), hx("10")}, {hx("1D 05"), hx("00")}}, {stTampaAberta}},
        {"daruma erro (1D 05)", ppEscDaruma, {{hx("05"), hx("10")}, {hx("1D 05"), hx("50")}}, {stErro}},
        {"daruma gaveta", ppEscDaruma, {{hx("05"), hx("10")}, {hx("1D 05"), hx("90")}}, {stGavetaAberta}},
        {"daruma sem segunda resposta", ppEscDaruma, {{hx("05"), hx("10")}}, {stErroLeitura}},
    };
    for (const StatusCase &r : rows) {
        TFakePosContext ctx;
        ctx.respostas = r.respostas;
        ctx.temCheque = r.temCheque;
        auto cs = CriarComandosPosPrinter(r.modelo, &ctx);
        TFxPosPrinterStatus st;
        cs->LerStatus(st);
        // Compares the whole set of flags, so a flag raised in addition to the expected one fails
        // the row as well.
        EXPECT_EQ(st.bits(), r.esperado.bits()) << r.name;
    }
    // A port that fails while asking never raises: it is a reading error.
    for (TFxPosPrinterModelo m : {ppEscPosEpson, ppEscBematech, ppEscVox, ppEscDaruma}) {
        TFakePosContext ctx;
        // Unlike an unanswered question, here the port itself fails; one model from each status
        // protocol in the table must absorb that and report it as a flag.
        ctx.falhaPorta = true;
        auto cs = CriarComandosPosPrinter(m, &ctx);
        TFxPosPrinterStatus st;
        EXPECT_NO_THROW(cs->LerStatus(st));
        EXPECT_TRUE(st.has(stErroLeitura));
    }
}

// Compares the full text of LerInfo(), so the order of the lines, the CR LF endings and the
// presence of empty values all count.
TEST(CommandSet, IdentificationLines)
{
    struct Row { const char *name; TFxPosPrinterModelo m; QMap<QByteArray, QByteArray> r; QString info; };
    // A Daruma configuration answer, read by position: '1' at index 8 gives Guilhotina=1, '2' at
    // index 11 gives 34 columns and '9' at index 39 gives CodPage=9. In the short answer row these
    // positions do not exist, so the columns fall back to 48 and the other two values stay empty.
    QByteArray e5(40, '0');
    e5[8] = '1';
    e5[11] = '2';
    e5[39] = '9';
    // Answers ending in a zero byte are built with an explicit length, since QByteArray would
    // otherwise stop at the zero and drop it; keep the count in step with the text. Epson's
    // leading byte and padding must not reach the result, so "_EPSON" becomes EPSON. A silent
    // Epson still yields empty Fabricante and Firmware lines, but the Serial and capability lines
    // are left out.
    const std::vector<Row> rows = {
        {"epson", ppEscPosEpson,
         {{hx("1D 49 42"), QByteArray("_EPSON\0", 7)}, {hx("1D 49 41"), QByteArray(" 1.05 \0", 7)},
          {hx("1D 49 43"), QByteArray("TM-T20\0", 7)}, {hx("1D 49 44"), QByteArray("X123\0", 5)}, {hx("1D 49 32"), hx("4A")}},
         "Fabricante=EPSON\r\nFirmware=1.05\r\nModelo=TM-T20\r\nSerial=X123\r\nGuilhotina=1\r\nCheque=1\r\n MICR=1\r\n"
         "Autenticacao=1\r\n"},
        {"epson sem serial nem capacidades", ppEscPosEpson, {{hx("1D 49 43"), QByteArray("TM\0", 3)}},
         "Fabricante=\r\nFirmware=\r\nModelo=TM\r\n"},
        {"diebold", ppEscDiebold, {}, "Fabricante=Diebold\r\n"},
        {"custom K3", ppCustomPos,
         {{hx("1D 49 03"), "1.00"}, {hx("1D 49 01"), hx("8E")}, {hx("1D 49 FF"), hx("02 0A")}, {hx("1D 49 02"), hx("02")}},
         "Fabricante=CUSTOM\r\nFirmware=1.00\r\nModelo=K3\r\nGuilhotina=1\r\n"},
        {"custom kube", ppCustomPos, {{hx("1D 49 01"), "e"}, {hx("1D 49 05"), hx("A6")}, {hx("1D 49 02"), hx("00")}},
         "Fabricante=CUSTOM\r\nFirmware=\r\nModelo=KUBE II ETH\r\nGuilhotina=0\r\n"},
        {"custom outro", ppCustomPos, {{hx("1D 49 01"), hx("1B")}}, "Fabricante=CUSTOM\r\nFirmware=\r\nModelo=[ESC]\r\n"},
        {"datecs", ppEscDatecs, {{hx("1B 5A"), "_DPP-250              1.2"}, {hx("1B 4E"), " S9 "}},
         "Fabricante=Datecs\r\nFirmware=1.2\r\nModelo=DPP-250\r\nSerial=S9\r\nGuilhotina=0\r\n"},
        {"bematech", ppEscBematech,
         {{hx("1D F9 27 00"), "MP-4200 TH"}, {hx("1D F9 27 01"), "4200123"}, {hx("1D F9 27 03"), "010"},
          {hx("1D F8 31"), hx("00 90 04 00 00")}},
         "Modelo=MP-4200 TH\r\nSerial=4200123\r\nFirmware=010\r\nGuilhotina=0\r\n"},
        {"daruma", ppEscDaruma, {{hx("1B C7"), QByteArray("V01.20\0", 7)}, {hx("1B C3"), QByteArray("D20001\0", 7)}, {hx("1B E5"), e5}},
         "Fabricante=Daruma\r\nFirmware=01.20\r\nModelo=20001\r\nGuilhotina=1\r\nColunas=34\r\nCodPage=9\r\n"},
        {"daruma resposta curta", ppEscDaruma, {{hx("1B E5"), "0000"}},
         "Fabricante=Daruma\r\nFirmware=\r\nModelo=\r\nGuilhotina=\r\nColunas=48\r\nCodPage=\r\n"},
    };
    for (const Row &r : rows) {
        TFakePosContext ctx;
        ctx.respostas = r.r;
        auto cs = CriarComandosPosPrinter(r.m, &ctx);
        EXPECT_EQ(cs->LerInfo(), r.info) << r.name;
    }
}

// Checks when Configurar() sends the setup command and what it leaves in the context and in the
// object for each port type and printer model.
TEST(CommandSet, DarumaConfigurarByPortAndModel)
{
    struct Row { const char *name; TFxPortaTipo porta; QByteArray modelo; QByteArray e5; int colunas; int condensadas; bool enviou; };
    // Just long enough to reach index 11, the column digit, where '1' stands for 52 columns.
    QByteArray e5col(12, '0');
    e5col[11] = '1';
    // The USB row expects nothing to be sent and the object to stay unconfigured, even though the
    // model answer is the same as in the first row. The hook row is configured although no model
    // name comes back, and keeps 48 and 57 columns.
    const std::vector<Row> rows = {
        {"modelo grande", ptSerial, QByteArray("D20001\0", 7), "", 48, 64, true},
        {"modelo pequeno", ptTCP, QByteArray("D700\0", 5), e5col, 52, 61, true},
        {"porta USB não configura", ptUSB, QByteArray("D20001\0", 7), "", 48, 57, false},
        {"gancho configura", ptHook, QByteArray(), "", 48, 57, true},
    };
    for (const Row &r : rows) {
        TFakePosContext ctx;
        ctx.porta = r.porta;
        ctx.respostas = {{hx("1B C3"), r.modelo}, {hx("1B E5"), r.e5}};
        // Created directly and not through the factory, because the test reads FConfigurado and
        // calls ComandoConfiguracao, which belong to this class.
        TFxEscDaruma d(&ctx);
        d.Configurar();
        EXPECT_EQ(ctx.colunas, r.colunas) << r.name;
        // Condensed columns are the normal ones divided by the font ratio, with the fraction cut
        // off. With the 0.8421 checked earlier for Daruma, 48 gives just over 57; the 64 of the
        // large model corresponds to a ratio of 0.75.
        EXPECT_EQ(int(ctx.colunas / d.RazaoColunaFonte.Condensada), r.condensadas) << r.name;
        EXPECT_EQ(!ctx.enviado.isEmpty(), r.enviou) << r.name;
        EXPECT_EQ(d.FConfigurado, r.enviou) << r.name;
        if (r.enviou) {
            // The argument follows the condensed width: '0' for the model with 64 columns, '1' for
            // the others. The comparison is exact, so extra bytes recorded as sent would fail it.
            EXPECT_EQ(ctx.enviado, TFxEscDaruma::ComandoConfiguracao(r.condensadas == 64 ? '0' : '1')) << r.name;
            // Once configured, the initialisation is just 1B 32. Without Configurar() it also
            // carries the long 1B C6 command, as the Daruma row in casos() expects.
            EXPECT_EQ(toHex(d.ComandoInicializa()), toHex(hx("1B 32"))) << r.name;
        }
    }
    TFakePosContext ctx;
    // A port failure must reach the caller here, in contrast to LerStatus(), which turns it into a
    // flag.
    ctx.falhaPorta = true;
    TFxEscDaruma d(&ctx);
    EXPECT_THROW(d.Configurar(), EPosPrinterException);
}

} // namespace
