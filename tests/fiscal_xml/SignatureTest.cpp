/*
 * Checks the writing of the XML signature block, the template for signing, and the text helpers
 * that find an identifier or a signature. The first two tests compare text only. The last one goes
 * through real tools: openssl makes a key, xmlsec1 signs a template, the values are read back and
 * written again by TSignature, and xmlsec1 must still accept the result. Its steps depend on each
 * other, so most are guarded by ASSERT.
 */
#include "../support/TestEnv.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/Signature.h"
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
// Serves as the Id of infNFe and, after "#", as the Reference URI; the two must agree or the
// signature cannot find what it covers.
const QString kId = QStringLiteral("NFe35190311222333000181550010000000011000123455");

struct TSaida {
    int codigo = -1;
    QByteArray erro;
};

// A program that does not start, exceeds 60 seconds or crashes leaves -1, so comparing with 0 is
// enough for callers. In the first two cases erro is empty as well.
TSaida rodar(const QString &programa, const QStringList &args)
{
    QProcess p;
    p.start(programa, args);
    TSaida s;
    if (!p.waitForFinished(60000))
        return s;
    s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.erro = p.readAllStandardError();
    return s;
}

// A failing ASSERT leaves only this helper, not the test that called it. The file is closed on
// return, so the next program sees the full content.
void gravar(const QString &arq, const QByteArray &b)
{
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// An unreadable file and an empty one both give an empty array.
QByteArray ler(const QString &arq)
{
    QFile f(arq);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool bemFormado(const QString &arq)
{
    return rodar(MAVOPDV_XMLLINT, {"--noout", "--nonet", arq}).codigo == 0;
}
} // namespace

TEST(Signature, GerarXMLBlocoVazioESemAlerta)
{
    TSignature s;
    s.URI = "#" + kId;
    // With only the URI set, the empty digest, signature value and certificate must still appear
    // as open and close tags and raise no alert, because a signer fills them in later.
    EXPECT_TRUE(s.GerarXML());
    const QString xml = s.Gerador.ArquivoFormatoXML;
    EXPECT_TRUE(xml.startsWith("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"));
    EXPECT_TRUE(xml.contains("<DigestValue></DigestValue>"));
    EXPECT_TRUE(xml.contains("<SignatureValue></SignatureValue>"));
    EXPECT_TRUE(xml.contains("<X509Certificate></X509Certificate>"));
    EXPECT_TRUE(xml.contains("<Reference URI=\"#" + kId + "\">"));
    EXPECT_TRUE(xml.endsWith("</X509Data></KeyInfo></Signature>"));
    // twice gives the same text; an alert of a long certificate stays in the list
    s.GerarXML();
    EXPECT_EQ(s.Gerador.ArquivoFormatoXML, xml);
    s.X509Certificate = QString(1000, 'A');
    EXPECT_FALSE(s.GerarXML());
    s.X509Certificate.clear();
    // The text is right again, yet the result stays false: alerts accumulate across calls on one
    // object, so false may come from an earlier value.
    EXPECT_FALSE(s.GerarXML());
    EXPECT_EQ(s.Gerador.ArquivoFormatoXML, xml);

    TSignature i;
    i.Gerador.Opcoes.IdentarXML = true;
    i.GerarXML();
    // The level must be back at 0 after writing, or a following block would start indented.
    EXPECT_EQ(i.Gerador.Opcoes.NivelIdentacao, 0);
    EXPECT_GT(i.Gerador.ArquivoFormatoXML.count("\r\n"), 15);

    TSignature copia;
    s.DigestValue = "d";
    s.SignatureValue = "v";
    copia = s;
    EXPECT_EQ(copia.DigestValue, "d");
    EXPECT_EQ(copia.URI, s.URI);
    // Clearing the copy empties the URI as well as the values.
    copia.Clear();
    EXPECT_TRUE(copia.URI.isEmpty() && copia.DigestValue.isEmpty() && copia.SignatureValue.isEmpty());
}

TEST(Signature, ModeloURIEAssinado)
{
    // The identifier is passed without "#". The flag decides whether KeyInfo holds an empty
    // X509Certificate, as here, or nothing at all, as in the calls with false.
    const QString m = MontarModeloAssinatura(kId, true);
    EXPECT_FALSE(m.contains('\n'));
    EXPECT_TRUE(m.contains("<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"));
    EXPECT_TRUE(m.contains("<X509Data><X509Certificate></X509Certificate></X509Data>"));
    EXPECT_TRUE(MontarModeloAssinatura("", false).contains("<Reference URI=\"\">"));
    EXPECT_TRUE(MontarModeloAssinatura("", false).contains("<KeyInfo></KeyInfo>"));
    // The third argument goes in right after the namespace exactly as given, so it must bring its
    // own leading space.
    EXPECT_TRUE(MontarModeloAssinatura("x", false, " Id=\"s1\"").startsWith(
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"s1\"><SignedInfo>"));
    // The digest choice changes two algorithms together, the one for signing and the one for the
    // reference digest.
    const QString s256 = MontarModeloAssinatura("x", false, "", dgstSHA256);
    EXPECT_TRUE(s256.contains("xmldsig-more#rsa-sha256") && s256.contains("xmlenc#sha256"));
    const QString s512 = MontarModeloAssinatura("x", false, "", dgstSHA512);
    EXPECT_TRUE(s512.contains("xmldsig-more#rsa-sha512") && s512.contains("xmlenc#sha512"));

    const QString doc = "<NFe><infNFe versao=\"4.00\" Id=\"" + kId + "\"><a Id=\"outro\"/></infNFe></NFe>";
    // Id is the default attribute and need not come first in the tag. Asking for "a" gives the
    // inner "outro" rather than the outer identifier, and an absent element or attribute gives an
    // empty text.
    EXPECT_EQ(ExtrairURI(doc, "infNFe"), kId);
    EXPECT_EQ(ExtrairURI(doc, "a"), "outro");
    EXPECT_EQ(ExtrairURI(doc, "naoHa"), "");
    // With no element name, the attribute is looked up without regard to the tag that carries it.
    EXPECT_EQ(ExtrairURI(doc, "", "versao"), "4.00");
    EXPECT_EQ(ExtrairURI("<a b=1/>", "a", "c"), "");
    // An attribute that exists but lacks its opening or closing quote is an error, unlike an
    // absent one, and each case has its own message.
    for (const auto &[xml, msg] : {std::pair<const char *, const char *>{"<a Id=x/>", "Não encontrei inicio do URI: aspas inicial"},
                                   {"<a Id=\"x/>", "Não encontrei inicio do URI: aspas final"}}) {
        try {
            ExtrairURI(xml, "a");
            ADD_FAILURE() << xml;
        } catch (const EFxDFeException &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(msg));
        }
    }
    // This is a look at the text, not a parse: upper case counts, and so does an opening tag that
    // is never closed.
    EXPECT_TRUE(XmlEstaAssinado("<a><SIGNATURE/></a>"));
    EXPECT_TRUE(XmlEstaAssinado("<a><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"));
    EXPECT_FALSE(XmlEstaAssinado("<a><Assinatura/></a>"));
}

// Signed by xmlsec1 with a throw-away key; the block written again from the three values read
// back must still verify.
TEST(Signature, AssinadoPorXmlsecEReescrito)
{
    TTestHome home;
    const QString chave = home.file("key.pem"), cert = home.file("cert.pem");
    const TSaida gerar = rodar(MAVOPDV_OPENSSL, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", chave,
                                                 "-out", cert, "-days", "2", "-subj", "/CN=Teste Mavo"});
    ASSERT_EQ(gerar.codigo, 0) << gerar.erro.toStdString();

    // The accented name makes the digest depend on the encoding, so text written or read back in
    // anything but UTF-8 would fail verification.
    const QString doc = "<NFe><infNFe Id=\"" + kId + "\" versao=\"4.00\"><ide><cUF>35</cUF><xNome>Ação</xNome></ide></infNFe>" +
                        MontarModeloAssinatura(kId, true) + "</NFe>";
    const QString modelo = home.file("modelo.xml"), assinado = home.file("assinado.xml");
    gravar(modelo, doc.toUtf8());
    ASSERT_TRUE(bemFormado(modelo));
    const TSaida sign = rodar(MAVOPDV_XMLSEC1, {"--sign", "--privkey-pem", chave + "," + cert, "--id-attr:Id", "infNFe",
                                                "--output", assinado, modelo});
    ASSERT_EQ(sign.codigo, 0) << sign.erro.toStdString();
    // Confirms the signed file before it is touched, so a failure of the second check points to
    // the rewriting.
    const TSaida v1 = rodar(MAVOPDV_XMLSEC1, {"--verify", "--trusted-pem", cert, "--id-attr:Id", "infNFe", assinado});
    ASSERT_EQ(v1.codigo, 0) << v1.erro.toStdString();

    const QString texto = QString::fromUtf8(ler(assinado));
    TLeitor l;
    l.Arquivo = texto;
    // Stops here when the block is missing, before the values below are read.
    ASSERT_FALSE(l.rExtrai(1, "Signature").isEmpty());
    TSignature s;
    s.URI = l.rAtributo("URI", "Reference");
    s.DigestValue = l.rCampo(tcStr, "DigestValue").toString();
    s.SignatureValue = l.rCampo(tcStr, "SignatureValue").toString();
    s.X509Certificate = l.rCampo(tcStr, "X509Certificate").toString();
    EXPECT_EQ(s.URI, "#" + kId);
    ASSERT_FALSE(s.DigestValue.isEmpty());
    ASSERT_FALSE(s.X509Certificate.isEmpty());
    s.X509Certificate.remove('\n');   // certificate lines as the writer keeps them: one text
    s.Gerador.Opcoes.RetirarAcentos = true;
    s.GerarXML();

    const int ini = texto.indexOf("<Signature");
    const int fim = texto.indexOf("</Signature>") + int(strlen("</Signature>"));
    ASSERT_GT(ini, 0);
    // Only the Signature element is replaced; infNFe keeps its signed bytes. The signature value
    // covers SignedInfo, so the writer must reproduce that part with the same canonical form. The
    // certificate lies outside it, which is why its line breaks could be dropped above.
    const QString reescrito = texto.left(ini) + s.Gerador.ArquivoFormatoXML + texto.mid(fim);
    const QString arq2 = home.file("reescrito.xml");
    gravar(arq2, reescrito.toUtf8());
    TestEnv::keepDocument("fiscal_xml", "assinatura-reescrita.xml", reescrito.toUtf8());
    ASSERT_TRUE(bemFormado(arq2));
    const TSaida v2 = rodar(MAVOPDV_XMLSEC1, {"--verify", "--trusted-pem", cert, "--id-attr:Id", "infNFe", arq2});
    EXPECT_EQ(v2.codigo, 0) << v2.erro.toStdString();
}
