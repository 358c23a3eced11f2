#include "FakePosContext.h"
#include "PrinterFixture.h"
#include "StandinClient.h"
#include "printers/FxPosPrinter.h"

namespace {

using namespace PrinterTest;

// One mixed job, written by the command sets and read back by the stand-in's own decoder: a byte
// read wrong on either side shows up as a different event.
TEST(CrossCheck, CommandSetsAndStandinDecoderAgree)
{
    // dialeto must name the decoder that matches modelo. With corteParcial false, as for daruma,
    // the partial cut is expected back as a total one.
    struct Row { const char *name; TFxPosPrinterModelo modelo; const char *dialeto; bool invertido; bool corteParcial; };
    const std::vector<Row> rows = {
        {"epson", ppEscPosEpson, "epson", true, true},
        {"bematech", ppEscBematech, "bematech", false, true},
        {"elgin", ppEscVox, "elgin", false, true},
        {"daruma", ppEscDaruma, "daruma", false, false},
    };
    QString job = "</zera><n>Negrito</n>\n</ce>Centro\n</ae><e>Exp</e>\n<s>Sub</s>\n<a>Alta</a>\n";
    job += QString::fromUtf8("Ação\n");
    // Each barcode is preceded by its own settings, so the expected 80:true and 60:false also show
    // that the second pair replaces the first.
    job += "<barra_mostrar>1</barra_mostrar><barra_altura>80</barra_altura><ean13>7891234567895</ean13>";
    job += "<barra_mostrar>0</barra_mostrar><barra_altura>60</barra_altura><code128>AB12</code128>";
    job += "<qrcode>HELLO</qrcode></abre_gaveta></corte_parcial></corte_total>";
    for (const Row &r : rows) {
        TTestHome home;
        TFxPosPrinter p;
        p.setModelo(r.modelo);
        if (r.modelo == ppEscDaruma) p.setPaginaDeCodigo(pc1252);
        p.setPorta("FILE:" + home.file("job.prn"));
        p.Ativar();
        p.Imprimir(job + (r.invertido ? "<in>Inv</in>\n" : ""));
        p.Desativar();
        const QList<QJsonObject> evs = TStandinPrinterProcess::decode(r.dialeto, readFile(home.file("job.prn")));
        QStringList got;
        // Other kinds of event, such as init and codepage, are left out; an unknown one is kept,
        // so bytes the decoder can't name make the lists differ.
        for (const QJsonObject &e : evs) {
            const QString t = e.value("type").toString();
            if (t == "line") {
                // Flags follow text and alignment in this fixed order, so the first line reads
                // Negrito|left|bold.
                QString d = e.value("text").toString().trimmed() + "|" + e.value("align").toString();
                for (const char *f : {"bold", "expanded", "underline", "doubleHeight", "inverted"})
                    if (e.value(f).toBool()) d += QStringLiteral("|") + f;
                got << "line:" + d;
            } else if (t == "barcode") {
                got << QStringLiteral("barcode:%1:%2:%3:%4").arg(e.value("symbology").toString(), e.value("data").toString())
                           .arg(e.value("height").toInt()).arg(e.value("hri").toBool() ? "true" : "false");
            } else if (t == "qr") {
                got << "qr:" + e.value("data").toString();
            } else if (t == "drawer") {
                got << "drawer";
            } else if (t == "cut") {
                got << (e.value("partial").toBool() ? "cut:partial" : "cut:total");
            } else if (t == "unknown") {
                got << "unknown:" + e.value("hex").toString();
            }
        }
        // The EAN13 goes in with 13 digits and is expected back with 12: the last one, 5, is the
        // check digit. Entries 2 to 5 are replaced below.
        QStringList want = {"line:Negrito|left|bold", "line:Centro|center", "line:Exp|center|expanded",
                            "line:Sub|center|underline", "line:Alta|center|doubleHeight", QString::fromUtf8("line:Ação|center"),
                            "barcode:EAN13:789123456789:80:true", "barcode:CODE128:AB12:60:false", "qr:HELLO", "drawer",
                            r.corteParcial ? "cut:partial" : "cut:total", "cut:total"};
        // "</ce>" switches the printer's alignment for the lines after it; "</ae>" comes back later.
        want[2] = "line:Exp|left|expanded";
        want[3] = "line:Sub|left|underline";
        want[4] = "line:Alta|left|doubleHeight";
        want[5] = QString::fromUtf8("line:Ação|left");
        if (r.invertido) want << "line:Inv|left|inverted";
        EXPECT_EQ(got.join("\n").toStdString(), want.join("\n").toStdString()) << r.name;
    }
}

// Kept streams are what an outside reader gets: the bytes as sent, with the events and text of
// everything the printer received up to its stop, not only up to the last sync.
TEST(CrossCheck, StandinKeepsTheStreamsItReceivedAndDecoded)
{
    TTestHome home;
    // A null value means the variable was unset, which differs from set but empty; the restore
    // below relies on that.
    const QByteArray antes = qgetenv("MAVO_STANDIN_KEEP_DIR");
    const QString pasta = home.file("guardados");
    qputenv("MAVO_STANDIN_KEEP_DIR", pasta.toLocal8Bit());
    {
        TStandinPrinterProcess s(standinProgram(), "epson");
        ASSERT_TRUE(s.started()) << s.erro().toStdString();
        TFxPosPrinter p;
        p.setModelo(ppEscPosEpson);
        p.setPorta(s.porta());
        p.Ativar();
        p.Imprimir("</zera>Primeira\nSegunda\n</corte_total>");
        p.Desativar();
    }
    // Decoding without a running printer keeps its streams too, under its own dialect's name.
    TStandinPrinterProcess::decode("bematech", hx("1B 40") + "Lida\n");
    antes.isNull() ? qunsetenv("MAVO_STANDIN_KEEP_DIR") : qputenv("MAVO_STANDIN_KEEP_DIR", antes);

    const QByteArray enviado = readFile(pasta + "/epson-1.bin");
    EXPECT_TRUE(enviado.startsWith(hx("1B 40"))) << toHex(enviado);
    EXPECT_TRUE(enviado.contains("Segunda\n")) << toHex(enviado);
    const QByteArray eventos = readFile(pasta + "/epson-1.events.jsonl");
    EXPECT_TRUE(eventos.contains("\"type\":\"cut\"")) << eventos.constData();
    EXPECT_TRUE(readFile(pasta + "/epson-1.txt").startsWith("Primeira\nSegunda\n"));
    EXPECT_EQ(readFile(pasta + "/bematech-1.bin"), hx("1B 40") + "Lida\n");
    EXPECT_TRUE(readFile(pasta + "/bematech-1.events.jsonl").contains("Lida"));
    EXPECT_EQ(readFile(pasta + "/bematech-1.txt"), "Lida\n");
}

} // namespace
