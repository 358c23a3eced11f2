// The NFC-e DANFE and its event receipts as receipt tag text: the buffer handed to the printer at
// 64 and 42 condensed columns, side by side and stacked, the cases each block turns on, the order
// of the refusals, and the prints of the note list and of the NF-e component to the stand-in printer.
#include "fiscal_print/FxNFeDANFeESCPOS.h"
#include "fiscal_print/TextoImpressao.h"
#include "core/ClassErrors.h"
#include "fiscal_xml/NFeWriter.h"
#include "nfe/FxNFe.h"
#include "printers/FxPosPrinter.h"
#include "NFCeDeTeste.h"
#include "StandinClient.h"
#include "support/TestEnv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fimp;
using namespace nfceteste;

namespace {

const QString kCRLF = QStringLiteral("\r\n");
// Runs of blanks are written as counts, so that the parts of an expected line can be added up to
// the column width.
QString b(int n) { return QString(n, QLatin1Char(' ')); }

// Keeps the buffer as the printer got it instead of printing it.
class TDANFeCapturado : public fimp::TFxNFeDANFeESCPOS {
public:
    QStringList buffer;

protected:
    void EnviarParaImpressora() override
    {
        // The lines are copied before the clear, which empties the printer's own list. The clear
        // leaves nothing of this print behind, so a test can print several times and look at one
        // receipt at a time.
        buffer = PosPrinter->Buffer();
        PosPrinter->BufferClear();
    }
};

// Gives each test a filled note, an Epson printer model and a DANFE whose output is captured.
// Tests change fields of nfe, danfe or impressora and call venda() again; a setting stays on for
// the later prints of the same test unless it is set back.
class DANFeESCPOS : public ::testing::Test {
protected:
    void SetUp() override
    {
        preencher(nfe);
        impressora.setModelo(ppEscPosEpson);
        // The port is a file in the temporary directory, so opening it needs no device.
        impressora.setPorta(QStringLiteral("FILE:") + dir.filePath(QStringLiteral("danfe.prn")));
        danfe.PosPrinter = &impressora;
        danfe.Sistema = QStringLiteral("MAVO SISTEMAS");
        danfe.Site = QStringLiteral("www.mavo.com.br");
    }
    QStringList venda()
    {
        danfe.ImprimirDANFE(&nfe);
        return danfe.buffer;
    }
    // Finds the first line that starts with the given text, -1 when none does. Tests use -1 to
    // show that a block is absent, and an offset such as +1 from the result to check which line
    // follows which. Tags count as part of the start: "<c>Frete" does not find a line that begins
    // "</ae><c>Frete".
    static int indice(const QStringList &l, const QString &inicio)
    {
        for (int i = 0; i < l.size(); ++i)
            if (l[i].startsWith(inicio))
                return i;
        return -1;
    }
    // The note's QR texts are 45 modules across: 5 dots a module make them 25 mm wide.
    QString qrSemProtocolo(const QString &dados, int modulo = 5)
    {
        // The module width is put in before the QR text is appended, so a percent sign in that
        // text is never taken for a placeholder.
        return QStringLiteral("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode_largura>%1</qrcode_largura><qrcode>").arg(modulo)
               + dados + QStringLiteral("</qrcode>") + kCRLF;
    }
    QString regiao(int e, int t, int a, int l) { return impressora.ConfigurarRegiaoModoPagina(e, t, a, l); }
    QString chaveAgrupada() const
    {
        // The 44 digits become 11 groups of four with 10 blanks between them, 54 characters, which
        // fit on one line of 64 columns.
        QStringList g;
        for (int i = 0; i < 44; i += 4)
            g << chave(nfe).mid(i, 4);
        return g.join(QLatin1Char(' '));
    }

    // Members are destroyed in reverse order, so danfe goes before the printer it points to, and
    // the directory goes last, after the printer that may still hold a file open in it.
    QTemporaryDir dir;
    fis::TNFe nfe;
    TFxPosPrinter impressora;
    TDANFeCapturado danfe;
};

} // namespace

// 48 normal and 64 condensed columns, stacked: the whole buffer.
TEST_F(DANFeESCPOS, VendaEm64ColunasEmpilhada)
{
    // The blank counts below hold for 64 columns alone; with another width each mismatch would be
    // noise, so the test stops here.
    ASSERT_EQ(impressora.ColunasFonteCondensada(), 64);
    // Amount lines fill the width exactly, tags not counted. The first item's second line is 1 +
    // 15 + 2 + 4 + 8 + 8 + 21 + 5 = 64. The total in <e> takes two columns a character, so it is
    // laid out in 32: 14 for the label, 13 blanks and 5 for "32,00". The change is 50,00 paid less
    // 32,00, that is 18,00.
    const QStringList esperado = {
        "</zera></ce></logo>",
        "</ce><c>CNPJ: 11.222.333/0001-81 <n>MERCADO EXEMPLO LTDA</n>",
        "<c>RUA DAS FLORES, 12  CENTRO SAO PAULO-SP 01234-567",   // the empty complement keeps its blank
        "</ce></fn><c>Fone:<n>(11)3333-4444</n> I.E.:111.111.111.111",
        "</ce><c><n>Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica</n>",
        // 20 blanks over 6 marks: 3 each, the two rightmost one more
        "</ae><c>#" + b(3) + "Código" + b(3) + "Descrição" + b(3) + "Qtde" + b(3) + "Un" + b(4) + "Valor unit." + b(4) + "Valor total",
        "</ae><c>001 123 ARROZ TIPO 1",
        "</ae><c>2" + b(15) + "UN" + b(4) + " X 10,00" + b(8) + b(21) + "20,00",
        "</ae><c>002 456 FEIJAO CARIOCA",
        "</ae><c>1,50" + b(12) + "UN" + b(4) + " X 8,00" + b(9) + b(21) + "12,00",
        "<c>Qtde. total de itens" + b(41) + "002",
        "</ae><c><e>Valor total R$" + b(13) + "32,00</e>",
        "<c>FORMA DE PAGAMENTO " + b(31) + " VALOR PAGO R$",
        "<c>Dinheiro  " + b(49) + "50,00",
        "<c>Troco R$" + b(51) + "18,00",
        "</ce><c><n>Consulte pela Chave de Acesso em</n>",
        "</ce><c>www.nfce.fazenda.sp.gov.br/consulta",
        "</ce><c>" + chaveAgrupada(),
        "<c>CONSUMIDOR NÃO IDENTIFICADO\r\n",
        "</ce><c><n>NFC-e nº 000001234 Série 001 15/03/2024 10:20:30</n>\r\n"
        "<c><n>Protocolo de Autorização:</n> 135240000012345\r\n"
        "<c><n>Data de Autorização</n> 15/03/2024 10:20:32\r\n</fn>",
        qrSemProtocolo(nfe.infNFeSupl.qrCode),
        "<c>Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 5,10",
        "</ce><c>MAVO SISTEMAS",
        "</ce><c>www.mavo.com.br",
        "</corte>",
    };
    const QStringList l = venda();
    EXPECT_EQ(l, esperado);
    // The whole-list check above already fails on any difference; this loop names the line. It
    // stops at the shorter list, so a missing line cannot make it read past the end.
    for (int i = 0; i < std::min(l.size(), esperado.size()); ++i)
        EXPECT_EQ(l[i], esperado[i]) << "linha " << i;
    // The capture replaces the sending, yet the printer must be active afterwards: the print
    // itself opens the port.
    EXPECT_TRUE(impressora.Ativo());
}

// Logo and QR code beside the texts: the page-mode regions and what goes in them.
TEST_F(DANFeESCPOS, VendaEm64ColunasLadoALado)
{
    danfe.ImprimeLogoLateral = true;
    danfe.ImprimeQRCodeLateral = true;
    const QStringList l = venda();
    const QString emitente = "<c><n>MERCADO EXEMPLO LTDA</n> \r\nCNPJ:11.222.333/0001-81 \r\nIE:111.111.111.111\r\n"
                             "RUA DAS FLORES, 12 CENTRO SAO \r\nPAULO-SP <n>(11)3333-4444</n>";
    ASSERT_GE(l.size(), 2);
    // The heights come from the text: five lines of 62 dots, 310 in all. The logo's region is 270
    // wide and the text's region starts at 270, so the two stand side by side without overlapping.
    EXPECT_EQ(l[0], "</zera><mp>" + regiao(0, 0, 5 * 62, 270) + "</logo>");
    EXPECT_EQ(l[1], regiao(270, 0, 5 * 62, 325) + emitente + "</mp>");
    // This finds the QR block and not the logo's, because the logo's <mp> comes after </zera> in
    // its line and indice() looks at the start.
    const int k = indice(l, QStringLiteral("<mp>"));
    ASSERT_GT(k, 0);
    EXPECT_EQ(l[k - 1], QStringLiteral(" "));
    // nine lines of text (558 dots) beside a QR code of 408 dots
    const QString lado = "\r\n<c>CONSUMIDOR NÃO IDENTIFICADO\r\n</ce><c><n>NFC-e nº 000001234 Série 001\r\n15/03/2024 10:20:30</n>\r\n"
                         "<c><n>Protocolo de Autorização:</n>\r\n135240000012345\r\n<c><n>Data de Autorização</n>\r\n"
                         "15/03/2024 10:20:32\r\n</fn>\r\n";
    EXPECT_EQ(l[k], "<mp>" + regiao(33, 0, 558, 237) + qrSemProtocolo(nfe.infNFeSupl.qrCode)) << l[k].toStdString();
    // Both regions get the height of the text, which is more than the QR code needs. Across, 33 +
    // 237 = 270, so the QR region ends where the text region begins. Page mode opens in line k and
    // closes at the end of line k + 1; the two lines belong together.
    EXPECT_EQ(l[k + 1], regiao(270, 0, 558, 325) + lado + "</mp>") << l[k + 1].toStdString();
    EXPECT_EQ(l[k + 2], QStringLiteral("<c>Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 5,10"));
    // Beside the QR code the consumer's text is inside the region's line, after the region
    // command. A line starting with it would mean that the stacked form was printed as well.
    EXPECT_EQ(indice(l, QStringLiteral("<c>CONSUMIDOR")), -1);
}

// 32 normal columns give 42 condensed: no side printing, the amounts spread over the line.
TEST_F(DANFeESCPOS, VendaEm42Colunas)
{
    impressora.setColunasFonteNormal(32);
    ASSERT_EQ(impressora.ColunasFonteCondensada(), 42);
    // Both side settings are on, and the print must still stack: at this width they have no
    // effect.
    danfe.ImprimeLogoLateral = true;
    danfe.ImprimeQRCodeLateral = true;
    const QStringList l = venda();
    EXPECT_EQ(l.first(), QStringLiteral("</zera></ce></logo>"));
    EXPECT_EQ(indice(l, QStringLiteral("<mp>")), -1);
    // The parts add up to the narrower line: 1 + 13 + 2 + 8 + 13 + 5 = 42.
    EXPECT_EQ(l[indice(l, QStringLiteral("</ae><c>001 ")) + 1], "</ae><c>2" + b(13) + "UN X 10,00" + b(13) + "20,00");
    // The total is not expanded here. It is laid out in single width, 14 + 23 + 5 = 42, and has no
    // <e> tag.
    EXPECT_GE(l.indexOf("</ae><c>Valor total R$" + b(23) + "32,00"), 0);
    EXPECT_GE(l.indexOf(QStringLiteral("<c>CONSUMIDOR NÃO IDENTIFICADO\r\n")), 0);
}

TEST_F(DANFeESCPOS, ColunasDoItemEmUmaEEmDuasLinhas)
{
    const int w = 64;
    const QString inicio = QStringLiteral("</ae><c>");
    danfe.setImprimeEmUmaLinha(true);
    QStringList l = venda();
    QString uma = l[indice(l, inicio + "001 ")].mid(inicio.size());
    // The positions below are counted from a line of exactly this width. The number, code,
    // quantity, unit, X and the two values with their separators take 27 columns, which leaves 64
    // - 27 = 37 for the description.
    ASSERT_EQ(uma.size(), w);
    EXPECT_EQ(uma.mid(0, 3), QStringLiteral("001"));
    EXPECT_EQ(uma.mid(4, 3), QStringLiteral("123"));
    EXPECT_EQ(uma.mid(8, 37), QStringLiteral("ARROZ TIPO 1").leftJustified(37));
    EXPECT_EQ(uma.mid(46, 1), QStringLiteral("2"));
    EXPECT_EQ(uma.mid(48, 2), QStringLiteral("UN"));
    EXPECT_EQ(uma.mid(51, 1), QStringLiteral("X"));
    EXPECT_EQ(uma.mid(53, 5), QStringLiteral("10,00"));
    EXPECT_EQ(uma.mid(59, 5), QStringLiteral("20,00"));

    // A long description is cut; the second part of the description goes under it.
    nfe.Det.Items(0).Prod.xProd = QString(50, QLatin1Char('A'));
    nfe.Det.Items(0).infAdProd = QStringLiteral("LOTE 7");
    l = venda();
    uma = l[indice(l, inicio + "001 ")].mid(inicio.size());
    // Of the 50 letters 37 remain. The additional text goes on a line of its own, indented by 8,
    // the width of "001 123 ", so that it starts under the description.
    EXPECT_EQ(uma, "001 123 " + QString(37, QLatin1Char('A')) + " 2 UN X 10,00 20,00\r\n" + b(8) + "LOTE 7");

    // Fixed parts wider than the line leave no room for the description.
    nfe.Det.Items(0).Prod.cProd = QString(40, QLatin1Char('9'));
    l = venda();
    // The 40-digit code uses up the room: 4 + 40 + 1 before the description and 1 + 18 after it
    // make 64, so its field is zero wide. The two separators then stand next to each other, and
    // the additional text is indented by 45, still the column where the description would start.
    EXPECT_EQ(l[indice(l, inicio + "001 ")], inicio + "001 " + QString(40, QLatin1Char('9')) + "  2 UN X 10,00 20,00\r\n" + b(45) + "LOTE 7");

    // The first item keeps its 40-digit code and long description from above. That does not matter
    // here, since the columns are checked on the item's second line.
    danfe.setImprimeEmUmaLinha(false);
    nfe.Det.Items(0).infAdProd.clear();
    l = venda();
    const QString segunda = l[indice(l, inicio + "001 ") + 1].mid(inicio.size());
    ASSERT_EQ(segunda.size(), w);
    EXPECT_EQ(segunda.mid(0, 1), QStringLiteral("2"));
    EXPECT_EQ(segunda.mid(16, 2), QStringLiteral("UN"));
    EXPECT_EQ(segunda.mid(23, 1), QStringLiteral("X"));
    EXPECT_EQ(segunda.mid(25, 5), QStringLiteral("10,00"));
    EXPECT_EQ(segunda.mid(59, 5), QStringLiteral("20,00"));

    // A large whole quantity keeps its digits, never an exponent ("3e+05").
    nfe.Det.Items(0).Prod.qCom = C("300000");
    l = venda();
    // The blank after the digits is part of the match, so decimals, a thousands point or further
    // digits after them would fail it.
    EXPECT_TRUE(l[indice(l, inicio + "001 ") + 1].startsWith(inicio + "300000 ")) << l[indice(l, inicio + "001 ") + 1].toStdString();
}

TEST_F(DANFeESCPOS, AjustesDoItemETotais)
{
    // p and t refer into nfe, so setting their fields changes the note that the next venda()
    // prints.
    fis::TProd &p = nfe.Det.Items(0).Prod;
    fis::TICMSTot &t = nfe.Total.ICMSTot;
    struct Caso {
        const char *nome;
        const char *vDesc, *vFrete, *vOutro;
        QStringList linhas;   // after the item's second line
    };
    // The net value of the item stands on its last adjustment line, and an earlier adjustment line
    // is filled with blanks to the full width. The first item is worth 20,00, so the nets are 20 -
    // 1 + 0,50 = 19,50, then 20 - 1 = 19,00, then 20 + 0,50 + 2 = 22,50.
    const std::vector<Caso> casos = {
        {"desconto e frete", "1.00", "0.50", "0",
         {"</ae><c>Desconto " + b(10) + "-1,00" + b(40), "</ae><c>Frete " + b(10) + "+0,50" + b(38) + "19,50"}},
        {"so desconto", "1.00", "0", "0", {"</ae><c>Desconto " + b(10) + "-1,00" + b(35) + "19,00"}},
        {"frete e acrescimo", "0", "0.50", "2.00",
         {"</ae><c>Frete " + b(10) + "+0,50" + b(43), "</ae><c>Acréscimo " + b(10) + "+2,00" + b(34) + "22,50"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        p.vDesc = C(c.vDesc);
        p.vFrete = C(c.vFrete);
        p.vOutro = C(c.vOutro);
        // The note's totals get the same adjustments as the item and vNF is worked out again from
        // them, so the item lines and the totals block describe one sale.
        t.vDesc = p.vDesc;
        t.vFrete = p.vFrete;
        t.vOutro = p.vOutro;
        t.vNF = t.vProd - t.vDesc + t.vFrete + t.vOutro;
        const QStringList l = venda();
        // Line k is the item's first line and k + 1 its second, so the adjustments start at k + 2.
        const int k = indice(l, QStringLiteral("</ae><c>001 "));
        ASSERT_GE(k, 0);
        EXPECT_EQ(l.mid(k + 2, c.linhas.size()), c.linhas);
        // The next item must follow at once, which shows that an adjustment of zero prints no
        // line.
        EXPECT_EQ(l[k + 2 + int(c.linhas.size())], QStringLiteral("</ae><c>002 456 FEIJAO CARIOCA"));
        // an adjusted sale: plain total, the adjustments with " total", the amount to pay expanded
        const int v = indice(l, QStringLiteral("<c>Valor total R$"));
        ASSERT_GE(v, 0);
        EXPECT_EQ(indice(l, QStringLiteral("</ae><c><e>Valor total")), -1);
        EXPECT_TRUE(l[v + 1].startsWith(QStringLiteral("<c>Desconto total")) || l[v + 1].startsWith(QStringLiteral("<c>Acréscimo total"))
                    || l[v + 1].startsWith(QStringLiteral("<c>Frete total")));
        EXPECT_GE(indice(l, QStringLiteral("</ae><c><e>Valor a Pagar R$")), 0);
    }
    {
        // a unit value no sale has (a damaged note): the net value's long text is cut at the line's end
        SCOPED_TRACE("valor unitario enorme");
        // The copy puts the item back as the last case of the loop left it, with 0,50 freight and
        // 2,00 surcharge. The checks after this block count on those amounts.
        const fis::TProd antes = p;
        p.vDesc = C("1.00");
        p.vFrete = p.vOutro = Currency();
        p.vUnCom = 1e300;
        const QStringList l = venda();
        p = antes;
        const int k = indice(l, QStringLiteral("</ae><c>001 "));
        ASSERT_GE(k, 0);
        // the double's own digits, cut: 2e300 is 2000000000000000105009520510...
        EXPECT_EQ(l[k + 2], "</ae><c>Desconto " + b(10) + "-1,00 2.000.000.000.000.000.105.009.520.510.4");
    }
    // With the adjustments off at item level, they appear in the totals block alone, and there the
    // label is plain "Frete", without the " total" it has when the items show them too. The width
    // still adds up: 5 + 54 + 5 = 64.
    danfe.ImprimeDescAcrescItem = false;
    const QStringList l = venda();
    EXPECT_EQ(indice(l, QStringLiteral("</ae><c>Frete")), -1);
    EXPECT_EQ(l[indice(l, QStringLiteral("<c>Frete"))], "<c>Frete" + b(54) + "+0,50");
    EXPECT_EQ(l[indice(l, QStringLiteral("<c>Acréscimo"))], "<c>Acréscimo" + b(50) + "+2,00");
}

TEST_F(DANFeESCPOS, ConsumidorPorDocumento)
{
    struct Caso {
        // nome labels the case in a failure message; nome_ is the consumer's name on the note.
        const char *nome;
        const char *doc, *estrangeiro, *nome_;
        QString texto;
    };
    // The foreign id wins over a CPF on the same note, as the third case has both. In the last
    // case there is no document, so neither the name nor the address is printed. The three blanks
    // after the street number are the separators around address parts that are empty.
    const std::vector<Caso> casos = {
        {"CPF", "12345678909", "", "JOSE DA SILVA",
         "</ce><c><n>CONSUMIDOR - CPF 123.456.789-09</n> \r\nJOSE DA SILVA\r\n<c>RUA A 5   SAO PAULO SP\r\n"},
        {"CNPJ", "11444777000161", "", "COMERCIAL ABC LTDA",
         "</ce><c><n>CONSUMIDOR - CNPJ 11.444.777/0001-61</n> \r\nCOMERCIAL ABC LTDA\r\n<c>RUA A 5   SAO PAULO SP\r\n"},
        {"estrangeiro", "12345678909", "AB123456", "JOHN SMITH",
         "</ce><c><n>CONSUMIDOR - Id. Estrangeiro AB123456</n> \r\nJOHN SMITH\r\n<c>RUA A 5   SAO PAULO SP\r\n"},
        {"nenhum", "", "", "SEM DOCUMENTO", "<c>CONSUMIDOR NÃO IDENTIFICADO\r\n"},
    };
    nfe.Dest.EnderDest.xLgr = QStringLiteral("RUA A");
    nfe.Dest.EnderDest.nro = QStringLiteral("5");
    nfe.Dest.EnderDest.xMun = QStringLiteral("SAO PAULO");
    nfe.Dest.EnderDest.UF = QStringLiteral("SP");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        nfe.Dest.CNPJCPF = QString::fromLatin1(c.doc);
        nfe.Dest.idEstrangeiro = QString::fromLatin1(c.estrangeiro);
        nfe.Dest.xNome = QString::fromLatin1(c.nome_);
        const QStringList l = venda();
        const int k = indice(l, QStringLiteral("</ce><c>") + chaveAgrupada());
        ASSERT_GE(k, 0);
        // The consumer's whole block is one buffer line, placed right after the access key.
        EXPECT_EQ(l[k + 1], c.texto);
    }
}

TEST_F(DANFeESCPOS, AvisosDeContingenciaEHomologacao)
{
    nfe.Ide.tpEmis = teOffLine;
    nfe.procNFe.nProt.clear();
    nfe.procNFe.dhRecbto = QDateTime();
    // The access key of an NF-e has the emission type among its digits, so it is built again after
    // tpEmis changes.
    rechavear(nfe);
    QStringList l = venda();
    const QString contingencia = QStringLiteral("</ce></fn><e><n>EMITIDA EM CONTINGÊNCIA</n></e>\r\n<c><n>");
    const QString pendente = QStringLiteral(" Pendente de autorização ");
    const int t = indice(l, QStringLiteral("</ce><c><n>Documento Auxiliar"));
    // The middle text has 25 characters, so 64 - 25 = 39 are left to fill: 19 on the left and 20
    // on the right, the odd one going right.
    EXPECT_EQ(l[t + 1], contingencia + QString(19, QLatin1Char('=')) + pendente + QString(20, QLatin1Char('=')) + "</n>\r\n");
    const int i = indice(l, QStringLiteral("</ce><c><n>NFC-e nº"));
    // Without a protocol its two lines are missing, and the copy label stands on the note number's
    // line. The normal sale's expected buffer has no such label.
    EXPECT_EQ(l[i], QStringLiteral("</ce><c><n>NFC-e nº 000001234 Série 001 15/03/2024 10:20:30</n> Via Empresa\r\n</fn>"));
    // The notice comes a second time just before the QR code, now filled with blanks instead of
    // equals signs.
    EXPECT_EQ(l[i + 1], contingencia + b(19) + pendente + b(20) + "</n>\r\n");
    EXPECT_EQ(l[i + 2], qrSemProtocolo(nfe.infNFeSupl.qrCode));

    // A contingency note sent later has its protocol: no notice, and the protocol lines.
    nfe.procNFe.nProt = QStringLiteral("135240000012345");
    danfe.ViaConsumidor = true;
    l = venda();
    EXPECT_EQ(indice(l, QStringLiteral("</ce></fn><e><n>EMITIDA")), -1);
    EXPECT_TRUE(l[indice(l, QStringLiteral("</ce><c><n>NFC-e nº"))].contains(QStringLiteral("<c><n>Protocolo de Autorização:</n> 135240000012345")));

    nfe.Ide.tpEmis = teNormal;
    nfe.Ide.tpAmb = taHomologacao;
    rechavear(nfe);
    l = venda();
    EXPECT_EQ(l[indice(l, QStringLiteral("<qrcode_tipo>"))], qrSemProtocolo(nfe.infNFeSupl.qrCode));
    const QString homologacao = QStringLiteral("</ce><c><n>EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL</n>\r\n");
    // t still holds the title's place from the first print; the changes made since do not touch
    // the lines above it. The notice is wanted both here and just before the QR code.
    EXPECT_EQ(l[t + 1], homologacao);
    EXPECT_EQ(l[indice(l, QStringLiteral("<qrcode_tipo>")) - 1], homologacao);
    // Beside the QR code the notice takes half the width.
    danfe.ImprimeQRCodeLateral = true;
    l = venda();
    // Half of 64 is 32 columns. "EMITIDA EM AMBIENTE DE " takes 23 and the next word 11 more, 34
    // in all, so the break falls before it; the second line then has 30.
    EXPECT_TRUE(l[indice(l, QStringLiteral("<mp>")) + 1].contains(
        QStringLiteral("<n>EMITIDA EM AMBIENTE DE \r\nHOMOLOGAÇÃO - SEM VALOR FISCAL</n>\r\n")));
}

TEST_F(DANFeESCPOS, MensagensObservacoesTributosETroco)
{
    TFxNFe fx;
    usarCSC(fx);
    danfe.SetFxNFe(&fx);
    // The blanks at the ends and the semicolons in these texts are there on purpose: the print
    // trims the text and turns each semicolon into a line break.
    nfe.InfAdic.infAdFisco = QStringLiteral(" ICMS DIFERIDO;ART. 7 ");
    nfe.procNFe.xMsg = QStringLiteral("MENSAGEM DA SEFAZ");
    fis::TobsContCollectionItem *o = nfe.InfAdic.obsCont.New();
    o->xCampo = QStringLiteral(" PEDIDO ");
    o->xTexto = QStringLiteral(" 123;ENTREGA ");
    nfe.InfAdic.infCpl = QStringLiteral("VOLTE SEMPRE;OBRIGADO");
    // With no change on the note and none set in danfe, the change line must be left out.
    nfe.pag.vTroco = Currency();
    // The three amounts given to danfe, 1,00 + 2,00 + 0,50 = 3,50, are printed in place of the
    // note's own tax total.
    danfe.ImprimeTributos = trbSeparadamente;
    danfe.vTribFed = C("1.00");
    danfe.vTribEst = C("2.00");
    danfe.vTribMun = C("0.50");
    // a blank QR text: the component builds it; a blank consultation address likewise
    nfe.infNFeSupl.qrCode = QStringLiteral("  ");
    nfe.infNFeSupl.urlChave.clear();
    QStringList l = venda();
    EXPECT_EQ(indice(l, QStringLiteral("<c>Troco")), -1);
    const int q = indice(l, QStringLiteral("<qrcode_tipo>"));
    EXPECT_EQ(l[q - 1], QStringLiteral("<c>ICMS DIFERIDO\r\nART. 7\r\n<c>MENSAGEM DA SEFAZ\r\n"));
    // The expected text comes from the same component, so the check is that the print passes on
    // the note's state, environment, key, date and total, not how the QR text is made up.
    const QString esperado = fx.GetURLQRCode(35, taProducao, nfe.infNFe.ID, QString(), kEmissao, C("32.00"), Currency(), QString(), 4.0);
    // An empty result would make the comparison below prove nothing, so it ends the test.
    ASSERT_FALSE(esperado.isEmpty());
    EXPECT_EQ(l[q], qrSemProtocolo(esperado));
    const QString consulta = fx.GetURLConsultaNFCe(35, taProducao, 4.0);
    ASSERT_FALSE(consulta.isEmpty());
    EXPECT_EQ(l[indice(l, QStringLiteral("</ce><c><n>Consulte")) + 1], "</ce><c>" + QuebrarLinhas(consulta, 64));
    // These lines follow the QR code in this order: the taxpayer's named notes, the complementary
    // information, the taxes, then the system's name. A named note is printed as its field, a
    // colon and its text, both trimmed.
    EXPECT_EQ(l.mid(q + 1, 4), QStringList({"<c>PEDIDO: 123\r\nENTREGA", "<c>VOLTE SEMPRE\r\nOBRIGADO",
                                            "<c>Tributos Incidentes Lei Federal 12.741/12 - Total R$ 3,50 \r\n"
                                            "Federal R$ 1,00 Estadual R$ 2,00 Municipal R$ 0,50",
                                            "</ce><c>MAVO SISTEMAS"}));
    // the component's change when the note has none; the note's own total of taxes otherwise
    danfe.vTroco = C("3.00");
    // ImprimeTributos still asks for separate amounts, but with all three at zero the print goes
    // back to the single line with the note's 5,10.
    danfe.vTribFed = danfe.vTribEst = danfe.vTribMun = Currency();
    danfe.ImprimeInfContr = false;
    l = venda();
    EXPECT_EQ(l[indice(l, QStringLiteral("<c>Troco"))], "<c>Troco R$" + b(52) + "3,00");
    EXPECT_EQ(indice(l, QStringLiteral("<c>PEDIDO")), -1);
    EXPECT_GE(l.indexOf(QStringLiteral("<c>Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 5,10")), 0);
}

TEST_F(DANFeESCPOS, ModeloSemModoPaginaEmpilha)
{
    impressora.setModelo(ppEscBematech);
    // The test rests on this model having no page mode; if that changed, the checks below would
    // say nothing about the fallback.
    ASSERT_TRUE(impressora.TagsNaoSuportadas().contains(QStringLiteral("<mp>")));
    danfe.ImprimeLogoLateral = danfe.ImprimeQRCodeLateral = true;
    QStringList l = venda();
    EXPECT_EQ(l.first(), QStringLiteral("</zera></ce></logo>"));
    EXPECT_EQ(indice(l, QStringLiteral("<mp>")), -1);
    // without a condensed font: no "<c>", the normal columns, no side printing
    impressora.setModelo(ppEscPosEpson);
    danfe.SuportaCondensado = false;
    impressora.CortaPapel = false;
    l = venda();
    // The side settings are still on from above, so it is the lack of a condensed font that stops
    // them here.
    EXPECT_EQ(indice(l, QStringLiteral("<mp>")), -1);
    EXPECT_EQ(l.filter(QStringLiteral("<c>")), QStringList());
    // The line is now laid out in the 48 normal columns: 20 + 25 + 3.
    EXPECT_EQ(l[indice(l, QStringLiteral("Qtde. total"))], "Qtde. total de itens" + b(25) + "002");
    // With CortaPapel off the receipt ends by feeding paper instead of with </corte>.
    EXPECT_EQ(l.last(), QStringLiteral("</pular_linhas>"));
}

TEST_F(DANFeESCPOS, RecusasEResumo)
{
    fimp::TFxNFeDANFeESCPOS semImpressora;
    // A note is given here, so the missing printer is the one thing left to refuse.
    EXPECT_EQ(erroDe([&] { semImpressora.ImprimirDANFE(&nfe); }), QStringLiteral("Componente PosPrinter não associado"));
    danfe.PosPrinter = &impressora;
    EXPECT_EQ(erroDe([&] { danfe.ImprimirDANFE(); }), QStringLiteral("Componente FxNFe não atribuído"));
    TFxNFe fx;
    danfe.SetFxNFe(&fx);
    // an empty note list answers with the list's own index error
    EXPECT_THROW(danfe.ImprimirDANFE(), std::out_of_range);
    // With a note in the component's list, ImprimirDANFE() without an argument prints that one.
    preencher(fx.NotasFiscais().Add().NFe());
    danfe.ImprimirDANFE();
    EXPECT_GE(danfe.buffer.indexOf(QStringLiteral("</ae><c>001 123 ARROZ TIPO 1")), 0);

    // The summary has no items; ImprimeItens is back also after a failing print.
    danfe.ImprimirDANFEResumido(&nfe);
    EXPECT_EQ(indice(danfe.buffer, QStringLiteral("</ae><c>001")), -1);
    EXPECT_EQ(indice(danfe.buffer, QStringLiteral("</ae><c>#")), -1);
    EXPECT_GE(indice(danfe.buffer, QStringLiteral("<c>Qtde. total de itens")), 0);
    EXPECT_TRUE(danfe.ImprimeItens);
    danfe.ImprimeQRCodeLateral = true;
    // A QR text this long is refused when it must go beside the text. It serves to make the print
    // throw while ImprimeItens is switched off.
    nfe.infNFeSupl.qrCode = QString(700, QLatin1Char('A'));
    EXPECT_EQ(erroDe([&] { danfe.ImprimirDANFEResumido(&nfe); }), QStringLiteral("QRCode muito grande"));
    EXPECT_TRUE(danfe.ImprimeItens);
    // The same failure with the setting already false shows that the earlier value is put back,
    // not simply true.
    danfe.ImprimeItens = false;
    EXPECT_EQ(erroDe([&] { danfe.ImprimirDANFEResumido(&nfe); }), QStringLiteral("QRCode muito grande"));
    EXPECT_FALSE(danfe.ImprimeItens);
    // A refused print throws before it reaches the override that clears the buffer, so lines
    // already added are dropped here.
    impressora.BufferClear();
}

// ---- event receipts

namespace {

class DANFeEventoESCPOS : public DANFeESCPOS {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as it fills nfe and attaches the printer. The
        // component's own note is then filled by the same function, so expectations built from nfe
        // also hold for prints that read the list.
        DANFeESCPOS::SetUp();
        danfe.SetFxNFe(&fx);
        preencher(fx.NotasFiscais().Add().NFe());
    }
    QStringList evento()
    {
        danfe.ImprimirEVENTO();
        return danfe.buffer;
    }
    QString qrComProtocolo()
    {
        // The heading, the QR code and the protocol are a single buffer line, unlike the sale
        // receipt, where the QR code has a line to itself.
        return "</fn></linha_simples>\r\n</ce>Consulta via leitor de QR Code\r\n" + qrSemProtocolo(nfe.infNFeSupl.qrCode)
               + "<c>Protocolo de Autorização\r\n<c>135240000012345 15/03/2024 10:20:32</fn>\r\n</linha_simples>\r\n";
    }
    TFxNFe fx;
};

} // namespace

TEST_F(DANFeEventoESCPOS, CancelamentoInteiro)
{
    cancelamento(fx.EventoNFe(), nfe);
    // The issuer's header is the same as on a sale. Labels in the event section are padded to 11
    // characters, for example "Evento:" with 4 blanks and "Protocolo:" with 1, so the values start
    // in one column.
    const QStringList esperado = {
        "</zera></ce></logo>",
        "</ce><c>CNPJ: 11.222.333/0001-81 <n>MERCADO EXEMPLO LTDA</n>",
        "<c>RUA DAS FLORES, 12  CENTRO SAO PAULO-SP 01234-567",
        "</ce></fn><c>Fone:<n>(11)3333-4444</n> I.E.:111.111.111.111",
        "</fn></ce><n>Nota Fiscal para Consumidor Final</n>",
        "Número: 000001234 Série: 001",
        "Emissão: 15/03/2024 10:20:30</n>",
        "Valor Documento: R$ 32,00</n>",
        " ",
        "<c>CHAVE ACESSO",
        chaveAgrupada(),
        "</linha_simples>",
        "</fn><n>EVENTO</n>",
        "</fn></ae>Evento:    110111",
        "Descrição: Cancelamento",
        "Orgão:     35",
        "Ambiente:  PRODUCAO",
        "Emissão:   15/03/2024 10:30:30",
        "Sequencia: 1",
        "Versão:    1.00",
        "Status:    Evento registrado e vinculado a NF-e",
        "Protocolo: 135240000099999",
        "Registro:  15/03/2024 10:30:35",
        "</linha_simples>",
        "<c>CONSUMIDOR NÃO IDENTIFICADO\r\n",
        "</linha_simples>",
        "</fn></ce><n>JUSTIFICATIVA</n>",
        "</fn></ae>DESISTENCIA DO CLIENTE NA COMPRA",
        qrComProtocolo(),
        "</ce><c>MAVO SISTEMAS",
        "</ce><c>www.mavo.com.br",
        "</corte>",
    };
    const QStringList l = evento();
    EXPECT_EQ(l, esperado);
    for (int i = 0; i < std::min(l.size(), esperado.size()); ++i)
        EXPECT_EQ(l[i], esperado[i]) << "linha " << i;
    // The note list's cancelled print and a DANFE print while Cancelada give the same receipt.
    fx.NotasFiscais().ImprimirCancelado();
    EXPECT_EQ(danfe.buffer, esperado);
    danfe.Cancelada = true;
    danfe.ImprimirDANFE();
    EXPECT_EQ(danfe.buffer, esperado);
}

TEST_F(DANFeEventoESCPOS, CartaDeCorrecaoEmHomologacaoEListaVazia)
{
    // No event has been loaded yet: the event and reason sections are left out, while the consumer
    // and the QR code are still printed.
    QStringList l = evento();
    EXPECT_EQ(indice(l, QStringLiteral("</fn><n>EVENTO")), -1);
    EXPECT_EQ(indice(l, QStringLiteral("</fn></ce><n>JUSTIFICATIVA")), -1);
    EXPECT_GE(l.indexOf(QStringLiteral("<c>CONSUMIDOR NÃO IDENTIFICADO\r\n")), 0);
    EXPECT_GE(l.indexOf(qrComProtocolo()), 0);

    cancelamento(fx.EventoNFe(), nfe);
    TInfEventoCollectionItem &e = fx.EventoNFe().Evento.Items(0);
    // The event type decides the last section: a correction letter prints 110110 and its text
    // under CORREÇÃO, where a cancellation has JUSTIFICATIVA.
    e.InfEvento.tpEvento = teCCe;
    e.InfEvento.detEvento.xJust.clear();
    e.InfEvento.detEvento.xCorrecao = QStringLiteral("ONDE SE LE RUA A LEIA-SE RUA B");
    // The environment is changed in the returned data alone, so the line checked below shows that
    // the receipt takes it from there.
    e.RetInfEvento.tpAmb = taHomologacao;
    // A total of zero drops the value line. It is set on the note in the component's list, because
    // evento() passes no note and the print reads that one.
    fx.NotasFiscais().GetItem(0).NFe().Total.ICMSTot.vNF = Currency();
    l = evento();
    EXPECT_EQ(indice(l, QStringLiteral("Valor Documento")), -1);
    EXPECT_GE(l.indexOf(QStringLiteral("</fn></ae>Evento:    110110")), 0);
    EXPECT_GE(l.indexOf(QStringLiteral("Ambiente:  HOMOLOGAÇÃO - SEM VALOR FISCAL")), 0);
    const int k = l.indexOf(QStringLiteral("</fn></ce><n>CORREÇÃO</n>"));
    ASSERT_GT(k, 0);
    EXPECT_EQ(l[k - 1], QStringLiteral("</linha_simples>"));
    EXPECT_EQ(l[k + 1], QStringLiteral("</fn></ae>ONDE SE LE RUA A LEIA-SE RUA B"));
}

TEST_F(DANFeEventoESCPOS, VerificacoesNaOrdemAntesDaImpressora)
{
    fimp::TFxNFeDANFeESCPOS d;
    // no component: nothing to read the events from, note or not
    EXPECT_EQ(erroDe([&] { d.ImprimirDANFECancelado(); }), QStringLiteral("Componente FxNFe não atribuído"));
    EXPECT_EQ(erroDe([&] { d.ImprimirEVENTO(&nfe); }), QStringLiteral("Componente FxNFe não atribuído"));
    TFxNFe vazio;
    d.SetFxNFe(&vazio);
    // The component is there but has no note, and the printer is missing too. The note is asked
    // for first, so this is the message that comes.
    EXPECT_EQ(erroDe([&] { d.ImprimirEVENTO(); }), QStringLiteral("XML da NFe não informado, obrigatório para o modelo ESCPOS"));
    // With a note given, the check for a loaded one is passed and the missing printer is reached.
    EXPECT_EQ(erroDe([&] { d.ImprimirEVENTO(&nfe); }), QStringLiteral("Componente PosPrinter não associado"));
    // a note given needs no loaded note
    danfe.SetFxNFe(&vazio);
    danfe.ImprimirDANFECancelado(&nfe);
    EXPECT_GE(danfe.buffer.indexOf(qrComProtocolo()), 0);
}

// ---- through the NF-e component to the stand-in printer

namespace {

// %1 is the access key, used in three places, and %2 the two-digit sequence at the end of the Id.
// The Id is then 2 + 6 + 44 + 2 = 54 characters long.
const QString kProcCCe = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\">"
    "<infEvento Id=\"ID110110%1%2\"><cOrgao>35</cOrgao><tpAmb>1</tpAmb>"
    "<CNPJ>11222333000181</CNPJ><chNFe>%1</chNFe>"
    "<dhEvento>2024-03-15T11:00:00-03:00</dhEvento><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento>"
    "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Carta de Correcao</descEvento>"
    "<xCorrecao>ONDE SE LE RUA A LEIA-SE RUA B</xCorrecao></detEvento></infEvento></evento>"
    "<retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
    "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
    "<chNFe>%1</chNFe><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento>"
    "<dhRegEvento>2024-03-15T11:00:02-03:00</dhRegEvento><nProt>135240000077777</nProt></infEvento></retEvento></procEventoNFe>");

} // namespace

TEST(DANFeESCPOSImpressora, PelaListaDeNotasEPeloComponenteAteAImpressoraSubstituta)
{
    TStandinPrinterProcess printer(TestEnv::binaryDir() + QStringLiteral("/tools/receipt_printer_standin/receipt_printer_standin"),
                                   QStringLiteral("epson"));
    ASSERT_TRUE(printer.started()) << printer.erro().toStdString();
    fis::TNFe nota;
    preencher(nota);
    fis::TNFeW escritor(&nota);
    // The note goes out as XML and is loaded again, so the print works from a parsed note and not
    // from the one filled in memory.
    escritor.GerarXml();
    TFxNFe fx;
    ASSERT_TRUE(fx.NotasFiscais().LoadFromString(escritor.Gerador().ArquivoFormatoXML));
    ASSERT_EQ(fx.NotasFiscais().Count(), 1);
    // If the QR text changed on the way through the XML, the comparison with the printed codes
    // below would blame the printing.
    ASSERT_EQ(fx.NotasFiscais().GetItem(0).NFe().infNFeSupl.qrCode, nota.infNFeSupl.qrCode);
    // Filling both placeholders in one call keeps the inserted key from being searched for further
    // placeholders.
    ASSERT_TRUE(fx.EventoNFe().LerXMLFromString(kProcCCe.arg(chave(nota), QStringLiteral("01"))));

    fimp::TFxNFeDANFeESCPOS danfe;
    fx.setDANFE(&danfe);
    danfe.setNumCopias(2);
    TFxPosPrinter impressora;
    impressora.setModelo(ppEscPosEpson);
    impressora.setPorta(printer.porta());
    impressora.LinhasEntreCupons = 4;
    {
        // The printer is attached to danfe for this block only. Leaving the block detaches it, so
        // the pointer is null afterwards and the last print of the test is refused.
        TPosPrinterEmprestada emprestada(danfe, impressora);
        fx.NotasFiscais().Imprimir();
        fx.ImprimirEvento();
    }
    EXPECT_EQ(danfe.PosPrinter, nullptr);
    EXPECT_TRUE(impressora.Buffer().isEmpty());
    printer.sync();
    const QList<QJsonObject> qr = printer.events(QStringLiteral("qr"));
    ASSERT_EQ(qr.size(), 4);   // two copies of each
    for (const QJsonObject &e : qr)
        EXPECT_EQ(e.value(QStringLiteral("data")).toString(), nota.infNFeSupl.qrCode);
    // Two kinds of receipt in two copies each make four cuts, so every copy ends with its own.
    EXPECT_EQ(printer.events(QStringLiteral("cut")).size(), 4);
    const QString texto = printer.textLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(texto.contains(QStringLiteral("ARROZ TIPO 1")));
    EXPECT_TRUE(texto.contains(QStringLiteral("ONDE SE LE RUA A LEIA-SE RUA B")));
    // This protocol number stands in the event's returned data and not in the note's, so finding
    // it shows that the event receipt was printed from the loaded event.
    EXPECT_TRUE(texto.contains(QStringLiteral("135240000077777")));
    // the printer gone, a print is refused instead of touching it
    EXPECT_EQ(erroDe([&] { fx.NotasFiscais().Imprimir(); }), QStringLiteral("Componente PosPrinter não associado"));
}
