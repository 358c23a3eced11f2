// Event documents and the authority's event replies read back into the event model.

#include "MensagensTeste.h"
#include "nfe/EnvEventoNFe.h"
#include "nfe/RetEnvEventoNFe.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace msgteste;

namespace {

// A cancellation by an author with a CPF, as filed after registration.
const QString kProcCanc = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\">"
    "<infEvento Id=\"ID1101113524030001234567890955920000000051112345678601\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb>"
    "<CPF>12345678909</CPF><chNFe>35240300012345678909559200000000511123456786</chNFe>"
    "<dhEvento>2024-03-16T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
    "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
    "<nProt>135240000000051</nProt><xJust>Venda desfeita &amp; mercadoria devolvida</xJust></detEvento></infEvento>"
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
    "<Reference URI=\"#ID1101113524030001234567890955920000000051112345678601\"><Transforms>"
    "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
    "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
    "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>ZGlnZXN0</DigestValue>"
    "</Reference></SignedInfo><SignatureValue>YXNzaW5hdHVyYQ==</SignatureValue><KeyInfo><X509Data>"
    "<X509Certificate>Y2VydGlmaWNhZG8=</X509Certificate></X509Data></KeyInfo></Signature></evento>"
    "<retEvento versao=\"1.00\"><infEvento Id=\"ID135240000000099\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
    "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
    "<chNFe>35240300012345678909559200000000511123456786</chNFe><tpEvento>110111</tpEvento>"
    "<xEvento>Cancelamento registrado</xEvento><nSeqEvento>1</nSeqEvento><CPFDest>98765432100</CPFDest>"
    "<emailDest>cliente@example.com</emailDest><dhRegEvento>2024-03-16T09:00:02-03:00</dhRegEvento>"
    "<nProt>135240000000099</nProt></infEvento></retEvento></procEventoNFe>");

} // namespace

// The same text is read once from a string and once from a file, and both objects then pass
// through one set of checks, so the two ways in must fill the model alike.
TEST(EventoNFeLeituraTest, EventDocumentFillsTheEventItsSignatureAndItsAnswer)
{
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("evento.xml"));
    {
        // The inner braces matter: the QFile closes at their end and its buffered bytes reach the
        // disk. Without them LerXML would open the file by name while the text could still sit in
        // the writer's buffer.
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kProcCanc.toUtf8());
    }
    TEventoNFe deTexto, deArquivo;
    ASSERT_TRUE(deTexto.LerXMLFromString(kProcCanc));
    ASSERT_TRUE(deArquivo.LerXML(arquivo));
    // Pointers, so that the loop checks the two objects themselves. The element count is asserted
    // first because Evento[0] is read right after it.
    for (TEventoNFe *ev : {&deTexto, &deArquivo}) {
        ASSERT_EQ(ev->Evento.Count(), 1);
        const TInfEventoCollectionItem &item = ev->Evento[0];
        // The item keeps the whole text it was read from, XML declaration and outer procEventoNFe
        // included, not just the evento part.
        EXPECT_EQ(item.XML, kProcCanc);
        const TInfEvento &e = item.InfEvento;
        EXPECT_EQ(e.id, QStringLiteral("ID1101113524030001234567890955920000000051112345678601"));
        EXPECT_EQ(e.cOrgao(), 35);
        EXPECT_EQ(e.tpAmb, taHomologacao);
        // The document carries a CPF and no CNPJ. The one field takes either, so code that reads
        // it must tell them apart by length: 11 digits here, 14 for a CNPJ.
        EXPECT_EQ(e.CNPJ, QStringLiteral("12345678909"));
        EXPECT_EQ(e.chNFe, kChaveSerie920);
        EXPECT_EQ(e.dhEvento, dh(2024, 3, 16, 9, 0, 0));
        EXPECT_EQ(e.tpEvento, teCancelamento);
        EXPECT_EQ(e.nSeqEvento, 1);
        // The event version loses its trailing zeros on reading: "1.00" becomes "1", and the
        // "1.10" of the EPEC further down becomes "1.1". Compare it with the short form, not with
        // the text of the XML.
        EXPECT_EQ(e.versaoEvento, QStringLiteral("1"));
        EXPECT_EQ(e.detEvento.descEvento, QStringLiteral("Cancelamento"));
        // This is the protocol of the note's authorization, ending in 051. The answer below has
        // its own nProt, ending in 099, so a mix-up between the two parts would show.
        EXPECT_EQ(e.detEvento.nProt, QStringLiteral("135240000000051"));
        // The entity in the XML, &amp;, comes back as a plain "&"; the model holds unescaped text.
        EXPECT_EQ(e.detEvento.xJust, QStringLiteral("Venda desfeita & mercadoria devolvida"));
        // no condition of use in a cancellation: the write accessor stores the standard text
        EXPECT_EQ(e.detEvento.xCondUso(), TDetEvento::CondicaoDeUsoCCe());
        // The reference keeps its leading "#": it is the Id checked above with that sign in front,
        // which is how an XML signature points at the element it covers.
        EXPECT_EQ(item.signature.URI, QStringLiteral("#ID1101113524030001234567890955920000000051112345678601"));
        EXPECT_EQ(item.signature.DigestValue, QStringLiteral("ZGlnZXN0"));
        EXPECT_EQ(item.signature.SignatureValue, QStringLiteral("YXNzaW5hdHVyYQ=="));
        EXPECT_EQ(item.signature.X509Certificate, QStringLiteral("Y2VydGlmaWNhZG8="));
        // Event and answer both hold an infEvento with tpAmb, cOrgao, chNFe, tpEvento and
        // nSeqEvento. The answer must be filled from the one under retEvento, which the differing
        // Id and protocol values make visible.
        const TRetInfEvento &r = item.RetInfEvento;
        EXPECT_EQ(r.Id, QStringLiteral("ID135240000000099"));
        EXPECT_EQ(r.tpAmb, taHomologacao);
        EXPECT_EQ(r.verAplic, QStringLiteral("SP_EVENTOS_PL_100"));
        EXPECT_EQ(r.cOrgao, 35);
        EXPECT_EQ(r.cStat, 135);
        EXPECT_EQ(r.xMotivo, QStringLiteral("Evento registrado e vinculado a NF-e"));
        EXPECT_EQ(r.chNFe, kChaveSerie920);
        EXPECT_EQ(r.tpEvento, teCancelamento);
        EXPECT_EQ(r.xEvento, QStringLiteral("Cancelamento registrado"));
        EXPECT_EQ(r.nSeqEvento, 1);
        // As with the author, a CPF in the answer (CPFDest) lands in the field named for the CNPJ.
        EXPECT_EQ(r.CNPJDest, QStringLiteral("98765432100"));
        EXPECT_EQ(r.emailDest, QStringLiteral("cliente@example.com"));
        EXPECT_EQ(r.dhRegEvento, dh(2024, 3, 16, 9, 0, 2));
        EXPECT_EQ(r.nProt, QStringLiteral("135240000000099"));
        // The answer keeps only its own infEvento element, tags included. Checking the Id in the
        // opening tag rules out the event's infEvento, which comes earlier in the document.
        EXPECT_TRUE(r.XML.startsWith(QStringLiteral("<infEvento Id=\"ID135240000000099\">")));
        EXPECT_TRUE(r.XML.endsWith(QStringLiteral("</infEvento>")));
    }
    // a second document is appended after the first
    ASSERT_TRUE(deTexto.LerXMLFromString(kProcCanc));
    // Reading does not empty the collection first. Code that reuses one object for another
    // document has to clear Evento itself, or index 0 still gives the older event.
    EXPECT_EQ(deTexto.Evento.Count(), 2);

    // A file that does not exist is reported by a false return, not by an exception.
    TEventoNFe ausente;
    EXPECT_FALSE(ausente.LerXML(dir.filePath(QStringLiteral("nao-existe.xml"))));
}

// Three answers with different statuses, keys and optional fields are read from one text, then
// compared by position with a table, so a value carried over from a neighbouring answer fails the
// comparison.
TEST(EventoNFeLeituraTest, BareBatchReplyGivesOneAnswerPerEventInOrder)
{
    // The second and third keys are used twice on purpose: as pending keys (chNFePend) inside the
    // first answer and as the chNFe of the second and third answers.
    const QString resposta = QStringLiteral(
        "<retEnvEvento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>7</idLote><tpAmb>2</tpAmb>"
        "<verAplic>AN_EVENTOS_1.0</verAplic><cOrgao>91</cOrgao><cStat>128</cStat>"
        "<xMotivo>Lote de evento processado</xMotivo>"
        "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>AN_EVENTOS_1.0</verAplic><cOrgao>91</cOrgao>"
        "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>%1</chNFe>"
        "<tpEvento>210210</tpEvento><xEvento>Ciencia da Operacao</xEvento><nSeqEvento>1</nSeqEvento>"
        "<CNPJDest>11222333000181</CNPJDest><dhRegEvento>2024-03-17T14:00:00-03:00</dhRegEvento>"
        "<nProt>891240000000001</nProt><chNFePend>%2</chNFePend><chNFePend>%3</chNFePend></infEvento></retEvento>"
        "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><cOrgao>91</cOrgao><cStat>573</cStat>"
        "<xMotivo>Rejeicao: Duplicidade de Evento</xMotivo><chNFe>%2</chNFe><tpEvento>210210</tpEvento>"
        "<nSeqEvento>1</nSeqEvento></infEvento></retEvento>"
        "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><cOrgao>91</cOrgao><cStat>136</cStat>"
        "<xMotivo>Evento registrado, mas nao vinculado a NF-e</xMotivo><chNFe>%3</chNFe><tpEvento>210200</tpEvento>"
        "<nSeqEvento>1</nSeqEvento><CPFDest>12345678909</CPFDest><dhRegEvento>2024-03-17T14:00:01-03:00</dhRegEvento>"
        "<nProt>891240000000002</nProt></infEvento></retEvento></retEnvEvento>")
                                 .arg(kChaveNFe, kChaveNFe2, kChaveNFCe);
    TRetEventoNFe r;
    // The reply is handed over by setting the reader's text; LerXml then parses what is there.
    r.Leitor.Arquivo = resposta;
    ASSERT_TRUE(r.LerXml());
    // The version of the reply stays as written, "1.00", unlike the event version, which is
    // shortened.
    EXPECT_EQ(r.versao, QStringLiteral("1.00"));
    EXPECT_EQ(r.idLote, 7);
    EXPECT_EQ(r.tpAmb, taHomologacao);
    EXPECT_EQ(r.verAplic, QStringLiteral("AN_EVENTOS_1.0"));
    EXPECT_EQ(r.cOrgao, 91);
    // This is the status of the batch, separate from those of its events: the batch is processed
    // (128) although its second event is refused (573), and LerXml still returns true.
    EXPECT_EQ(r.cStat, 128);
    EXPECT_EQ(r.xMotivo, QStringLiteral("Lote de evento processado"));
    EXPECT_EQ(r.InfEvento.chNFe, QString());   // no event part in a bare reply
    // Asserted, since the loop below indexes three items without a further check.
    ASSERT_EQ(r.retEvento.Count(), 3);
    struct Esperado {
        int cStat;
        QString chave;
        TfisTpEvento tipo;
        QString dest, nProt;
        QStringList pendentes;
    };
    // The second row expects empty strings and an empty list: its answer has no recipient,
    // protocol or pending keys, and nothing from the first answer may remain there. In the third
    // row a CPF fills dest.
    const Esperado esperados[] = {
        {135, kChaveNFe, teManifDestCiencia, "11222333000181", "891240000000001", {kChaveNFe2, kChaveNFCe}},
        {573, kChaveNFe2, teManifDestCiencia, "", "", {}},
        {136, kChaveNFCe, teManifDestConfirmacao, "12345678909", "891240000000002", {}},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TRetInfEvento &a = r.retEvento[i].RetInfEvento;
        EXPECT_EQ(a.cStat, esperados[i].cStat);
        EXPECT_EQ(a.chNFe, esperados[i].chave);
        EXPECT_EQ(a.tpEvento, esperados[i].tipo);
        EXPECT_EQ(a.CNPJDest, esperados[i].dest);
        EXPECT_EQ(a.nProt, esperados[i].nProt);
        EXPECT_EQ(a.cOrgao, 91);
        // The pending keys are gathered into a plain list so that one comparison covers their
        // number, their values and their order.
        QStringList pendentes;
        for (const TRetchNFePendCollectionItem &p : a.chNFePend)
            pendentes << p.ChavePend;
        EXPECT_EQ(pendentes, esperados[i].pendentes);
        // The tags are part of the searched text because a bare key is not enough: the second key
        // also stands in the first answer, as a chNFePend.
        EXPECT_TRUE(a.XML.contains(QStringLiteral("<chNFe>") + esperados[i].chave + QStringLiteral("</chNFe>")));
    }
}

TEST(EventoNFeLeituraTest, DetailOfAnEpecWithRecipientAndValues)
{
    // read only (the system never writes one); no organ code: the key's state stands in
    const QString epec = QStringLiteral(
        "<evento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infEvento Id=\"ID110140%1\">"
        "<tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>%2</chNFe><dhEvento>2024-03-18T20:15:00-03:00</dhEvento>"
        "<tpEvento>110140</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.10</verEvento><detEvento versao=\"1.00\">"
        "<descEvento>EPEC</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>MAVO 5.0</verAplic>"
        "<dhEmi>2024-03-18T20:10:00-03:00</dhEmi><tpNF>1</tpNF><IE>110042490114</IE><dest><UF>RJ</UF>"
        "<CPF>12345678909</CPF><IE>ISENTO</IE><vNF>1234.56</vNF><vICMS>222,22</vICMS><vST>0.00</vST></dest>"
        "</detEvento></infEvento></evento>")
                             .arg(kChaveNFe + QStringLiteral("01"), kChaveNFe);
    // One evento element without the procEventoNFe wrapper is accepted as a document of its own.
    TEventoNFe ev;
    ASSERT_TRUE(ev.LerXMLFromString(epec));
    const TInfEvento &e = ev.Evento[0].InfEvento;
    EXPECT_EQ(e.cOrgao(), 35);
    EXPECT_EQ(e.tpAmb, taProducao);
    EXPECT_EQ(e.tpEvento, teEPECNFe);
    EXPECT_EQ(e.versaoEvento, QStringLiteral("1.1"));
    const TDetEvento &d = e.detEvento;
    EXPECT_EQ(d.cOrgaoAutor, 35);
    EXPECT_EQ(d.tpAutor, taEmpresaEmitente);
    EXPECT_EQ(d.verAplic, QStringLiteral("MAVO 5.0"));
    EXPECT_EQ(d.dhEmi, dh(2024, 3, 18, 20, 10, 0));
    EXPECT_EQ(d.tpNF, tnSaida);
    // IE occurs twice, in the detail and inside dest. This one must keep the issuer's number and
    // not be overwritten by the "ISENTO" that follows in dest.
    EXPECT_EQ(d.IE, QStringLiteral("110042490114"));
    EXPECT_EQ(d.dest.UF, QStringLiteral("RJ"));
    EXPECT_EQ(d.dest.CNPJCPF, QStringLiteral("12345678909"));
    EXPECT_EQ(d.dest.IE, QStringLiteral("ISENTO"));
    // In the XML the three values stand inside dest, but the model keeps them on the detail
    // itself.
    EXPECT_EQ(d.vNF, Currency::parse(QStringLiteral("1234.56")));
    // The text has a decimal comma, "222,22", and must give the same amount as "222.22".
    EXPECT_EQ(d.vICMS, Currency::parse(QStringLiteral("222.22")));
    EXPECT_EQ(d.vST, Currency());
    // an event document without any answer: the answer part stays empty
    EXPECT_EQ(ev.Evento[0].RetInfEvento.cStat, 0);
}
