// The CF-e extract as receipt tag text: the buffer handed to the printer for the layouts that
// matter (columns, one or two barcodes, side QR code, a model without page mode, homologation,
// cancellation), and the same extract through the SAT component to the stand-in printer.
#include "fiscal_print/FxSATExtratoESCPOS.h"
#include "core/ClassErrors.h"
#include "printers/FxPosPrinter.h"
#include "sat/CFe.h"
#include "sat/CFeCanc.h"
#include "sat/FxSAT.h"
#include "CFeDeTeste.h"
#include "StandinClient.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The layout's own names beside the SAT layer's of the same spelling.
using TExtrato = fimp::TFxSATExtratoESCPOS;
using TExtratoBase = fimp::TFxSATExtratoClass;

using namespace cfeteste;

namespace {

// Keeps the buffer as the printer got it instead of printing it.
class TExtratoCapturado : public TExtrato {
public:
    // Holds the lines of the latest print only: each delivery replaces the list, so a test that
    // prints several times must copy what it wants to compare.
    QStringList buffer;

protected:
    // The layout calls this hook to deliver its finished lines. The copy is taken before the
    // clear, because the clear empties the very buffer being read; without the clear, the lines of
    // one print would still be in the printer when the same test prints again.
    void EnviarParaImpressora() override
    {
        buffer = PosPrinter->Buffer();
        PosPrinter->BufferClear();
    }
};

class ExtratoESCPOS : public ::testing::Test {
protected:
    // Gives each test the same starting point: a filled sale and cancellation, an Epson model and
    // a port that is a file in the temporary folder, so no device is needed. Options not set here
    // keep the extract's defaults, and tests switch off what they don't want.
    void SetUp() override
    {
        preencher(cfe);
        preencherCancelamento(canc);
        impressora.setModelo(ppEscPosEpson);
        impressora.setPorta(QStringLiteral("FILE:") + dir.filePath(QStringLiteral("extrato.prn")));
        extrato.PosPrinter = &impressora;
        extrato.Sistema = QStringLiteral("MAVO SISTEMAS");
        extrato.Site = QStringLiteral("www.mavo.com.br");
    }
    // Prints the sale with whatever options the fixture holds at that moment and returns a copy of
    // the captured lines. Tests change cfe, extrato or impressora and call it again to see the
    // effect.
    QStringList venda()
    {
        extrato.ImprimirExtrato(&cfe);
        return extrato.buffer;
    }
    // Takes both documents, since the cancellation extract also shows data of the cancelled sale,
    // such as its consumer and total.
    QStringList cancelamento()
    {
        extrato.ImprimirExtratoCancelamento(&cfe, &canc);
        return extrato.buffer;
    }
    // Finds the first line that begins with the text, tags included, so a search must spell out
    // leading tags such as "</ae><c>". Gives -1 when there is none; callers that go on to index
    // the list assert the result first.
    static int indice(const QStringList &b, const QString &inicio)
    {
        for (int i = 0; i < b.size(); ++i)
            if (b[i].startsWith(inicio))
                return i;
        return -1;
    }

    // Members are destroyed in reverse order, so the extract goes before the printer it points to,
    // and the temporary folder that holds the port's file goes last.
    QTemporaryDir dir;
    fiscfe::TCFe cfe;
    fiscfecanc::TCFeCanc canc;
    TFxPosPrinter impressora;
    TExtratoCapturado extrato;
};

} // namespace

TEST(ExtratoSAT, ConteudoDoQRCodeEPastaDoPdf)
{
    // A consumer of one blank counts as none, but its field stays: the text still has five parts,
    // with nothing between the two bars before the signature. The amount 25 becomes 25.00.
    EXPECT_EQ(TExtratoBase::CalcularConteudoQRCode(kChave, QStringLiteral(" "), 25, QStringLiteral("S"),
                                                         QDateTime(QDate(2020, 8, 14), QTime(8, 0))),
              kChave + QStringLiteral("|20200814080000|25.00||S"));
    // The blanks around the consumer's number are trimmed, 1234.5 gets a point and two decimals
    // with no thousands separator, and month, day, hour, minute and second are padded to two
    // digits: 20210102230405.
    EXPECT_EQ(TExtratoBase::CalcularConteudoQRCode(QStringLiteral("1"), QStringLiteral(" 12345678909 "), 1234.5, QStringLiteral("S"),
                                                         QDateTime(QDate(2021, 1, 2), QTime(23, 4, 5))),
              QStringLiteral("1|20210102230405|1234.50|12345678909|S"));
    TTestHome home;
    TExtrato e;
    e.UsaSeparadorPathPDF = true;
    EXPECT_EQ(e.PathPDF(), home.path() + QStringLiteral("/pdf/SAT/"));
    // The two blanks after "aplicativo" belong to the default text. They count as columns when the
    // message is wrapped, so dropping one would also change the layouts compared below.
    EXPECT_EQ(e.MsgAppQRCode, QStringLiteral("Consulte o QR Code pelo aplicativo  \"De olho na nota\", disponível na AppStore (Apple) e PlayStore (Android)"));
    EXPECT_TRUE(e.ImprimeEmUmaLinha);
    EXPECT_TRUE(e.FormularioContinuo);
}

// The two ways of printing need different things: without an argument the document comes from the
// SAT component, so that is what is missing; with a document given, the printer is. ADD_FAILURE
// after each call catches a print that doesn't throw.
TEST(ExtratoSAT, SemDocumentoNemImpressoraRecusa)
{
    TExtrato e;
    try {
        e.ImprimirExtrato();
        ADD_FAILURE();
    } catch (const EMavoError &x) {
        EXPECT_EQ(x.message(), QStringLiteral("Componente FxSAT não atribuído"));
    }
    fiscfe::TCFe cfe;
    try {
        e.ImprimirExtrato(&cfe);
        ADD_FAILURE();
    } catch (const EMavoError &x) {
        EXPECT_EQ(x.message(), QStringLiteral("Componente PosPrinter não associado"));
    }
}

// 48 normal and 64 condensed columns, side QR code and side logo off: the whole buffer.
TEST_F(ExtratoESCPOS, VendaEm48ColunasSemLateral)
{
    extrato.ImprimeQRCodeLateral = false;
    extrato.ImprimeLogoLateral = false;
    // The expected lines are counted for 64 condensed columns; with another width each padded line
    // below would differ, so the test stops here.
    ASSERT_EQ(impressora.ColunasFonteCondensada(), 64);
    // Widths count the text without its tags. The first item is 8 columns of number and code, 37
    // of description and 19 of quantity and values, 64 in all; the second is 8 + 28 + 28. Payment
    // lines fill the 48 normal columns: 8 + 35 + 5.
    const QStringList esperado = {
        "</zera></ce></logo>",
        "<n>MERCADO EXEMPLO</n>",
        "<c>MERCADO EXEMPLO LTDA",
        "RUA DAS FLORES, 12 CENTRO SAO PAULO-SP 01234-567",
        "</ce><c>CNPJ:11.222.333/0001-81 IE:111111111111",
        "</ce><c><n>EXTRATO No. <e>001234</e> do CUPOM FISCAL ELETRÔNICO - SAT</n>",
        "</ae><c></linha_simples>",
        "CPF/CNPJ do Consumidor: CONSUMIDOR NÃO IDENTIFICADO",
        "</linha_simples>",
        // 22 blanks over 7 marks: 3 each, the rightmost one more
        "</ae><c>#   COD   DESC   QTD   UN   VL UN R$   (VL TR R$)*    VL ITEM R$",
        "</linha_simples>",
        // descriptions padded to 64 - 36 + 9 and 64 - 45 + 9 columns
        "</ae><c>001 789 " + QStringLiteral("ARROZ TIPO 1").leftJustified(37) + " 2 UN X 10,50 21,00",
        "</ae><c>002 456 " + QStringLiteral("FEIJAO CARIOCA").leftJustified(28) + " 1,50 UN X 8,00 (1,20) 12,00",
        "</ae><c> ",
        "</ae></fn><e>TOTAL R$" + QString(11, ' ') + "33,00</e>",   // expanded: 24 columns
        "</ae></fn> ",
        "Dinheiro" + QString(35, ' ') + "50,00",
        "Troco R$" + QString(35, ' ') + "17,00",
        "</fn></linha_simples>",
        "</ce></fn>SAT No. <n>000.123.456</n>",
        "14/08/2020 - 08:00:00",
        "</ce><c>3520 0811 2223 3300 0181 5990 0001 2340 0001 2345 6781",
        "<code128c>" + kChave + "</code128c>",
        kTagsQr,
        // broken after the last blank of the first 64 columns, the blank kept
        "</ce><c>Consulte o QR Code pelo aplicativo  \"De olho na nota\", \r\ndisponível na AppStore (Apple) e PlayStore (Android)",
        "</linha_simples>",
        "</ce><c>MAVO SISTEMAS - www.mavo.com.br",
        "</corte>",
    };
    const QStringList b = venda();
    EXPECT_EQ(b, esperado);
    // Repeats the comparison line by line to name the place that differs. It stops at the shorter
    // list, so a missing line doesn't read past the end; after a missing line the following ones
    // are reported too, and the first report is the one to look at.
    for (int i = 0; i < std::min(b.size(), esperado.size()); ++i)
        EXPECT_EQ(b[i], esperado[i]) << "linha " << i;
}

// The cases the layout turns on, each checked on the entries it changes.
TEST_F(ExtratoESCPOS, VariacoesDoLayout)
{
    // side QR code: the consumer moves beside the code, the SAT data too
    {
        SCOPED_TRACE("QR lateral");
        // With the side logo off, the first line that starts with "<mp>" is the QR code's, which
        // is what the search below relies on.
        extrato.ImprimeLogoLateral = false;
        const QStringList b = venda();
        EXPECT_EQ(indice(b, QStringLiteral("CPF/CNPJ do Consumidor")), -1);
        const int qr = indice(b, QStringLiteral("<mp>"));
        // Both this line and the one after it are read by index, so a code that isn't found has to
        // end the test.
        ASSERT_GE(qr, 0);
        // 74 characters: version 3, (21 + 12 + 10) * 8 dots, left offset (290 - 172) / 2; the side
        // text of 11 lines at 62 dots is taller than the code
        EXPECT_EQ(b[qr], QStringLiteral("<mp><mp_esquerda>59</mp_esquerda><mp_topo>0</mp_topo><mp_altura>682</mp_altura>"
                                         "<mp_largura>231</mp_largura><mp_espaco>0</mp_espaco></mp_configurar>")
                             + kTagsQr);
        // The text area starts at 290, where the code's area ends (59 + 231), and has the same
        // height. This line closes with "</mp>" the page mode that the line before opened, so the
        // two must stay together and in this order.
        EXPECT_EQ(b[qr + 1], QStringLiteral("<mp_esquerda>290</mp_esquerda><mp_topo>0</mp_topo><mp_altura>682</mp_altura>"
                                             "<mp_largura>325</mp_largura><mp_espaco>0</mp_espaco></mp_configurar></ce><c>"
                                             "<n>Consumidor:</n> NÃO IDENTIFICADO\r\n<n>No.Série do SAT:</n>000.123.456\r\n"
                                             "14/08/2020 - 08:00:00\r\n\r\nConsulte o QR Code pelo \r\naplicativo  \"De olho na nota\",\r\n"
                                             "disponível na AppStore (Apple)\r\ne PlayStore (Android)\r\n\r\n"
                                             "*Valor aproximado dos tributos\r\ndo item\r\n</mp>"));
    }
    // 42 columns: the key does not fit N - 2, two barcodes of 22
    {
        SCOPED_TRACE("42 colunas");
        // Stays off for the blocks that follow, since they share one extract.
        extrato.ImprimeQRCodeLateral = false;
        // The key has 44 digits: 42 - 2 leaves room for 40, so it is split, while 48 - 2 = 46
        // takes it whole. Each half has 22 digits, an even number, as Code 128 C packs digits in
        // pairs.
        impressora.setColunasFonteNormal(42);
        const QStringList b = venda();
        const int k = indice(b, QStringLiteral("<code128c>"));
        ASSERT_GE(k, 0);
        EXPECT_EQ(b[k], QStringLiteral("<code128c>") + kChave.left(22) + QStringLiteral("</code128c>"));
        EXPECT_EQ(b[k + 1], QStringLiteral("<code128c>") + kChave.right(22) + QStringLiteral("</code128c>"));
        // The explicit choice overrides the column rule: the whole key comes back as one barcode
        // on the same 42 columns.
        extrato.ImprimeChaveEmUmaLinha = fimp::rSim;
        EXPECT_EQ(venda().count(QStringLiteral("<code128c>") + kChave + QStringLiteral("</code128c>")), 1);
        // Put back because the next block counts on 48 columns for its rows of ">".
        extrato.ImprimeChaveEmUmaLinha = fimp::rAuto;
        impressora.setColunasFonteNormal(48);
    }
    // homologation: number 000000 and the test stamp under it; IM printed when not "0"
    {
        SCOPED_TRACE("homologacao");
        cfe.ide.tpAmb = taHomologacao;
        cfe.Emit.IM = QStringLiteral("998877");
        const QStringList b = venda();
        const int n = indice(b, QStringLiteral("</ce><c><n>EXTRATO No."));
        // At least 1, not 0, because the line before the title is read as well.
        ASSERT_GE(n, 1);
        EXPECT_EQ(b[n - 1], QStringLiteral("</ce><c>CNPJ:11.222.333/0001-81 IE:111111111111 IM:998877"));
        EXPECT_EQ(b[n], QStringLiteral("</ce><c><n>EXTRATO No. <e>000000</e> do CUPOM FISCAL ELETRÔNICO - SAT</n>"));
        // The stamp is seven lines directly under the title, its three rows as wide as the normal
        // font's 48 columns.
        EXPECT_EQ(b.mid(n + 1, 7), QStringList({"</ce></fn>", " = T E S T E =", " ", QString(48, '>'), QString(48, '>'), QString(48, '>'), " "}));
        // Only the environment is restored. The IM remains set, which the later blocks don't
        // notice, as they look at items and totals.
        cfe.ide.tpAmb = taProducao;
    }
    // fuel: unit value with three decimals
    {
        SCOPED_TRACE("combustivel");
        extrato.ImprimeQRCodeLateral = false;
        cfe.Det.Items(0).Prod.EhCombustivel = true;
        EXPECT_GE(indice(venda(), QStringLiteral("</ae><c>001 789 ARROZ TIPO 1")), 0);
        // Only the end of the line is compared, so the test doesn't depend on how far the
        // description is padded. The unit value gains a decimal, 10,500, while the item's total
        // keeps two.
        EXPECT_TRUE(venda().filter(QStringLiteral("</ae><c>001 "))[0].endsWith(QStringLiteral(" 2 UN X 10,500 21,00")));
        cfe.Det.Items(0).Prod.EhCombustivel = false;
    }
    // two-line items, discounts, and the totals they bring
    {
        SCOPED_TRACE("duas linhas e descontos");
        extrato.ImprimeEmUmaLinha = false;
        cfe.Det.Items(0).Prod.vDesc = C("1.50");
        cfe.Total.ICMSTot.vDesc = C("1.50");
        // Set by hand to match the discount: 33,00 less 1,50 is 31,50.
        cfe.Total.vCFe = C("31.50");
        const QStringList b = venda();
        const int i = indice(b, QStringLiteral("</ae><c>001 "));
        ASSERT_GE(i, 0);
        EXPECT_EQ(b[i], QStringLiteral("</ae><c>001 789 ARROZ TIPO 1"));
        // The values on their own line still fill the 64 condensed columns: 38 up to the padding,
        // 20 blanks and 6 for the total. The discount line does the same with 19 + 40 + 5.
        EXPECT_EQ(b[i + 1], QStringLiteral("</ae><c>2               UN     X 10,50        ") + QString(20, ' ') + QStringLiteral(" 21,00"));
        EXPECT_EQ(b[i + 2], QStringLiteral("</ae><c>desconto sobre item") + QString(40, ' ') + QStringLiteral("-1,50"));
        EXPECT_EQ(b[i + 3], QStringLiteral(" "));
        const int t = indice(b, QStringLiteral("Total Bruto de Itens"));
        ASSERT_GE(t, 0);
        // Also 64 columns wide: 40 of label, 19 blanks and 5 of value.
        EXPECT_EQ(b[t + 1], QStringLiteral("Total de descontos/acréscimos sobre item") + QString(19, ' ') + QStringLiteral("-1,50"));
        extrato.ImprimeEmUmaLinha = true;
    }
}

// A model without page mode or Code 128 C: centred logo, the consumer in the header, the key in two
// plain Code 128 halves.
TEST_F(ExtratoESCPOS, ModeloSemModoPagina)
{
    impressora.setModelo(ppEscBematech);
    // States what the test rests on: if this model gained page mode, the checks below would no
    // longer cover the fallback. The side logo and side QR code keep their defaults, so it is the
    // model that turns them off.
    ASSERT_TRUE(impressora.TagsNaoSuportadas().contains(QStringLiteral("<mp>")));
    const QStringList b = venda();
    EXPECT_EQ(b.first(), QStringLiteral("</zera></ce></logo>"));
    EXPECT_GE(indice(b, QStringLiteral("CPF/CNPJ do Consumidor: CONSUMIDOR NÃO IDENTIFICADO")), 0);
    EXPECT_EQ(indice(b, QStringLiteral("<mp>")), -1);
    const int k = indice(b, QStringLiteral("<code128>"));
    ASSERT_GE(k, 0);
    EXPECT_EQ(b.mid(k, 2), QStringList({"<code128>" + kChave.left(22) + "</code128>", "<code128>" + kChave.right(22) + "</code128>"}));
}

TEST_F(ExtratoESCPOS, CancelamentoComESemQRLateral)
{
    {
        SCOPED_TRACE("sem QR lateral");
        extrato.ImprimeQRCodeLateral = false;
        extrato.ImprimeLogoLateral = false;
        const QStringList b = cancelamento();
        const int n = indice(b, QStringLiteral("</ce><c><n>EXTRATO No."));
        ASSERT_GE(n, 0);
        EXPECT_EQ(b[n], QStringLiteral("</ce><c><n>EXTRATO No. <e>001240</e> do CUPOM FISCAL ELETRÔNICO - SAT</n>"));
        EXPECT_EQ(b.mid(n + 1, 5), QStringList({"</ce></fn><n>CANCELAMENTO</n>", "<c><n>DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO</n>",
                                                 "</ae><c></linha_simples>", "CPF/CNPJ do Consumidor: CONSUMIDOR NÃO IDENTIFICADO",
                                                 "</ae></fn><n>TOTAL R$</n> 33,00"}));
        // The sale's data come first and the cancellation's after this heading, so the position
        // splits the extract in two. In this block the name is a line index and hides the
        // fixture's document.
        const int canc = indice(b, QStringLiteral("</ce><n>DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO</n>"));
        ASSERT_GE(canc, 0);
        EXPECT_EQ(b.mid(canc + 1, 4),
                  QStringList({"SAT No. <n>000.123.456</n>", "14/08/2020 - 08:30:15", "<c>3520 0811 2223 3300 0181 5990 0001 2340 0001 2445 6787",
                               "<code128c>" + kChaveCanc + "</code128c>"}));
        // the app message only under the cancellation's QR code
        EXPECT_EQ(b.filter(QStringLiteral("De olho na nota")).size(), 1);
        EXPECT_GT(indice(b, QStringLiteral("</ce><c>Consulte o QR Code")), canc);
        // Payments belong to the sale's extract and are left out here.
        EXPECT_EQ(indice(b, QStringLiteral("Dinheiro")), -1);
    }
    {
        SCOPED_TRACE("com QR lateral, 42 colunas");
        // The side logo is still off from the block above, so the "<mp>" lines counted below are
        // the two QR codes, the sale's first and the cancellation's second.
        extrato.ImprimeQRCodeLateral = true;
        impressora.setColunasFonteNormal(42);
        const QStringList b = cancelamento();
        EXPECT_EQ(b.filter(QStringLiteral("Consulte o QR Code")).size(), 1);   // beside the sale's code, never the cancellation's
        EXPECT_EQ(b.filter(QStringLiteral("<code128c>") + kChaveCanc + QStringLiteral("</code128c>")).size(), 1);   // one barcode, whatever N
        const QStringList mp = b.filter(QStringLiteral("<mp>"));
        ASSERT_EQ(mp.size(), 2);
        EXPECT_TRUE(mp[1].contains(QStringLiteral("CANCSIG==")));
        // Searching for the whole line finds that entry itself, as the sale's code has another
        // text; the side text is the entry after it.
        const int lado = indice(b, mp[1]) + 1;
        // The closing tag right after the date shows that nothing else, such as the app message,
        // follows in the cancellation's side text.
        EXPECT_TRUE(b[lado].endsWith(QStringLiteral("</ce><c><n>No.Série do SAT:</n>000.123.456\r\n14/08/2020 - 08:30:15</mp>")))
            << b[lado].toStdString();
    }
}

// A QR text beyond the printer's height table: its error, not a crash.
TEST_F(ExtratoESCPOS, QRCodeGrandeDemaisTrazOErroDaImpressora)
{
    // The signature is the last part of the QR text, so 600 characters here make the whole text
    // too long.
    cfe.ide.assinaturaQRCODE = QString(600, QLatin1Char('A'));
    try {
        venda();
        ADD_FAILURE() << "sem erro";
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("QRCode muito grande"));
    }
}

// Through the SAT component, as the SAT interface prints: each copy reaches the stand-in printer
// with the QR text of the sale and the key in the barcode.
TEST(ExtratoSAT, PeloComponenteSatAteAImpressoraSubstituta)
{
    TStandinPrinterProcess printer(TestEnv::binaryDir() + QStringLiteral("/tools/receipt_printer_standin/receipt_printer_standin"),
                                   QStringLiteral("epson"));
    ASSERT_TRUE(printer.started()) << printer.erro().toStdString();
    TFxSAT sat;
    preencher(sat.CFe());
    // The plain class, not the capturing one, so the lines really go out through the port.
    TExtrato extrato;
    extrato.SetFxSAT(&sat);
    // Setting the component on the extract also registers the extract with the component, which is
    // how the print call without arguments below reaches it.
    ASSERT_EQ(sat.Extrato(), &extrato);
    extrato.ImprimeQRCodeLateral = false;
    extrato.setNumCopias(2);
    TFxPosPrinter impressora;
    impressora.setModelo(ppEscPosEpson);
    impressora.setPorta(printer.porta());
    extrato.PosPrinter = &impressora;
    sat.ImprimirExtrato();
    EXPECT_TRUE(impressora.Buffer().isEmpty());
    // The other process reads the port at its own pace, so the test waits for it before asking for
    // events.
    printer.sync();
    const QList<QJsonObject> qr = printer.events(QStringLiteral("qr"));
    // Two copies were asked for, so codes, barcodes and cuts must each come twice; one cut per
    // copy shows that the copies are separate receipts.
    ASSERT_EQ(qr.size(), 2);
    for (const QJsonObject &e : qr)
        EXPECT_EQ(e.value(QStringLiteral("data")).toString(), kQr);
    const QList<QJsonObject> barras = printer.events(QStringLiteral("barcode"));
    ASSERT_EQ(barras.size(), 2);
    for (const QJsonObject &e : barras) {
        EXPECT_EQ(e.value(QStringLiteral("symbology")).toString(), QStringLiteral("CODE128"));
        EXPECT_EQ(e.value(QStringLiteral("data")).toString(), kChave);
    }
    EXPECT_EQ(printer.events(QStringLiteral("cut")).size(), 2);
}
