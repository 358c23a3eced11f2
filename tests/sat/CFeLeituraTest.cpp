// The CF-e reader and the document's byte and file rules, on written documents and on the
// authorised CF-e of the stand-in device.
#include "CFeTestSupport.h"
#include "sat/CFe.h"
#include "support/SatSimBiblioteca.h"
#include "support/TestEnv.h"

#include "fiscal_xml/FxDFeException.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace fiscfe;
using cfeteste::C;

namespace {

// Wraps a fragment in a full-form document with key, versions and device serial number. The one
// version argument fills both versao and versaoDadosEnt. The fragment goes after ide, and one with
// items must bring its own total element, as the reader takes no items without it.
QByteArray autorizado(const QString &corpoInfCFe, const char *versao = "0.07")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versao=\"" + QByteArray(versao)
           + "\" versaoDadosEnt=\"" + versao + "\" versaoSB=\"010203\" Id=\"CFe35240111222333000181599001234560000011234567\">"
           "<ide><nserieSAT>900123456</nserieSAT></ide>" + corpoInfCFe.toUtf8() + "</infCFe></CFe>";
}

} // namespace

// Separates the two ways of emptying a document. ClearSessao drops what belongs to one sale, such
// as number, date, items and payments, and keeps the configuration, the state code and even the
// key and version. Clear empties those as well.
TEST(CFeModelo, ClearAndClearSessaoKeepWhatTheyShould)
{
    TCFe cfe;
    cfeteste::PreencherConfiguracao(cfe);
    cfeteste::PreencherVenda(cfe);
    cfe.infCFe.ID = QStringLiteral("3524");
    cfe.infCFe.versao = C("0.07");
    cfe.ide.nCFe = 9;
    cfe.ide.cUF = 35;
    cfe.ide.SetdEmi(QDate(2024, 1, 15));
    cfe.Pagto.vTroco = C("3");
    // Generates once so that there is an original XML to lose; otherwise the check that it is
    // empty after ClearSessao would prove nothing.
    cfe.GerarXML(true);
    cfe.ClearSessao();
    EXPECT_EQ(cfe.infCFe.ID, "3524");
    EXPECT_EQ(cfe.infCFe.versao, C("0.07"));
    EXPECT_EQ(cfe.ide.cUF, 35);
    EXPECT_EQ(cfe.ide.signAC, "c2lnbkFDIGRvIHRlc3Rl");
    EXPECT_EQ(cfe.Emit.CNPJ, "11222333000181");
    EXPECT_EQ(cfe.ide.nCFe, 0);
    // An unset date is not a null QDate but this day zero, so code testing for a missing date has
    // to compare with it.
    EXPECT_EQ(cfe.ide.dEmi(), QDate(1899, 12, 30));
    EXPECT_EQ(cfe.Det.Count(), 0);
    EXPECT_EQ(cfe.Pagto.Count(), 0);
    EXPECT_TRUE(cfe.Pagto.vTroco.isZero());
    EXPECT_TRUE(cfe.XMLOriginal().isEmpty());
    cfe.Clear();
    EXPECT_TRUE(cfe.infCFe.ID.isEmpty());
    EXPECT_TRUE(cfe.Emit.CNPJ.isEmpty());
    EXPECT_EQ(cfe.Emit.cRegTribISSQN, RTISSNenhum);
    EXPECT_EQ(cfe.ide.tpAmb, taHomologacao);

    // the time written on a cleared document stands on day zero; a date written later keeps it
    cfe.ide.SethEmi(QTime(10, 15, 30));
    EXPECT_EQ(cfe.ide.dEmi(), QDate(1899, 12, 30));
    cfe.ide.SetdEmi(QDate(2024, 2, 29));
    EXPECT_EQ(cfe.ide.hEmi(), QTime(10, 15, 30));
    cfe.Pagto.New();
    cfe.Pagto.vTroco = C("1");
    // The change belongs to the payment list, so clearing the list resets it along with the
    // payments.
    cfe.Pagto.Clear();
    EXPECT_TRUE(cfe.Pagto.vTroco.isZero());
}

TEST(CFeModelo, XmlOriginalAndFiles)
{
    TTestHome home;
    TCFe cfe;
    cfeteste::PreencherConfiguracao(cfe);
    // With no original XML to return, AsXMLString generates one. The key is still empty and the
    // versaoSB of zero is padded to six digits.
    const QByteArray completo = cfe.AsXMLString();   // never read nor generated: the full form
    EXPECT_TRUE(completo.contains("<infCFe versao=\"0.00\" versaoDadosEnt=\"0.07\" versaoSB=\"000000\" Id=\"\">"));

    const QByteArray lido = autorizado("<emit><xNome>Loja</xNome></emit>");
    cfe.SetXMLString(lido);
    cfe.Emit.xNome = QStringLiteral("Outra");
    // The stored bytes win over the fields: the new issuer name does not show here, and appears
    // once GerarXML writes the document again.
    EXPECT_EQ(cfe.AsXMLString(), lido);   // unchanged until the next GerarXML
    EXPECT_NE(cfe.GerarXML(false), lido);

    // a file without a final line break is read with CR LF after every line
    const QString arq = home.file("cfe.xml");
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<CFe><infCFe Id=\"CFe1\">\n<ide><nserieSAT>1</nserieSAT></ide></infCFe></CFe>");
    // Closing flushes the buffered text to disk; LoadFromFile opens the file on its own and could
    // otherwise find it empty.
    f.close();
    ASSERT_TRUE(cfe.LoadFromFile(arq));
    EXPECT_EQ(cfe.XMLOriginal(), "<CFe><infCFe Id=\"CFe1\">\r\n<ide><nserieSAT>1</nserieSAT></ide></infCFe></CFe>\r\n");
    EXPECT_EQ(cfe.NomeArquivo, arq);

    // saving writes the bytes as they are; nothing replaces a file when there is nothing to write
    const QString saida = home.file("saida.xml");
    ASSERT_TRUE(cfe.SaveToFile(saida));
    QFile s(saida);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    EXPECT_EQ(s.readAll(), cfe.XMLOriginal());
    s.close();
    // A missing folder or file raises an exception instead of returning false, so callers need to
    // handle EMavoError besides the result.
    EXPECT_THROW(cfe.SaveToFile(home.file("sem-pasta/x.xml")), EMavoError);
    EXPECT_THROW(cfe.LoadFromFile(home.file("nao-existe.xml")), EMavoError);
    // A successful save also changes the name, which the load had set to the other file. The two
    // failed calls in between left it alone.
    EXPECT_EQ(cfe.NomeArquivo, saida);

    // bytes that are not UTF-8 are read as Windows-1252
    cfe.SetXMLString("<CFe><infCFe><emit><xNome>S\xE3o Jo\xE3o</xNome></emit></infCFe></CFe>");
    // Byte E3 opens a multi-byte sequence in UTF-8 and the letter o cannot continue one, so the
    // text fails as UTF-8. In Windows-1252 the same byte is ã.
    EXPECT_EQ(cfe.Emit.xNome, "São João");
}

TEST(CFeLeitura, ReaderRulesTable)
{
    struct Caso {
        const char *nome;
        QByteArray xml;
        // An ASSERT inside one of these functions leaves that function alone, and the loop goes on
        // with the next row. The count checks come first to stop an index from reaching past the
        // list.
        std::function<void(const TCFe &)> verificar;
    } casos[] = {
        {"key without its prefix", autorizado(""), [](const TCFe &c) {
             EXPECT_EQ(c.infCFe.ID, "35240111222333000181599001234560000011234567");
             // The text 010203 is read as a number and loses its leading zero; the writer pads it
             // back to six digits.
             EXPECT_EQ(c.infCFe.versaoSB, 10203);
         }},
        {"lower-case prefix dropped too", "<CFe><infCFe Id=\"cfe3524\"></infCFe></CFe>",
         [](const TCFe &c) { EXPECT_EQ(c.infCFe.ID, "3524"); }},
        {"no <total, no items", "<CFe><infCFe><det nItem=\"1\"><prod><cProd>1</cProd></prod></det></infCFe></CFe>",
         [](const TCFe &c) { EXPECT_EQ(c.Det.Count(), 0); }},
        {"indRegra T marks fuel",
         autorizado("<det nItem=\"1\"><prod><indRegra>T</indRegra><vUnCom>5.799</vUnCom></prod></det>"
                    "<det nItem=\"2\"><prod><indRegra>A</indRegra></prod></det><total/>"),
         [](const TCFe &c) {
             ASSERT_EQ(c.Det.Count(), 2);
             // The fuel flag has no element of its own: the writer turns it into indRegra T and
             // the reader turns that back.
             EXPECT_TRUE(c.Det[0].Prod.EhCombustivel);
             EXPECT_DOUBLE_EQ(c.Det[0].Prod.vUnCom, 5.799);
             EXPECT_FALSE(c.Det[1].Prod.EhCombustivel);
         }},
        {"0.07 remarks in infAdic fill both lists",
         autorizado("<infAdic><obsFisco xCampo=\"a\"><xTexto>1</xTexto></obsFisco>"
                    "<obsFisco xCampo=\"b\"><xTexto>2</xTexto></obsFisco></infAdic>"),
         [](const TCFe &c) {
             EXPECT_EQ(c.InfAdic.obsFisco.Count(), 2);
             // In 0.07 the remarks stand in infAdic, but are copied to the document's list too, so
             // callers can use that list for either version.
             ASSERT_EQ(c.obsFisco.Count(), 2);
             EXPECT_EQ(c.obsFisco[1].xCampo, "b");
         }},
        {"0.08 remarks only at document level",
         autorizado("<det nItem=\"1\"><prod><CEST>1234567</CEST></prod></det><total/><infAdic>"
                    "<obsFisco xCampo=\"a\"><xTexto>1</xTexto></obsFisco></infAdic>", "0.08"),
         [](const TCFe &c) {
             // The version decides, not the place: these remarks stand in infAdic as well, yet
             // with 0.08 they go to the document's list alone.
             EXPECT_EQ(c.InfAdic.obsFisco.Count(), 0);
             EXPECT_EQ(c.obsFisco.Count(), 1);
             ASSERT_EQ(c.Det.Count(), 1);
             EXPECT_EQ(c.Det[0].Prod.CEST, "1234567");
         }},
        {"CEST not read before 0.08", autorizado("<det nItem=\"1\"><prod><CEST>1234567</CEST></prod></det><total/>"),
         [](const TCFe &c) { ASSERT_EQ(c.Det.Count(), 1); EXPECT_EQ(c.Det[0].Prod.CEST, ""); }},
        {"ICMSSN102 gives origin and CSOSN",
         autorizado("<det nItem=\"1\"><imposto><ICMS><ICMSSN102><Orig>2</Orig><CSOSN>102</CSOSN></ICMSSN102>"
                    "</ICMS></imposto></det><total/>"),
         [](const TCFe &c) {
             ASSERT_EQ(c.Det.Count(), 1);
             EXPECT_EQ(c.Det[0].Imposto.ICMS.orig, oeEstrangeiraAdquiridaBrasil);
             EXPECT_EQ(c.Det[0].Imposto.ICMS.CSOSN, csosn102);
             bool ok = true;
             // The group has no CST element, so the field ends with whatever the converter gives
             // for an empty text, the value expected here.
             EXPECT_EQ(c.Det[0].Imposto.ICMS.CST, StrToCSTIcms(ok, QString()));
         }},
        {"apostrophe-quoted items", "<CFe><infCFe versao='0.07'><det nItem='3'><prod><cProd>9</cProd></prod></det>"
                                    "<total/></infCFe></CFe>",
         [](const TCFe &c) { ASSERT_EQ(c.Det.Count(), 1); EXPECT_EQ(c.Det[0].nItem, 3); }},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        TCFe cfe;
        cfe.Emit.xNome = QStringLiteral("Atual");
        cfe.SetXMLString(k.xml);
        k.verificar(cfe);
    }
    // over a document holding its configuration, sale data keeps it and appends what it reads
    TCFe cfe;
    cfeteste::PreencherConfiguracao(cfe);
    cfe.Emit.xNome = QStringLiteral("Atual");
    // An item already in place tells appending from replacing: one old and one read make the 2
    // expected below.
    cfe.Det.New();
    cfe.SetXMLString("<CFe><infCFe versaoDadosEnt=\"0.07\"><emit><xNome> </xNome></emit><det nItem=\"1\"></det>"
                     "<total/><pgto><MP><cMP>04</cMP><vMP>1.5</vMP></MP></pgto></infCFe></CFe>");
    // The file's name element holds just a blank and does not overwrite the current name. signAC,
    // absent from the file, stays as well.
    EXPECT_EQ(cfe.Emit.xNome, "Atual");
    EXPECT_EQ(cfe.ide.signAC, "c2lnbkFDIGRvIHRlc3Rl");
    EXPECT_EQ(cfe.Det.Count(), 2);
    ASSERT_EQ(cfe.Pagto.Count(), 1);
    EXPECT_EQ(cfe.Pagto[0].cMP, mpCartaodeDebito);
    EXPECT_EQ(cfe.Pagto[0].vMP, C("1.5"));
}

// A failed read is not rolled back. Fields and items read before the error stay in the document
// while the original XML remains that of the last good read, so the two no longer match.
TEST(CFeLeitura, BadItemNumberAndImpossibleDatesRaiseLeavingWhatWasRead)
{
    TCFe cfe;
    const QByteArray ruim = autorizado("<det nItem=\"1\"><prod><cProd>a</cProd></prod></det>"
                                       "<det nItem=\"x\"><prod><cProd>b</cProd></prod></det><total/>");
    // A good read first gives a known original XML to compare with after the failure.
    cfe.SetXMLString("<CFe><infCFe versaoDadosEnt=\"0.07\"></infCFe></CFe>");
    const QByteArray antes = cfe.XMLOriginal();
    EXPECT_THROW(cfe.SetXMLString(ruim), EMavoError);
    ASSERT_EQ(cfe.Det.Count(), 1);
    EXPECT_EQ(cfe.Det[0].Prod.cProd, "a");
    EXPECT_EQ(cfe.XMLOriginal(), antes);
    // The date is 31 February, and the time in the next check has hour 25 and minute 60.
    EXPECT_THROW(cfe.SetXMLString("<CFe><infCFe><ide><dEmi>20240231</dEmi></ide></infCFe></CFe>"), EMavoError);
    EXPECT_THROW(cfe.SetXMLString("<CFe><infCFe><ide><hEmi>256000</hEmi></ide></infCFe></CFe>"), EMavoError);
}

TEST(CFeLeitura, SaleDataAndFullFormRoundTrip)
{
    TCFe origem;
    cfeteste::PreencherConfiguracao(origem);
    cfeteste::PreencherVenda(origem);
    // Accents are removed by default, so this is switched off here and on the document that reads;
    // otherwise the names would come back without them.
    origem.RetirarAcentos = false;
    origem.infCFe.ID = QStringLiteral("35240111222333000181599001234560000011234567");
    origem.infCFe.versao = C("0.07");
    origem.ide.cUF = 35;
    origem.ide.nserieSAT = 900123456;
    origem.ide.nCFe = 1;
    origem.ide.SetdEmi(QDate(2024, 1, 15));
    // Hour, minute and second all have one digit, so a missing zero in the written time would
    // show.
    origem.ide.SethEmi(QTime(9, 5, 7));
    origem.Emit.xNome = QStringLiteral("Mercadinho São João");
    origem.Det[0].Prod.vProd = C("9.99");
    origem.Det[0].Prod.vItem = C("9.36");
    origem.Total.vCFe = C("69.37");
    origem.Pagto.vTroco = C("10.63");
    origem.Total.ICMSTot.vProd = C("70.87");

    for (bool apenas : {true, false}) {
        SCOPED_TRACE(apenas);
        const QByteArray xml = origem.GerarXML(apenas);
        cfeteste::ExigirXmlValido(xml, apenas ? QStringLiteral("cfe-ida-volta-venda.xml")
                                              : QStringLiteral("cfe-ida-volta-completo.xml"));
        TCFe lido;
        lido.RetirarAcentos = false;
        lido.SetXMLString(xml);
        // Equal bytes cover each element that is written. The field checks after it catch a value
        // that was read into the wrong place or lost.
        EXPECT_EQ(lido.GerarXML(apenas), xml);
        EXPECT_EQ(lido.Dest.xNome, "José da Silva");
        EXPECT_EQ(lido.InfAdic.infCpl, "Obrigado  pela   preferência");
        ASSERT_EQ(lido.Det.Count(), 2);
        EXPECT_EQ(lido.Det[1].Prod.qCom, C("10.5"));
        EXPECT_TRUE(lido.Det[1].Prod.EhCombustivel);
        EXPECT_EQ(lido.Det[1].Imposto.PIS.pPIS, C("0.0165"));
        // Date, time and totals are absent from the sale data, so they can be compared after the
        // full form alone.
        if (!apenas) {
            EXPECT_EQ(lido.ide.dEmi(), QDate(2024, 1, 15));
            EXPECT_EQ(lido.ide.hEmi(), QTime(9, 5, 7));
            EXPECT_EQ(lido.Total.vCFe, C("69.37"));
        }
    }
}

TEST(CFeLeitura, AuthorisedCFeOfTheDeviceReadFieldByField)
{
    // Declared before the library, so it is destroyed after it.
    TSatSimPasta pasta;
    TSatSimBiblioteca sat{QStringLiteral(SATSIM_LIB)};
    ASSERT_TRUE(sat.AtivarSAT(1, 1, "cod", "11222333000181", 35).contains("|04000|"));
    // The long number is the issuer's CNPJ followed by the software house's, 14 digits each, and
    // the signature is the signAC of the configuration. The sale sent below carries the same three
    // values.
    ASSERT_TRUE(sat.AssociarAssinatura(2, "cod", "1122233300018116716114000146", "c2lnbkFDIGRvIHRlc3Rl")
                    .contains("|13000|"));
    TCFe venda;
    cfeteste::PreencherConfiguracao(venda);
    cfeteste::PreencherVenda(venda);
    const QByteArray dados = venda.GerarXML(true);
    const QList<QByteArray> r = camposSat(sat.EnviarDadosVenda(3, "cod", dados.constData()));
    // The reply's fields are used by position: 1 is the result code, 6 the CF-e in Base64, 7 date
    // and time, 8 the key with its prefix, 9 the total and 11 the QR code signature.
    ASSERT_EQ(r.size(), 12) << r.join('|').constData();
    ASSERT_EQ(r[1], "06000");
    const QByteArray xml = QByteArray::fromBase64(r[6]);
    cfeteste::ExigirXmlValido(xml, QStringLiteral("cfe-autorizado-equipamento.xml"));

    TCFe cfe;
    cfe.SetXMLString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml);
    EXPECT_EQ("CFe" + cfe.infCFe.ID.toLatin1(), r[8]);
    EXPECT_EQ(cfe.infCFe.versao, C("0.07"));
    EXPECT_EQ(cfe.ide.cUF, 35);
    EXPECT_EQ(cfe.ide.modelo, 59);
    EXPECT_EQ(cfe.ide.nserieSAT, 900123456);
    EXPECT_EQ(cfe.ide.nCFe, 1);
    EXPECT_EQ(cfe.ide.dEmi().toString("yyyyMMdd") + cfe.ide.hEmi().toString("HHmmss"), QString::fromLatin1(r[7]));
    EXPECT_EQ(cfe.ide.cDV, cfe.infCFe.ID.right(1).toInt());
    EXPECT_EQ(cfe.ide.assinaturaQRCODE.toLatin1(), r[11]);
    EXPECT_EQ(cfe.ide.numeroCaixa, 1);
    EXPECT_EQ(cfe.Emit.xNome, "Mercadinho São João");
    EXPECT_EQ(cfe.Emit.EnderEmit.xLgr, "Rua das Acácias");
    EXPECT_EQ(cfe.Emit.EnderEmit.nro, "12");
    // The CEP is held as a number, so the leading zero of its eight digits is gone.
    EXPECT_EQ(cfe.Emit.EnderEmit.CEP, 1001000);
    EXPECT_EQ(cfe.Emit.cRegTrib, RTSimplesNacional);
    EXPECT_EQ(cfe.Dest.CNPJCPF, "11144477735");
    // The sale was written with accents removed, so the customer comes back without one, while the
    // issuer's name above keeps its own.
    EXPECT_EQ(cfe.Dest.xNome, "Jose da Silva");
    ASSERT_EQ(cfe.Det.Count(), 2);
    EXPECT_EQ(cfe.Det[0].Prod.vProd, C("9.99"));
    // The subtotal discount of 1.00 is shared by net value: 9.49 of 70.37 gives 0.13. The item is
    // then 9.99 - 0.50 - 0.13 = 9.36.
    EXPECT_EQ(cfe.Det[0].Prod.vRatDesc, C("0.13"));
    EXPECT_EQ(cfe.Det[0].Prod.vItem, C("9.36"));
    // 10.5 x 5.799 is 60.8895, cut to 60.88 because fuel truncates; rounding would give 60.89.
    EXPECT_EQ(cfe.Det[1].Prod.vProd, C("60.88"));
    EXPECT_EQ(cfe.Det[1].Imposto.ICMS.CSOSN, csosn900);
    // ICMS is taken after the discount share: 60.88 - 0.87 = 60.01, and 18% of that is 10.80. PIS
    // and COFINS below use the base sent in the sale, 60.88.
    EXPECT_EQ(cfe.Det[1].Imposto.ICMS.vICMS, C("10.80"));
    EXPECT_EQ(cfe.Det[1].Imposto.PIS.vPIS, C("1.00"));
    EXPECT_EQ(cfe.Det[1].Imposto.COFINS.vCOFINS, C("4.63"));
    EXPECT_EQ(cfe.Total.vCFe, C("69.37"));
    EXPECT_EQ(QByteArray::number(cfe.Total.vCFe.toDouble(), 'f', 2), r[9]);
    EXPECT_EQ(cfe.Total.ICMSTot.vICMS, C("10.80"));
    EXPECT_EQ(cfe.Total.DescAcrEntr.vDescSubtot, C("1"));
    EXPECT_EQ(cfe.Total.vCFeLei12741, C("2.5"));
    ASSERT_EQ(cfe.Pagto.Count(), 2);
    EXPECT_EQ(cfe.Pagto[1].cMP, mpCartaodeCredito);
    EXPECT_EQ(cfe.Pagto[1].cAdmC, 999);
    // The payments add up to 80.00, less the total of 69.37.
    EXPECT_EQ(cfe.Pagto.vTroco, C("10.63"));
    EXPECT_EQ(cfe.signature.URI, "#CFe" + cfe.infCFe.ID);
    EXPECT_FALSE(cfe.signature.DigestValue.isEmpty());
    EXPECT_FALSE(cfe.signature.SignatureValue.isEmpty());
    EXPECT_FALSE(cfe.signature.X509Certificate.isEmpty());
    EXPECT_EQ(cfe.AsXMLString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml);
}
