// The CF-e writer: both forms, element rules and alerts.
#include "CFeTestSupport.h"
#include "sat/CFe.h"
#include "sat/CFeW.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace fiscfe;
using cfeteste::C;

namespace {

// Runs the writer directly instead of through cfe.GerarXML, so the text comes back without the XML
// declaration and the alerts can be read. The two pointers are optional outputs: ok takes the
// result of GerarXml, which is false when the writer has raised alerts in the cases below.
QString escrever(TCFe &cfe, bool apenasAplicacao, bool *ok = nullptr, QStringList *alertas = nullptr)
{
    TCFeW w(cfe);
    // The option sits on the document but is handed to the writer here; the row that asks for an
    // unpadded number depends on this copy.
    w.Opcoes.AjustarTagNro = cfe.AjustarTagNro;
    const bool r = w.GerarXml(apenasAplicacao);
    if (ok)
        *ok = r;
    if (alertas)
        *alertas = w.Gerador.ListaDeAlertas;
    return w.Gerador.ArquivoFormatoXML;
}

// The text between <tag> and </tag> (or the empty form) of the first element named tag.
QString elemento(const QString &xml, const QString &tag)
{
    // Both searches want the bare tag, so an element written with attributes, such as det with its
    // nItem, counts as absent. An opening tag found anywhere wins over the empty form. The two
    // markers returned below keep a self-closed element and a missing one apart from an open and
    // close pair with nothing inside, which gives an empty string.
    const int i = xml.indexOf(QLatin1Char('<') + tag + QLatin1Char('>'));
    const int vazio = xml.indexOf(QLatin1Char('<') + tag + QStringLiteral("/>"));
    if (i < 0)
        return vazio >= 0 ? QStringLiteral("<vazio>") : QStringLiteral("<ausente>");
    const int f = xml.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), i);
    // The 2 stands for the angle brackets around the tag name. For <IE>123</IE> at position 0 the
    // text starts at 0 + 2 + 2 = 4, the closing tag is at 7, and the length is 7 - 0 - 2 - 2 = 3.
    return xml.mid(i + tag.size() + 2, f - i - tag.size() - 2);
}

// Appends an item with just enough product data for a table row to change one rule on top of it.
// The tax fields stay as a new item holds them, and rows rely on that.
TDetCollectionItem *item(TCFe &cfe)
{
    auto *d = cfe.Det.New();
    // Count is read after New, so it includes the new item and numbering starts at 1.
    d->nItem = cfe.Det.Count();
    d->Prod.cProd = QStringLiteral("1");
    d->Prod.xProd = QStringLiteral("Produto");
    d->Prod.CFOP = QStringLiteral("5102");
    d->Prod.uCom = QStringLiteral("UN");
    d->Prod.qCom = C("1");
    d->Prod.vUnCom = 1;
    return d;
}

} // namespace

// Pins the exact text of a document nobody filled: numbers are padded with zeros to their width,
// the empty signAC is self-closed, while the empty IE keeps an opening and a closing tag.
TEST(CFeEscrita, EmptyDocumentGivesTheBareSaleDataAndAlerts)
{
    TCFe cfe;
    bool ok = true;
    const QString xml = escrever(cfe, true, &ok);
    EXPECT_EQ(xml, "<CFe><infCFe versaoDadosEnt=\"0.00\"><ide><CNPJ>00000000000000</CNPJ><signAC/>"
                   "<numeroCaixa>000</numeroCaixa></ide><emit><CNPJ>00000000000000</CNPJ><IE></IE>"
                   "<indRatISSQN>S</indRatISSQN></emit><dest></dest><total><vCFeLei12741>0.00</vCFeLei12741>"
                   "</total><pgto></pgto></infCFe></CFe>");
    // The result reports the alerts, not a lack of text: the whole document above was still
    // written.
    EXPECT_FALSE(ok);
    const QByteArray gerado = cfe.GerarXML(true);
    EXPECT_TRUE(gerado.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe>"));
    // GerarXML also stores what it returns, declaration included, as the document's original XML.
    EXPECT_EQ(cfe.XMLOriginal(), gerado);
    cfeteste::ExigirXmlValido(gerado, QStringLiteral("cfe-vazio.xml"));
}

TEST(CFeEscrita, SaleDataHoldsOnlyWhatTheApplicationFills)
{
    TCFe cfe;
    cfeteste::PreencherConfiguracao(cfe);
    cfeteste::PreencherVenda(cfe);
    cfe.ide.nCFe = 123;                  // device fields stay out of the sale data
    cfe.Emit.xNome = QStringLiteral("Mercadinho");
    cfe.Pagto.vTroco = C("1");
    const QString xml = escrever(cfe, true);
    // The start of the text also shows the cleaning of values: the support data has dots and a
    // dash in the CPF, dots in the IE and an accent in the name, and none of them is written.
    // Register 1 becomes 001.
    EXPECT_TRUE(xml.startsWith("<CFe><infCFe versaoDadosEnt=\"0.07\"><ide><CNPJ>16716114000146</CNPJ>"
                               "<signAC>c2lnbkFDIGRvIHRlc3Rl</signAC><numeroCaixa>001</numeroCaixa></ide>"
                               "<emit><CNPJ>11222333000181</CNPJ><IE>111111111111</IE><indRatISSQN>N</indRatISSQN></emit>"
                               "<dest><CPF>11144477735</CPF><xNome>Jose da Silva</xNome></dest>"
                               "<det nItem=\"1\"><prod><cProd>7891</cProd>"))
        << xml.toStdString();
    // The brackets in these fragments matter. Without them vCFe would match vCFeLei12741, vItem
    // would match vItem12741, and xNome would match the customer's name, all of which belong in
    // the sale data.
    for (const char *fora : {"nCFe", "xNome>Mercadinho", "vProd", "<vItem>", "vTroco", "vCFe>", "ICMSTot", "cRegTrib>"})
        EXPECT_FALSE(xml.contains(QString::fromLatin1(fora))) << fora << "\n" << xml.toStdString();
    EXPECT_TRUE(xml.contains("<vUnCom>5.799</vUnCom><indRegra>T</indRegra>"));   // fuel: three places, truncation
    EXPECT_TRUE(xml.contains("<vUnCom>3.33</vUnCom><indRegra>A</indRegra>"));
    // The item was filled with 5.102; the dot is dropped.
    EXPECT_TRUE(xml.contains("<CFOP>5102</CFOP>"));
    EXPECT_TRUE(xml.contains("<DescAcrEntr><vDescSubtot>1.00</vDescSubtot></DescAcrEntr>"));
    // The closing pgto straight after the last payment shows that nothing, vTroco included,
    // follows the payments.
    EXPECT_TRUE(xml.contains("<MP><cMP>03</cMP><vMP>30.00</vMP><cAdmC>999</cAdmC></MP></pgto>"));
    // the remark keeps its blanks; the other texts lose runs of them
    EXPECT_TRUE(xml.contains("<infCpl>Obrigado  pela   preferencia</infCpl>"));
    cfeteste::ExigirXmlValido(cfe.GerarXML(true), QStringLiteral("cfe-dados-venda.xml"));
}

// Each row changes one thing on a configured document and compares the content of a single
// element. A new rule needs a row with the form to write, the tag, and the exact text or one of
// the markers of elemento.
TEST(CFeEscrita, FieldRulesTable)
{
    struct Caso {
        const char *nome;
        std::function<void(TCFe &)> preparar;
        bool apenasAplicacao;
        const char *tag, *esperado;
    } casos[] = {
        {"CPF of 11 digits", [](TCFe &c) { c.Dest.CNPJCPF = "11144477735"; }, true, "dest", "<CPF>11144477735</CPF>"},
        {"12 digits become a CNPJ", [](TCFe &c) { c.Dest.CNPJCPF = "112223330001"; }, true, "dest",
         "<CNPJ>00112223330001</CNPJ>"},
        {"no customer leaves dest empty", [](TCFe &) {}, true, "dest", ""},
        {"IE of three digits", [](TCFe &c) { c.Emit.IE = "123"; }, true, "IE", "123"},
        {"IE without digits", [](TCFe &c) { c.Emit.IE = "ISENTO"; }, true, "IE", ""},
        {"one-digit number padded", [](TCFe &c) { c.Emit.EnderEmit.nro = "7"; }, false, "nro", "007"},
        {"number with letters unchanged", [](TCFe &c) { c.Emit.EnderEmit.nro = "7A"; }, false, "nro", "7A"},
        {"number not padded when asked", [](TCFe &c) { c.AjustarTagNro = false; c.Emit.EnderEmit.nro = "7"; }, false,
         "nro", "7"},
        {"IM brings cRegTribISSQN", [](TCFe &c) { c.Emit.IM = "123"; c.Emit.cRegTribISSQN = RTISSMEI; }, true,
         "cRegTribISSQN", "5"},
        {"no IM, no cRegTribISSQN", [](TCFe &c) { c.Emit.cRegTribISSQN = RTISSMEI; }, true, "cRegTribISSQN",
         "<ausente>"},
        {"versions and key in the full form", [](TCFe &c) { c.ide.nCFe = 42; }, false, "nCFe", "000042"},
        {"zero change written in the full form", [](TCFe &) {}, false, "vTroco", "0.00"},
        {"CEST left out before 0.08", [](TCFe &c) { item(c)->Prod.CEST = "1234567"; }, true, "CEST", "<ausente>"},
        {"CEST from 0.08", [](TCFe &c) { c.infCFe.versaoDadosEnt = C("0.08"); item(c)->Prod.CEST = "1234567"; }, true,
         "CEST", "1234567"},
        {"ISSQN rate padded to six", [](TCFe &c) {
             // A cNatOp above zero turns the item into a service item, which is why the later rows
             // set nothing else to lose the ICMS group.
             auto *d = item(c);
             d->Imposto.ISSQN.cNatOp = 1;
             d->Imposto.ISSQN.vAliq = C("5");
         }, true, "vAliq", "005.00"},
        {"service item without ISSQN values has no tax group", [](TCFe &c) { item(c)->Imposto.ISSQN.cNatOp = 1; },
         true, "ISSQN", "<ausente>"},
        {"service item has no ICMS", [](TCFe &c) { item(c)->Imposto.ISSQN.cNatOp = 1; }, true, "ICMS", "<ausente>"},
        {"normal regime CST 10 gives an empty ICMS", [](TCFe &c) {
             // This must replace the regime from the common configuration, which is Simples
             // Nacional; the CST groups tested here belong to the normal regime.
             c.Emit.cRegTrib = RTRegimeNormal;
             item(c)->Imposto.ICMS.CST = cst10;
         }, true, "ICMS", ""},
        {"normal regime CST 00 with its rate", [](TCFe &c) {
             c.Emit.cRegTrib = RTRegimeNormal;
             // CST is left as a new item has it, and comes out as 00 with origin 0.
             item(c)->Imposto.ICMS.pICMS = C("18");
         }, true, "ICMS", "<ICMS00><Orig>0</Orig><CST>00</CST><pICMS>18.00</pICMS></ICMS00>"},
        {"PIS CST 50 with a quantity in its quantity form", [](TCFe &c) {
             auto *d = item(c);
             d->Imposto.PIS.CST = pis50;
             // A quantity moves CST 50 to the PISOutr group, where quantity and unit rate take
             // four decimals: 2 becomes 2.0000 and 0.5 becomes 0.5000.
             d->Imposto.PIS.qBCProd = C("2");
             d->Imposto.PIS.vAliqProd = C("0.5");
         }, true, "PIS", "<PISOutr><CST>50</CST><qBCProd>2.0000</qBCProd><vAliqProd>0.5000</vAliqProd></PISOutr>"},
        {"PIS ST zero value still written in the full form", [](TCFe &c) { item(c)->Imposto.PISST.vBc = C("1"); },
         false, "PISST", "<vBC>1.00</vBC><vPIS>0.00</vPIS>"},
        {"COFINS ST zero value left out", [](TCFe &c) { item(c)->Imposto.COFINSST.vBC = C("1"); }, false, "COFINSST",
         "<vBC>1.00</vBC>"},
        {"a unit value of whole cents keeps two decimals", [](TCFe &c) { item(c)->Prod.vUnCom = 10; }, true, "vUnCom", "10.00"},
        {"a unit value with a third decimal keeps it", [](TCFe &c) { item(c)->Prod.vUnCom = 3.337; }, true, "vUnCom", "3.337"},
        {"a fuel's unit value has three decimals", [](TCFe &c) {
             auto *d = item(c);
             d->Prod.EhCombustivel = true;
             // Two decimals would be enough for 5.79, but the fuel flag forces a third, giving
             // 5.790. The whole-cent value of the ordinary item above stays at 10.00.
             d->Prod.vUnCom = 5.79;
         }, true, "vUnCom", "5.790"},
        {"ICMSTot only when a value is above zero", [](TCFe &) {}, false, "ICMSTot", "<ausente>"},
        {"infAdic with remarks but no infCpl is empty in the sale data", [](TCFe &c) {
             c.InfAdic.obsFisco.New()->xCampo = "x";
         }, true, "infAdic", ""},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        TCFe cfe;
        // The configuration goes in before the row's own change, so a row can override the version
        // or the regime. A fresh document for each row keeps one row's data out of the next.
        cfeteste::PreencherConfiguracao(cfe);
        k.preparar(cfe);
        EXPECT_EQ(elemento(escrever(cfe, k.apenasAplicacao), QString::fromLatin1(k.tag)), QString::fromUtf8(k.esperado));
        cfeteste::ExigirXmlValido(cfe.GerarXML(k.apenasAplicacao), QStringLiteral("cfe-regra-%1.xml")
                                                                         .arg(QString::fromLatin1(k.tag)));
    }
}

// A broken rule makes GerarXml return false and leaves a message in the list, yet the text is
// complete to its last tag. Code that needs a clean document has to look at the result, because
// the text alone does not tell.
TEST(CFeEscrita, AlertsDoNotStopTheDocument)
{
    struct Caso {
        const char *nome;
        std::function<void(TCFe &)> preparar;
        const char *alerta;
    } casos[] = {
        {"501 items", [](TCFe &c) { for (int i = 0; i < 501; ++i) item(c); },
         "Número de ocorrências maior que o máximo permitido - Máximo 500"},
        {"11 payments", [](TCFe &c) { for (int i = 0; i < 11; ++i) c.Pagto.New()->vMP = C("1"); },
         "Número de ocorrências maior que o máximo permitido - Máximo 10"},
        {"PIS value and quantity together", [](TCFe &c) {
             auto *d = item(c);
             d->Imposto.PIS.CST = pis99;
             // One field from each pair is enough for the conflict: here the base with the
             // quantity, and in the COFINS row the percentage with the unit rate.
             d->Imposto.PIS.vBC = C("1");
             d->Imposto.PIS.qBCProd = C("1");
         }, "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"},
        {"COFINS value and quantity together", [](TCFe &c) {
             auto *d = item(c);
             d->Imposto.COFINS.CST = cof99;
             d->Imposto.COFINS.pCOFINS = C("1");
             d->Imposto.COFINS.vAliqProd = C("1");
         }, "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"},
        {"delivery state", [](TCFe &c) { c.Entrega.xLgr = "Rua"; c.Entrega.UF = "XX"; }, "Conteúdo inválido"},
        {"remark field over 20", [](TCFe &c) {
             // The configured 0.07 does not write the document-level remarks, so their length
             // would not be checked. The name below has 29 characters against a limit of 20.
             c.infCFe.versaoDadosEnt = C("0.08");
             auto *o = c.obsFisco.New();
             o->xCampo = "um campo de nome longo demais";
             o->xTexto = "t";
         }, "Tamanho maior que o máximo permitido"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        TCFe cfe;
        cfeteste::PreencherConfiguracao(cfe);
        k.preparar(cfe);
        bool ok = true;
        QStringList alertas;
        const QString xml = escrever(cfe, false, &ok, &alertas);
        EXPECT_FALSE(ok);
        // The messages are joined and searched, so the expected one may stand anywhere among
        // others.
        EXPECT_TRUE(alertas.join('\n').contains(QString::fromUtf8(k.alerta))) << alertas.join('\n').toStdString();
        EXPECT_TRUE(xml.endsWith("</CFe>"));
    }
    TCFe cfe;
    for (int i = 0; i < 501; ++i)
        item(cfe);
    // Items beyond the maximum of 500 are written too, not cut off. The search text includes the
    // attribute because det is not written as a bare tag.
    EXPECT_EQ(escrever(cfe, true).count("<det nItem="), 501);
}

TEST(CFeEscrita, RemarksByVersionAndAttributesEscaped)
{
    for (const char *versao : {"0.07", "0.08"}) {
        SCOPED_TRACE(versao);
        TCFe cfe;
        cfeteste::PreencherConfiguracao(cfe, versao);
        auto *d = item(cfe);
        auto *od = d->Prod.obsFiscoDet.New();
        od->xCampoDet = QStringLiteral("A&B \"x\" <y>");
        od->xTextoDet = QStringLiteral("t");
        // Both lists get the same field name but different texts, so the output shows which of
        // them was written.
        for (TobsFiscoCollection *l : {&cfe.InfAdic.obsFisco, &cfe.obsFisco}) {
            auto *o = l->New();
            o->xCampo = QStringLiteral("A&B");
            o->xTexto = l == &cfe.obsFisco ? QStringLiteral("documento") : QStringLiteral("infAdic");
        }
        const QString xml = escrever(cfe, false);
        EXPECT_TRUE(xml.contains("<obsFiscoDet xCampoDet=\"A&amp;B &quot;x&quot; &lt;y&gt;\"><xTextoDet>t</xTextoDet>"));
        // Wrapping the version in a QByteArray compares the characters; two plain char pointers
        // would compare addresses.
        const bool v7 = QByteArray(versao) == "0.07";
        // Comparing with v7 checks presence in one version and absence in the other: 0.07 takes
        // the infAdic list, 0.08 the document's list after infAdic.
        EXPECT_EQ(xml.contains("<obsFisco xCampo=\"A&amp;B\"><xTexto>infAdic</xTexto></obsFisco></infAdic>"), v7);
        EXPECT_EQ(xml.contains("</infAdic><obsFisco xCampo=\"A&amp;B\"><xTexto>documento</xTexto></obsFisco></infCFe>"),
                  !v7);
        // The blank at the end of the search text keeps obsFiscoDet, the item's remark, from
        // matching.
        EXPECT_FALSE(escrever(cfe, true).contains("<obsFisco "));   // remarks are the device's
        cfeteste::ExigirXmlValido(cfe.GerarXML(false), QStringLiteral("cfe-observacoes-%1.xml").arg(versao));
    }
}

TEST(CFeEscrita, SignatureFollowsTheTagPolicy)
{
    struct Caso {
        TfisTagAssinatura politica;
        bool assinado, escrita;
    } casos[] = {
        {taSomenteSeAssinada, true, true}, {taSomenteSeAssinada, false, false}, {taNunca, true, false},
        {taSempre, false, true}, {taSomenteParaNaoAssinada, false, true}, {taSomenteParaNaoAssinada, true, false},
    };
    for (const Caso &k : casos) {
        // The trace packs both inputs into one number: the policy in the tens and the signed flag
        // in the units.
        SCOPED_TRACE(int(k.politica) * 10 + k.assinado);
        TCFe cfe;
        cfe.infCFe.ID = QStringLiteral("35240111222333000181599001234560000011234567");
        if (k.assinado) {
            cfe.signature.DigestValue = QStringLiteral("ZGln");
            cfe.signature.SignatureValue = QStringLiteral("c2ln");
            cfe.signature.X509Certificate = QStringLiteral("Y2VydA==");
        }
        // escrever has no parameter for the signature policy, so the writer is set up here.
        TCFeW w(cfe);
        w.Opcoes.GerarTagAssinatura = k.politica;
        w.GerarXml(false);
        const QString xml = w.Gerador.ArquivoFormatoXML;
        EXPECT_EQ(xml.contains("</infCFe><Signature"), k.escrita);
        if (k.escrita) {
            // The document's signature.URI was not filled, so the reference comes from the key
            // with CFe put before it, in signed and unsigned documents alike.
            EXPECT_TRUE(xml.contains("URI=\"#CFe35240111222333000181599001234560000011234567\""));
        }
    }
}
