// The A4 DANFE of an NF-e as the emitter uses it: saved as PDF under the PDF folder and read back
// by outside tools (texts and marks of each case, page count and labels, both barcodes, the
// title), one PDF per note, and several notes printed as one job on the private CUPS queue.
#include "fiscal_print/FxNFeDANFeRLClass.h"
#include "fiscal_print/FxNFeDANFeRLRetrato.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "fiscal_print/report/Impressao.h"
#include "nfe/FxNFe.h"
#include "nfe/NotasFiscais.h"
#include "NFeDeTeste.h"
#include "RelatorioDeTeste.h"
#include "support/CupsPrivado.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace nfeteste;
using fimp::rel::teste::executar;
using fimp::rel::teste::palavra;
using fimp::rel::teste::palavrasDaPagina;
using fimp::rel::teste::TPalavra;
using TDANFeA4 = fimp::TFxNFeDANFeRL;

namespace {

QString textoDoPdf(const QString &pdf, int pagina = 0)
{
    QStringList a;
    if (pagina > 0)
        a << QStringLiteral("-f") << QString::number(pagina) << QStringLiteral("-l") << QString::number(pagina);
    return executar(QStringLiteral("pdftotext"), a << pdf << QStringLiteral("-")).simplified();
}

// The item block of page 1 read line by line, so the two lines of a cell stay apart and the
// captions of the invoice and transport blocks stay out.
QString itensDoPdf(const QString &pdf)
{
    const QString t = executar(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                            QStringLiteral("1"), pdf, QStringLiteral("-")});
    const qsizetype inicio = t.indexOf(QStringLiteral("DADOS DO PRODUTO / SERVIÇO"));
    const qsizetype fim = t.indexOf(QStringLiteral("DADOS ADICIONAIS"), inicio);
    return inicio < 0 || fim < 0 ? QString() : t.mid(inicio, fim - inicio).simplified();
}

constexpr double kPontosPorMm = 72 / 25.4;
constexpr double kPontosPorPixel = 72.0 / 96;   // report pixels

// Page 1 drawn at 300 dpi, read around the words pdftotext places on it: ink is what is darker
// than mid-grey (the grey fills of the captions are paper).
struct TPagina1 {
    static constexpr int dpi = 300;
    QImage img;
    explicit TPagina1(const QString &pdf) : img(fimp::rel::teste::paginasDesenhadas(pdf, dpi).at(0)) {}
    static int px(double pontos) { return int(std::lround(pontos * dpi / 72)); }
    bool tinta(int x, int y) const { return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128; }
    // The middle half of a word's rows, clear of the rules above and below a field.
    std::pair<int, int> linhas(const QRectF &caixa) const
    {
        const double h = caixa.height() / 4;
        return {px(caixa.top() + h), px(caixa.bottom() - h)};
    }
    bool colunaComTinta(int x, const QRectF &caixa) const
    {
        const auto [de, ate] = linhas(caixa);
        for (int y = de; y <= ate; ++y)
            if (tinta(x, y))
                return true;
        return false;
    }
    // The outermost column with ink inside the box, on the right (passo -1 from its right edge
    // inwards) or on the left (+1); -1 when none.
    int tintaNaBorda(const QRectF &caixa, int passo) const
    {
        const int de = passo < 0 ? px(caixa.right()) + 2 : px(caixa.left()) - 2, ate = passo < 0 ? px(caixa.left()) : px(caixa.right());
        for (int x = de; passo < 0 ? x >= ate : x <= ate; x += passo)
            if (colunaComTinta(x, caixa))
                return x;
        return -1;
    }
    // Paper columns beside the word's ink towards `passo` (+1 right, -1 left), up to the next ink.
    int brancoAoLado(const QRectF &caixa, int passo) const
    {
        int x = tintaNaBorda(caixa, -passo), n = 0;
        for (x += passo; x >= 0 && x < img.width() && !colunaComTinta(x, caixa); x += passo)
            ++n;
        return n;
    }
};

int paginasDoPdf(const QString &pdf)
{
    const QString info = executar(QStringLiteral("pdfinfo"), {pdf});
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
}

// The codes a reader finds on page 1, one a line; with a height in pixels at 300 dpi, only in that
// strip from the top (the reader reports a code repeated on one image once).
QString codigosDaPagina1(const QString &pdf, const QString &png, int alturaDoTopo = 0)
{
    QStringList a = {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QStringLiteral("1"),
                     QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile")};
    if (alturaDoTopo > 0)
        a << QStringLiteral("-x") << QStringLiteral("0") << QStringLiteral("-y") << QStringLiteral("0") << QStringLiteral("-W")
          << QStringLiteral("2480") << QStringLiteral("-H") << QString::number(alturaDoTopo);
    executar(QStringLiteral("pdftoppm"), a << pdf << png);
    return executar(QStringLiteral(MAVOPDV_ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), png + QStringLiteral(".png")});
}

class DANFeA4 : public ::testing::Test {
protected:
    void SetUp() override
    {
        preencher(nfe);
        danfe.Sistema = QStringLiteral("MAVO SISTEMAS");
        danfe.Site = QStringLiteral("www.mavo.com.br");
        danfe.MostraPreview = false;
        danfe.setPathPDF(home.file(QStringLiteral("pdf")));
    }

    // The note's PDF, kept for outside checks.
    QString salvar(const QString &nome)
    {
        danfe.ImprimirDANFEPDF(&nfe);
        const QString pdf = danfe.ArquivoPDF();
        QFile f(pdf);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << pdf.toStdString();
        TestEnv::keepDocument(QStringLiteral("fiscal_print"), QStringLiteral("danfe-a4-") + nome + QStringLiteral(".pdf"), f.readAll());
        naFolha(pdf);
        return pdf;
    }
    // The note of every block of page 1: 61 duplicates, two more volumes, the payments' box,
    // and the detail texts of a vehicle, a medicine, a fuel with its batch and an item's remark.
    void preencherBlocos()
    {
        nfe.Cobr.Dup.Clear();
        for (int k = 1; k <= 61; ++k) {
            fis::TDupCollectionItem *d = nfe.Cobr.Dup.New();
            d->nDup = QStringLiteral("D%1").arg(k, 3, 10, QLatin1Char('0'));
            d->dVenc = kEmissao.addDays(k);
            d->vDup = C("1");
        }
        for (const char *esp : {"FARDO", "PALETE"}) {
            fis::TVolCollectionItem *v = nfe.Transp.Vol.New();
            v->qVol = 1;
            v->esp = QString::fromLatin1(esp);
            v->pesoL = C("3.25");
        }
        danfe.ExibeCampoDePagamento = eipQuadro;
        fis::TProd &p1 = nfe.Det.Items(0).Prod;
        p1.veicProd.chassi = QStringLiteral("9BWZZZ377VT004251");
        p1.veicProd.xCor = QStringLiteral("PRATA");
        fis::TmedCollectionItem *m = p1.med.New();
        m->cProdANVISA = QStringLiteral("1234567890123");
        fis::TProd &p2 = nfe.Det.Items(1).Prod;
        p2.comb.cProdANP = 320102001;
        p2.comb.UFcons = QStringLiteral("SP");
        fis::TRastroCollectionItem *r = p2.rastro.New();
        r->nLote = QStringLiteral("LOTE77");
        r->qLote = C("2");
        r->dFab = kEmissao;
        r->dVal = kEmissao.addYears(2);
        nfe.Det.Items(1).infAdProd = QStringLiteral("GARANTIA 12 MESES");
        danfe.ExibeInforAdicProduto = fimp::infSeparadamente;
    }
    void naFolha(const QString &pdf) const
    {
        EXPECT_EQ(fimp::rel::teste::tintaForaDaAreaImpressa(pdf, danfe.MargemDireita, danfe.MargemInferior), QString()) << pdf.toStdString();
    }

    TTestHome home;
    fis::TNFe nfe;
    TDANFeA4 danfe;
};

} // namespace

TEST_F(DANFeA4, AutorizadaEmPdfLidaPorFerramentasDeFora)
{
    const QString pdf = salvar(QStringLiteral("autorizada"));
    EXPECT_EQ(pdf, home.file(QStringLiteral("pdf/") + chave(nfe) + QStringLiteral("-nfe.pdf")));
    EXPECT_EQ(paginasDoPdf(pdf), 1);
    const QString info = executar(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QStringLiteral("DANFE - Nota fiscal nº 000.001.234"))) << info.toStdString();
    const QString t = textoDoPdf(pdf);
    QString grupos;
    for (int i = 0; i < 44; i += 4)
        grupos += (i ? QStringLiteral(" ") : QString()) + chave(nfe).mid(i, 4);
    for (const QString &s : {QStringLiteral("RECEBEMOS DE DISTRIBUIDORA EXEMPLO LTDA OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO"),
                             QStringLiteral("EMISSÃO: 20/05/2024 - DEST. / REM.: COMPRADORA MODELO S.A. - VALOR TOTAL: R$ 200,00"), QStringLiteral("DANFE"),
                             QStringLiteral("Nº 000001234"), QStringLiteral("SÉRIE 001"), QStringLiteral("fl. 1/1"), grupos,
                             QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"), QStringLiteral("135240000054321 20/05/2024 09:15:05"),
                             QStringLiteral("Consulta de autenticidade no portal nacional da NF-e"), QStringLiteral("VENDA DE MERCADORIA"),
                             QStringLiteral("11.222.333/0001-81"), QStringLiteral("RUA DAS FLORES, 12 - CENTRO - CEP:01234-567 - SAO PAULO - SP"),
                             QStringLiteral("TEL: (11)3333-4444"), QStringLiteral("www.mavo.com.br"), QStringLiteral("DESTINATÁRIO / REMETENTE"),
                             QStringLiteral("44.555.666/0001-99"), QStringLiteral("AVENIDA BRASIL, 1000"), QStringLiteral("13010-000"),
                             QStringLiteral("(19)98888-7777"), QStringLiteral("10:15:00"), QStringLiteral("DADOS DA FATURA"), QStringLiteral("FAT-1234"),
                             QStringLiteral("DUPLICATAS"), QStringLiteral("19/06/2024"), QStringLiteral("CÁLCULO DO IMPOSTO"), QStringLiteral("VALOR TOTAL DA NOTA"),
                             QStringLiteral("TRANSPORTES RAPIDOS LTDA"), QStringLiteral("ABC1D23"), QStringLiteral("CAIXA"), QStringLiteral("12,500"),
                             QStringLiteral("DADOS DO PRODUTO / SERVIÇO"), QStringLiteral("PRODUTO DE TESTE NUMERO 2"), QStringLiteral("84713012"),
                             QStringLiteral("000"), QStringLiteral("5102"), QStringLiteral("2,00"), QStringLiteral("18,00"), QStringLiteral("DADOS ADICIONAIS"),
                             QStringLiteral("PEDIDO 998877 ENTREGAR NO PERIODO DA MANHA"), QStringLiteral("MAVO SISTEMAS")})
        EXPECT_TRUE(t.contains(s)) << s.toStdString() << "\n" << t.toStdString();
    for (const char *s : {"NF-e CANCELADA", "HOMOLOGAÇÃO", "CONTINUAÇÃO", "Contingência", "CÁLCULO DO ISSQN", "Motivo"})
        EXPECT_FALSE(t.contains(QString::fromUtf8(s))) << s;
    const QString codigos = codigosDaPagina1(pdf, home.file(QStringLiteral("autorizada")));
    EXPECT_TRUE(codigos.split(QLatin1Char('\n')).contains(chave(nfe))) << codigos.toStdString();
}

// The status marks and the contingency texts of each situation, on every page that carries them.
TEST_F(DANFeA4, MarcasPorSituacao)
{
    struct Caso {
        const char *nome;
        std::function<void()> ajuste;
        QStringList presentes, ausentes;
    };
    const std::vector<Caso> casos = {
        {"homologation", [&] { nfe.Ide.tpAmb = taHomologacao; }, {QStringLiteral("AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL")}, {}},
        {"cancelled print",
         [&] {
             nfe.Ide.tpAmb = taProducao;
             danfe.Cancelada = true;
         },
         {QStringLiteral("NF-e CANCELADA")},
         {QStringLiteral("HOMOLOGAÇÃO")}},
        {"denied with status 302",
         [&] {
             danfe.Cancelada = false;
             nfe.procNFe.cStat = 302;
         },
         {QStringLiteral("NF-e DENEGADA"), QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO")},
         {QStringLiteral("CANCELADA")}},
        {"never sent",
         [&] {
             nfe.procNFe = fis::TProcNFe();
         },
         {QStringLiteral("NF-E NÃO ENVIADA PARA SEFAZ")},
         {QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"), QStringLiteral("Consulta de autenticidade"), QStringLiteral("DENEGADA")}},
        {"rejected: the reason, no protocol",
         [&] {
             nfe.procNFe.cStat = 539;
             nfe.procNFe.xMotivo = QStringLiteral("Rejeicao: Duplicidade de NF-e");
         },
         {QStringLiteral("Rejeicao: Duplicidade de NF-e")},
         {QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO")}},
        {"FS-DA without entry time: the notice, no placeholder line",
         [&] {
             nfe.procNFe = fis::TProcNFe();
             nfe.Ide.tpEmis = teFSDA;
         },
         {QStringLiteral("DADOS DA NF-E"), QStringLiteral("DANFE em Contingência - Impresso em decorrência de problemas técnicos"),
          QStringLiteral("DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS")},
         {QStringLiteral("Motivo"), QStringLiteral("NÃO ENVIADA")}},
        {"FS-DA with entry time and reason",
         [&] {
             nfe.Ide.dhCont = kEmissao.addSecs(-600);
             nfe.Ide.xJust = QStringLiteral("SEFAZ FORA DO AR POR MANUTENCAO");
         },
         {QStringLiteral("Data / Hora da entrada em contingência: 20/05/2024 09:05:00 Motivo contingência: SEFAZ FORA DO AR POR MANUTENCAO")},
         {}},
    };
    int k = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        c.ajuste();
        const QString t = textoDoPdf(salvar(QStringLiteral("situacao-%1").arg(++k)));
        for (const QString &s : c.presentes)
            EXPECT_TRUE(t.contains(s)) << s.toStdString() << "\n" << t.toStdString();
        for (const QString &s : c.ausentes)
            EXPECT_FALSE(t.contains(s)) << s.toStdString();
        // in the key box and in the grey band
        EXPECT_EQ(t.count(QStringLiteral("NF-e CANCELADA")), danfe.Cancelada ? 2 : 0);
    }
    // The FS-DA note carries the contingency data key in its second barcode and in the protocol box.
    const QString pdf = salvar(QStringLiteral("fsda"));
    const QString chaveFS = TFxNFe::GerarChaveContingencia(nfe);
    ASSERT_EQ(chaveFS.size(), 36);
    const QStringList codigos = codigosDaPagina1(pdf, home.file(QStringLiteral("fsda"))).split(QLatin1Char('\n'));
    EXPECT_TRUE(codigos.contains(chave(nfe))) << codigos.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(codigos.contains(chaveFS)) << codigos.join(QLatin1Char('|')).toStdString();
}

// 150 items: page 1 with every block, later pages with the header, the continuation title and
// items only; each page labelled with the note's page count.
TEST_F(DANFeA4, CentoECinquentaItensEmVariasPaginas)
{
    nfe.Det.Clear();
    for (int k = 1; k <= 150; ++k)
        item(nfe, k);
    nfe.Ide.tpAmb = taHomologacao;
    const QString pdf = salvar(QStringLiteral("150-itens"));
    const int n = paginasDoPdf(pdf);
    ASSERT_GE(n, 3);
    for (int p = 1; p <= n; ++p) {
        SCOPED_TRACE(p);
        const QString t = textoDoPdf(pdf, p);
        EXPECT_TRUE(t.contains(QStringLiteral("fl. %1/%2").arg(p).arg(n))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("Nº 000001234")));
        EXPECT_EQ(t.contains(QStringLiteral("DESTINATÁRIO / REMETENTE")), p == 1);
        EXPECT_EQ(t.contains(QStringLiteral("RECEBEMOS DE")), p == 1);
        EXPECT_EQ(t.contains(QStringLiteral("AMBIENTE DE HOMOLOGAÇÃO")), p == 1);
        EXPECT_EQ(t.contains(QStringLiteral("CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS")), p > 1);
    }
    const QString ultima = textoDoPdf(pdf, n);
    EXPECT_TRUE(ultima.contains(QStringLiteral("PRODUTO DE TESTE NUMERO 150")));
    int itens = 0;
    for (int p = 1; p <= n; ++p)
        itens += int(textoDoPdf(pdf, p).count(QStringLiteral("PRODUTO DE TESTE NUMERO ")));
    EXPECT_EQ(itens, 150);
}

// A long complementary text goes on after the items on a later page, never on page 1 unless
// allowed; all of it is printed once.
TEST_F(DANFeA4, InformacoesComplementaresLongasContinuam)
{
    QStringList palavras;
    for (int i = 1; i <= 150; ++i)
        palavras << QStringLiteral("PALAVRA%1").arg(i);
    nfe.InfAdic.infCpl = palavras.join(QLatin1Char(' '));
    const QString pdf = salvar(QStringLiteral("infcpl-longa"));
    ASSERT_EQ(paginasDoPdf(pdf), 2);
    const QString p1 = textoDoPdf(pdf, 1), p2 = textoDoPdf(pdf, 2);
    EXPECT_TRUE(p1.contains(QStringLiteral("PALAVRA1 PALAVRA2")));
    EXPECT_FALSE(p1.contains(QStringLiteral("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES")));
    EXPECT_TRUE(p2.contains(QStringLiteral("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES")));
    EXPECT_TRUE(p2.contains(QStringLiteral("PALAVRA150")));
    for (int i : {1, 80, 150})
        EXPECT_EQ((p1 + QLatin1Char(' ') + p2).count(QRegularExpression(QStringLiteral("\\bPALAVRA%1\\b").arg(i))), 1) << i;

    danfe.ImprimeContinuacaoDadosAdicionaisPrimeiraPagina = true;
    EXPECT_EQ(paginasDoPdf(salvar(QStringLiteral("infcpl-longa-pagina-1"))), 1);
    // Growing the box instead: all of it on page 1.
    danfe.ImprimeContinuacaoDadosAdicionaisPrimeiraPagina = false;
    danfe.ExpandirDadosAdicionaisAuto = true;
    const QString expandido = salvar(QStringLiteral("infcpl-expandida"));
    EXPECT_EQ(paginasDoPdf(expandido), 1);
    EXPECT_FALSE(textoDoPdf(expandido).contains(QStringLiteral("CONTINUAÇÃO DAS INFORMAÇÕES")));
    EXPECT_TRUE(textoDoPdf(expandido).contains(QStringLiteral("PALAVRA150")));
}

// Duplicates, volumes, payments and the specific details of items.
TEST_F(DANFeA4, BlocosDaPrimeiraPagina)
{
    preencherBlocos();
    const QString pdf = salvar(QStringLiteral("blocos"));
    const QString t = textoDoPdf(pdf);
    for (const char *s : {"D060", "PAGAMENTO", "Boleto Bancário", "FARDO", "PALETE", "3,250", "CHASSI: 9BWZZZ377VT004251", "NOME DA COR: PRATA",
                          "C.P. ANVISA 1234567890123", "CÓD. PRODUTO ANP: 320102001", "UF DE CONSUMO: SP", "LOTE: LOTE77", "VAL: 20/05/2026",
                          "GARANTIA 12 MESES"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("D061")));

    // The blocks leave page 1 no room for the first item: its footers stay on the sheet, the
    // items start on page 2, and every page counts the pages the file has.
    const double fundo = (297 - danfe.MargemInferior) * kPontosPorMm;
    const int n = paginasDoPdf(pdf);
    ASSERT_GE(n, 2);
    for (int p = 1; p <= n; ++p)
        EXPECT_TRUE(textoDoPdf(pdf, p).contains(QStringLiteral("fl. %1/%2").arg(p).arg(n))) << p;
    EXPECT_FALSE(textoDoPdf(pdf, 1).contains(QStringLiteral("PRODUTO DE TESTE NUMERO")));
    EXPECT_TRUE(textoDoPdf(pdf, 2).contains(QStringLiteral("PRODUTO DE TESTE NUMERO 1")));
    auto pagina1 = [&](const QString &arquivo) {
        const std::vector<TPalavra> ps = palavrasDaPagina(arquivo, 1);
        for (const char *w : {"ADICIONAIS", "RESERVADO", "FISCO", "SISTEMAS"})
            EXPECT_TRUE(palavra(ps, QString::fromUtf8(w))) << w;
        for (const TPalavra &p : ps)
            EXPECT_LE(p.caixa.bottom(), fundo) << p.texto.toStdString();
        return ps;
    };
    pagina1(pdf);

    // The stub at the foot of page 1: under the additional information, above the printable bottom.
    danfe.PosCanhoto = prRodape;
    const QString rodape = salvar(QStringLiteral("blocos-canhoto-rodape"));
    const std::vector<TPalavra> ps = pagina1(rodape);
    const TPalavra *recebemos = palavra(ps, QStringLiteral("RECEBEMOS")), *sistema = palavra(ps, QStringLiteral("SISTEMAS"));
    ASSERT_TRUE(recebemos);
    ASSERT_TRUE(sistema);
    EXPECT_GT(recebemos->caixa.top(), sistema->caixa.bottom());
}

// A left-aligned data field narrowed for the PDF keeps its text whole: each due date of the
// duplicates lies in its slot and its last digit is drawn.
TEST_F(DANFeA4, TextosDosCamposInteirosNoPdf)
{
    const auto inteira = [](const TPagina1 &pg, const TPalavra &p) {
        // ink up to the word's right edge, less a report pixel of the glyph's own margin
        return pg.tintaNaBorda(p.caixa, -1) >= TPagina1::px(p.caixa.right() - kPontosPorPixel);
    };
    nfe.Cobr.Dup.Clear();
    for (int k = 1; k <= 8; ++k) {
        fis::TDupCollectionItem *d = nfe.Cobr.Dup.New();
        d->nDup = QStringLiteral("%1").arg(k, 3, 10, QLatin1Char('0'));
        d->dVenc = kEmissao.addDays(30 * k);
        d->vDup = C("25.00");
    }
    const QString pdf = salvar(QStringLiteral("vencimentos"));
    const std::vector<TPalavra> ps = palavrasDaPagina(pdf, 1);
    const TPagina1 pg(pdf);
    const double esquerda = danfe.MargemEsquerda * kPontosPorMm;
    for (int k = 1; k <= 8; ++k) {
        const QString data = kEmissao.addDays(30 * k).toString(QStringLiteral("dd/MM/yyyy"));
        SCOPED_TRACE(data.toStdString());
        const TPalavra *p = palavra(ps, data);
        ASSERT_TRUE(p);
        const double slot = esquerda + ((k - 1) % 4 * 185 + 64) * kPontosPorPixel;
        EXPECT_GE(p->caixa.left(), slot - 0.1);
        EXPECT_LE(p->caixa.right(), slot + 58 * kPontosPorPixel + 0.1);
        EXPECT_TRUE(inteira(pg, *p)) << "ink ends at " << pg.tintaNaBorda(p->caixa, -1) << " px, the date at " << TPagina1::px(p->caixa.right());
    }
}

// The same for every data word of page 1: in the PDF, whose left-aligned data fields are narrowed,
// each ends where it ends on the printed page, where none is.
TEST_F(DANFeA4, PalavrasDosDadosDaPrimeiraPaginaInteiras)
{
    TCupsPrivado &cups = TCupsPrivado::instancia();
    ASSERT_TRUE(cups.ok()) << cups.erro().toStdString();
    preencherBlocos();
    const QString pdf = salvar(QStringLiteral("palavras-inteiras"));
    danfe.MostraPreview = false;
    danfe.Impressora = TCupsPrivado::filaPadrao();
    danfe.ImprimirDANFE(&nfe);
    const std::optional<TCupsPrivado::TTrabalho> t = cups.aguardarTrabalho(chave(nfe));
    ASSERT_TRUE(t);
    const QString impresso = cups.arquivoDocumento(*t);
    const TPagina1 salvo(pdf), naFila(impresso);
    const std::vector<TPalavra> daFila = palavrasDaPagina(impresso, 1);
    int dados = 0;
    for (const TPalavra &p : palavrasDaPagina(pdf, 1)) {
        // the data words: 8 points; captions and titles are smaller
        if (p.caixa.height() < 8.5)
            continue;
        const TPalavra *q = nullptr;
        for (const TPalavra &w : daFila)
            if (!q && w.texto == p.texto && (w.caixa.center() - p.caixa.center()).manhattanLength() < 1)
                q = &w;
        if (!q)
            continue;
        ++dados;
        SCOPED_TRACE(p.texto.toStdString());
        EXPECT_GE(salvo.tintaNaBorda(p.caixa, -1), naFila.tintaNaBorda(q->caixa, -1) - 1);
    }
    EXPECT_GT(dados, 100);
}

// Two report pixels of paper between each value and the dividers of its field: the tax values,
// the carrier's and each volume's (the quantity and the weights right-aligned, the kind left).
TEST_F(DANFeA4, ValoresAfastadosDasDivisorias)
{
    nfe.Total.ICMSTot.vST = C("1234.56");
    fis::TVolCollectionItem *v = nfe.Transp.Vol.New();
    v->qVol = 12;
    v->esp = QStringLiteral("FARDO");
    v->marca = QStringLiteral("MARCA X");
    v->nVol = QStringLiteral("77");
    v->pesoB = C("9.750");
    v->pesoL = C("9.000");
    const QString pdf = salvar(QStringLiteral("divisorias"));
    const std::vector<TPalavra> ps = palavrasDaPagina(pdf, 1);
    const TPagina1 pg(pdf);
    const TPalavra *imposto = palavra(ps, QStringLiteral("IMPOSTO")), *itens = palavra(ps, QStringLiteral("PRODUTO"));
    ASSERT_TRUE(imposto && itens);
    int valores = 0;
    for (const TPalavra &p : ps) {
        if (p.caixa.top() < imposto->caixa.bottom() || p.caixa.bottom() > itens->caixa.top() || p.caixa.height() < 8.5)
            continue;
        ++valores;
        SCOPED_TRACE(p.texto.toStdString());
        EXPECT_GE(pg.brancoAoLado(p.caixa, -1), 6);
        EXPECT_GE(pg.brancoAoLado(p.caixa, +1), 6);
    }
    // 10 tax values, 6 of the carrier and 6 of each of the two volumes, some of several words
    EXPECT_GE(valores, 28);
}

// Each caption of the item columns inside its column and its grey box, in the lines it has;
// "ALÍQUOTAS" over both rate columns with their divider starting below it; the DANFE box's
// caption clear of its border.
TEST_F(DANFeA4, LegendasDosItensDentroDasCaixas)
{
    const QString pdf = salvar(QStringLiteral("legendas"));
    const std::vector<TPalavra> ps = palavrasDaPagina(pdf, 1);
    const double esquerda = danfe.MargemEsquerda * kPontosPorMm;
    auto x = [&](double px) { return esquerda + px * kPontosPorPixel; };
    // The designed columns with the discount column, report pixels from the band's left.
    struct Coluna {
        double x0, x1;
        QStringList palavras;
    } colunas[] = {{0, 56, {"CÓDIGO", "DO", "PROD.", "/", "SERV."}},
                   {56, 226, {"DESCRIÇÃO", "DO", "PRODUTO", "/", "SERVIÇO"}},
                   {226, 268, {"NCM", "/", "SH"}},
                   {268, 290, {"CST"}},
                   {290, 316, {"CFOP"}},
                   {316, 357, {"UNID."}},
                   {359, 405, {"QUANT."}},
                   {405, 455, {"VALOR", "UNITÁRIO"}},
                   {455, 507, {"VALOR", "DESCONTO"}},
                   {507, 551, {"VALOR", "LÍQUIDO"}},
                   {553, 596, {"BASE", "CÁLC.", "ICMS"}},
                   {596, 638, {"VALOR", "I.C.M.S."}},
                   {638, 676, {"VALOR", "I.P.I."}},
                   {676, 708, {"ICMS"}},
                   {708, 740, {"IPI"}},
                   {676, 740, {"ALÍQUOTAS"}}};
    const TPalavra *titulo = palavra(ps, QStringLiteral("SERVIÇO"));
    ASSERT_TRUE(titulo);
    // The title's words at the band's top; the grey box 10 to 32 pixels below it.
    const double topo = titulo->caixa.top(), caixaFim = topo + 32 * kPontosPorPixel;
    for (const Coluna &c : colunas) {
        for (const QString &w : c.palavras) {
            SCOPED_TRACE(w.toStdString());
            // the word of this column: inside its x range, under the title
            const TPalavra *achada = nullptr;
            for (const TPalavra &p : ps)
                if (!achada && p.texto == w && p.caixa.top() > titulo->caixa.bottom() && p.caixa.center().x() > x(c.x0)
                    && p.caixa.center().x() < x(c.x1) && p.caixa.top() < topo + 40 * kPontosPorPixel)
                    achada = &p;
            ASSERT_TRUE(achada) << c.x0;
            EXPECT_GE(achada->caixa.left(), x(c.x0 + 1)) << c.x0;
            EXPECT_LE(achada->caixa.right(), x(c.x1 - 1)) << c.x0;
            EXPECT_LE(achada->caixa.bottom(), caixaFim) << c.x0;
        }
    }
    // "DA" ends left of the DANFE box's right border (264 + 130 pixels) by two pixels at least.
    const TPalavra *da = nullptr;
    for (const TPalavra &p : ps)
        if (p.texto == QLatin1String("DA") && p.caixa.center().x() > x(264) && p.caixa.center().x() < x(394))
            da = &p;
    ASSERT_TRUE(da);
    EXPECT_LE(da->caixa.right(), x(394 - 2));

    // The render: the divider between the rate columns, read upwards from the grey box's bottom
    // row, ends below the word "ALÍQUOTAS" (a line is black, the box's fill light grey).
    const TPalavra *aliquotas = palavra(ps, QStringLiteral("ALÍQUOTAS"));
    ASSERT_TRUE(aliquotas);
    constexpr int dpi = 300;
    const QImage img = fimp::rel::teste::paginasDesenhadas(pdf, dpi).at(0);
    auto px = [&](double pontos) { return int(std::lround(pontos * dpi / 72)); };
    auto preto = [&](int xi, int yi) { return qGray(img.pixel(xi, yi)) < 128; };
    const int linha = px(caixaFim - 3 * kPontosPorPixel);   // inside the box, above its bottom border
    int divisor = -1;
    for (int xi = px(x(708 - 3)); xi <= px(x(708 + 3)) && divisor < 0; ++xi)
        if (preto(xi, linha))
            divisor = xi;
    ASSERT_GE(divisor, 0) << "no divider between the rate columns";
    int yi = linha;
    while (yi > 0 && preto(divisor, yi - 1))
        --yi;
    EXPECT_GT(yi, px(aliquotas->caixa.bottom())) << "the divider runs up to " << yi << " px, the word ends at " << px(aliquotas->caixa.bottom());
}

// Several notes with one document name keep a file each; ArquivoPDF names them one a line.
TEST_F(DANFeA4, UmPdfPorNota)
{
    TFxNFe fx;
    for (int k = 0; k < 2; ++k) {
        fis::TNFe &n = fx.NotasFiscais().Add().NFe();
        preencher(n);
        n.Ide.nNF = 1234 + k;
        n.infNFe.ID = QStringLiteral("NFe") + MontarChaveAcesso(35, QStringLiteral("11222333000181"), 1, 55, 10203040, 1, n.Ide.nNF, kEmissao);
    }
    danfe.SetFxNFe(&fx);
    const QString k0 = chave(fx.NotasFiscais().GetItem(0).NFe()), k1 = chave(fx.NotasFiscais().GetItem(1).NFe());
    danfe.ImprimirDANFEPDF();
    const QString pasta = home.file(QStringLiteral("pdf/"));
    EXPECT_EQ(danfe.ArquivoPDF(), pasta + k0 + QStringLiteral("-nfe.pdf\n") + pasta + k1 + QStringLiteral("-nfe.pdf"));

    danfe.setNomeDocumento(QStringLiteral("danfe.pdf"));
    danfe.ImprimirDANFEPDF();
    const QStringList nomes = danfe.ArquivoPDF().split(QLatin1Char('\n'));
    ASSERT_EQ(nomes, QStringList({pasta + QStringLiteral("danfe-") + k0 + QStringLiteral(".pdf"), pasta + QStringLiteral("danfe-") + k1 + QStringLiteral(".pdf")}));
    for (const QString &n : nomes)
        naFolha(n);
    EXPECT_TRUE(textoDoPdf(nomes[0]).contains(QStringLiteral("Nº 000001234")));
    EXPECT_TRUE(textoDoPdf(nomes[1]).contains(QStringLiteral("Nº 000001235")));
    danfe.ImprimirDANFEPDF(&fx.NotasFiscais().GetItem(1).NFe());
    EXPECT_EQ(danfe.ArquivoPDF(), pasta + QStringLiteral("danfe.pdf"));
    danfe.SetFxNFe(nullptr);
}

// As the program wires it: registered at start-up, linked to the NF-e component, three loaded
// notes printed with none given reach the queue as one job, each note numbered from page 1.
TEST_F(DANFeA4, TresNotasUmTrabalhoNaFila)
{
    TCupsPrivado &cups = TCupsPrivado::instancia();
    ASSERT_TRUE(cups.ok()) << cups.erro().toStdString();
    fimp::registrarExtratos();
    std::unique_ptr<::TFxNFeDANFeRL> criado = DANFEs::CriarRL();
    auto *a4 = dynamic_cast<TDANFeA4 *>(criado.get());
    ASSERT_TRUE(a4);
    a4->MostraPreview = false;
    a4->Impressora = TCupsPrivado::filaPadrao();
    TFxNFe fx;
    for (int k = 0; k < 3; ++k) {
        fis::TNFe &n = fx.NotasFiscais().Add().NFe();
        preencher(n);
        n.Ide.nNF = 2000 + k;
        n.infNFe.ID = QStringLiteral("NFe") + MontarChaveAcesso(35, QStringLiteral("11222333000181"), 1, 55, 10203040, 1, n.Ide.nNF, kEmissao);
    }
    fx.setDANFE(criado.get());
    fx.NotasFiscais().Imprimir();
    const std::optional<TCupsPrivado::TTrabalho> t = cups.aguardarTrabalho(chave(fx.NotasFiscais().GetItem(0).NFe()));
    ASSERT_TRUE(t);
    const QString doc = cups.arquivoDocumento(*t);
    EXPECT_EQ(paginasDoPdf(doc), 3);
    naFolha(doc);
    const QString texto = textoDoPdf(doc);
    EXPECT_EQ(texto.count(QStringLiteral("fl. 1/1")), 3);
    for (const char *n : {"Nº 000002000", "Nº 000002001", "Nº 000002002"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(n))) << n;
    int jobs = 0;
    for (const TCupsPrivado::TTrabalho &j : cups.trabalhos())
        jobs += j.titulo.startsWith(QStringLiteral("3524"));
    EXPECT_EQ(jobs, 1);
    fx.setDANFE(nullptr);
}

TEST_F(DANFeA4, ConfiguracoesDoComponente)
{
    danfe.setExibeEAN(true);
    EXPECT_FALSE(danfe.ExibeEAN());
    danfe.setTipoDANFE(tiPaisagem);
    danfe.setExibeEAN(true);
    EXPECT_TRUE(danfe.ExibeEAN());
    danfe.setTipoDANFE(tiRetrato);
    EXPECT_FALSE(danfe.ExibeEAN());
    for (auto [entrada, esperado] : {std::pair{1234567, "01234-567"}, {13010000, "13010-000"}, {12345, "12345-000"}, {123, "00123-000"}}) {
        SCOPED_TRACE(entrada);
        EXPECT_EQ(fimp::FormatarCEPDANFE(entrada), QString::fromLatin1(esperado));
    }
    for (auto [entrada, esperado] : {std::pair{"33334444", "3333-4444"}, {"988887777", "98888-7777"}, {"01133334444", "(11)3333-4444"},
                                     {"11988887777", "(11)98888-7777"}, {"551133334444", "+55(11)3333-4444"}, {"5511988887777", "+55(11)98888-7777"},
                                     {"08001234567", "0800-123-4567"}, {"0000", ""}, {"", ""}}) {
        SCOPED_TRACE(entrada);
        EXPECT_EQ(fimp::FormatarFoneDANFE(QString::fromLatin1(entrada)), QString::fromLatin1(esperado));
    }
    // A refused entry point names the component.
    try {
        danfe.ImprimirINUTILIZACAO();
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ImprimirINUTILIZACAO não implementado em: TFxNFeDANFeRL"));
    }
}

// The item columns by the discount settings: the net total and its discount, the percentage, and a
// hidden discount column that still shows the item's total.
TEST_F(DANFeA4, ColunasDeTotalEDesconto)
{
    nfe.Det.Items(0).Prod.vDesc = C("10");
    nfe.Total.ICMSTot.vDesc = C("10");
    struct Caso {
        const char *nome;
        std::function<void()> ajuste;
        QStringList presentes, ausentes;
    };
    const std::vector<Caso> casos = {
        {"net total: the discount under the total's caption, the net value beside it", [] {},
         {QStringLiteral("LÍQUIDO"), QStringLiteral("10,00 90,00")}, {QStringLiteral("PERC.(%)")}},
        {"percentage: the share of the gross value and the product value",
         [&] { danfe.ImprimeDescPorPercentual = true; },
         {QStringLiteral("PERC.(%)"), QStringLiteral("100,00 10,00")},
         {QStringLiteral("LÍQUIDO"), QStringLiteral("90,00")}},
        {"discount column hidden: the item's net total under \"VALOR TOTAL\"",
         [&] {
             danfe.ImprimeDescPorPercentual = false;
             danfe.ImprimeDescAcrescItem = idaiNunca;
         },
         {QStringLiteral("VALOR TOTAL"), QStringLiteral("90,00")},
         {QStringLiteral("LÍQUIDO"), QStringLiteral("DESCONTO VALOR LÍQUIDO")}},
        {"commercial and taxable units: two lines each",
         [&] {
             danfe.ImprimeValor = iuComercialETributavel;
             fis::TProd &p = nfe.Det.Items(1).Prod;
             p.uTrib = QStringLiteral("CX");
             p.qTrib = C("0.5");
             p.vUnTrib = 200;
         },
         {QStringLiteral("UN 2,00 50,00"), QStringLiteral("CX 0,50 200,00")},
         {}},
    };
    int k = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        c.ajuste();
        const QString t = itensDoPdf(salvar(QStringLiteral("colunas-%1").arg(++k)));
        ASSERT_FALSE(t.isEmpty());
        for (const QString &s : c.presentes)
            EXPECT_TRUE(t.contains(s)) << s.toStdString() << "\n" << t.toStdString();
        for (const QString &s : c.ausentes)
            EXPECT_FALSE(t.contains(s)) << s.toStdString();
    }
    // The percentage switched the net total off for its own print only.
    EXPECT_TRUE(danfe.ImprimeTotalLiquido);
}

// The stub's bar layout carries the key's barcode too; at the foot of the page it comes after
// the additional information; on pre-printed forms only its number and series print.
TEST_F(DANFeA4, CanhotoPorLayoutEPosicao)
{
    danfe.PosCanhotoLayout = prlBarra;
    const QString barra = salvar(QStringLiteral("canhoto-barra"));
    // The stub stands above the dotted line, clear of the header's own barcode.
    const int alturaDoCanhoto = 270;
    EXPECT_EQ(codigosDaPagina1(barra, home.file(QStringLiteral("barra")), alturaDoCanhoto).trimmed(), chave(nfe));
    EXPECT_EQ(codigosDaPagina1(barra, home.file(QStringLiteral("barra-pagina"))).trimmed(), chave(nfe));
    EXPECT_TRUE(textoDoPdf(barra).contains(QStringLiteral("RECEBEMOS DE DISTRIBUIDORA EXEMPLO LTDA")));

    danfe.PosCanhotoLayout = prlPadrao;
    danfe.PosCanhoto = prRodape;
    const QString t = textoDoPdf(salvar(QStringLiteral("canhoto-rodape")));
    EXPECT_GT(t.indexOf(QStringLiteral("RECEBEMOS DE")), t.indexOf(QStringLiteral("DADOS ADICIONAIS")));

    danfe.PosCanhoto = prCabecalho;
    danfe.FormularioContinuo = true;
    const QString f = textoDoPdf(salvar(QStringLiteral("formulario-continuo")));
    for (const char *s : {"RECEBEMOS DE", "IDENTIFICAÇAO DO EMITENTE", "DISTRIBUIDORA EXEMPLO LTDA", "DOCUMENTO AUXILIAR DA", "CHAVE DE ACESSO"})
        EXPECT_FALSE(f.contains(QString::fromUtf8(s))) << s;
    EXPECT_TRUE(f.contains(QStringLiteral("Nº 000001234")));
    EXPECT_TRUE(f.contains(QStringLiteral("COMPRADORA MODELO S.A.")));
}
