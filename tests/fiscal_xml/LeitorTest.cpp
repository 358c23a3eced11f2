#include "../support/TestEnv.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/Leitor.h"
#include <QFile>
#include <gtest/gtest.h>

namespace {
const char *kDoc =
    "<?xml version=\"1.0\"?><nfeProc><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
    "<infNFe Id=\"NFe35190311222333000181550010000000011000123455\" versao=\"4.00\">"
    "<ide><cUF>35</cUF><XNOME>Loja &amp; Cia &lt;b&gt;</XNOME><dhEmi>2019-03-01T10:20:30-03:00</dhEmi></ide>"
    "<emit><CNPJ>11222333000181</CNPJ><xnome>Emitente</xnome><enderEmit><xLgr>Rua</xLgr></enderEmit></emit>"
    "<dest><CPF>11144477735</CPF><CNPJ/></dest>"
    "<det nItem=\"1\"><prod><cProd>A</cProd><vUnCom>1.234,56</vUnCom></prod></det>"
    "<det nItem=\"2\"><prod><cProd>B</cProd><vUnCom>1234.56</vUnCom></prod></det>"
    "<det nItem=\"3\"><prod><cProd>C</cProd><qCom>-5</qCom><vUnCom unit=\"x\">7.5</vUnCom></prod></det>"
    "</infNFe></NFe></nfeProc>";
} // namespace

TEST(Leitor, ExtrairGruposPorNivelEItem)
{
    TLeitor l;
    l.Arquivo = QString::fromUtf8(kDoc);
    ASSERT_FALSE(l.rExtrai(1, "infNFe").isEmpty());
    EXPECT_EQ(l.rAtributo("Id", "infNFe"), "NFe35190311222333000181550010000000011000123455");
    EXPECT_EQ(l.rAtributo("versao="), "4.00");
    const QString det3 = l.rExtrai(2, "det", "", 3);
    EXPECT_TRUE(det3.startsWith("<det nItem=\"3\">")) << det3.toStdString();
    EXPECT_TRUE(det3.endsWith("</det>"));
    EXPECT_EQ(l.rAtributo("nItem"), "3");
    EXPECT_EQ(l.rCampo(tcInt, "qCom").toInt(), 5);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe2, "vUnCom").toDouble(), 7.5);   // start tag with attributes
    EXPECT_EQ(l.rExtrai(2, "det", "", 1).mid(0, 15), "<det nItem=\"1\">");
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe2, "vUnCom").toDouble(), 1234.56);
    l.rExtrai(2, "det", "", 2);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe2, "vUnCom").toDouble(), 1234.56);
    EXPECT_EQ(l.rExtrai(2, "det", "", 4), "");
    EXPECT_EQ(l.Grupo, "");
    // the level keeps its older group: a reader going deeper without testing reads from it
    EXPECT_TRUE(l.Nivel(2).startsWith("<det nItem=\"2\">"));
    EXPECT_EQ(l.rExtrai(3, "prod"), "<prod><cProd>B</cProd><vUnCom>1234.56</vUnCom></prod>");
    EXPECT_EQ(l.rExtrai(1, "NFe").left(5), "<NFe ");
    EXPECT_THROW(l.rExtrai(11, "x"), EFxDFeException);
    EXPECT_THROW(l.rExtrai(0, "x"), EFxDFeException);
}

TEST(Leitor, CamposPorTipoCaixaEParada)
{
    TLeitor l;
    l.Arquivo = QString::fromUtf8(kDoc);
    l.rExtrai(1, "ide");
    EXPECT_EQ(l.rCampo(tcStr, "xNome").toString(), "Loja & Cia <b>");
    EXPECT_EQ(l.rCampo(tcEsp, "xnome").toString(), "Loja &amp; Cia &lt;b&gt;");
    const QDateTime dh = l.rCampo(tcDatHor, "dhEmi").toDateTime();
    EXPECT_EQ(dh.date(), QDate(2019, 3, 1));
    EXPECT_EQ(dh.time(), QTime(10, 20, 30));
    EXPECT_EQ(l.rCampo(tcInt, "cUF").toInt(), 35);
    EXPECT_EQ(l.rCampo(tcInt, "falta").toInt(), 0);
    EXPECT_EQ(l.rCampo(tcStr, "falta").toString(), "");
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe4, "falta").toDouble(), 0);
    EXPECT_FALSE(l.rCampo(tcDat, "falta").toDateTime().isValid());
    l.rExtrai(1, "emit");
    // a field first found after the stop tag is empty; a missing stop tag reads normally
    EXPECT_EQ(l.rCampo(tcStr, "xLgr", "enderEmit").toString(), "");
    EXPECT_EQ(l.rCampo(tcStr, "xNome", "enderEmit").toString(), "Emitente");
    EXPECT_EQ(l.rCampo(tcStr, "xLgr", "naoHa").toString(), "Rua");
    EXPECT_EQ(l.rCampoCNPJCPF(), "11222333000181");
    l.rExtrai(1, "dest");
    EXPECT_EQ(l.rCampoCNPJCPF(), "11144477735");
    EXPECT_EQ(l.rCampo(tcStr, "CNPJ").toString(), "");   // self-closed

    for (TfisTipoCampo t : {tcBoolStr, tcStrOrig, tcNumStr}) {
        try {
            l.rCampo(t, "CPF");
            ADD_FAILURE() << "tipo " << int(t);
        } catch (const EFxDFeException &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("Tag <CPF> com conteúdo inválido. 11144477735"));
        }
    }
}

TEST(Leitor, DatasEHorasPorFormato)
{
    struct Caso {
        TfisTipoCampo tipo;
        const char *conteudo;
        QDateTime esperado;   // invalid = raises
    } casos[] = {
        {tcDat, "2019-03-01", QDateTime(QDate(2019, 3, 1), QTime(0, 0), Qt::UTC)},
        {tcDatHor, "2019-03-01T10:20:30-03:00", QDateTime(QDate(2019, 3, 1), QTime(10, 20, 30), Qt::OffsetFromUTC, -3 * 3600)},
        {tcDatHor, "01/03/2019 10:20:30", QDateTime(QDate(2019, 3, 1), QTime(10, 20, 30), Qt::UTC)},
        {tcDatCFe, "20190301", QDateTime(QDate(2019, 3, 1), QTime(0, 0), Qt::UTC)},
        {tcDatVcto, "01/03/2019", QDateTime(QDate(2019, 3, 1), QTime(0, 0), Qt::UTC)},
        {tcDatHorCFe, "20190301102030", QDateTime(QDate(2019, 3, 1), QTime(10, 20, 30), Qt::UTC)},
        {tcHor, "10:20:30", QDateTime(QDate(1899, 12, 30), QTime(10, 20, 30), Qt::UTC)},
        {tcHorCFe, "102030", QDateTime(QDate(1899, 12, 30), QTime(10, 20, 30), Qt::UTC)},
        // a date in the summer-time gap of America/Sao_Paulo stays as written
        {tcDatHor, "2018-11-04T00:30:00", QDateTime(QDate(2018, 11, 4), QTime(0, 30), Qt::UTC)},
        {tcDat, "2019-3-1", QDateTime()},
        {tcDat, "2019-02-30", QDateTime()},
        {tcDatHor, "2019-03-01", QDateTime()},
        {tcDatHor, "2019-03-01T25:00:00", QDateTime()},
        {tcHor, "1020", QDateTime()},
        {tcDatCFe, "2019031", QDateTime()},
        {tcDatHorCFe, "2019030110203a", QDateTime()},
    };
    for (const auto &c : casos) {
        TLeitor l;
        l.Arquivo = QStringLiteral("<g><d>%1</d></g>").arg(QString::fromUtf8(c.conteudo));
        l.rExtrai(1, "g");
        if (c.esperado.isValid()) {
            EXPECT_EQ(l.rCampo(c.tipo, "d").toDateTime(), c.esperado) << c.conteudo;
        } else {
            try {
                l.rCampo(c.tipo, "d");
                ADD_FAILURE() << c.conteudo;
            } catch (const EFxDFeException &e) {
                EXPECT_TRUE(e.message().contains("<d>")) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.conteudo)));
            }
        }
    }
}

TEST(Leitor, AtributosEPosLast)
{
    TLeitor l;
    l.Grupo = "<a x = 'um' y=\"\" z=\"sem fim><b Id=\"B1\"/><c Id='C&amp;1'/>";
    EXPECT_EQ(l.rAtributo("x"), "um");
    EXPECT_EQ(l.rAtributo("y"), "");
    EXPECT_EQ(l.rAtributo("Id", "<c"), "C&1");
    EXPECT_EQ(l.rAtributo("Id"), "B1");
    EXPECT_EQ(l.rAtributo("nada"), "");
    EXPECT_EQ(l.rAtributo("  "), "");
    l.Grupo = "<a q=\"aberto";
    EXPECT_EQ(l.rAtributo("q"), "");
    EXPECT_EQ(TLeitor::PosLast("ab", "xabyab"), 5);
    EXPECT_EQ(TLeitor::PosLast("z", "xab"), 0);
    EXPECT_EQ(TLeitor::PosLast("", "xab"), 0);
}

TEST(Leitor, CarregarArquivoPorCodificacao)
{
    TTestHome home;
    const QString texto = QString::fromUtf8("<a>Ação €</a>");
    struct Caso {
        const char *nome;
        QByteArray bytes;
    } casos[] = {
        {"utf8 sem BOM", texto.toUtf8() + "\n<b/>"},
        {"utf8 com BOM", "\xEF\xBB\xBF" + texto.toUtf8() + "\r\n<b/>\r\n"},
        {"cp1252", QByteArray("<a>A\xE7\xE3o \x80</a>\r<b/>")},
        {"utf16le", [&] {
             QByteArray b("\xFF\xFE", 2);
             const QString s = texto + "\n<b/>";
             b.append(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
             return b;
         }()},
    };
    for (const auto &c : casos) {
        const QString arq = home.file(QString::fromUtf8(c.nome) + ".xml");
        QFile f(arq);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        TLeitor l;
        ASSERT_TRUE(l.CarregarArquivo(arq));
        EXPECT_EQ(l.Arquivo, texto + "\r\n<b/>\r\n") << c.nome;
    }
    TLeitor l;
    EXPECT_THROW(l.CarregarArquivo(home.file("nao-existe.xml")), EFxDFeException);
    QString s = "<x>1</x>\n";
    QTextStream ts(&s);
    EXPECT_TRUE(l.CarregarArquivo(ts));
    EXPECT_EQ(l.Arquivo, "<x>1</x>\n");
}

// Every cut of a valid text is read without a crash (run under ASan/UBSan in the sanitizer build).
TEST(Leitor, TextoTruncadoEmQualquerPonto)
{
    const QString doc = QString::fromUtf8(kDoc);
    for (int n = 0; n <= doc.size(); ++n) {
        TLeitor l;
        l.Arquivo = doc.left(n);
        l.rExtrai(1, "infNFe");
        l.rAtributo("Id", "infNFe");
        l.rExtrai(2, "det", "", 2);
        l.rExtrai(3, "prod");
        l.rCampo(tcStr, "cProd");
        l.rCampo(tcDe2, "vUnCom", "cProd");
        l.rCampo(tcInt, "qCom");
        l.rAtributo("nItem=");
        l.rExtrai(1, "ide");
        l.rCampo(tcStr, "xNome");
        try {
            l.rCampo(tcDatHor, "dhEmi");
        } catch (const EFxDFeException &) {
            // a cut date is badly shaped: a clean error, not a crash
        }
        l.rCampoCNPJCPF();
    }
    SUCCEED();
}

// Field reads answer as the general text conversions would, whatever shape the text has.
TEST(Leitor, CamposEmFormasIncomuns)
{
    const std::pair<const char *, double> numeros[] = {
        {"12.345", 12.345},   {"-0.5", -0.5},       {"1.234,56", 1234.56}, {"007", 7.0},
        {"1e3", 1000.0},      {"+2.5", 2.5},        {"5.", 5.0},           {".25", 0.25},
        {"1.2.3", 12.3},      {"abc", 0.0},         {"-", 0.0},            {"1e999", 0.0},
        {"0.1000000000000000055511151231257827", 0.1},
    };
    TLeitor l;
    for (const auto &[texto, valor] : numeros) {
        l.Grupo = QStringLiteral("<g><v>") + QString::fromLatin1(texto) + QStringLiteral("</v></g>");
        EXPECT_DOUBLE_EQ(l.rCampo(tcDe10, "v").toDouble(), valor) << texto;
    }
    // tag letter case folded as the general comparison folds it, outside ASCII too
    l.Grupo = QString::fromUtf8("<g><XſE>a</xse><cf>b</CF></g>");
    EXPECT_EQ(l.rCampo(tcStr, "xse").toString(), "a");
    EXPECT_EQ(l.rCampo(tcStr, "Cf").toString(), "b");
    // a section without entities is still unwrapped
    l.Grupo = QStringLiteral("<g><t><![CDATA[ <b> ]]></t></g>");
    EXPECT_EQ(l.rCampo(tcStr, "t").toString(), "<b>");

    // groups closed with a prefix, repeated, or absent from the level read the same every time
    l.Arquivo = QStringLiteral("<a><x>1</x:fim><y>2</y><y>3</y></a>");
    for (int vez = 0; vez < 2; ++vez) {
        EXPECT_EQ(l.rExtrai(1, "x"), "<x>1</x:");
        EXPECT_EQ(l.rExtrai(1, "y", "", 2), "<y>3</y>");
        EXPECT_EQ(l.rExtrai(1, "z"), "");
        EXPECT_EQ(l.rExtrai(2, "y"), "<y>3</y>");
    }
}

// A group cut from a range of a text is the group cut from that range alone; the range is kept
// inside the text; the groups below it come from it.
TEST(Leitor, ExtrairDeUmTrecho)
{
    const QString doc = QString::fromUtf8(kDoc);
    const qsizetype ini = doc.indexOf("<det nItem=\"2\">");
    const qsizetype fim = doc.indexOf("</det>", ini) + 6;
    TLeitor sozinho;
    sozinho.Arquivo = QStringLiteral("Item ") + doc.mid(ini, fim - ini);

    TLeitor l;
    l.Arquivo = doc;
    EXPECT_EQ(l.rExtraiTrecho(1, doc, ini, fim, "det"), sozinho.rExtrai(1, "det"));
    EXPECT_EQ(l.rExtrai(2, "prod"), "<prod><cProd>B</cProd><vUnCom>1234.56</vUnCom></prod>");
    EXPECT_EQ(l.rCampo(tcStr, "cProd").toString(), "B");
    // a range holding only the start of the next item: no end tag, so its first characters
    TLeitor corte;
    corte.Arquivo = doc.mid(fim, 8);
    EXPECT_EQ(l.rExtraiTrecho(1, doc, fim, fim + 8, "det"), corte.rExtrai(1, "det"));
    EXPECT_EQ(l.Grupo, "<det n");
    EXPECT_EQ(l.rExtraiTrecho(1, doc, fim + 1, fim + 8, "det"), "");
    EXPECT_EQ(l.Grupo, "");
    // a range beyond the text is clamped; an inverted one is empty
    TLeitor todo;
    todo.Arquivo = doc;
    EXPECT_EQ(l.rExtraiTrecho(1, doc, -10, doc.size() + 10, "ide"), todo.rExtrai(1, "ide"));
    EXPECT_EQ(l.rExtraiTrecho(1, doc, fim, ini, "det"), "");
    EXPECT_THROW(l.rExtraiTrecho(11, doc, 0, 10, "det"), EFxDFeException);
    // level 0 is still the whole text
    EXPECT_EQ(l.rExtrai(1, "emit").left(6), "<emit>");
}

// Fields are read from whatever Grupo holds when the caller sets it, and a text changed after a
// read (replaced, or edited in place) is read anew by the next cut.
TEST(Leitor, GrupoEArquivoTrocadosPeloChamador)
{
    TLeitor l;
    l.Arquivo = QString::fromUtf8(kDoc);
    const QString emitente = l.rExtrai(1, "emit");
    l.rExtrai(1, "ide");
    EXPECT_EQ(l.rCampo(tcStr, "CNPJ").toString(), "");
    l.Grupo = emitente;
    EXPECT_EQ(l.rCampo(tcStr, "CNPJ").toString(), "11222333000181");
    l.Grupo = QStringLiteral("<g><CNPJ>1</CNPJ></g>");
    EXPECT_EQ(l.rCampo(tcStr, "CNPJ").toString(), "1");
    l.Grupo[9] = QLatin1Char('2');
    EXPECT_EQ(l.rCampo(tcStr, "CNPJ").toString(), "2");

    l.Arquivo = QStringLiteral("<a><b>1</b></a>");
    EXPECT_EQ(l.rExtrai(1, "b"), "<b>1</b>");
    l.Arquivo = QStringLiteral("<a><c>1</c></a>");   // same size, other tags
    EXPECT_EQ(l.rExtrai(1, "b"), "");
    EXPECT_EQ(l.rExtrai(1, "c"), "<c>1</c>");
    l.Arquivo[4] = QLatin1Char('d');
    l.Arquivo[9] = QLatin1Char('d');
    EXPECT_EQ(l.rExtrai(1, "c"), "");
    EXPECT_EQ(l.rExtrai(1, "d"), "<d>1</d>");
    EXPECT_EQ(l.rCampo(tcInt, "d").toInt(), 1);
}

// A number beyond what money holds (a damaged text joining many digits) reads as unreadable, 0,
// instead of an undefined conversion.
TEST(Leitor, NumeroGrandeDemaisParaDinheiro)
{
    const struct {
        const char *texto;
        bool ok;
        Currency valor;
    } casos[] = {
        {"123.4567", true, Currency::parse("123.4567")},
        {"-900000000000000", true, Currency::parse("-900000000000000")},
        {"12345678901234567890", false, Currency()},
        {"922337203685478", false, Currency()},
        {"-1e300", false, Currency()},
    };
    TLeitor l;
    for (const auto &c : casos) {
        l.Grupo = QStringLiteral("<g><v>") + QString::fromLatin1(c.texto) + QStringLiteral("</v></g>");
        bool ok = !c.ok;
        EXPECT_EQ(l.rCampo(tcDe10, "v").toCurrency(&ok), c.valor) << c.texto;
        EXPECT_EQ(ok, c.ok) << c.texto;
    }
    bool ok = true;
    EXPECT_EQ(TFisVariant(qlonglong(4000000000000000000LL)).toCurrency(&ok), Currency());
    EXPECT_FALSE(ok);
    EXPECT_EQ(TFisVariant(qlonglong(-922337203685477LL)).toCurrency(&ok), Currency(-922337203685477LL));
    EXPECT_TRUE(ok);
}
