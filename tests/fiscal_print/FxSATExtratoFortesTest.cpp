// The CF-e extract as a band report: saved as PDF and HTML under the SAT folder with its title as
// file name, read back by outside tools (text, page width, QR code and both barcodes), printed on
// the private CUPS queue, and shown in the preview.
#include "fiscal_print/FxSATExtratoFortes.h"
#include "core/ClassErrors.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "fiscal_print/report/Impressao.h"
#include "fiscal_print/report/Relatorio.h"
#include "CFeDeTeste.h"
#include "RelatorioDeTeste.h"
#include "support/CupsPrivado.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cfeteste;
using fimp::rel::teste::executar;
using fimp::rel::teste::palavra;
using fimp::rel::teste::palavrasDaPagina;
using TExtratoRelatorio = fimp::TFxSATExtratoFortes;

namespace {

const QString kTitulo = QStringLiteral("CFe-3520_0811_2223_3300_0181_5990_0001_2340_0001_2345_6781");

// The text in reading order with runs of blanks and line breaks as one blank: long lines wrap on
// the narrow roll.
QString textoDoPdf(const QString &pdf) { return executar(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified(); }

class TPreviaEmPdf : public fimp::rel::IDialogosImpressao {
public:
    QString pdf;
    int previas = 0, dialogos = 0;
    bool escolherImpressora(QPrinter &) override { return ++dialogos > 0; }
    void visualizar(QPrinter &p, const std::function<void(QPrinter &)> &desenhar) override
    {
        ++previas;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        desenhar(p);
    }
};

class ExtratoRelatorio : public ::testing::Test {
protected:
    void SetUp() override
    {
        preencher(cfe);
        preencherCancelamento(canc);
        extrato.Sistema = QStringLiteral("MAVO SISTEMAS");
        extrato.Site = QStringLiteral("www.mavo.com.br");
        fimp::rel::DialogosImpressao::install(&dialogos);
    }
    void TearDown() override { fimp::rel::DialogosImpressao::install(nullptr); }

    TTestHome home;
    fiscfe::TCFe cfe;
    fiscfecanc::TCFeCanc canc;
    TExtratoRelatorio extrato;
    TPreviaEmPdf dialogos;
};

} // namespace

TEST_F(ExtratoRelatorio, VendaEmPdfNaPastaSatLidaPorFerramentasDeFora)
{
    extrato.Filtro = fimp::fiPDF;
    extrato.UsaSeparadorPathPDF = true;
    extrato.LarguraBobina = 275;
    extrato.ImprimeQRCodeLateral = false;
    extrato.setArquivoPDF(QStringLiteral("anterior.pdf"));
    extrato.ImprimirExtrato(&cfe);
    const QString pdf = home.file(QStringLiteral("pdf/SAT/") + kTitulo + QStringLiteral(".pdf"));
    EXPECT_EQ(extrato.ArquivoPDF(), pdf);
    ASSERT_TRUE(QFile::exists(pdf));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TestEnv::keepDocument(QStringLiteral("fiscal_print"), QStringLiteral("extrato-cfe-venda-73mm.pdf"), f.readAll());

    const QString info = executar(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x")).match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble() * 25.4 / 72, 73, 0.1);
    EXPECT_TRUE(info.contains(kTitulo)) << info.toStdString();

    const QString texto = textoDoPdf(pdf);
    for (const char *t : {"MERCADO EXEMPLO LTDA", "EXTRATO N° 001234 do CUPOM FISCAL ELETRÔNICO - SAT", "CPF/CNPJ Consumidor: CONSUMIDOR NÃO IDENTIFICADO",
                          "3520 0811 2223 3300 0181 5990 0001 2340 0001 2345 6781", "TOTAL R$", "33,00", "Dinheiro", "50,00", "Troco R$", "17,00",
                          "ARROZ TIPO 1", "SAT N°:", "000.123.456", "14/08/2020 - 08:00:00", "MAVO SISTEMAS"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();

    // the codes as a reader sees them on paper
    const QString png = home.file(QStringLiteral("extrato"));
    executar(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-singlefile"), pdf, png});
    QByteArray lido;
    executar(QStringLiteral(MAVOPDV_ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), png + QStringLiteral(".png")}, &lido);
    EXPECT_TRUE(lido.contains(QByteArray("\xEF\xBB\xBF") + kQr.toUtf8())) << lido.toStdString();
    EXPECT_TRUE(lido.contains(kChave.left(22).toLatin1())) << lido.toStdString();
    EXPECT_TRUE(lido.contains(kChave.right(22).toLatin1())) << lido.toStdString();
}

TEST_F(ExtratoRelatorio, VendaEmHtmlComOsMesmosTextos)
{
    extrato.Filtro = fimp::fiHTML;
    extrato.setNomeDocumento(home.file(QStringLiteral("saida/extrato")));
    cfe.Emit.IM = QStringLiteral("0");
    cfe.Dest.CNPJCPF = QStringLiteral("12345678909");
    cfe.Dest.xNome = QStringLiteral("JOSE DA SILVA");
    extrato.ImprimirExtrato(&cfe);
    EXPECT_EQ(extrato.ArquivoPDF(), home.file(QStringLiteral("saida/extrato.html")));
    QFile f(extrato.ArquivoPDF());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    TestEnv::keepDocument(QStringLiteral("fiscal_print"), QStringLiteral("extrato-cfe-venda-qr-lateral.html"), html.toUtf8());
    // the consumer beside the QR code, not in the header; IM 0 printed on this layout
    for (const char *t : {"EXTRATO N° 001234", "CNPJ:11222333000181 IE:111111111111 IM:0", "Consumidor", "123.456.789-09 - JOSE DA SILVA",
                          "N° Série SAT ", "TOTAL R$", "33,00", "Troco R$"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(t).toHtmlEscaped())) << t;
    EXPECT_FALSE(html.contains(QStringLiteral("CPF/CNPJ Consumidor")));
}

TEST_F(ExtratoRelatorio, CancelamentoEmHomologacaoEProducao)
{
    extrato.Filtro = fimp::fiPDF;
    extrato.ImprimeQRCodeLateral = false;
    struct Caso {
        const char *nome;
        TfisTipoAmbiente ambiente;
        const char *numero;
        bool teste;
    } casos[] = {{"producao: numero sem zeros", taProducao, "EXTRATO N° 1240 do CUPOM", false},
                 {"homologacao", taHomologacao, "EXTRATO N° 000000 do CUPOM", true}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        cfe.ide.tpAmb = c.ambiente;
        extrato.ImprimirExtratoCancelamento(&cfe, &canc);
        EXPECT_TRUE(extrato.ArquivoPDF().endsWith(QStringLiteral("/pdf/CFeCan-3520_0811_2223_3300_0181_5990_0001_2340_0001_2445_6787.pdf")))
            << extrato.ArquivoPDF().toStdString();
        const QString t = textoDoPdf(extrato.ArquivoPDF());
        for (const char *s : {"CANCELAMENTO", "DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO", "DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO",
                              "14/08/2020 - 08:30:15", "3520 0811 2223 3300 0181 5990 0001 2340 0001 2445 6787"})
            EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
        EXPECT_TRUE(t.contains(QString::fromUtf8(c.numero))) << t.toStdString();
        // pdftotext closes up the spaced letters of the stamp
        EXPECT_EQ(QString(t).remove(QLatin1Char(' ')).contains(QStringLiteral("=TESTE=") + QString(20, QLatin1Char('>'))), c.teste) << t.toStdString();
    }
}

// A consumer line that wraps grows its block by its second line, once: the item legend below it
// moves one line down, no more.
TEST_F(ExtratoRelatorio, UmConsumidorEmDuasLinhasDesceALegendaUmaLinha)
{
    extrato.Filtro = fimp::fiPDF;
    extrato.ImprimeQRCodeLateral = false;
    extrato.ImprimeCPFNaoInformado = true;
    auto legenda = [&](const QString &cpf, double *entreLinhas) {
        cfe.Dest.CNPJCPF = cpf;
        extrato.ImprimirExtrato(&cfe);
        const auto ps = palavrasDaPagina(extrato.ArquivoPDF(), 1);
        const auto *consumidor = palavra(ps, QStringLiteral("Consumidor:"));
        const auto *ultima = palavra(ps, cpf.isEmpty() ? QStringLiteral("IDENTIFICADO") : QStringLiteral("123.456.789-09"));
        const auto *itens = palavra(ps, QStringLiteral("#|COD|DESC|QTD|UN|"));
        EXPECT_TRUE(consumidor && ultima && itens);
        if (!consumidor || !ultima || !itens) return 0.0;
        *entreLinhas = ultima->caixa.top() - consumidor->caixa.top();
        return itens->caixa.top();
    };
    double umaLinha = -1, duasLinhas = -1;
    const double y1 = legenda(QStringLiteral("12345678909"), &umaLinha);
    const double y2 = legenda(QString(), &duasLinhas);
    EXPECT_NEAR(umaLinha, 0, 0.5);   // "CPF/CNPJ Consumidor: 123.456.789-09" on one line
    ASSERT_GT(duasLinhas, 5);        // "... CONSUMIDOR NÃO IDENTIFICADO" on two
    EXPECT_NEAR(y2 - y1, duasLinhas, 0.5);
}

TEST_F(ExtratoRelatorio, LarguraDoRoloEmMilimetros)
{
    struct Caso {
        int pixels;
        double mm;
    } casos[] = {{302, 80}, {189, 50}};   // 79.9 and 50.006 mm
    extrato.Filtro = fimp::fiPDF;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.pixels);
        extrato.LarguraBobina = c.pixels;
        extrato.ImprimirExtrato(&cfe);
        const QString info = executar(QStringLiteral("pdfinfo"), {extrato.ArquivoPDF()});
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x")).match(info);
        ASSERT_TRUE(m.hasMatch()) << info.toStdString();
        EXPECT_NEAR(m.captured(1).toDouble() * 25.4 / 72, c.mm, 0.1);
    }
}

// Never cut into pages: on a roll the extract is as long as its bands; on cut sheets the page is
// at least the design height (400 mm for a sale, 300 for a cancellation) and grows past it.
TEST_F(ExtratoRelatorio, UmaPaginaDoRoloOuDaFolhaQueCresce)
{
    struct Caso {
        const char *nome;
        bool continuo, cancelamento;
        int itens;
        double minimoMm, maximoMm;
    } casos[] = {{"roll, two items", true, false, 2, 100, 250},
                 {"cut sheet, two items", false, false, 2, 400, 400},
                 {"cut sheet, cancellation", false, true, 2, 300, 300},
                 {"cut sheet, 150 items", false, false, 150, 600, 5000}};
    extrato.Filtro = fimp::fiPDF;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        fiscfe::TCFe venda;
        preencher(venda);
        for (int k = 3; k <= c.itens; ++k) {
            fiscfe::TDetCollectionItem *d = venda.Det.New();
            d->nItem = k;
            d->Prod.cProd = QString::number(k);
            d->Prod.xProd = QStringLiteral("PRODUTO NUMERO %1").arg(k);
            d->Prod.qCom = C("1");
            d->Prod.uCom = QStringLiteral("UN");
            d->Prod.vUnCom = 1;
            d->Prod.vProd = C("1.00");
        }
        extrato.FormularioContinuo = c.continuo;
        if (c.cancelamento)
            extrato.ImprimirExtratoCancelamento(&venda, &canc);
        else
            extrato.ImprimirExtrato(&venda);
        const QString info = executar(QStringLiteral("pdfinfo"), {extrato.ArquivoPDF()});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+[0-9.]+ x ([0-9.]+)")).match(info);
        ASSERT_TRUE(m.hasMatch()) << info.toStdString();
        const double altura = m.captured(1).toDouble() * 25.4 / 72;
        EXPECT_GE(altura, c.minimoMm - 0.5);   // the PDF keeps whole points
        EXPECT_LE(altura, c.maximoMm + 0.5);
        const QString t = textoDoPdf(extrato.ArquivoPDF());
        EXPECT_TRUE(t.contains(QStringLiteral("MAVO SISTEMAS"))) << t.toStdString();
        if (c.itens > 2)
            EXPECT_TRUE(t.contains(QStringLiteral("PRODUTO NUMERO %1").arg(c.itens)));
    }
}

// As the SAT interface sets it: the printer dialog before a direct print, the preview instead
// when asked; the job reaches the queue with its title and copies.
TEST_F(ExtratoRelatorio, ImpressaoNaFilaOuPrevia)
{
    TCupsPrivado &cups = TCupsPrivado::instancia();
    ASSERT_TRUE(cups.ok()) << cups.erro().toStdString();
    fimp::registrarExtratos();
    std::unique_ptr<::TFxSATExtratoFortes> criado = SatExtratos::CriarFortes();
    ASSERT_TRUE(dynamic_cast<TExtratoRelatorio *>(criado.get()));
    criado->MostraSetup = true;
    criado->MostraPreview = false;
    criado->Impressora = TCupsPrivado::filaPadrao();
    auto &e = static_cast<TExtratoRelatorio &>(*criado);
    e.setNumCopias(2);
    e.ImprimirExtrato(&cfe);
    EXPECT_EQ(dialogos.dialogos, 1);
    const std::optional<TCupsPrivado::TTrabalho> t = cups.aguardarTrabalho(kTitulo);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->copias, 2);
    EXPECT_TRUE(textoDoPdf(cups.arquivoDocumento(*t)).contains(QStringLiteral("ARROZ TIPO 1")));

    criado->MostraPreview = true;
    dialogos.pdf = home.file(QStringLiteral("previa.pdf"));
    e.ImprimirExtrato(&cfe);
    EXPECT_EQ(dialogos.previas, 1);
    EXPECT_EQ(dialogos.dialogos, 1);   // the preview has its own
    EXPECT_TRUE(textoDoPdf(dialogos.pdf).contains(QStringLiteral("TOTAL R$")));
}

// A key read from a device reply or a stored file may hold anything: the file takes its digits
// only, under the SAT folder, and nothing is written in the working folder or anywhere else.
TEST_F(ExtratoRelatorio, ChaveComBarrasEPontosGravaSoNaPastaSat)
{
    auto arquivos = [](const QString &raiz) {
        QStringList l;
        for (QDirIterator it(raiz, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            l << it.next();
        l.sort();
        return l;
    };
    QTemporaryDir trabalho;
    const QString antes = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(trabalho.path()));
    const QStringList daCasa = arquivos(home.path());
    extrato.Filtro = fimp::fiPDF;
    extrato.UsaSeparadorPathPDF = true;
    // "3520_/../_0811..." once grouped: a folder up and out of the SAT folder
    cfe.infCFe.ID = kChave.left(4) + QStringLiteral("/../") + kChave.mid(4);
    canc.infCFe.ID = kChaveCanc.left(4) + QStringLiteral("/../") + kChaveCanc.mid(4);
    extrato.ImprimirExtrato(&cfe);
    const QString venda = extrato.ArquivoPDF();
    extrato.ImprimirExtratoCancelamento(&cfe, &canc);
    const QString cancelamento = extrato.ArquivoPDF();
    QDir::setCurrent(antes);
    EXPECT_EQ(venda, home.file(QStringLiteral("pdf/SAT/") + kTitulo + QStringLiteral(".pdf")));
    EXPECT_EQ(cancelamento, home.file(QStringLiteral("pdf/SAT/CFeCan-3520_0811_2223_3300_0181_5990_0001_2340_0001_2445_6787.pdf")));
    EXPECT_EQ(arquivos(trabalho.path()), QStringList());
    QStringList esperados = daCasa;
    esperados << venda << cancelamento;
    esperados.sort();
    EXPECT_EQ(arquivos(home.path()), esperados);
    EXPECT_TRUE(textoDoPdf(venda).contains(QStringLiteral("ARROZ TIPO 1")));
}

// A save that fails says so and leaves no earlier file named as the one written.
TEST_F(ExtratoRelatorio, GravacaoQueFalhaNaoDeixaArquivoAnterior)
{
    QFile ocupado(home.file(QStringLiteral("ocupado")));
    ASSERT_TRUE(ocupado.open(QIODevice::WriteOnly));
    ocupado.close();
    extrato.Filtro = fimp::fiPDF;
    extrato.setArquivoPDF(QStringLiteral("/tmp/anterior.pdf"));
    extrato.setNomeDocumento(home.file(QStringLiteral("ocupado/extrato.pdf")));
    try {
        extrato.ImprimirExtrato(&cfe);
        ADD_FAILURE() << "sem erro";
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Não foi possível gravar o arquivo PDF: ") + home.file(QStringLiteral("ocupado/extrato.pdf")));
    }
    EXPECT_EQ(extrato.ArquivoPDF(), QString());
}
