/*
 * Checks the receipt tag decoder by giving it tagged text and comparing the exact bytes it
 * returns, or the style state it leaves in the printer object. The first test runs a table of
 * cases, each on its own printer. The second keeps one printer through a sequence of calls, so its
 * steps depend on their order. The third feeds the same picture in two forms and expects the same
 * bytes. The tests use helpers from the fixture's header but not the fixture class.
 */
#include "FakePosContext.h"
#include "PrinterFixture.h"
#include "printers/FxPosPrinter.h"

#include <QBuffer>
#include <QImage>

namespace {

struct TagCase {
    const char *name;
    TFxPosPrinterModelo modelo;
    // Runs after setModelo and before decoding, so a row can change settings on a printer that
    // already has its model.
    std::function<void(TFxPosPrinter &)> setup;
    QByteArray entrada;
    QByteArray esperado;
};

// Padding for the alignment rows, which assume 48 columns in the normal font: centring "abc"
// leaves 45 blanks, 22 before and 23 after, the odd one going to the right.
QByteArray brancos(int n) { return QByteArray(n, ' '); }

TEST(TagProcessor, DecodesTheReceiptLanguage)
{
    // Rows without special settings still need a callable, because calling an empty std::function
    // throws.
    auto nada = [](TFxPosPrinter &) {};
    // What precedes the barcode data when no tag has changed the settings: width 2, height 0x32
    // (50), no printed text, then the start of the barcode command. Each row adds the type, the
    // length and the data, so "12345" as interleaved adds 46 06 and "012345", the zero making the
    // digit count even.
    const QByteArray barrasPadrao = hx("1D 77 02 1D 68 32 1D 48 00 1D 6B");
    // Length bytes count the data after limits are applied. In the code128 row 300 letters become
    // 253, since the "{B" prefix takes two of the 255 (FF) bytes. In the ASCII art row each of the
    // 10 columns (0A 00) takes three bytes with the top row in the highest bit, so the first
    // column is 80 00 00 and the last, set in the second row, is 40 00 00.
    const std::vector<TagCase> rows = {
        {"centrado com maiúsculas", ppEscPosEpson, nada, "<CE>abc</Ce>", brancos(22) + "abc" + brancos(23)},
        {"tag desconhecida em minúsculas", ppEscPosEpson, nada, "a<XYZ>b", "a<xyz>b"},
        {"bloco sem fechamento perde a abertura", ppEscPosEpson, nada, "<ce>abc", "abc"},
        {"abertura repetida fecha no primeiro fechamento", ppEscPosEpson, nada, "<ce>a<CE>b</ce>", brancos(23) + "ab" + brancos(23)},
        {"fechamento depois do bloco não vale dentro dele", ppEscPosEpson, nada, "<ae><ce>x</ae></ce><ce>y</ce>",
         "x" + brancos(47) + hx("1B 61 01") + brancos(23) + "y" + brancos(24)},
        {"sem fechamento em parte alguma", ppEscPosEpson, nada, "<ad>a<ad>b<AD>c", "abc"},
        {"à direita", ppEscPosEpson, nada, "<ad>abc</ad>", brancos(45) + "abc"},
        {"à direita corta o começo", ppEscPosEpson, nada, "<ad>" + QByteArray(50, 'x') + "0123456789</ad>",
         QByteArray(48, 'x')},
        {"à esquerda completa", ppEscPosEpson, nada, "<ae>ab</ae>|", "ab" + brancos(46) + "|"},
        {"interleaved com zero à esquerda", ppEscPosEpson, nada, "<inter>12345</inter>", barrasPadrao + hx("46 06") + "012345"},
        {"ean13 só dígitos completados", ppEscPosEpson, nada, "<ean13>789-1</ean13>", barrasPadrao + hx("43 0C") + "000000007891"},
        {"ean8 cortado a 7", ppEscPosEpson, nada, "<ean8>123456789</ean8>", barrasPadrao + hx("44 07") + "1234567"},
        {"code39 filtra", ppEscPosEpson, nada, "<code39>ab-C 1?</code39>", barrasPadrao + hx("45 04") + "-C 1"},
        {"code128 cortado a 255", ppEscPosEpson, nada, "<code128>" + QByteArray(300, 'A') + "</code128>",
         barrasPadrao + hx("49 FF") + "{B" + QByteArray(253, 'A')},
        {"ignorar tags", ppEscPosEpson, nada, "<ignorar_tags><n>x</corte_total></ignorar_tags>", "<n>x</corte_total>"},
        {"negrito fora do centro", ppEscPosEpson, nada, "<n><ce>ab</ce></n>",
         hx("1B 21 08") + brancos(23) + "ab" + brancos(23) + hx("1B 21 00")},
        {"linha simples condensada", ppEscPosEpson, nada, "<c></linha_simples></c>", hx("1B 21 01") + QByteArray(64, '-') + hx("1B 21 00")},
        {"linha dupla expandida", ppEscPosEpson, nada, "<e></linha_dupla>", hx("1B 21 20") + QByteArray(24, '=')},
        {"'>' solto é texto", ppEscPosEpson, nada, "a > b", "a > b"},
        {"último '<' começa a tag", ppEscPosEpson, nada, "a<b<n>c", "a<b" + hx("1B 21 08") + "c"},
        {"'<' sem '>' é texto", ppEscPosEpson, nada, "a<b", "a<b"},
        {"ajuste não numérico mantém valor", ppEscPosEpson, nada,
         "<barra_altura>abc</barra_altura><barra_largura>3</barra_largura><ean8>1</ean8>",
         hx("1D 77 03 1D 68 32 1D 48 00 1D 6B 44 07") + "0000001"},
        {"qrcode com ajustes limitados", ppEscPosEpson, nada, "<qrcode_largura>40</qrcode_largura><qrcode_error>9</qrcode_error><qrcode>A</qrcode>",
         hx("1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 10 1D 28 6B 03 00 31 45 33 1D 28 6B 04 00 31 50 30 41 1D 28 6B 03 00 31 51 30")},
        {"gaveta numerada", ppEscPosEpson, nada, "<abre_gaveta>2</abre_gaveta><abre_gaveta>x</abre_gaveta></abre_gaveta>",
         hx("1B 70 01 32 C8 1B 70 00 32 C8 1B 70 00 32 C8")},
        {"corte parcial com linhas", ppEscPosEpson, [](TFxPosPrinter &p) { p.LinhasEntreCupons = 2; p.TipoCorte = ctParcial; },
         "</corte>", hx("20 0A 20 0A 1D 56 01")},
        {"corte desligado", ppEscPosEpson, [](TFxPosPrinter &p) { p.CortaPapel = false; }, "</corte_total>", ""},
        {"zera com inicialização", ppEscPosEpson, [](TFxPosPrinter &p) { p.setEspacoEntreLinhas(40); }, "</zera>",
         hx("1B 40 1B 33 28 1B 74 02")},
        {"logo ignorado", ppEscPosEpson, nada, "<logo_imprimir>0</logo_imprimir></logo>x", "x"},
        {"logo com chaves", ppEscPosEpson, nada, "<logo_kc1>1</logo_kc1><logo_kc2>0</logo_kc2></logo>", hx("1C 70 01 00")},
        {"alinhamento", ppEscPosEpson, nada, "</ce>x</ad></ae>", hx("1B 61 01") + "x" + hx("1B 61 02 1B 61 00")},
        {"modo página", ppEscPosEpson, nada,
         "<mp></mp_configurar><mp_pos>10,x</mp_pos></mp>",
         hx("1B 4C 1B 54 00 1B 32 1B 57 00 00 00 00 00 00 00 00 1B 24 0A 00 1D 24 00 00 1B 0C 1B 53")},
        {"arte ASCII", ppEscPosEpson, [](TFxPosPrinter &p) { p.ConfigLogo().KeyCode2 = 0; }, "<bmp>1000000000\n0000000001</bmp>",
         hx("1B 33 10 1B 2A 21 0A 00 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "40 00 00 0A 1B 32")},
        {"daruma sem raster", ppEscDaruma, nada, "<bmp>1111111111</bmp>", ""},
        {"cr e lf", ppEscPosEpson, nada, "</cr></lf>", hx("0D 20 0A")},
    };
    for (const TagCase &r : rows) {
        // A new printer for each row, so that a style left open, as in "<e></linha_dupla>", does
        // not carry into the next.
        TFxPosPrinter p;
        p.setModelo(r.modelo);
        r.setup(p);
        // Hex keeps control bytes readable in a failure message, and EXPECT lets the remaining
        // rows run.
        EXPECT_EQ(toHex(p.TagProcessor().Decodificar(r.entrada)), toHex(r.esperado)) << r.name;
    }
}

TEST(TagProcessor, SwitchesAndStyleState)
{
    TFxPosPrinter p;
    p.setModelo(ppEscPosEpson);
    p.TagProcessor().IgnorarTags = true;
    // The tags are removed without taking effect: "b" gets no centring blanks.
    EXPECT_EQ(p.TagProcessor().Decodificar("<n>a</n><ce>b</ce>"), QByteArray("ab"));
    p.TagProcessor().IgnorarTags = false;
    p.TagProcessor().TraduzirTags = false;
    EXPECT_EQ(p.TagProcessor().Decodificar("<n>a</n>"), QByteArray("<n>a</n>"));
    p.TagProcessor().TraduzirTags = true;
    // Neither style is closed, so both outlive the call, and the column count follows the
    // condensed font.
    p.TagProcessor().Decodificar("<c><n>");
    EXPECT_TRUE(p.FonteStatus().has(ftCondensado));
    EXPECT_TRUE(p.FonteStatus().has(ftNegrito));
    EXPECT_EQ(p.Colunas(), 64);
    // After these two tags condensed and bold are gone, while font B stays.
    p.TagProcessor().Decodificar("</fb></zera>");
    EXPECT_EQ(p.FonteStatus(), TFxPosFonte({ftNormal, ftFonteB}));
    EXPECT_TRUE(p.Inicializada());
    // </fn> ends the expanded style opened just before it as well as font B.
    p.TagProcessor().Decodificar("<e></fn>");
    EXPECT_EQ(p.FonteStatus(), TFxPosFonte{ftNormal});
    EXPECT_EQ(erroDe([&] { p.TagProcessor().Decodificar("<bmp>/nao/existe.bmp</bmp>"); }), "Arquivo: /nao/existe.bmp não encontrado");
}

TEST(TagProcessor, BmpFromBase64AndFile)
{
    TTestHome home;
    QImage img(8, 2, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the background must be filled before the two black
    // dots are set.
    img.fill(Qt::white);
    img.setPixel(0, 0, qRgb(0, 0, 0));
    img.setPixel(7, 1, qRgb(0, 0, 0));
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    img.save(home.file("logo.bmp"), "BMP");
    // The length 0C 00 is 12: ten header bytes, which include width 08 00 and height 02 00 low
    // byte first, and one byte for each row of eight dots. The black dot at the left of the first
    // row gives 80, the one at the right of the second gives 01. The second command prints the
    // stored picture.
    const QByteArray esperado = hx("1D 28 4C 0C 00 30 70 30 01 01 31 08 00 02 00 80 01 1D 28 4C 02 00 30 32");
    TFxPosPrinter p;
    p.setModelo(ppEscPosEpson);
    EXPECT_EQ(toHex(p.TagProcessor().Decodificar("<bmp>" + bmp.toBase64() + "</bmp>")), toHex(esperado));
    EXPECT_EQ(toHex(p.TagProcessor().Decodificar("<bmp>" + home.file("logo.bmp").toLocal8Bit() + "</bmp>")), toHex(esperado));
}

} // namespace
