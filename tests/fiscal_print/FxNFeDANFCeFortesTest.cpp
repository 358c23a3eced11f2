// The NFC-e DANFE and its cancellation receipt as band reports: saved as PDF under the PDF folder
// named by the key, read back by outside tools (text, page width, QR code), printed on the private
// CUPS queue without a dialog, or after the dialog when neither a queue nor a preview is set.
#include "fiscal_print/FxNFeDANFCeFortes.h"
#include "core/ClassErrors.h"
#include "fiscal_print/report/Impressao.h"
#include "fiscal_print/report/Medida.h"
#include "fiscal_xml/NFeWriter.h"
#include "nfe/FxNFe.h"
#include "NFCeDeTeste.h"
#include "RelatorioDeTeste.h"
#include "SmtpStandin.h"
#include "mail/FxMail.h"
#include "support/CupsPrivado.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <stdexcept>
#include <gtest/gtest.h>

using namespace nfceteste;
using fimp::rel::teste::executar;

namespace {

// Read row by row: a label at the left and its value at the right of the same row come out
// together, where the reading-order mode would split the item area into two columns.
QString textoDoPdf(const QString &pdf)
{
    // The final "-" sends the text to standard output. simplified() turns runs of blanks and line
    // breaks into one blank, so an expected string may span a column gap or continue on the next
    // row.
    return executar(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).simplified();
}

// Takes the place of the real print dialogs and counts how often each is asked for, so the tests
// can tell which way a print went without a window opening.
class TDialogosContados : public fimp::rel::IDialogosImpressao {
public:
    int dialogos = 0, previas = 0;
    bool escolherImpressora(QPrinter &) override
    {
        ++dialogos;
        return false;   // the operator gives up
    }
    // The drawing callback is not called, so a preview here renders nothing and is just counted.
    void visualizar(QPrinter &, const std::function<void(QPrinter &)> &) override { ++previas; }
};

// Every test gets a filled note and a component on a narrow roll, with the counting dialogs
// installed. The tests then print and read the resulting file or queue job back with outside
// tools.
class DANFCeRelatorio : public ::testing::Test {
protected:
    void SetUp() override
    {
        preencher(nota);
        // This roll width is the one that the page checks expect to come out as 73 mm.
        danfe.LarguraBobina = 275;
        danfe.Sistema = QStringLiteral("Mavo PDV www.mavopdv.com.br");
        danfe.ImprimeQRCodeLateral = false;
        fimp::rel::DialogosImpressao::install(&dialogos);
    }
    // The installed pointer refers to a member of this fixture, so it must be withdrawn before the
    // fixture is destroyed.
    void TearDown() override { fimp::rel::DialogosImpressao::install(nullptr); }
    // The key is read from the fixture's note at the moment of the call; tests that print another
    // note have to build the path from that note's key.
    QString pdfDe(const char *sufixo) const { return home.file(QStringLiteral("pdf/") + chave(nota) + QString::fromLatin1(sufixo)); }
    void guardar(const QString &pdf, const QString &nome)
    {
        QFile f(pdf);
        // A failed ASSERT here returns from this helper alone; the calling test records the
        // failure and goes on.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        TestEnv::keepDocument(QStringLiteral("fiscal_print"), nome, f.readAll());
    }

    // Declared first, so the test home exists before the component is built and outlasts it. The
    // PDFs are expected in the pdf folder under it.
    TTestHome home;
    fis::TNFe nota;
    fimp::TFxNFeDANFCeFortes danfe;
    TDialogosContados dialogos;
};

} // namespace

TEST_F(DANFCeRelatorio, PdfDaVendaComTextosLarguraEQRCode)
{
    // A stale name is set first, so the later check proves that printing replaced it with the path
    // of this note.
    danfe.setArquivoPDF(QStringLiteral("anterior.pdf"));
    danfe.ImprimirDANFEPDF(&nota);
    const QString pdf = pdfDe("-nfe.pdf");
    EXPECT_EQ(danfe.ArquivoPDF(), pdf);
    ASSERT_TRUE(QFile::exists(pdf));
    guardar(pdf, QStringLiteral("danfce-venda-73mm.pdf"));

    const QString info = executar(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x")).match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    // pdfinfo reports points, 72 to the inch, hence 25.4 / 72: 73 mm is about 206.9 points.
    EXPECT_NEAR(m.captured(1).toDouble() * 25.4 / 72, 73, 0.1);

    const QString texto = textoDoPdf(pdf);
    // Labels and values are sought together, as in "Troco R$ 18,00", so a value printed on the
    // wrong row fails even though both pieces are in the text.
    for (const char *t : {"CNPJ: 11.222.333/0001-81 MERCADO EXEMPLO LTDA", "RUA DAS FLORES, 12 CENTRO - SAO PAULO - SP 01234-567",
                          "DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA", "ARROZ TIPO 1", "FEIJAO CARIOCA",
                          "QTD. TOTAL DE ITENS 002", "VALOR TOTAL R$ 32,00", "FORMA DE PAGAMENTO Valor Pago", "Dinheiro 50,00", "Troco R$ 18,00",
                          "Consulte pela Chave de Acesso em", "www.nfce.fazenda.sp.gov.br/consulta",
                          "3524 0311 2223 3300 0181 6500 1000 0012 3411 0203 0400", "CONSUMIDOR NÃO IDENTIFICADO", "NFC-e nº 000001234 Série 001",
                          "Protocolo de Autorização: 135240000012345", "Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 5,10",
                          "Mavo PDV www.mavopdv.com.br"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("Via Empresa")));   // authorised: no copy text

    // the QR code as a reader sees it on paper, without a byte-order mark
    const QString png = home.file(QStringLiteral("danfce"));
    // With -singlefile pdftoppm adds just ".png" to the given name, without a page number, which
    // is why the extension appears only in the next command.
    executar(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-singlefile"), pdf, png});
    QByteArray lido;
    // Binary mode keeps zbarimg from converting the character set, and the output is collected as
    // raw bytes, so a byte-order mark would show up in the comparison.
    executar(QStringLiteral(MAVOPDV_ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), png + QStringLiteral(".png")}, &lido);
    EXPECT_EQ(lido.trimmed(), nota.infNFeSupl.qrCode.toUtf8());
}

// A receipt is one page of its own length on the roll, however many items it has: under its last
// line no more blank than the bottom margin and the final space; the items, the closing blocks
// and the QR code on that one page.
TEST_F(DANFCeRelatorio, UmaPaginaDoComprimentoDoRecibo)
{
    struct Caso {
        const char *nome;
        int itens;
        bool cancelamento;
        QStringList presentes;
    } casos[] = {
        {"two-item sale", 2, false, {"ARROZ TIPO 1", "VALOR TOTAL R$ 32,00", "Mavo PDV www.mavopdv.com.br"}},
        {"cancellation", 2, true, {"DOCUMENTO CANCELADO", "Protocolo de Autorização: 135240000012345", "Mavo PDV www.mavopdv.com.br"}},
        {"30-item sale", 30, false,
         {"ARROZ TIPO 1", "PRODUTO DE TESTE NUMERO 17", "PRODUTO DE TESTE NUMERO 30", "QTD. TOTAL DE ITENS 030", "VALOR TOTAL R$ 567,50",
          "VALOR A PAGAR R$ 564,50", "Consulte pela Chave de Acesso em", "Mavo PDV www.mavopdv.com.br"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The note is new for each row, so items added by crescer do not reach the next one. The
        // component is the shared one, so ArquivoPDF must be renewed by every print.
        fis::TNFe n;
        preencher(n);
        crescer(n, c.itens);
        if (c.cancelamento)
            danfe.ImprimirEVENTOPDF(&n);
        else
            danfe.ImprimirDANFEPDF(&n);
        const QString pdf = danfe.ArquivoPDF();
        guardar(pdf, QStringLiteral("danfce-uma-pagina-%1.pdf").arg(QString::fromUtf8(c.nome).replace(QLatin1Char(' '), QLatin1Char('-'))));
        const QString info = executar(QStringLiteral("pdfinfo"), {pdf});
        // The line break in the pattern matters: without it, 10 or 12 pages would also match the
        // leading 1.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x")).match(info);
        ASSERT_TRUE(m.hasMatch()) << info.toStdString();
        EXPECT_NEAR(m.captured(1).toDouble() * 25.4 / 72, 73, 0.1);
        // The pages are drawn at 150 dots per inch, and the same figure has to go to brancoNoFimMm
        // below to turn rows of pixels into millimetres.
        const std::vector<QImage> paginas = fimp::rel::teste::paginasDesenhadas(pdf, 150);
        // Fatal on purpose, because the next line indexes the first page.
        ASSERT_EQ(paginas.size(), 1u);
        // The margin is already in millimetres while EspacoFinal is in pixels and needs
        // converting; the last 2 mm are tolerance.
        EXPECT_LE(fimp::rel::teste::brancoNoFimMm(paginas[0], 150), danfe.MargemInferior + fimp::rel::pixelsParaMm(danfe.EspacoFinal) + 2);
        const QString texto = textoDoPdf(pdf);
        for (const QString &t : c.presentes)
            EXPECT_TRUE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        EXPECT_EQ(fimp::rel::teste::codigosLidos(pdf, home.file(QStringLiteral("recibo"))).trimmed(), n.infNFeSupl.qrCode.toUtf8());
    }
}

// Each row starts from the same standard note, changes the note or the component in preparar, and
// lists texts that must and must not appear. The absent ones matter as much: they show that one
// block replaced another instead of being printed beside it.
TEST_F(DANFCeRelatorio, CasosDaNotaNoPdf)
{
    struct Caso {
        const char *nome;
        std::function<void(fis::TNFe &, fimp::TFxNFeDANFCeFortes &)> preparar;
        QStringList presentes, ausentes;
    };
    const QList<Caso> casos = {
        {"homologation",
         [](fis::TNFe &n, auto &) { n.Ide.tpAmb = taHomologacao; },
         {"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "SEM VALOR FISCAL"},
         {}},
        {"offline contingency without protocol",
         [](fis::TNFe &n, auto &) {
             // Both changes are needed: the emission type brings the contingency notice, and the
             // empty protocol brings "Pendente de Autorização" in place of the protocol line.
             n.Ide.tpEmis = teOffLine;
             n.procNFe.nProt.clear();
         },
         {"EMITIDA EM CONTINGÊNCIA", "Pendente de Autorização", "Via Empresa"},
         {"Protocolo de Autorização"}},
        {"consumer by CPF, copy of the consumer",
         [](fis::TNFe &n, auto &d) {
             n.Dest.CNPJCPF = QStringLiteral("12345678909");
             n.Dest.xNome = QStringLiteral("JOSE DA SILVA");
             n.Dest.EnderDest.xLgr = QStringLiteral("RUA B");
             n.Dest.EnderDest.nro = QStringLiteral("7");
             // An authorised note prints no copy text, so the protocol is cleared to make "Via
             // Consumidor" appear at all.
             n.procNFe.nProt.clear();
             d.ViaConsumidor = true;
         },
         {"CONSUMIDOR CPF: 123.456.789-09", "JOSE DA SILVA", "RUA B 7", "Via Consumidor"},
         {"CONSUMIDOR NÃO IDENTIFICADO"}},
        {"consumer by CNPJ", [](fis::TNFe &n, auto &) { n.Dest.CNPJCPF = QStringLiteral("11222333000181"); }, {"CONSUMIDOR CNPJ: 11.222.333/0001-81"}, {}},
        {"foreign consumer", [](fis::TNFe &n, auto &) { n.Dest.idEstrangeiro = QStringLiteral("X123"); }, {"CONSUMIDOR Id. Estrangeiro: X123"}, {}},
        {"never sent", [](fis::TNFe &n, auto &) { n.procNFe.cStat = 0; }, {"NFC-E NÃO ENVIADA PARA SEFAZ"}, {"3524 0311 2223"}},
        {"item discount then freight, surcharge closing with the net value",
         [](fis::TNFe &n, auto &) {
             // The item is worth 20,00 (2 x 10,00). Less 1,00, plus 2,00 and 0,50, it closes at
             // 21,50. A net value of 19,00 would mean it was taken right after the discount, so
             // that text must be absent.
             fis::TProd &p = n.Det.Items(0).Prod;
             p.vDesc = C("1.00");
             p.vFrete = C("2.00");
             p.vOutro = C("0.50");
             // The totals are set by hand to agree with the item, since the test does not have
             // them recalculated: 32,00 - 1,00 + 2,00 + 0,50 = 33,50.
             n.Total.ICMSTot.vDesc = C("1.00");
             n.Total.ICMSTot.vFrete = C("2.00");
             n.Total.ICMSTot.vOutro = C("0.50");
             n.Total.ICMSTot.vNF = C("33.50");
         },
         {"Desconto -1,00", "Frete +2,00", "Acréscimo +0,50", "Valor Líquido 21,50", "Descontos R$ -1,00", "Frete R$ +2,00", "Acréscimos R$ +0,50",
          "VALOR A PAGAR R$ 33,50"},
         {"Valor Líquido 19,00"}},
        {"card with brand and authorisation",
         [](fis::TNFe &n, auto &) {
             fis::TpagCollectionItem &p = n.pag.Items(0);
             p.tPag = fpCartaoCredito;
             p.tpIntegra = tiPagIntegrado;
             p.tBand = bcVisa;
             p.cAut = QStringLiteral("AUT123");
             // With zero change the "Troco R$" line must disappear, not print as 0,00.
             n.pag.vTroco = C("0");
         },
         {"Cartão de Crédito Visa"},
         {"Troco R$"}},
        {"taxes apart", [](fis::TNFe &, auto &d) {
             // The three amounts belong to the component, not to the note, and the printed total
             // is their sum: 1,00 + 2,00 + 0,50 = 3,50.
             d.ImprimeTributos = trbSeparadamente;
             d.vTribFed = C("1.00");
             d.vTribEst = C("2.00");
             d.vTribMun = C("0.50");
         },
         {"Tributos Incidentes Lei Federal 12.741/12 - Total R$ 3,50 Federal R$ 1,00 Estadual R$ 2,00 Municipal R$ 0,50"},
         {"Tributos Totais"}},
        {"QR code at the side", [](fis::TNFe &, auto &d) { d.ImprimeQRCodeLateral = true; }, {"CONSUMIDOR NÃO IDENTIFICADO", "NFC-e nº 000001234"}, {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        fis::TNFe n;
        preencher(n);
        // A new component for each row, so switches set by one preparar cannot leak into the next.
        // The roll width must therefore be set again.
        fimp::TFxNFeDANFCeFortes d;
        d.LarguraBobina = 275;
        c.preparar(n, d);
        // Has to follow preparar: the key depends on the emission type and the QR code on the
        // environment too, so both must be renewed after those change.
        rechavear(n);
        d.ImprimirDANFEPDF(&n);
        // Each run of characters that are not letters, digits or underscores becomes one hyphen,
        // so "never sent" is kept as "danfce-caso-never-sent.pdf".
        guardar(d.ArquivoPDF(), QStringLiteral("danfce-caso-%1.pdf").arg(QString::fromUtf8(c.nome).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"))));
        const QString texto = textoDoPdf(d.ArquivoPDF());
        for (const QString &t : c.presentes)
            EXPECT_TRUE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        for (const QString &t : c.ausentes)
            EXPECT_FALSE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        // the code printed is the note's, for its environment and emission type
        EXPECT_EQ(fimp::rel::teste::codigosLidos(d.ArquivoPDF(), home.file(QStringLiteral("caso"))).trimmed(), n.infNFeSupl.qrCode.toUtf8());
    }
}

// The summarised print drops the item block, its heading included, but keeps totals, payment and
// consumer. It can be asked for by its own method or by switching ImprimeItens off.
TEST_F(DANFCeRelatorio, ResumidoSemItensEItensNumaLinha)
{
    danfe.ImprimirDANFEResumidoPDF(&nota);
    QString texto = textoDoPdf(danfe.ArquivoPDF());
    for (const char *t : {"ARROZ TIPO 1", "Descrição"})
        EXPECT_FALSE(texto.contains(QString::fromUtf8(t))) << t;
    for (const char *t : {"VALOR TOTAL R$ 32,00", "Dinheiro 50,00", "CONSUMIDOR NÃO IDENTIFICADO"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t;

    // the printer's items off give the summarised print too, and the switch stays as it was
    danfe.ImprimeItens = false;
    danfe.ImprimirDANFEPDF(&nota);
    EXPECT_FALSE(textoDoPdf(danfe.ArquivoPDF()).contains(QStringLiteral("ARROZ")));
    EXPECT_FALSE(danfe.ImprimeItens);
    // Items must be on again before the one-line layout is tried; otherwise the print would still
    // be the summarised one and show no item line.
    danfe.ImprimeItens = true;

    danfe.setImprimeEmUmaLinha(true);
    danfe.ImprimirDANFEPDF(&nota);
    texto = textoDoPdf(danfe.ArquivoPDF());
    // the narrow roll leaves room for the shortest description only
    EXPECT_TRUE(texto.contains(QStringLiteral("001 123 ARROZ TIPO 2 UN X 10,00 20,00"))) << texto.toStdString();
}

// The description takes the place of the "[DesProd]" mark, cut or padded until the line reaches
// the width less 40. Widths of 40 and 12 leave nothing after that deduction, so the result is an
// empty string.
TEST(DANFCeAjustarDescricao, PreencheAteALarguraOuNadaSemEspaco)
{
    // The same QFont goes to the function and to the measuring here, so the test holds even where
    // this family is missing and another is substituted.
    QFont f(QStringLiteral("Lucida Console"));
    f.setPointSize(7);
    const QFontMetricsF fm(f, &fimp::rel::dispositivoDeMedida());
    const QString linha = QStringLiteral("001 123 [DesProd] 2 UN X 10,00 20,00");
    const QString produto = QStringLiteral("ARROZ TIPO 1 PACOTE DE CINCO QUILOS");
    for (double largura : {40.0, 12.0})
        EXPECT_EQ(fimp::TFxNFeDANFCeFortes::AjustarDescricao(produto, linha, largura, f), QString()) << largura;
    // never fewer than ten characters of the description
    EXPECT_EQ(fimp::TFxNFeDANFCeFortes::AjustarDescricao(produto, linha, 120, f), QStringLiteral("001 123 ARROZ TIPO 2 UN X 10,00 20,00"));
    // the first length that reaches the width less 40, padded past the description's end
    for (double largura : {300.0, 400.0}) {
        SCOPED_TRACE(largura);
        const QString r = fimp::TFxNFeDANFCeFortes::AjustarDescricao(produto, linha, largura, f);
        // Works out how many characters the description was given: the mark is 9 characters long,
        // so the rest of the line has 27, and a result of 60 would mean 33. Above 35, the length
        // of the description, the remainder is blanks.
        const int n = int(r.size() - (linha.size() - 9));
        ASSERT_GT(n, 10);
        EXPECT_EQ(r, QString(linha).replace(QStringLiteral("[DesProd]"), produto.left(n).leftJustified(n, QLatin1Char(' '))));
        EXPECT_GE(fm.horizontalAdvance(r), largura - 40);
        // The same line with one character less must fall short of the target, which proves that n
        // is the first length to reach it.
        const QString menor = QString(linha).replace(QStringLiteral("[DesProd]"), produto.left(n - 1).leftJustified(n - 1, QLatin1Char(' ')));
        EXPECT_LT(fm.horizontalAdvance(menor), largura - 40);
    }
}

// The cancellation receipt has its own layout: no items, the CNPJ as bare digits and the number
// without the "NFC-e nº" form. The QR code is expected in every row, even for the note never sent,
// whose printed key is left out.
TEST_F(DANFCeRelatorio, CancelamentoEmPdf)
{
    struct Caso {
        const char *nome;
        std::function<void(fis::TNFe &)> preparar;
        QStringList presentes, ausentes;
    };
    const QList<Caso> casos = {
        {"authorised",
         [](fis::TNFe &n) { n.InfAdic.infCpl = QStringLiteral("TROCA EM 7 DIAS;OBRIGADO"); },
         {"MERCADO EXEMPLO", "CNPJ:11222333000181 IE:111111111111", "DOCUMENTO CANCELADO", "AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE",
          "TROCA EM 7 DIAS OBRIGADO", "CONSUMIDOR NÃO IDENTIFICADO", "Número 000001234 - Série 001", "Via Estabelecimento",
          "3524 0311 2223 3300 0181 6500 1000 0012 3411 0203 0400", "Protocolo de Autorização: 135240000012345"},
         {"EMITIDA EM CONTINGÊNCIA", "ARROZ"}},
        {"contingency, later authorised",
         [](fis::TNFe &n) { n.Ide.tpEmis = teOffLine; },
         {"EMITIDA EM CONTINGÊNCIA"},
         {"AREA DE MENSAGEM"}},
        {"never sent, in contingency",
         [](fis::TNFe &n) {
             n.Ide.tpEmis = teOffLine;
             // A zero status outweighs the contingency set above: the "not sent" notice takes the
             // place of the key.
             n.procNFe.cStat = 0;
         },
         {"NFC-E NÃO ENVIADA PARA SEFAZ"},
         {"3524 0311 2223"}},
        {"consumer by CPF",
         [](fis::TNFe &n) {
             n.Dest.CNPJCPF = QStringLiteral("12345678909");
             n.Dest.xNome = QStringLiteral("JOSE DA SILVA");
         },
         {"CONSUMIDOR CPF: 123.456.789-09 JOSE DA SILVA"},
         {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        fis::TNFe n;
        preencher(n);
        c.preparar(n);
        rechavear(n);
        danfe.ImprimirEVENTOPDF(&n);
        // The suffix differs from the sale's "-nfe.pdf", so the receipt does not overwrite the
        // sale's PDF under the same key. The path is built here because pdfDe would use the
        // fixture's note.
        EXPECT_EQ(danfe.ArquivoPDF(), home.file(QStringLiteral("pdf/") + chave(n) + QStringLiteral("-cancelado-nfe.pdf")));
        const QString texto = textoDoPdf(danfe.ArquivoPDF());
        for (const QString &t : c.presentes)
            EXPECT_TRUE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        for (const QString &t : c.ausentes)
            EXPECT_FALSE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        EXPECT_EQ(fimp::rel::teste::codigosLidos(danfe.ArquivoPDF(), home.file(QStringLiteral("cancelamento"))).trimmed(),
                  n.infNFeSupl.qrCode.toUtf8());
    }
    // After the loop ArquivoPDF names the last row's file, so the copy kept is the receipt with
    // the consumer's CPF.
    guardar(danfe.ArquivoPDF(), QStringLiteral("danfce-cancelamento.pdf"));
}

// A mail attaches whatever ArquivoPDF names: a save that fails must not leave an earlier note's file there.
TEST_F(DANFCeRelatorio, PdfQueFalhaNaoDeixaOArquivoAnterior)
{
    danfe.ImprimirDANFEPDF(&nota);
    // Without a name from a first good print, finding it empty at the end would prove nothing.
    ASSERT_FALSE(danfe.ArquivoPDF().isEmpty());
    QFile bloqueio(home.file(QStringLiteral("bloqueio")));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    // The path leads through a regular file, so the folder cannot be created and the save fails
    // before a PDF exists.
    danfe.setPathPDF(home.file(QStringLiteral("bloqueio/pdf/")));
    EXPECT_THROW(danfe.ImprimirDANFEPDF(&nota), EMavoError);
    EXPECT_EQ(danfe.ArquivoPDF(), QString());
}

// Without an argument the note comes from the linked component. With none linked the call is
// refused with a message; with one linked but holding no notes, the error comes from its list
// instead.
TEST_F(DANFCeRelatorio, SemNotaNemComponenteERecusada)
{
    EXPECT_EQ(erroDe([&] { danfe.ImprimirDANFEPDF(); }), QStringLiteral("Componente FxNFe não atribuído"));
    EXPECT_EQ(erroDe([&] { danfe.ImprimirDANFECancelado(); }), QStringLiteral("Componente FxNFe não atribuído"));
    TFxNFe vazio;
    danfe.SetFxNFe(&vazio);
    EXPECT_THROW(danfe.ImprimirDANFE(), std::out_of_range);   // the list's index error
}

// Follows the three ways a print can go: a named queue with preview off prints straight away, no
// queue and no preview asks the dialog, and preview on shows the preview without the dialog.
TEST_F(DANFCeRelatorio, NaFilaSemDialogoOuDialogoSemFilaNemPrevia)
{
    TCupsPrivado &cups = TCupsPrivado::instancia();
    ASSERT_TRUE(cups.ok()) << cups.erro().toStdString();
    // The note of the linked component, as the emitter prints it.
    fis::TNFeW escritor(&nota);
    escritor.GerarXml();
    TFxNFe fx;
    ASSERT_TRUE(fx.NotasFiscais().LoadFromString(escritor.Gerador().ArquivoFormatoXML));
    fx.setDANFE(&danfe);
    danfe.MostraPreview = false;
    danfe.Impressora = TCupsPrivado::filaPadrao();
    fx.NotasFiscais().Imprimir();
    EXPECT_EQ(dialogos.dialogos, 0);
    // The job is found by its title, the key plus "-nfe.xml"; the cancellation below has a title
    // of its own, so the two jobs cannot be confused.
    const std::optional<TCupsPrivado::TTrabalho> t = cups.aguardarTrabalho(chave(nota) + QStringLiteral("-nfe.xml"));
    // Fatal, because the optional is dereferenced on the next line.
    ASSERT_TRUE(t);
    EXPECT_TRUE(textoDoPdf(cups.arquivoDocumento(*t)).contains(QStringLiteral("ARROZ TIPO 1")));

    fx.NotasFiscais().ImprimirCancelado();
    const std::optional<TCupsPrivado::TTrabalho> c = cups.aguardarTrabalho(chave(nota) + QStringLiteral("-cancelado-nfe.xml"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(textoDoPdf(cups.arquivoDocumento(*c)).contains(QStringLiteral("DOCUMENTO CANCELADO")));

    // Preview is still off from above, so clearing the queue alone is what brings up the dialog.
    danfe.Impressora.clear();
    fx.NotasFiscais().Imprimir();
    EXPECT_EQ(dialogos.dialogos, 1);
    danfe.MostraPreview = true;
    fx.NotasFiscais().Imprimir();
    // The count still being 1 shows that the preview replaced the dialog rather than adding to it.
    EXPECT_EQ(dialogos.dialogos, 1);
    EXPECT_EQ(dialogos.previas, 1);
}

// The note's mail attaches the PDF this layout just wrote for that note.
TEST_F(DANFCeRelatorio, EmailDaNotaAnexaOPdfDaquelaNota)
{
    QTemporaryDir pasta;
    const QString cert = pasta.filePath(QStringLiteral("cert.pem")), key = pasta.filePath(QStringLiteral("key.pem"));
    ASSERT_TRUE(TSmtpStandin::gerarCertificado(cert, key));
    TSmtpStandin caixa(pasta.filePath(QStringLiteral("caixa")));
    ASSERT_TRUE(caixa.setCertificado(cert, key));
    caixa.setCredenciais(QStringLiteral("loja"), QStringLiteral("s3nha"));
    ASSERT_TRUE(caixa.iniciar());
    TFxMail mail;
    mail.Host = QStringLiteral("127.0.0.1");
    mail.Port = caixa.serverPort();
    mail.Username = QStringLiteral("loja");
    mail.Password = QStringLiteral("s3nha");
    mail.From = QStringLiteral("nfe@loja.test");
    mail.FromName = QStringLiteral("Loja Mavo");
    // The server's own generated certificate is given as the authority, so the TLS check can
    // succeed without any certificate installed on the machine.
    mail.ArquivoCA = cert;
    mail.TimeOutMs = 10000;

    fis::TNFeW escritor(&nota);
    escritor.GerarXml();
    TFxNFe fx;
    ASSERT_TRUE(fx.NotasFiscais().LoadFromString(escritor.Gerador().ArquivoFormatoXML));
    fx.setMAIL(&mail);
    fx.setDANFE(&danfe);
    // Names another note's PDF beforehand; were the mail to attach whatever was there, without a
    // new print, the checks below would fail.
    danfe.setArquivoPDF(home.file(QStringLiteral("pdf/outra-nota-nfe.pdf")));
    fx.NotasFiscais().GetItem(0).EnviarEmail(QStringLiteral("cliente@loja.test"), QStringLiteral("NFC-e"), QStringLiteral("Segue a nota."), true);
    ASSERT_EQ(caixa.mensagens().size(), 1);

    // Python's mail parser reads the stored message independently of the code under test. It
    // prints one attachment name per line, in message order, and writes the PDF's decoded content
    // to the second path.
    const QString script = QStringLiteral(
        "import email,sys\n"
        "from email import policy\n"
        "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=policy.default)\n"
        "for p in m.iter_attachments():\n"
        "  print(p.get_filename())\n"
        "  if p.get_filename().endswith('.pdf'): open(sys.argv[2],'wb').write(p.get_content())\n");
    const QString anexo = pasta.filePath(QStringLiteral("anexo.pdf"));
    const QStringList nomes = executar(QStringLiteral("python3"), {QStringLiteral("-c"), script, caixa.mensagens().at(0), anexo}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The whole list is compared, so a missing, extra or reordered attachment fails: the XML comes
    // first, then the PDF.
    EXPECT_EQ(nomes, QStringList({chave(nota) + QStringLiteral("-nfe.xml"), chave(nota) + QStringLiteral("-nfe.pdf")}));
    EXPECT_TRUE(textoDoPdf(anexo).contains(QStringLiteral("3524 0311 2223 3300 0181 6500 1000 0012 3411 0203 0400")));
}
