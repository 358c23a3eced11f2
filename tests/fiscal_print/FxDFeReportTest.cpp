// The settings every fiscal print component shares, their setter rules and the two number formats.
#include "core/AppPaths.h"
#include "fiscal_print/FxDFeReport.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace fimp;

// These defaults are relied on elsewhere: the band report's margin test changes the top margin and
// expects 8.0, 6.0 and 5.1 for the rest.
TEST(FxDFeReport, ValoresIniciais)
{
    TFxDFeReport r;
    EXPECT_EQ(r.NumCopias(), 1);
    EXPECT_TRUE(r.MostraPreview);
    EXPECT_FALSE(r.MostraSetup);
    EXPECT_TRUE(r.MostraStatus);
    EXPECT_DOUBLE_EQ(r.MargemInferior, 8.0);
    EXPECT_DOUBLE_EQ(r.MargemSuperior, 8.0);
    EXPECT_DOUBLE_EQ(r.MargemEsquerda, 6.0);
    EXPECT_DOUBLE_EQ(r.MargemDireita, 5.1);
    EXPECT_EQ(r.NovaEscala, 96);
    EXPECT_FALSE(r.FormularioContinuo);
    // In this mode the decimal counts decide the format; the mask already has a value but has no
    // effect until Formato becomes tdetMascara.
    EXPECT_EQ(r.CasasDecimais.Formato, tdetInteger);
    EXPECT_EQ(r.CasasDecimais.qCom(), 2);
    EXPECT_EQ(r.CasasDecimais.vUnCom(), 2);
    EXPECT_EQ(r.CasasDecimais.MaskqCom, QStringLiteral(",0.00"));
    EXPECT_TRUE(r.ExpandeLogoMarcaConfig.Esticar);
    EXPECT_FALSE(r.ExpandeLogoMarcaConfig.Dimensionar);
    EXPECT_FALSE(r.Sistema.isEmpty());
}

// Each request goes to both setters, which clamp to different ranges: quantity to 0..4 and unit
// value to 0..10. So 7 is stored as 4 and 7, and 11 as 4 and 10.
TEST(FxDFeReport, CasasDecimaisECopiasLimitadas)
{
    TFxDFeReport r;
    struct Caso {
        int pedido, qCom, vUnCom;
    } casos[] = {{7, 4, 7}, {-1, 0, 0}, {3, 3, 3}, {11, 4, 10}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.pedido);
        r.CasasDecimais.setQCom(c.pedido);
        r.CasasDecimais.setVUnCom(c.pedido);
        EXPECT_EQ(r.CasasDecimais.qCom(), c.qCom);
        EXPECT_EQ(r.CasasDecimais.vUnCom(), c.vUnCom);
    }
    // Copies are not clamped: a negative count is ignored and the 3 stays, while 0 is stored,
    // since the band report reads it as "keep the report's own number".
    r.setNumCopias(3);
    r.setNumCopias(-2);
    EXPECT_EQ(r.NumCopias(), 3);
    r.setNumCopias(0);
    EXPECT_EQ(r.NumCopias(), 0);
}

// With false, a whole quantity drops both decimals and thousands separator, so 1000 gives "1000"
// but 1000.5 gives "1.000,50". With true the decimals stay. Unit values have no short form.
TEST(FxDFeReport, QuantidadeEValorUnitario)
{
    TFxDFeReport r;
    EXPECT_EQ(r.FormatarQuantidade(3, false), QStringLiteral("3"));
    EXPECT_EQ(r.FormatarQuantidade(1000, false), QStringLiteral("1000"));
    // Large whole quantities keep their digits: never an exponent.
    EXPECT_EQ(r.FormatarQuantidade(100000, false), QStringLiteral("100000"));
    EXPECT_EQ(r.FormatarQuantidade(1500000, false), QStringLiteral("1500000"));
    EXPECT_EQ(r.FormatarQuantidade(3, true), QStringLiteral("3,00"));
    EXPECT_EQ(r.FormatarQuantidade(0.5, false), QStringLiteral("0,50"));
    EXPECT_EQ(r.FormatarQuantidade(1000.5, false), QStringLiteral("1.000,50"));
    EXPECT_EQ(r.FormatarValorUnitario(3), QStringLiteral("3,00"));
    r.CasasDecimais.setQCom(3);
    r.CasasDecimais.setVUnCom(4);
    EXPECT_EQ(r.FormatarQuantidade(1.2345, false), QStringLiteral("1,235"));
    EXPECT_EQ(r.FormatarValorUnitario(12.3), QStringLiteral("12,3000"));
    r.CasasDecimais.setVUnCom(0);
    // 12.5 is exact in binary, so this fixes the rounding of a tie: up to 13, not to the even 12.
    EXPECT_EQ(r.FormatarValorUnitario(12.5), QStringLiteral("13"));

    // From here the masks rule and the counts of 3 and 0 set above are ignored. Masks are written
    // with a point but print a comma; "0.0##" keeps one decimal and allows two more, so 1.25 gives
    // "1,25" and 2 gives "2,0".
    r.CasasDecimais.Formato = tdetMascara;
    r.CasasDecimais.MaskvUnCom = QStringLiteral(",0.000");
    r.CasasDecimais.MaskqCom = QStringLiteral("0.0##");
    EXPECT_EQ(r.FormatarValorUnitario(2.5), QStringLiteral("2,500"));
    EXPECT_EQ(r.FormatarQuantidade(1.25, false), QStringLiteral("1,25"));
    EXPECT_EQ(r.FormatarQuantidade(2, true), QStringLiteral("2,0"));
}

TEST(FxDFeReport, PastaENomeDoPdf)
{
    TTestHome home;
    TFxDFeReport r;
    EXPECT_EQ(r.PathPDF(), AppPaths::dataDir() + QStringLiteral("/pdf/"));

    // A path ending in a name with an extension is trimmed and split in two: the folder goes to
    // PathPDF, the name to NomeDocumento.
    r.setPathPDF(QStringLiteral("  /srv/notas/2024/nota-123.pdf  "));
    EXPECT_EQ(r.PathPDF(), QStringLiteral("/srv/notas/2024/"));
    EXPECT_EQ(r.NomeDocumento(), QStringLiteral("nota-123.pdf"));

    r.setPathPDF(QStringLiteral("/srv/outra"));   // no extension: all of it is the folder
    EXPECT_EQ(r.PathPDF(), QStringLiteral("/srv/outra/"));
    EXPECT_EQ(r.NomeDocumento(), QStringLiteral("nota-123.pdf"));
    // Empty and blank values are ignored, so neither call may clear the folder set before.
    r.setPathPDF(QString());
    r.setPathPDF(QStringLiteral("   "));
    EXPECT_EQ(r.PathPDF(), QStringLiteral("/srv/outra/"));

    // A name without an extension gains ".pdf"; one that has another extension keeps it.
    r.setNomeDocumento(QStringLiteral("extrato"));
    EXPECT_EQ(r.NomeDocumento(), QStringLiteral("extrato.pdf"));
    r.setNomeDocumento(QStringLiteral("relatorio.html"));
    EXPECT_EQ(r.NomeDocumento(), QStringLiteral("relatorio.html"));
    r.setNomeDocumento(QString());
    r.setNomeDocumento(QStringLiteral("  "));
    EXPECT_EQ(r.NomeDocumento(), QStringLiteral("relatorio.html"));
    // A folder in the document name is not lost: it replaces PathPDF as well.
    r.setNomeDocumento(QStringLiteral("/tmp/caixa/danfe"));
    EXPECT_EQ(r.NomeDocumento(), QStringLiteral("danfe.pdf"));
    EXPECT_EQ(r.PathPDF(), QStringLiteral("/tmp/caixa/"));

    // A component that files PDFs in its own sub-folder.
    struct TComSubpasta : TFxDFeReport {
        // The hook's result counts only once UsaSeparadorPathPDF is on, and the closing slash is
        // added after it, so an override need not end with one.
        QString CalcularPathPDF(const QString &pasta) override { return pasta + QStringLiteral("CFe"); }
    } s;
    s.setPathPDF(QStringLiteral("/srv/pdf"));
    EXPECT_EQ(s.PathPDF(), QStringLiteral("/srv/pdf/"));
    s.UsaSeparadorPathPDF = true;
    EXPECT_EQ(s.PathPDF(), QStringLiteral("/srv/pdf/CFe/"));
}

// Every occurrence is wrapped, not just the first. An empty word returns the text unchanged, as it
// has no place to match.
TEST(FxDFeReport, DestacarTexto)
{
    const QString tag = QStringLiteral("<n>");
    struct Caso {
        const char *texto, *palavra, *esperado;
    } casos[] = {
        {"Consumidor: JOAO", "Consumidor:", "<n>Consumidor:</n> JOAO"},
        {"Consumidor: A / Consumidor: B", "Consumidor:", "<n>Consumidor:</n> A / <n>Consumidor:</n> B"},
        {"Sem a palavra", "Consumidor:", "Sem a palavra"},
        {"Qualquer", "", "Qualquer"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(TFxDFeReport::DestacarTexto(QString::fromLatin1(c.texto), QString::fromLatin1(c.palavra), tag),
                  QString::fromLatin1(c.esperado));
    }
    // The closing tags come from putting a slash in each opening one, in the same order: "<e><n>"
    // closes as "</e></n>", not mirrored.
    EXPECT_EQ(TFxDFeReport::DestacarTexto(QStringLiteral("CPF 1"), QStringLiteral("CPF"), QStringLiteral("<e><n>")),
              QStringLiteral("<e><n>CPF</e></n> 1"));
}
