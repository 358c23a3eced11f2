/*
 * Tests the XML generator that builds a document as a growing text while collecting alerts about
 * doubtful fields. Groups open and close tags and maintain the path shown in alerts; fields are
 * formatted by type, checked against length limits and appended, usually even when an alert is
 * raised. A table covers formats and limits, and later tests cover alert paths, indentation,
 * taxpayer documents, validation without field output, and saving. The saved file is compared byte
 * by byte and then checked by the external iconv and xmllint programs.
 */
#include "../support/TestEnv.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/Gerador.h"
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
// One field case: the arguments for wCampo, the options that influence it, and the expected XML
// and alert. Most rows leave out the last two members and so use a point as separator and keep the
// decimals.
struct TCampo {
    const char *nome;
    TfisTipoCampo tipo;
    // Length limits in characters, and the occurrence setting: 1 makes the field mandatory, 0 and
    // 2 let an empty or zero value be omitted, and -1 suppresses it entirely.
    int min, max, ocorrencias;
    // The stored type matters, not just the value: a double, a Currency and a text reach the same
    // field type by different conversions.
    TFisVariant valor;
    const char *xml;       // what is written
    const char *alerta;    // the message of the alert line ("" = none)
    bool suprimir = false;
    char decimal = '.';
};

// Alert format reduced to the message, so a table can hold it.
TGerador novoGerador(const TCampo &c)
{
    TGerador g;
    g.Opcoes.FormatoAlerta = "%MSG%";
    g.Opcoes.SuprimirDecimais = c.suprimir;
    g.Opcoes.DecimalChar = QLatin1Char(c.decimal);
    return g;
}
} // namespace

// Checks formatting and alerts together, because a violated limit does not stop the output: "ABCD"
// with a maximum of 3 is written in full and also reported.
TEST(Gerador, CampoPorTipoFormatoEAlertas)
{
    // A default-constructed date-time is null and plays the part of the zero date, which an
    // optional field omits and a mandatory one writes as an empty tag with an alert.
    const QDateTime zero;
    // Halves round away from zero on the decimal value: -2.675 gives -2.68 although its binary
    // double lies slightly closer to zero. Currency raw values count ten-thousandths, so 12350 is
    // 1.2350 and becomes 1.24. Decimal fields allow one character beyond the limit for the
    // separator: "12.00" has 5 characters, more than 3 + 1, and alerts. Unreadable numbers are
    // written as zero without an alert. Accents are removed by default, so "Ação" becomes "Acao".
    const TCampo casos[] = {
        {"De2 1234.5", tcDe2, 1, 15, 1, 1234.5, "<v>1234.50</v>", ""},
        {"De2 limites +1: 3 chars < min 4", tcDe2, 3, 15, 1, 1.0, "<v>1.00</v>", ""},
        {"De2 limite max+1", tcDe2, 1, 3, 1, 12.0, "<v>12.00</v>", "Tamanho maior que o máximo permitido [12]"},
        {"De2 suprimir inteiro", tcDe2, 1, 15, 1, 15.0, "<v>15</v>", "", true},
        {"De2 suprimir fração", tcDe2, 1, 15, 1, 15.25, "<v>15.25</v>", "", true},
        {"De2 suprimir 1234 sem alerta", tcDe2, 1, 15, 1, 1234, "<v>1234</v>", "", true},
        {"De2 suprimir limites crus", tcDe2, 1, 2, 1, 15.25, "<v>15.25</v>", "Tamanho maior que o máximo permitido [15.25]", true},
        {"De4 vírgula", tcDe4, 1, 15, 1, 2.5, "<v>2,5000</v>", "", false, ','},
        {"De2 arredonda meio para longe do zero", tcDe2, 1, 15, 1, 0.125, "<v>0.13</v>", ""},
        {"De2 negativo meio", tcDe2, 1, 15, 1, -2.675, "<v>-2.68</v>", ""},
        {"De2 dinheiro exato", tcDe2, 1, 15, 1, Currency::fromRaw(12345), "<v>1.23</v>", ""},
        {"De2 dinheiro meio", tcDe2, 1, 15, 1, Currency::fromRaw(12350), "<v>1.24</v>", ""},
        {"De10 dinheiro", tcDe10, 1, 20, 1, Currency::fromRaw(-12345), "<v>-1.2345000000</v>", ""},
        {"De3 excedente arredondado sem alerta", tcDe3, 1, 15, 1, 1.23456, "<v>1.235</v>", ""},
        {"De2 texto ilegível", tcDe2, 1, 15, 1, "abc", "<v>0.00</v>", ""},
        {"De6 texto ilegível", tcDe6, 1, 15, 1, "abc", "<v>0.00</v>", ""},
        {"De2 texto com vírgula", tcDe2, 1, 15, 1, "7,5", "<v>7.50</v>", ""},
        {"De2 zero opcional", tcDe2, 1, 15, 0, 0.0, "", ""},
        {"De2 zero obrigatório", tcDe2, 1, 15, 1, 0.0, "<v>0.00</v>", ""},
        {"De2 -0.001 obrigatório", tcDe2, 1, 15, 1, -0.001, "<v>0.00</v>", ""},
        {"De2 pad à esquerda", tcDe2, 6, 15, 1, 1.5, "<v>0001.50</v>", ""},
        {"Int 0 obrigatório", tcInt, 1, 5, 1, 0, "<v>0</v>", ""},
        {"Int 0 opcional", tcInt, 1, 5, 0, 0, "", ""},
        {"Int 7 min 3", tcInt, 3, 5, 1, 7, "<v>007</v>", ""},
        {"Int ilegível", tcInt, 1, 5, 1, "x", "<v>0</v>", ""},
        {"Int longo", tcInt, 1, 2, 1, 1234, "<v>1234</v>", "Tamanho maior que o máximo permitido [1234]"},
        {"Str vazio obrigatório", tcStr, 1, 60, 1, "", "<v/>", "Nenhum valor informado"},
        {"Str vazio min 0", tcStr, 0, 60, 1, "", "<v/>", ""},
        {"Str vazio opcional", tcStr, 1, 60, 0, "", "", ""},
        {"Str AB min 3", tcStr, 3, 60, 1, "AB", "<v>AB</v>", "Tamanho menor que o mínimo permitido [AB]"},
        {"Str longo", tcStr, 1, 3, 1, "ABCD", "<v>ABCD</v>", "Tamanho maior que o máximo permitido [ABCD]"},
        {"Str aparado", tcStr, 1, 10, 1, "  x  ", "<v>x</v>", ""},
        {"Str acentos contam caracteres", tcStr, 1, 4, 1, QString::fromUtf8("Ação"), "<v>Acao</v>", ""},
        {"Str fora do BMP conta 1", tcStr, 1, 1, 1, QString::fromUtf8("\U0001F600"), "<v></v>", ""},
        {"StrOrig mantém blancos", tcStrOrig, 1, 10, 1, " a ", "<v>a</v>", ""},
        {"NumStr pad", tcNumStr, 4, 10, 1, "12", "<v>0012</v>", ""},
        {"Esp com letra", tcEsp, 1, 10, 1, "12a4", "<v>12a4</v>", "Conteúdo inválido"},
        {"Esp dígitos", tcEsp, 1, 10, 1, "1234", "<v>1234</v>", ""},
        {"Dat zero opcional", tcDat, 10, 10, 0, zero, "", ""},
        {"Dat zero obrigatório", tcDat, 10, 10, 1, zero, "<v/>", "Nenhum valor informado"},
        {"Dat", tcDat, 10, 10, 1, QDate(2019, 3, 1), "<v>2019-03-01</v>", ""},
        {"Dat 1899-12-30 é zero", tcDat, 10, 10, 0, QDate(1899, 12, 30), "", ""},
        {"DatCFe", tcDatCFe, 8, 8, 1, QDate(2019, 3, 1), "<v>20190301</v>", ""},
        {"DatVcto", tcDatVcto, 10, 10, 1, QDate(2019, 3, 1), "<v>01/03/2019</v>", ""},
        {"DatHor", tcDatHor, 19, 19, 1, QDateTime(QDate(2019, 3, 1), QTime(10, 20, 30)), "<v>2019-03-01T10:20:30</v>", ""},
        {"Hor meia-noite vazio", tcHor, 8, 8, 0, QTime(0, 0), "", ""},
        {"Hor", tcHor, 8, 8, 1, QTime(7, 5, 9), "<v>07:05:09</v>", ""},
        {"HorCFe", tcHorCFe, 6, 6, 1, QTime(7, 5, 9), "<v>070509</v>", ""},
        {"Bool", tcBoolStr, 4, 5, 1, true, "<v>true</v>", ""},
        {"Bool falso", tcBoolStr, 4, 5, 0, false, "<v>false</v>", ""},
        {"ocorrências -1", tcStr, 1, 2, -1, "muito longo", "", ""},
        {"ocorrências 2 é opcional", tcInt, 1, 5, 2, 0, "", ""},
    };
    for (const auto &c : casos) {
        // A fresh generator for each row, since both the XML text and the alert list accumulate
        // across calls.
        TGerador g = novoGerador(c);
        g.wCampo(c.tipo, "X01", "v", c.min, c.max, c.ocorrencias, c.valor, "Valor");
        EXPECT_EQ(g.ArquivoFormatoXML, QString::fromUtf8(c.xml)) << c.nome;
        const QString alerta = QString::fromUtf8(c.alerta);
        // Compares the whole list, so an unexpected second alert fails the row as well. An empty
        // expectation becomes an empty list, not a list holding an empty text.
        EXPECT_EQ(g.ListaDeAlertas, alerta.isEmpty() ? QStringList() : QStringList{alerta}) << c.nome;
    }
}

// Dates and times are stricter than numbers: a text that is no date, or a boolean given as a time,
// throws instead of being written as zero.
TEST(Gerador, DataInconversivelEhErroDoChamador)
{
    TGerador g;
    EXPECT_THROW(g.wCampo(tcDat, "X", "d", 10, 10, 1, "ontem"), EFxDFeException);
    EXPECT_THROW(g.wCampo(tcHor, "X", "h", 8, 8, 1, true), EFxDFeException);
}

// Follows the tag path through opening and closing groups, using the default alert format, which
// places that path before the field's ID, tag and description.
TEST(Gerador, LinhaDeAlertaPadraoEGrupos)
{
    TGerador g;
    g.wGrupo("NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
    g.wGrupo("infNFe Id=\"NFe1\" versao=\"4.00\"");
    g.wGrupo("ide", "B01");
    g.wCampo(tcStr, "B03", "cNF", 8, 8, 1, "", QString::fromUtf8("Número da Nota Fiscal Eletrônica"));
    g.wAlerta("B04", "x", "d", "   ");   // blanks only: no line
    // Fatal on purpose, because the lines below index the first element.
    ASSERT_EQ(g.ListaDeAlertas.size(), 1);
    EXPECT_TRUE(g.ListaDeAlertas[0].endsWith(
        QString::fromUtf8("<ide> ID:B03/cNF(Número da Nota Fiscal Eletrônica) - Nenhum valor informado.")));
    EXPECT_EQ(g.ListaDeAlertas[0], QString::fromUtf8("TAG:<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\" versao=\"4.00\"><ide> ID:B03/cNF(Número da Nota Fiscal Eletrônica) - Nenhum valor informado."));
    // Closing a group takes its tag off the path again, while the outer groups keep their
    // attributes.
    g.wGrupo("/ide");
    EXPECT_EQ(g.TagNivel, "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\" versao=\"4.00\">");

    // The NF-e writer's own path: groups with attributes are kept out through IgnorarTagNivel.
    TGerador h;
    // Entries are separated by bars and compared with the start of a group. Both outer groups
    // match one, so only "ide" remains in the path of the alert below.
    h.IgnorarTagNivel = "|NFe xmlns|infNFe |";
    h.wGrupo("NFe xmlns=\"x\"");
    h.wGrupo("infNFe Id=\"NFe1\"");
    h.wGrupo("ide");
    h.wCampo(tcStr, "B03", "cNF", 8, 8, 1, "", QString::fromUtf8("Número da Nota Fiscal Eletrônica"));
    // value(0) returns an empty text if no alert was produced, so the comparison fails cleanly
    // instead of indexing an empty list.
    EXPECT_EQ(h.ListaDeAlertas.value(0),
              QString::fromUtf8("TAG:<ide> ID:B03/cNF(Número da Nota Fiscal Eletrônica) - Nenhum valor informado."));

    // "det" end tags cut the path at the first "<det", whatever follows it
    TGerador d;
    // The path grows to det, prod and detExport. Closing "/detX" cuts it at the first "<det",
    // which is the start, and leaves nothing.
    d.wGrupo("det nItem=\"1\"");
    d.wGrupo("prod");
    d.wGrupo("detExport");
    d.wGrupo("/detX");
    EXPECT_EQ(d.TagNivel, "");
    // The path is not a strict stack: closing "a" while "b" is still open removes only "<a>" from
    // "<a><b>".
    d.wGrupo("a");
    d.wGrupo("b");
    d.wGrupo("/a");
    EXPECT_EQ(d.TagNivel, "<b>");
}

TEST(Gerador, IdentacaoPrefixoAtributoECNPJCPF)
{
    TGerador g;
    g.Opcoes.IdentarXML = true;
    g.Opcoes.TamanhoIdentacao = 2;
    g.Prefixo = "n:";
    g.wGrupo("a");
    // The prefix goes on field tags as well as group tags, and an empty value collapses to the
    // short form while keeping its attribute.
    g.wCampo(tcStr, "", "b", 1, 5, 1, "", "", true, "x=\"1\"");
    // A trailing slash writes an empty element at once, with no closing call needed.
    g.wGrupo("c/");
    g.wGrupo("/a");
    // The closing tag is expected at the indentation of the children, two blanks, not at that of
    // its opening tag. Each line ends in CR LF.
    EXPECT_EQ(g.ArquivoFormatoXML, "<n:a>\r\n  <n:b x=\"1\"/>\r\n  <n:c/>\r\n  </n:a>\r\n");
    TGerador h;
    // With the short form turned off, an empty value is written as an opening and a closing tag.
    h.Opcoes.TagVaziaNoFormatoResumido = false;
    h.wCampo(tcStr, "", "b", 0, 5, 1, "", "", true, "x=\"1\"");
    EXPECT_EQ(h.ArquivoFormatoXML, "<b x=\"1\"></b>");

    // Only digits are kept, and their number picks the tag: 11 or fewer give CPF, while 13, 14 or
    // none give CNPJ. With zeros on, the number is padded, so "123" becomes 00000000123. Only the
    // count of alerts is compared, not their text.
    struct Caso {
        const char *doc;
        bool obrigatorio, zeros;
        const char *xml;
        int alertas;
    } casos[] = {
        {"111.444.777-35", true, true, "<CPF>11144477735</CPF>", 0},
        {"1112223330001", true, false, "<CNPJ>1112223330001</CNPJ>", 2},   // 13 digits: CNPJ + CNPJ-CPF
        {"", true, false, "<CNPJ/>", 0},
        {"", true, true, "<CNPJ>00000000000000</CNPJ>", 1},                 // the padded zeros alert
        {"", false, true, "", 0},
        {"11.222.333/0001-81", false, true, "<CNPJ>11222333000181</CNPJ>", 0},
        {"123", true, true, "<CPF>00000000123</CPF>", 1},
    };
    for (const auto &c : casos) {
        TGerador x;
        x.wCampoCNPJCPF("C02", "C02a", c.doc, c.obrigatorio, c.zeros);
        EXPECT_EQ(x.ArquivoFormatoXML, c.xml) << c.doc;
        EXPECT_EQ(x.ListaDeAlertas.size(), c.alertas) << c.doc << " " << x.ListaDeAlertas.join('|').toStdString();
    }
    TGerador p;
    // The CNPJ and CPF writers share one generator, so their tags follow each other in its text.
    // The empty CPF becomes an empty tag and raises no alert here.
    p.wCampoCNPJ("E02", "11.222.333/0001-81", 1058, true);
    p.wCampoCPF("E03", "", 2496, true);
    EXPECT_EQ(p.ArquivoFormatoXML, "<CNPJ>11222333000181</CNPJ><CPF/>");
    EXPECT_TRUE(p.ListaDeAlertas.isEmpty());
    // Only the last check digit differs from the number accepted above, so the single alert comes
    // from the digit check and not from the length.
    p.wCampoCNPJ("E02", "11.222.333/0001-80", 1058, true);
    EXPECT_EQ(p.ListaDeAlertas.size(), 1);
}

TEST(Gerador, SomenteValidarESalvarArquivoUtf8)
{
    TGerador v;
    // In this mode groups are still written but fields are not. The field is checked all the same:
    // "x" is shorter than the minimum of 3 and raises the alert.
    v.Opcoes.SomenteValidar = true;
    v.wGrupo("a");
    v.wCampo(tcStr, "", "b", 3, 5, 1, "x");
    EXPECT_EQ(v.ArquivoFormatoXML, "<a>");
    EXPECT_EQ(v.ListaDeAlertas.size(), 1);

    TTestHome home;
    TGerador g;
    // Accents are removed by default; keeping them puts multi-byte characters into the file, which
    // is what the encoding checks below need.
    g.Opcoes.RetirarAcentos = false;
    g.wTexto("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    g.wGrupo("nota");
    g.wCampo(tcStr, "", "xNome", 1, 60, 1, QString::fromUtf8("Ação & Cia – 5 €"));
    g.wGrupo("/nota");
    const QString arq = home.file("nota.xml");
    ASSERT_TRUE(g.SalvarArquivo(arq));
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Compared as raw bytes: UTF-8 without a byte order mark, the ampersand escaped, and a CR LF
    // at the end.
    EXPECT_EQ(bytes, QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nota><xNome>Ação &amp; Cia – 5 €</xNome></nota>\r\n").toUtf8());
    TestEnv::keepDocument("fiscal_xml", "gerador-utf8.xml", bytes);
    QProcess iconv;
    // Converting from UTF-8 to UTF-8 changes nothing but makes iconv decode the whole file, so an
    // invalid sequence ends in a nonzero exit code.
    iconv.start(MAVOPDV_ICONV, {"-f", "UTF-8", "-t", "UTF-8", arq});
    // False if the program did not start or ran past 30 seconds; the exit code would mean nothing
    // then.
    ASSERT_TRUE(iconv.waitForFinished(30000));
    EXPECT_EQ(iconv.exitCode(), 0);
    QProcess lint;
    // An independent parser confirms that the file is well-formed XML, without printing it and
    // without network access.
    lint.start(MAVOPDV_XMLLINT, {"--noout", "--nonet", arq});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    // A target in a missing directory throws instead of returning false, so callers must handle
    // the exception.
    EXPECT_THROW(g.SalvarArquivo(home.file("nao/existe/x.xml")), EFxDFeException);
}
