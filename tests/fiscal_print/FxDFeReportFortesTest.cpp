// A print component's settings on a band report: print options, margins, the PDF filter and its
// folder, the logo from a file or from bytes, fonts shrunk to fit and texts spread to a width.
#include "fiscal_print/FxDFeReportFortes.h"
#include "fiscal_print/report/Medida.h"
#include "core/ClassErrors.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <gtest/gtest.h>

using fimp::TDFeReportFortes;
using fimp::TFxDFeReport;
namespace rel = fimp::rel;

// The dialog is expected when MostraSetup is on and MostraPreview off; with both on, as in the
// second row, it stays off. An empty printer name or a zero copy count leaves the report's own
// value, which is why each report starts with "Anterior" and 4 copies: the third row must keep
// both, the second keeps the queue but takes 2 copies.
TEST(DFeReportFortes, AjustarReportLevaAsOpcoesDeImpressao)
{
    struct Caso {
        const char *nome;
        bool setup, preview, status;
        const char *impressora;
        int copias;
        bool dialogo;
        const char *filaFinal;
        int copiasFinais;
    } casos[] = {
        {"dialogo so sem previa", true, false, true, "Balcao", 3, true, "Balcao", 3},
        {"previa tem o seu dialogo", true, true, false, "", 2, false, "Anterior", 2},
        {"zero copias ficam as do relatorio", false, false, true, "", 0, false, "Anterior", 4},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TFxDFeReport cfg;
        cfg.MostraSetup = c.setup;
        cfg.MostraPreview = c.preview;
        cfg.MostraStatus = c.status;
        cfg.Impressora = QString::fromUtf8(c.impressora);
        cfg.setNumCopias(c.copias);
        rel::TRelatorio r;
        r.Impressao.Impressora = QStringLiteral("Anterior");
        r.Impressao.Copias = 4;
        TDFeReportFortes::AjustarReport(r, cfg);
        EXPECT_EQ(r.Impressao.MostrarDialogo, c.dialogo);
        EXPECT_EQ(r.Impressao.MostrarProgresso, c.status);
        EXPECT_EQ(r.Impressao.Impressora, QString::fromUtf8(c.filaFinal));
        EXPECT_EQ(r.Impressao.Copias, c.copiasFinais);
    }

    // Just the top margin is changed, so the other three must arrive as the component's defaults.
    // The comparison is exact and in the order top, bottom, left, right, which exposes a swapped
    // pair or a unit conversion.
    TFxDFeReport cfg;
    cfg.MargemSuperior = 1.5;
    rel::TRelatorio r;
    TDFeReportFortes::AjustarMargem(r, cfg);
    EXPECT_EQ(std::vector<double>({r.MargemSuperiorMm, r.MargemInferiorMm, r.MargemEsquerdaMm, r.MargemDireitaMm}),
              std::vector<double>({1.5, 8.0, 6.0, 5.1}));
}

TEST(DFeReportFortes, AjustarFiltroPDFColocaOArquivoECriaAPasta)
{
    TTestHome home;
    TFxDFeReport cfg;
    cfg.MostraStatus = false;
    rel::TFiltroPDF f;

    // The blanks around the name are trimmed and a name without a folder lands in the test home.
    TDFeReportFortes::AjustarFiltroPDF(f, cfg, QStringLiteral("  extrato.pdf "));
    EXPECT_EQ(f.NomeArquivo, home.file(QStringLiteral("extrato.pdf")));
    EXPECT_FALSE(f.MostrarProgresso);

    // A full path is kept as given, and the call itself creates the missing levels of the folder
    // before any PDF is written.
    const QString fundo = home.file(QStringLiteral("pdf/2026/12/cfe.pdf"));
    TDFeReportFortes::AjustarFiltroPDF(f, cfg, fundo);
    EXPECT_EQ(f.NomeArquivo, fundo);
    EXPECT_TRUE(QDir(home.file(QStringLiteral("pdf/2026/12"))).exists());

    // a file where the folder should be: never written elsewhere
    QFile bloqueio(home.file(QStringLiteral("ocupado")));
    // Opening for writing puts an empty file on disk. No folder can be made below a regular file,
    // so the second error row fails whatever permissions the test runs with.
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    struct Caso {
        QString arquivo, mensagem;
    } erros[] = {
        {QStringLiteral("   "), QStringLiteral("Erro ao gerar PDF. Arquivo não informado")},
        {home.file(QStringLiteral("ocupado/sub/x.pdf")),
         QStringLiteral("Erro ao gerar PDF. Diretório: %1 não pode ser criado").arg(home.file(QStringLiteral("ocupado/sub")))},
    };
    for (const Caso &c : erros) {
        SCOPED_TRACE(c.arquivo.toStdString());
        // Set again for each row, so the check after the catch proves that a refused path leaves
        // the filter's earlier name in place.
        f.NomeArquivo = QStringLiteral("antes.pdf");
        try {
            TDFeReportFortes::AjustarFiltroPDF(f, cfg, c.arquivo);
            // This records the failure without leaving the test, so the name check below and the
            // remaining rows still run.
            ADD_FAILURE() << "sem erro";
        } catch (const EMavoError &e) {
            EXPECT_EQ(e.message(), c.mensagem);
        }
        EXPECT_EQ(f.NomeArquivo, QStringLiteral("antes.pdf"));
    }
}

// One string argument carries either a path or the image's own bytes. The 12x8 picture differs in
// size from the 3x3 one set beforehand, so a loaded logo cannot be mistaken for the old one.
TEST(DFeReportFortes, CarregarLogoDeArquivoOuDosBytes)
{
    TTestHome home;
    QImage quadro(12, 8, QImage::Format_RGB32);
    quadro.fill(Qt::red);
    const QString png = home.file(QStringLiteral("logo.png"));
    ASSERT_TRUE(quadro.save(png, "PNG"));
    // The bitmap is built in memory; Latin-1 maps each byte to one character, so the bytes survive
    // the trip through QString.
    QByteArray bmp;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(quadro.save(&b, "BMP"));
    }
    // The file exists and has an image extension, yet must be refused because its content does not
    // decode.
    const QString naoImagem = home.file(QStringLiteral("nao-e-imagem.png"));
    QFile f(naoImagem);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("texto") == 5);
    f.close();

    struct Caso {
        const char *nome;
        QString logo;
        bool carregou;
    } casos[] = {
        {"arquivo", png, true},
        {"bytes de bitmap", QString::fromLatin1(bmp), true},
        {"arquivo ausente que nao e bitmap", home.file(QStringLiteral("sumiu.bmp")), false},
        {"arquivo que nao e imagem", naoImagem, false},
        {"em branco", QStringLiteral("   "), false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        rel::TImagem img;
        img.Imagem = QImage(3, 3, QImage::Format_RGB32);   // an earlier logo goes in any case
        EXPECT_EQ(TDFeReportFortes::CarregarLogo(img, c.logo), c.carregou);
        EXPECT_EQ(img.Imagem.isNull(), !c.carregou);
        if (c.carregou) {
            EXPECT_EQ(img.Imagem.size(), QSize(12, 8));
        }
    }
}

TEST(DFeReportFortes, DiminuirFonteAteCaberSemPassarDoMinimo)
{
    const QString texto = QStringLiteral("CNPJ: 11.222.333/0001-81 IE: 123.456.789.110");
    // Widths are measured on the report's own device, so the limits in the table follow whatever
    // font the machine really supplies.
    auto largura = [&](int pontos) {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPointSize(pontos);
        return QFontMetricsF(f, &rel::dispositivoDeMedida()).horizontalAdvance(texto);
    };
    // Starting at 10 points, a memo half a unit wider than the text at 8 points must end at 8.
    // With width 10 the text still does not fit at 6, and the minimum wins. Minimums of 0 and -3
    // both end at 1, as Qt accepts no point size below that.
    struct Caso {
        const char *nome;
        double larguraMemo;
        int minimo, esperado;
    } casos[] = {
        {"ja cabe", largura(10) + 1, 6, 10},
        {"desce ate caber", largura(8) + 0.5, 6, 8},
        {"para no minimo", 10, 6, 6},
        {"nunca abaixo de 1 ponto", 1, 0, 1},
        {"minimo negativo", 1, -3, 1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        rel::TMemo m;
        // two lines measured as one string
        m.Texto = texto.left(20) + QStringLiteral("\r\n") + texto.mid(20);
        m.Area = QRectF(0, 0, c.larguraMemo, 12);
        m.Fonte = QFont(QStringLiteral("Liberation Sans"));
        m.Fonte.setPointSize(10);
        TDFeReportFortes::DiminuirFonteSeNecessario(m, c.minimo);
        EXPECT_EQ(m.Fonte.pointSize(), c.esperado);
    }
}

// The 30 columns less the 8 characters of "#", "COD" and "DESC" leave 22 blanks, shared by the two
// marks as 11 each.
TEST(DFeReportFortes, EspacejarTextoGraficoNaLarguraQueCabe)
{
    QFont f(QStringLiteral("Liberation Mono"));
    f.setPointSize(9);
    const QFontMetricsF fm(f, &rel::dispositivoDeMedida());
    const QString t = QStringLiteral("#|COD|DESC");
    // One digit stands for any character because the font is fixed-pitch; with a proportional one
    // the column arithmetic would not hold.
    const double coluna = fm.horizontalAdvance(QStringLiteral("0"));
    const int largura = int(coluna * 30.5);   // 30 columns fit, 31 do not

    const QString r = TDFeReportFortes::EspacejarTextoGrafico(t, largura, f);
    EXPECT_EQ(r, QStringLiteral("#") + QString(11, QLatin1Char(' ')) + QStringLiteral("COD") + QString(11, QLatin1Char(' '))
                     + QStringLiteral("DESC"));
    // a width the text already passes still gives it at its own length, marks turned to blanks
    EXPECT_EQ(TDFeReportFortes::EspacejarTextoGrafico(t, 5, f), QStringLiteral("# COD DESC"));
    EXPECT_EQ(TDFeReportFortes::EspacejarTextoGrafico(QStringLiteral("TOTAL"), 0, f), QStringLiteral("TOTA"));
}

TEST(DFeReportFortes, AjustarLogoMoveSoComValorPositivo)
{
    // With no positive measure in the settings the area stays as designed, though both switches
    // are still copied. A positive one replaces the area instead of shifting it: below, x goes
    // from 4 to 0 and y from 5 to 2.
    rel::TImagem img;
    img.Area = QRectF(4, 5, 60, 30);
    fimp::TExpandeLogoMarcaConfig c;
    c.Dimensionar = true;
    c.Esticar = false;
    TDFeReportFortes::AjustarLogo(img, c);
    EXPECT_TRUE(img.Dimensionar);
    EXPECT_FALSE(img.Esticar);
    EXPECT_EQ(img.Area, QRectF(4, 5, 60, 30));

    c.Topo = 2;   // one positive value applies all four, zeros included
    TDFeReportFortes::AjustarLogo(img, c);
    EXPECT_EQ(img.Area, QRectF(0, 2, 0, 0));
}
