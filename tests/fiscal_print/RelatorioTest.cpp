// Reports of bands: layout with handlers, chaining with page numbers per report, PDF with its
// title and keywords, HTML with the same texts, barcodes that an outside reader decodes.
#include "fiscal_print/report/Medida.h"
#include "fiscal_print/report/Relatorio.h"
#include "RelatorioDeTeste.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fimp::rel;
using namespace fimp::rel::teste;

TEST(Relatorio, DoisCuponsEmRoloNumTrabalhoEmPdfEHtml)
{
    QTemporaryDir dir;
    TCupom a(QStringLiteral("CUPOM DE VENDA 101"), {QStringLiteral("ARROZ TIPO 1 5KG"), QStringLiteral("FEIJAO CARIOCA 1KG")});
    TCupom b(QStringLiteral("COMPROVANTE TEF 102"), {QStringLiteral("VISA CREDITO A VISTA")});
    TComposicao job;
    job.Relatorios = {&a.r, &b.r};
    job.Titulo = QStringLiteral("Venda 101 e comprovante");
    job.PalavrasChave = QStringLiteral("CFe, TEF, venda 101");

    const std::vector<TPagina> paginas = job.paginar();
    ASSERT_EQ(paginas.size(), 2u);
    EXPECT_EQ(paginas[1].numero.pagina, 1);   // again from 1 for the second report
    EXPECT_DOUBLE_EQ(paginas[0].tamanhoMm.width(), 80);
    // a roll is as long as its bands: header 18, two details of 16, summary 30, footer 20
    EXPECT_NEAR(paginas[0].tamanhoMm.height(), 4 + pixelsParaMm(18 + 32 + 30 + 20), 1e-9);

    const QString pdf = dir.filePath(QStringLiteral("rolo.pdf"));
    QString erro;
    ASSERT_TRUE(SalvarPDF(job, pdf, &erro)) << erro.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TestEnv::keepDocument(QStringLiteral("fiscal_print"), QStringLiteral("relatorio-rolo-80mm-dois-relatorios.pdf"), f.readAll());

    const QString info = executar(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Venda 101 e comprovante")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2")))) << info.toStdString();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x")).match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble() * 25.4 / 72, 80, 0.1);
    const QString meta = executar(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf});
    EXPECT_TRUE(meta.contains(QStringLiteral("<pdf:Keywords>CFe, TEF, venda 101</pdf:Keywords>"))) << meta.toStdString();

    const QString texto = executar(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    const QStringList paginasTexto = texto.split(QLatin1Char('\f'));
    ASSERT_GE(paginasTexto.size(), 2);
    for (const char *t : {"CUPOM DE VENDA 101", "ARROZ TIPO 1 5KG", "FEIJAO CARIOCA 1KG", "TOTAL DE ITENS 2", "Pagina 1 de 1"})
        EXPECT_TRUE(paginasTexto[0].contains(QString::fromLatin1(t))) << t << "\n" << paginasTexto[0].toStdString();
    for (const char *t : {"COMPROVANTE TEF 102", "VISA CREDITO A VISTA", "TOTAL DE ITENS 1", "Pagina 1 de 1"})
        EXPECT_TRUE(paginasTexto[1].contains(QString::fromLatin1(t))) << t << "\n" << paginasTexto[1].toStdString();

    const QString html = dir.filePath(QStringLiteral("rolo.html"));
    ASSERT_TRUE(SalvarHTML(job, html, &erro)) << erro.toStdString();
    QFile fh(html);
    ASSERT_TRUE(fh.open(QIODevice::ReadOnly));
    const QString conteudo = QString::fromUtf8(fh.readAll());
    TestEnv::keepDocument(QStringLiteral("fiscal_print"), QStringLiteral("relatorio-rolo-80mm-dois-relatorios.html"), conteudo.toUtf8());
    EXPECT_TRUE(conteudo.contains(QStringLiteral("<title>Venda 101 e comprovante</title>")));
    for (const char *t : {"CUPOM DE VENDA 101", "ARROZ TIPO 1 5KG", "FEIJAO CARIOCA 1KG", "COMPROVANTE TEF 102", "VISA CREDITO A VISTA"})
        EXPECT_TRUE(conteudo.contains(QString::fromLatin1(t))) << t;
    EXPECT_EQ(conteudo.count(QStringLiteral("Pagina 1 de 1")), 2);

    EXPECT_FALSE(SalvarPDF(job, dir.filePath(QStringLiteral("nao/existe/rolo.pdf")), &erro));
    EXPECT_FALSE(SalvarHTML(job, dir.filePath(QStringLiteral("nao/existe/rolo.html")), &erro));
}

// On paper of fixed height the bands flow over pages: headers on each, column headers under the
// title and again at the top of each later page, footers at the bottom; a handler hides a band,
// asks for a page, or changes a caption, and a memo grows with its text.
TEST(Relatorio, PaginasDeAlturaFixaComManipuladores)
{
    TRelatorio r;
    r.LarguraPapelMm = 100;
    r.AlturaPapelMm = 100;
    r.MargemSuperiorMm = r.MargemInferiorMm = r.MargemEsquerdaMm = r.MargemDireitaMm = 0;
    const double util = mmParaPixels(100);   // 377.95 px of page
    auto texto = [](const TPagina &p) {
        QStringList t;
        for (const TItemPagina &i : p.itens)
            if (i.controle->ehTexto())
                t << i.controle->texto(p.numero);
        return t;
    };
    rotulo(r.adicionarBanda(tbCabecalho), QRectF(0, 0, 100, 20), QStringLiteral("CAB"));
    rotulo(r.adicionarBanda(tbTitulo), QRectF(0, 0, 100, 20), QStringLiteral("TIT"));
    rotulo(r.adicionarBanda(tbCabecalhoColunas), QRectF(0, 0, 100, 20), QStringLiteral("COL"));
    TBanda &det = r.adicionarBanda(tbDetalhe);
    det.Altura = 40;
    TRotulo &linha = rotulo(det, QRectF(0, 0, 100, 40), QString());
    int atual = 0;
    r.NumeroRegistros = [] { return 20; };
    r.AoMudarRegistro = [&](int i) { atual = i; };
    det.AntesDeImprimir = [&](TBanda &b, bool &imprimir) {
        linha.Texto = QStringLiteral("ITEM %1").arg(atual);
        imprimir = atual != 3;               // item 3 hidden
        b.NovaPaginaAntes = atual == 5;      // item 5 starts a page
    };
    TBanda &sub = r.adicionarBanda(tbSubDetalhe);
    sub.Altura = 10;
    TMemo &obs = sub.adicionar<TMemo>(QRectF(0, 0, 100, 10));
    obs.Fonte = fonte(8);
    sub.NumeroRegistros = [&] { return atual == 0 ? 1 : 0; };
    sub.AoMudarRegistro = [&](int) {
        obs.Texto = QStringLiteral("OBSERVACAO LONGA QUE QUEBRA EM VARIAS LINHAS NA LARGURA DE CEM PIXELS");
    };
    rotulo(r.adicionarBanda(tbSumario), QRectF(0, 0, 100, 20), QStringLiteral("SOMA"));
    TBanda &rod = r.adicionarBanda(tbRodape);
    rod.adicionar<TNumeroPagina>(QRectF(0, 0, 100, 20)).Fonte = fonte(8);

    const std::vector<TPagina> p = r.paginar();
    ASSERT_EQ(p.size(), 4u);
    double memo = 0;
    for (const TItemPagina &i : p[0].itens)
        if (i.controle->texto(p[0].numero).startsWith(QStringLiteral("OBSERVACAO")))
            memo = i.area.height();
    EXPECT_GT(memo, 30);    // several lines, more than the band's 10 px
    EXPECT_LT(memo, 137);   // so items 1, 2 and 4 still fit above the footer of page 1
    auto itens = [](int de, int ate) {
        QStringList l;
        for (int i = de; i <= ate; ++i)
            l << QStringLiteral("ITEM %1").arg(i);
        return l;
    };
    const QString cab = QStringLiteral("CAB"), col = QStringLiteral("COL");
    EXPECT_EQ(texto(p[0]), QStringList({cab, QStringLiteral("TIT"), col, QStringLiteral("ITEM 0"), obs.Texto, QStringLiteral("ITEM 1"),
                                        QStringLiteral("ITEM 2"), QStringLiteral("ITEM 4"), QStringLiteral("1")}));
    // item 5 opens a page; 7 items of 40 px fit under the two headers of 20 and above the footer
    EXPECT_EQ(texto(p[1]), QStringList({cab, col}) + itens(5, 11) + QStringList{QStringLiteral("2")});
    EXPECT_EQ(texto(p[2]), QStringList({cab, col}) + itens(12, 18) + QStringList{QStringLiteral("3")});
    EXPECT_EQ(texto(p[3]), QStringList({cab, col, QStringLiteral("ITEM 19"), QStringLiteral("SOMA"), QStringLiteral("4")}));
    // the footer sits at the bottom of the page
    const TItemPagina &numero = p[0].itens.back();
    EXPECT_NEAR(numero.area.bottom(), util, 1e-6);
    for (const TPagina &pg : p) {
        EXPECT_EQ(pg.numero.paginas, 4);
        for (const TItemPagina &i : pg.itens)
            EXPECT_LE(i.area.bottom(), util + 1e-6);
    }
}

// A band that starts a page leaves page 1's title alone on that page; on a page holding only its
// headers it starts nothing more.
TEST(Relatorio, NovaPaginaDepoisDoTituloDaPrimeira)
{
    TRelatorio r;
    r.LarguraPapelMm = 100;
    r.AlturaPapelMm = 100;
    r.MargemSuperiorMm = r.MargemInferiorMm = r.MargemEsquerdaMm = r.MargemDireitaMm = 0;
    rotulo(r.adicionarBanda(tbCabecalho), QRectF(0, 0, 100, 20), QStringLiteral("CAB"));
    rotulo(r.adicionarBanda(tbTitulo), QRectF(0, 0, 100, 20), QStringLiteral("TIT"));
    TBanda &det = r.adicionarBanda(tbDetalhe);
    rotulo(det, QRectF(0, 0, 100, 20), QStringLiteral("ITEM"));
    det.NovaPaginaAntes = true;
    r.NumeroRegistros = [] { return 2; };
    const std::vector<TPagina> p = r.paginar();
    ASSERT_EQ(p.size(), 3u);
    auto texto = [](const TPagina &pg) {
        QStringList t;
        for (const TItemPagina &i : pg.itens)
            t << i.controle->texto(pg.numero);
        return t;
    };
    EXPECT_EQ(texto(p[0]), QStringList({QStringLiteral("CAB"), QStringLiteral("TIT")}));
    EXPECT_EQ(texto(p[1]), QStringList({QStringLiteral("CAB"), QStringLiteral("ITEM")}));
    EXPECT_EQ(texto(p[2]), QStringList({QStringLiteral("CAB"), QStringLiteral("ITEM")}));
}

// Page 1's title and column headers are content: a detail that does not fit under them and
// above the footer opens page 2, so nothing of page 1 leaves its printable area; a detail taller
// than an empty page is placed all the same and the job ends.
TEST(Relatorio, DetalheSemLugarSobOTituloVaiParaAPagina2)
{
    auto texto = [](const TPagina &pg) {
        QStringList t;
        for (const TItemPagina &i : pg.itens)
            t << i.controle->texto(pg.numero);
        return t;
    };
    struct Caso {
        const char *nome;
        double alturaDetalhe;
        std::vector<QStringList> paginas;
        bool dentro;   // every control inside the printable area
    } casos[] = {
        {"a detail of 40 px under a title that leaves 20", 40,
         {{"CAB", "TIT", "COL", "1"}, {"CAB", "COL", "ITEM 0", "ITEM 1", "ITEM 2", "2"}}, true},
        {"a detail taller than a page", 500, {{"CAB", "TIT", "COL", "1"}, {"CAB", "COL", "ITEM 0", "2"}, {"CAB", "COL", "ITEM 1", "3"},
                                              {"CAB", "COL", "ITEM 2", "4"}}, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TRelatorio r;
        r.LarguraPapelMm = r.AlturaPapelMm = 100;
        r.MargemSuperiorMm = r.MargemInferiorMm = r.MargemEsquerdaMm = r.MargemDireitaMm = 5;
        const double fundo = mmParaPixels(95), direita = mmParaPixels(95);   // 340 px of page between the margins
        rotulo(r.adicionarBanda(tbCabecalho), QRectF(0, 0, 100, 20), QStringLiteral("CAB"));
        TBanda &tit = r.adicionarBanda(tbTitulo);
        tit.Altura = 250;
        rotulo(tit, QRectF(0, 0, 100, 20), QStringLiteral("TIT"));
        rotulo(r.adicionarBanda(tbCabecalhoColunas), QRectF(0, 0, 100, 20), QStringLiteral("COL"));
        TBanda &det = r.adicionarBanda(tbDetalhe);
        det.Altura = c.alturaDetalhe;
        TRotulo &linha = rotulo(det, QRectF(0, 0, 100, 20), QString());
        int atual = 0;
        r.NumeroRegistros = [] { return 3; };
        r.AoMudarRegistro = [&](int i) { atual = i; };
        det.AntesDeImprimir = [&](TBanda &, bool &) { linha.Texto = QStringLiteral("ITEM %1").arg(atual); };
        TBanda &rod = r.adicionarBanda(tbRodape);
        rod.Altura = 30;
        rod.adicionar<TMoldura>(QRectF(0, 0, 300, 30));
        rod.adicionar<TNumeroPagina>(QRectF(2, 2, 100, 20)).Fonte = fonte(8);

        const std::vector<TPagina> p = r.paginar();
        ASSERT_EQ(p.size(), c.paginas.size());
        for (size_t k = 0; k < p.size(); ++k) {
            SCOPED_TRACE(k + 1);
            QStringList esperado = c.paginas[k];
            esperado.insert(esperado.size() - 1, QString());   // the footer's frame
            EXPECT_EQ(texto(p[k]), esperado);
            if (!c.dentro && k > 0)
                continue;
            for (const TItemPagina &i : p[k].itens) {
                EXPECT_LE(i.area.bottom(), fundo + 1e-6) << i.controle->texto(p[k].numero).toStdString();
                EXPECT_LE(i.area.right(), direita + 1e-6);
            }
        }
    }
}

// Without page breaking one page holds every band: a design height is the least the page has,
// with the footers at its foot; longer content makes it longer and puts them under the bands; a
// request for a new page is not honoured.
TEST(Relatorio, SemQuebraDePaginaUmaPaginaQueCresce)
{
    struct Caso {
        const char *nome;
        double alturaMm;
        int itens;
        double esperadoMm, rodapeTopoPx;   // page height; the footer's top on the page
    } casos[] = {
        {"short content on a design height", 100, 2, 100, mmParaPixels(100 - 5) - 20},
        {"content longer than the design height", 100, 20, 5 + pixelsParaMm(20 + 20 * 40 + 20) + 5, mmParaPixels(5) + 20 + 20 * 40},
        {"no design height: the content's length", 0, 2, 5 + pixelsParaMm(20 + 2 * 40 + 20) + 5, mmParaPixels(5) + 20 + 2 * 40},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TRelatorio r;
        r.LarguraPapelMm = 80;
        r.AlturaPapelMm = c.alturaMm;
        r.SemQuebraDePagina = true;
        r.MargemSuperiorMm = r.MargemInferiorMm = r.MargemEsquerdaMm = r.MargemDireitaMm = 5;
        rotulo(r.adicionarBanda(tbCabecalho), QRectF(0, 0, 100, 20), QStringLiteral("CAB"));
        TBanda &det = r.adicionarBanda(tbDetalhe);
        det.Altura = 40;
        TRotulo &linha = rotulo(det, QRectF(0, 0, 100, 20), QString());
        int atual = 0;
        r.NumeroRegistros = [&] { return c.itens; };
        r.AoMudarRegistro = [&](int i) { atual = i; };
        det.AntesDeImprimir = [&](TBanda &b, bool &) {
            linha.Texto = QStringLiteral("ITEM %1").arg(atual);
            b.NovaPaginaAntes = atual == 1;
        };
        TBanda &rod = r.adicionarBanda(tbRodape);
        rotulo(rod, QRectF(0, 0, 100, 20), QStringLiteral("FIM"));

        const std::vector<TPagina> p = r.paginar();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_NEAR(p[0].tamanhoMm.height(), c.esperadoMm, 1e-6);
        EXPECT_EQ(int(p[0].itens.size()), 1 + c.itens + 1);
        EXPECT_EQ(p[0].itens.back().controle->texto(p[0].numero), QStringLiteral("FIM"));
        EXPECT_NEAR(p[0].itens.back().area.top(), c.rodapeTopoPx, 1e-6);
    }
}

TEST(Relatorio, CodigoDeBarras128CLidoPorOutroLeitor)
{
    EXPECT_TRUE(ModulosCode128C(QStringLiteral("123")).empty());
    EXPECT_TRUE(ModulosCode128C(QStringLiteral("12a4")).empty());
    EXPECT_TRUE(ModulosCode128C(QString()).empty());

    QTemporaryDir dir;
    const QString chaves[] = {QStringLiteral("35240311222333000181650010000012341102030400"), QStringLiteral("0099"),
                              QStringLiteral("9988776655443322110000112233445566778899")};
    for (const QString &c : chaves) {
        SCOPED_TRACE(c.toStdString());
        TCodigoBarras128C b;
        b.Digitos = c;
        const std::vector<int> m = ModulosCode128C(c);
        int total = 0;
        for (int w : m)
            total += w;
        EXPECT_EQ(total, 11 * (int(c.size()) / 2 + 2) + 13);   // start, pairs and check of 11 modules, stop of 13
        QImage img(total * 3 + 80, 80, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            b.desenhar(p, QRectF(40, 10, total * 3, 60), TPaginaAtual());
        }
        const QString arq = dir.filePath(QStringLiteral("barras-%1.png").arg(c.size()));
        ASSERT_TRUE(img.save(arq, "PNG"));
        QByteArray lido;
        executar(QStringLiteral(MAVOPDV_ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), arq}, &lido);
        EXPECT_EQ(QString::fromLatin1(lido).trimmed(), c);
    }
}

TEST(Relatorio, FontesDosLayoutsViramAsLiberation)
{
    SubstituirFontesDoRelatorio();
    struct Caso {
        const char *pedida, *instalada;
    } casos[] = {{"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"},
                 {"Courier New", "Liberation Mono"}, {"Lucida Console", "Liberation Mono"}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.pedida);
        const QFont f(QString::fromLatin1(c.pedida), 9);
        EXPECT_EQ(QFontInfo(QFont(f, &dispositivoDeMedida())).family(), QString::fromLatin1(c.instalada));
    }
    // fixed pitch on the receipt layouts: every character as wide as another
    const QFontMetricsF fm(QFont(QStringLiteral("Lucida Console"), 9), &dispositivoDeMedida());
    EXPECT_DOUBLE_EQ(fm.horizontalAdvance(QStringLiteral("iiii")), fm.horizontalAdvance(QStringLiteral("MMMM")));
}

// A picture keeps its size unless scaled (enlarged with its proportions) or stretched.
TEST(Relatorio, ImagemNaturalDimensionadaOuEsticada)
{
    QImage quadro(10, 10, QImage::Format_RGB32);
    quadro.fill(Qt::black);
    struct Caso {
        const char *nome;
        bool dimensionar, esticar;
        QSize esperado;
    } casos[] = {{"natural", false, false, {10, 10}}, {"dimensionada", true, false, {20, 20}}, {"esticada", false, true, {40, 20}}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TImagem img;
        img.Imagem = quadro;
        img.Dimensionar = c.dimensionar;
        img.Esticar = c.esticar;
        QImage alvo(60, 40, QImage::Format_RGB32);
        alvo.fill(Qt::white);
        {
            QPainter p(&alvo);
            img.desenhar(p, QRectF(0, 0, 40, 20), TPaginaAtual());
        }
        QRect pintado;
        for (int y = 0; y < alvo.height(); ++y)
            for (int x = 0; x < alvo.width(); ++x)
                if (qGray(alvo.pixel(x, y)) < 128)
                    pintado |= QRect(x, y, 1, 1);
        EXPECT_EQ(pintado.size(), c.esperado);
    }
}
