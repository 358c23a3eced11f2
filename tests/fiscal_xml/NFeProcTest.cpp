// The authorised-document wrapper nfeProc.
#include "NFeTestSupport.h"
#include "fiscal_xml/NFeProc.h"
#include "fiscal_xml/NFeWriter.h"

#include <gtest/gtest.h>

using namespace fis;
using namespace nfeteste;

namespace {
// Checks how TProcNFe joins a note and its protocol into one nfeProc text, and what it leaves
// behind when it cannot. The tests set Versao, XML_NFe and XML_prot, call GerarXML, and then look
// at the output and the alerts held by the object's own Gerador. The two inputs are carried over
// as text, which is what lets a signed note still verify after wrapping.
const QString kProt = QStringLiteral(
    "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_009_V4</verAplic>"
    "<chNFe>35240311222333000181650010000012341102030405</chNFe><dhRecbto>2024-03-15T10:21:00-03:00</dhRecbto>"
    "<nProt>135240000000001</nProt><digVal>abc=</digVal><cStat>100</cStat>"
    "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>");
// An empty note text gives this alert, while a text without a complete NFe element gives the
// content alert, so a caller can tell a missing note from an unusable one.
const QString kAlertaNFe = QStringLiteral("TAG: ID:XR04/NFE(NFE) - Arquivo não encontrado.");
const QString kAlertaChave = QStringLiteral("TAG: ID:XR01/ID/NFE(Numero da chave da NFe) - Nenhum valor informado.");
const QString kAlertaRecibo = QStringLiteral("TAG: ID:XR06/RECIBO/SITUAÇÃO(RECIBO/SITUAÇÃO) - Arquivo não encontrado.");
const QString kAlertaConteudo = QStringLiteral("TAG: ID:XR04/NFE(NFE) - Conteúdo inválido.");
} // namespace

TEST(NFeProc, EnvolveONFeSemADeclaracaoEOProtocoloComoVieram)
{
    TProcNFe p;
    p.Versao = QStringLiteral("4.00");
    // The declaration in front and the line break behind must both go: XML allows a declaration
    // just at the very start of a document, and the result has its own.
    p.XML_NFe = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                               "<infNFe versao=\"4.00\" Id=\"NFe1\"/></NFe>\r\n");
    // Its key is not that of the note, whose Id is NFe1, and the call still succeeds: GerarXML
    // does not compare the two, so matching them is up to the caller.
    p.XML_prot = kProt;
    ASSERT_TRUE(p.GerarXML()) << p.Gerador().ListaDeAlertas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(p.Gerador().ArquivoFormatoXML,
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                             "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                             "<infNFe versao=\"4.00\" Id=\"NFe1\"/></NFe>")
                  + kProt + QStringLiteral("</nfeProc>"));
    EXPECT_TRUE(bemFormadoXmllint(p.Gerador().ArquivoFormatoXML));
}

TEST(NFeProc, EntradasAusentesOuInvalidasDaoFalsoSaidaVaziaEAlertas)
{
    struct Caso {
        const char *nome;
        QString nfe, prot, nProt;
        QStringList alertas;
        // The key is cleared just when both texts are empty. If one of them is present, the key
        // set beforehand stays.
        bool chaveApagada;
    } casos[] = {
        {"ambos vazios", {}, {}, {}, {kAlertaNFe, kAlertaChave, kAlertaRecibo}, true},
        {"ambos vazios com protocolo", {}, {}, QStringLiteral("135"), {kAlertaNFe, kAlertaChave}, true},
        // A lone text would have been "true with nothing written"; it is refused now.
        {"sem protocolo", QStringLiteral("<NFe xmlns=\"x\"></NFe>"), {}, {}, {kAlertaRecibo}, false},
        {"sem nota", {}, kProt, {}, {kAlertaNFe}, false},
        {"nota sem elemento NFe", QStringLiteral("<nfe>nada</nfe>"), kProt, {}, {kAlertaConteudo}, false},
        {"nota sem fim", QStringLiteral("<NFe xmlns=\"x\"><infNFe>"), kProt, {}, {kAlertaConteudo}, false},
    };
    for (const Caso &c : casos) {
        TProcNFe p;
        p.chNFe = QStringLiteral("3524");
        // Matters when both texts are empty: a protocol number such as 135 removes the alert about
        // the missing receipt, but the call still fails.
        p.nProt = c.nProt;
        // Output of an earlier call on the same object. A failed call has to empty it, or a caller
        // that ignored the result could store another note's document.
        p.Gerador().ArquivoFormatoXML = QStringLiteral("<nfeProc>de outra nota</nfeProc>");
        p.XML_NFe = c.nfe;
        p.XML_prot = c.prot;
        EXPECT_FALSE(p.GerarXML()) << c.nome;
        EXPECT_TRUE(p.Gerador().ArquivoFormatoXML.isEmpty()) << c.nome;
        // The whole list is compared, so the order of the alerts counts, and so does the absence
        // of a content alert when the protocol is what is missing.
        EXPECT_EQ(p.Gerador().ListaDeAlertas, c.alertas) << c.nome;
        EXPECT_EQ(p.chNFe.isEmpty(), c.chaveApagada) << c.nome;
    }
}

TEST(NFeProc, CopiaTodasAsPropriedadesMenosOGerador)
{
    TProcNFe a;
    // The values differ from what an untouched object would be expected to hold, so a property
    // that is not copied shows up in the comparisons.
    a.tpAmb = taHomologacao;
    a.verAplic = QStringLiteral("V1");
    a.chNFe = QStringLiteral("35");
    a.dhRecbto = QDateTime(QDate(2024, 3, 15), QTime(10, 0), Qt::UTC);
    a.nProt = QStringLiteral("1");
    a.digVal = QStringLiteral("d");
    a.cStat = 100;
    a.xMotivo = QStringLiteral("ok");
    a.Versao = QStringLiteral("4.00");
    a.cMsg = 7;
    a.xMsg = QStringLiteral("m");
    a.XML_NFe = QStringLiteral("n");
    a.XML_prot = QStringLiteral("p");
    // The generator holds the result of one object's work, not a property of the document, so this
    // text must stay behind.
    a.Gerador().ArquivoFormatoXML = QStringLiteral("saida");
    TProcNFe b;
    b.Assign(a);
    EXPECT_EQ(b.tpAmb, taHomologacao);
    EXPECT_EQ(b.verAplic, a.verAplic);
    EXPECT_EQ(b.dhRecbto, a.dhRecbto);
    EXPECT_EQ(b.cStat, 100);
    EXPECT_EQ(b.cMsg, 7);
    EXPECT_EQ(b.xMsg, a.xMsg);
    EXPECT_EQ(b.XML_NFe, a.XML_NFe);
    EXPECT_EQ(b.XML_prot, a.XML_prot);
    EXPECT_EQ(b.Versao, a.Versao);
    EXPECT_TRUE(b.Gerador().ArquivoFormatoXML.isEmpty());
}

TEST(NFeProc, NotaAssinadaEnvolvidaContinuaVerificavel)
{
    TNFe n;
    preencherNotaBase(n, 65);
    TNFeW w(&n);
    w.Opcoes().GerarTagAssinatura = taSempre;   // the empty block is the template xmlsec1 fills
    w.GerarXml();
    QString erro;
    const QString assinado = assinarComXmlsec(w.Gerador().ArquivoFormatoXML, &erro);
    ASSERT_FALSE(assinado.isEmpty()) << erro.toStdString();
    // Checked before wrapping, so that a failure after it can be put down to the wrapper and not
    // to the signing.
    ASSERT_TRUE(verificarComXmlsec(assinado, &erro)) << erro.toStdString();
    guardar(QStringLiteral("nfce-signed.xml"), assinado);

    TProcNFe p;
    p.Versao = QStringLiteral("4.00");
    p.XML_NFe = assinado;
    p.XML_prot = kProt;
    ASSERT_TRUE(p.GerarXML());
    const QString proc = p.Gerador().ArquivoFormatoXML;
    guardar(QStringLiteral("nfce-signed-nfeproc.xml"), proc);
    QString msg;
    EXPECT_TRUE(bemFormadoXmllint(proc, &msg)) << msg.toStdString();
    // The signature covers the canonical form of the note's content. The new parent declares the
    // same namespace and the NFe text is copied unchanged, so the digest must still match.
    EXPECT_TRUE(verificarComXmlsec(proc, &erro)) << erro.toStdString();
}
