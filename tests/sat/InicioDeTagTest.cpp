// Start tags in every shape XML allows, read by the CF-e, cancellation and NF-e readers: a name
// ends at ">" or at any white space before the attributes (or before ">"), never only at a blank.
#include "fiscal_xml/NFe.h"
#include "sat/CFe.h"
#include "sat/CFeCanc.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// How each kind of start tag is written: `raiz` before a root's ">", `atributos` between a name
// and its attributes, `simples` before the ">" of a tag without attributes.
struct TForma {
    // Shown through SCOPED_TRACE, so a failed check tells which way of writing the tags broke.
    const char *nome;
    const char *raiz, *atributos, *simples;
};

// In every row `atributos` holds at least one white space character, because its marker stands
// where a name and its first attribute would otherwise run together. The last row is the only one
// that adds an attribute through `raiz`.
const TForma kFormas[] = {
    {"\">\" and one blank before attributes", "", " ", ""},
    {"blank", " ", " ", " "},
    {"tab", "\t", "\t", "\t"},
    {"LF with indentation", "\n   ", "\n      ", "\n   "},
    {"CR LF", "\r\n", "\r\n", "\r\n"},
    {"namespace prefix declared on the root", " xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"", "\n   ", ""},
};

// $ before a root's ">", @ before attributes, # before a plain tag's ">".
QString montar(const char *modelo, const TForma &f)
{
    // In the tab row `<det@nItem="1">` becomes `<det`, a tab and `nItem="1">`, while `<ide#>`
    // becomes `<ide`, a tab and `>`. Tags without a marker, closing tags among them, keep their
    // plain form in every row.
    QString t = QString::fromUtf8(modelo);
    t.replace(QLatin1Char('$'), QString::fromUtf8(f.raiz));
    t.replace(QLatin1Char('@'), QString::fromUtf8(f.atributos));
    t.replace(QLatin1Char('#'), QString::fromUtf8(f.simples));
    return t;
}

// The key in Id repeats data found further down: state 35, the CNPJ, series 900123456 and number
// 000042. Change them together to keep the sample consistent. The second item has no imposto
// group, so a reader must cope with its absence.
const char *kCFe =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<CFe$>\n"
    "<infCFe@versao=\"0.08\"@versaoDadosEnt=\"0.08\"@versaoSB=\"010203\"@Id=\"CFe35240111222333000181599001234560000421234563\">\n"
    "<ide#><cUF#>35</cUF><nserieSAT#>900123456</nserieSAT><nCFe#>000042</nCFe><dEmi#>20240115</dEmi>"
    "<hEmi#>103015</hEmi></ide>\n"
    "<emit#><CNPJ#>11222333000181</CNPJ><IE>111111111111</IE></emit>\n"
    "<dest#><CPF#>11144477735</CPF></dest>\n"
    "<det@nItem=\"1\"><prod#><cProd#>7891</cProd><xProd>Pao</xProd><qCom>3.0000</qCom><vUnCom>3.33</vUnCom></prod>"
    "<imposto#><vItem12741>1.00</vItem12741></imposto></det>\n"
    "<det@nItem=\"2\"><prod#><cProd#>2</cProd><xProd>Gasolina</xProd><qCom>10.5000</qCom><vUnCom>5.799</vUnCom></prod>"
    "</det>\n"
    "<total#><vCFe#>70.38</vCFe></total>\n"
    "<pgto#><MP#><cMP>01</cMP><vMP>70.38</vMP></MP><vTroco>0.00</vTroco></pgto>\n"
    "<infAdic#><obsFisco@xCampo=\"xCampo1\"><xTexto>texto</xTexto></obsFisco></infAdic>\n"
    "</infCFe>\n"
    "<Signature@xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo#>"
    "<Reference@URI=\"#CFe35240111222333000181599001234560000421234563\"><DigestValue>x</DigestValue></Reference>"
    "</SignedInfo></Signature>\n"
    "</CFe>\n";

// dEmi and hEmi occur twice: directly under infCFe with 103015, and again inside ide with 104500.
// The two times differ so that a reader taking the wrong one is caught; the two dates are equal
// and could not show it.
const char *kCancelamento =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<CFeCanc$>\n"
    "<infCFe@versao=\"0.08\"@Id=\"CFe35240111222333000181599001234560000431234560\"@"
    "chCanc=\"CFe35240111222333000181599001234560000421234563\">\n"
    "<dEmi#>20240115</dEmi><hEmi#>103015</hEmi>\n"
    "<ide#><cUF#>35</cUF><nCFe#>000043</nCFe><dEmi>20240115</dEmi><hEmi>104500</hEmi></ide>\n"
    "<emit#><CNPJ#>11222333000181</CNPJ></emit>\n"
    "<dest#><CPF#>11144477735</CPF></dest>\n"
    "<total#><vCFe#>70.38</vCFe></total>\n"
    "</infCFe>\n"
    "</CFeCanc>\n";

// The root has attributes of its own, so it is marked with @ and `raiz` plays no part in this
// document. The protocol stands beside NFe, inside nfeProc, and its chNFe repeats the key without
// the "NFe" prefix.
const char *kNFe =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<nfeProc@versao=\"4.00\"@xmlns=\"http://www.portalfiscal.inf.br/nfe\">\n"
    "<NFe@xmlns=\"http://www.portalfiscal.inf.br/nfe\">\n"
    "<infNFe@Id=\"NFe35240111222333000181650010000000421000000420\"@versao=\"4.00\">\n"
    "<ide#><cUF#>35</cUF><nNF#>42</nNF><mod>65</mod><serie>1</serie></ide>\n"
    "<emit#><CNPJ#>11222333000181</CNPJ><xNome>Mercadinho</xNome></emit>\n"
    "<det@nItem=\"1\"><prod#><cProd#>7891</cProd><xProd>Pao</xProd><qCom>3.0000</qCom></prod></det>\n"
    "<det@nItem=\"2\"><prod#><cProd#>2</cProd><xProd>Gasolina</xProd><qCom>10.5000</qCom></prod></det>\n"
    "<total#><ICMSTot#><vNF#>70.38</vNF></ICMSTot></total>\n"
    "</infNFe>\n"
    "</NFe>\n"
    "<protNFe@versao=\"4.00\"><infProt@Id=\"ID135240000000042\">"
    "<tpAmb#>2</tpAmb><chNFe#>35240111222333000181650010000000421000000420</chNFe>"
    "<dhRecbto>2024-01-15T10:30:20-03:00</dhRecbto><nProt#>135240000000042</nProt>"
    "<cStat#>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>\n"
    "</nfeProc>\n";

} // namespace

TEST(InicioDeTag, EveryStartTagShapeReadsAsACFeACancellationAndAnNFeWithItsProtocol)
{
    for (const TForma &f : kFormas) {
        SCOPED_TRACE(f.nome);

        // New objects for each row, so nothing read from an earlier shape can make a later one
        // pass.
        fiscfe::TCFe cfe;
        cfe.SetXMLString(montar(kCFe, f).toUtf8());
        // The attribute value starts with "CFe" but the reader keeps only the 44 digits. This
        // differs from chCanc below and from the NF-e ID, which both keep their prefix.
        EXPECT_EQ(cfe.infCFe.ID, "35240111222333000181599001234560000421234563");
        EXPECT_EQ(cfe.infCFe.versao, Currency::parse(QStringLiteral("0.08")));
        EXPECT_EQ(cfe.infCFe.versaoDadosEnt, Currency::parse(QStringLiteral("0.08")));
        // Read as a number, so "010203" loses its leading zero.
        EXPECT_EQ(cfe.infCFe.versaoSB, 10203);
        EXPECT_EQ(cfe.ide.nCFe, 42);
        EXPECT_EQ(cfe.ide.dEmi(), QDate(2024, 1, 15));
        EXPECT_EQ(cfe.Emit.CNPJ, "11222333000181");
        // Fatal on purpose: the lines below index both items, and a short list must stop the test
        // before that.
        ASSERT_EQ(cfe.Det.Count(), 2);
        EXPECT_EQ(cfe.Det[0].nItem, 1);
        EXPECT_EQ(cfe.Det[0].Prod.cProd, "7891");
        EXPECT_EQ(cfe.Det[1].nItem, 2);
        // The text is 10.5000; the comparison is by value, so the trailing zeros do not matter.
        EXPECT_EQ(cfe.Det[1].Prod.qCom, Currency::parse(QStringLiteral("10.5")));
        EXPECT_EQ(cfe.Total.vCFe, Currency::parse(QStringLiteral("70.38")));
        ASSERT_EQ(cfe.obsFisco.Count(), 1);   // layout 0.08: the fiscal notes of the whole CF-e
        EXPECT_EQ(cfe.obsFisco[0].xCampo, "xCampo1");
        EXPECT_EQ(cfe.obsFisco[0].xTexto, "texto");
        EXPECT_EQ(cfe.signature.URI, "CFe35240111222333000181599001234560000421234563");

        fiscfecanc::TCFeCanc canc;
        canc.SetXMLString(montar(kCancelamento, f).toUtf8());
        EXPECT_EQ(canc.infCFe.ID, "35240111222333000181599001234560000431234560");
        // A floating point field here, unlike the Currency used for versao in the CF-e, hence the
        // tolerant comparison.
        EXPECT_DOUBLE_EQ(canc.infCFe.versao, 0.08);
        EXPECT_EQ(canc.infCFe.chCanc, "CFe35240111222333000181599001234560000421234563");
        EXPECT_EQ(canc.infCFe.dEmi(), QDate(2024, 1, 15));
        // 10:30:15 is the time directly under infCFe, not the 10:45:00 of the ide group.
        EXPECT_EQ(canc.infCFe.hEmi(), QTime(10, 30, 15));
        EXPECT_EQ(canc.ide.nCFe, 43);
        EXPECT_EQ(canc.Total.vCFe, Currency::parse(QStringLiteral("70.38")));

        fis::TNFe nfe;
        QStringList alertas;
        // This reader takes a QString and reports success, where the other two are given UTF-8
        // bytes. On failure its warnings become the test message.
        ASSERT_TRUE(nfe.SetXMLString(montar(kNFe, f), &alertas)) << alertas.join(' ').toStdString();
        EXPECT_EQ(nfe.infNFe.ID, "NFe35240111222333000181650010000000421000000420");
        EXPECT_EQ(nfe.Ide.nNF, 42);
        ASSERT_EQ(nfe.Det.Count(), 2);
        EXPECT_EQ(nfe.Det[1].Prod.cProd, "2");
        // From here on the values come from protNFe, outside the NFe element, so they show that
        // the reader goes on past the note itself.
        EXPECT_EQ(nfe.procNFe.nProt, "135240000000042");
        EXPECT_EQ(nfe.procNFe.cStat, 100);
        EXPECT_EQ(nfe.procNFe.chNFe, "35240111222333000181650010000000421000000420");
    }
}
