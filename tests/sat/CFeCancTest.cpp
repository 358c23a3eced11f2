// The cancellation CF-e: request and full form, reader, and the device's authorised cancellation.
#include "CFeTestSupport.h"
#include "sat/CFeCanc.h"
#include "sat/CFeCancW.h"
#include "support/SatSimBiblioteca.h"

#include <gtest/gtest.h>

using namespace fiscfecanc;
using cfeteste::C;

namespace {

// What the SAT component copies from the sale's CF-e before a cancellation.
void DoCFe(TCFeCanc &c, double versao)
{
    // The version decides what a request holds: 0.06 still writes the customer, 0.07 leaves dest
    // empty.
    c.infCFe.versao = versao;
    c.infCFe.chCanc = QStringLiteral("CFe35240111222333000181599001234560000011234567");
    c.infCFe.SetdEmi(QDate(2024, 1, 15));
    c.infCFe.SethEmi(QTime(9, 5, 7));
    c.ide.CNPJ = QStringLiteral("16716114000146");
    c.ide.signAC = QStringLiteral("c2lnbkFDIGRvIHRlc3Rl");
    c.ide.numeroCaixa = 1;
    c.Dest.CNPJCPF = QStringLiteral("11144477735");
}

// Writes with a new TCFeCancW on each call, so no text is left from an earlier one; pedido true
// gives the request, false the full form.
QString escrever(TCFeCanc &c, bool pedido)
{
    TCFeCancW w(c);
    w.GerarXml(pedido);
    return w.Gerador.ArquivoFormatoXML;
}

} // namespace

TEST(CFeCanc, RequestCarriesTheKeyAndTheApplicationOnly)
{
    TCFeCanc c;
    DoCFe(c, 0.07);
    // Compared as a whole string, so an extra element fails too: version, Id and dates stay out,
    // while emit, dest and total are written even though empty.
    EXPECT_EQ(escrever(c, true),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc><infCFe chCanc=\"CFe35240111222333000181599001234560000011234567\">"
              "<ide><CNPJ>16716114000146</CNPJ><signAC>c2lnbkFDIGRvIHRlc3Rl</signAC><numeroCaixa>001</numeroCaixa></ide>"
              "<emit></emit><dest></dest><total></total></infCFe></CFeCanc>");
    c.infCFe.versao = 0.06;   // before 0.07 the request names the customer
    EXPECT_TRUE(escrever(c, true).contains("<dest><CPF>11144477735</CPF></dest>"));
    // In a request the remark leaves only an empty infAdic; its text is not written.
    c.InfAdic.obsFisco.New()->xCampo = QStringLiteral("A&B");
    EXPECT_TRUE(escrever(c, true).contains("<total></total><infAdic></infAdic></infCFe>"));
    const QByteArray gerado = c.GerarXML(true);
    // GerarXML must give a single XML declaration, not add a second one to the writer's text.
    EXPECT_EQ(gerado.count("<?xml"), 1);
    cfeteste::ExigirXmlValido(gerado, QStringLiteral("cfecanc-pedido.xml"));
}

TEST(CFeCanc, FullFormAndClearedDates)
{
    TCFeCanc c;
    DoCFe(c, 0.08);
    c.infCFe.ID = QStringLiteral("35240111222333000181599001234560000029876543");
    c.ide.cUF = 35;
    c.ide.cNF = 1234567;   // six rightmost digits
    // Written padded to three digits, as 005.
    c.Emit.EnderEmit.nro = QStringLiteral("5");
    auto *o = c.InfAdic.obsFisco.New();
    o->xCampo = QStringLiteral("A&B \"c\"");
    o->xTexto = QStringLiteral("texto");
    const QString xml = escrever(c, false);
    EXPECT_TRUE(xml.contains("<infCFe versao=\"0.08\" Id=\"35240111222333000181599001234560000029876543\" "
                             "chCanc=\"CFe35240111222333000181599001234560000011234567\"><dEmi>20240115</dEmi>"
                             "<hEmi>090507</hEmi><ide><cUF>35</cUF><cNF>234567</cNF>"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("<nro>005</nro>"));
    // The ampersand and the quotes have to be escaped because xCampo is written as an attribute.
    EXPECT_TRUE(xml.contains("<obsFisco xCampo=\"A&amp;B &quot;c&quot;\"><xTexto>texto</xTexto></obsFisco>"));
    cfeteste::ExigirXmlValido(c.GerarXML(false), QStringLiteral("cfecanc-completo.xml"));
    // The remark that o points to belongs to the list, so o must not be used after this call.
    c.Clear();
    const QString limpo = escrever(c, false);
    EXPECT_TRUE(limpo.contains("chCanc=\"\"><ide>"));   // no A07 / A08 after Clear
}

TEST(CFeCanc, ReaderClearsKeepsThePrefixOfChCancAndRoundTrips)
{
    TCFeCanc c;
    DoCFe(c, 0.07);
    // Set with the prefix here; the reader is expected to strip it from ID but keep it in chCanc.
    c.infCFe.ID = QStringLiteral("CFe35240111222333000181599001234560000029876543");
    c.ide.cUF = 35;
    c.ide.nCFe = 2;
    c.ide.SetdEmi(QDate(2024, 1, 15));
    // Differs from the 9:05:07 that DoCFe puts in infCFe, so a reader that mixed up the two times
    // would be noticed.
    c.ide.SethEmi(QTime(9, 30, 0));
    c.Total.vCFe = C("69.37");
    c.InfAdic.obsFisco.New()->xTexto = QStringLiteral("um");
    const QByteArray xml = c.GerarXML(false);

    TCFeCanc lido;
    lido.SetXMLString(xml);
    lido.SetXMLString(xml);   // read twice: remarks do not pile up
    EXPECT_EQ(lido.infCFe.ID, "35240111222333000181599001234560000029876543");
    EXPECT_EQ(lido.infCFe.chCanc, "CFe35240111222333000181599001234560000011234567");
    EXPECT_EQ(lido.infCFe.dEmi(), QDate(2024, 1, 15));
    EXPECT_EQ(lido.ide.hEmi(), QTime(9, 30, 0));
    EXPECT_EQ(lido.Total.vCFe, C("69.37"));
    EXPECT_EQ(lido.InfAdic.obsFisco.Count(), 1);
    EXPECT_EQ(lido.Dest.CNPJCPF, "11144477735");
    EXPECT_EQ(lido.XMLOriginal(), xml);

    TCFeCanc pedido;
    DoCFe(pedido, 0.07);
    const QByteArray p = pedido.GerarXML(true);
    TCFeCanc relido;
    relido.SetXMLString(p);
    // A request carries no version, yet one read back must write the same bytes again.
    EXPECT_EQ(relido.GerarXML(true), p);
}

TEST(CFeCanc, AuthorisedCancellationOfTheDevice)
{
    TSatSimPasta pasta;
    TSatSimBiblioteca sat{QStringLiteral(SATSIM_LIB)};
    // The device is activated and then given the signature before it is asked for a sale; each
    // step is asserted because the later ones build on it.
    ASSERT_TRUE(sat.AtivarSAT(1, 1, "cod", "11222333000181", 35).contains("|04000|"));
    ASSERT_TRUE(sat.AssociarAssinatura(2, "cod", "1122233300018116716114000146", "c2lnbkFDIGRvIHRlc3Rl")
                    .contains("|13000|"));
    fiscfe::TCFe venda;
    cfeteste::PreencherConfiguracao(venda);
    cfeteste::PreencherVenda(venda);
    const QList<QByteArray> v = camposSat(sat.EnviarDadosVenda(3, "cod", venda.GerarXML(true).constData()));
    // value(1) tolerates a short answer, but v[6] and v[8] below do not, so a refused sale has to
    // stop the test here.
    ASSERT_EQ(v.value(1), "06000");

    TCFeCanc c;
    DoCFe(c, 0.07);
    // Replaces the fixed key of DoCFe with that of the sale just authorised; the same key also
    // goes to CancelarUltimaVenda as an argument.
    c.infCFe.chCanc = QString::fromLatin1(v[8]);
    const QByteArray pedido = c.GerarXML(true);
    cfeteste::ExigirXmlValido(pedido, QStringLiteral("cfecanc-pedido-equipamento.xml"));
    const QList<QByteArray> r = camposSat(sat.CancelarUltimaVenda(4, "cod", v[8].constData(), pedido.constData()));
    ASSERT_EQ(r.value(1), "07000") << r.join('|').constData();
    const QByteArray xml = QByteArray::fromBase64(r[6]);
    cfeteste::ExigirXmlValido(xml, QStringLiteral("cfecanc-autorizado-equipamento.xml"));

    TCFeCanc lido;
    lido.SetXMLString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml);
    // The reader drops the prefix from ID, so it is put back to compare with the key in the
    // answer.
    EXPECT_EQ("CFe" + lido.infCFe.ID.toLatin1(), r[8]);
    EXPECT_EQ(lido.infCFe.chCanc.toLatin1(), v[8]);
    EXPECT_NEAR(lido.infCFe.versao, 0.07, 1e-9);
    // The cancellation takes a number of its own, after the sale's.
    EXPECT_EQ(lido.ide.nCFe, 2);
    EXPECT_EQ(lido.ide.nserieSAT, 900123456);
    EXPECT_EQ(lido.ide.CNPJ, "16716114000146");
    EXPECT_EQ(lido.ide.assinaturaQRCODE.toLatin1(), r[11]);
    EXPECT_EQ(lido.Emit.xNome, "Mercadinho São João");
    EXPECT_EQ(lido.Emit.CNPJ, "11222333000181");
    // The 0.07 request names no customer and has an empty total, so this value and vCFe below can
    // only come from the device's own record of the sale.
    EXPECT_EQ(lido.Dest.CNPJCPF, "11144477735");
    EXPECT_EQ(lido.Total.vCFe, C("69.37"));
    EXPECT_FALSE(lido.signature.SignatureValue.isEmpty());
    fiscfe::TCFe original;
    original.SetXMLString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + QByteArray::fromBase64(v[6]));
    // The cancellation's infCFe repeats the date and time of the sale it cancels; the request does
    // not send the 2024 values from DoCFe.
    EXPECT_EQ(lido.infCFe.dEmi(), original.ide.dEmi());
    EXPECT_EQ(lido.infCFe.hEmi(), original.ide.hEmi());
}
