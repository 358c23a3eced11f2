// The web-service replies read into plain properties, from texts written after the published
// layouts; bad replies give false (or 0) and never raise.

#include "MensagensTeste.h"
#include "nfe/RetConsReciDFe.h"
#include "nfe/RetConsSitNFe.h"
#include "nfe/RetConsStatServ.h"
#include "nfe/RetEnvNFe.h"
#include "nfe/RetInutNFe.h"
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>

using namespace msgteste;

namespace {

// The accents are written as numeric character references and the ampersand as an entity, so the
// test can see that the reader decodes both. The bad-reply test edits this text by searching for
// its March date and its cStat, so keep those in this form.
const QString kStatus = QStringLiteral(
    "<retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
    "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat><xMotivo>Servi&#231;o em Opera&#231;&#227;o</xMotivo>"
    "<cUF>35</cUF><dhRecbto>2024-03-15T10:30:01-03:00</dhRecbto><tMed>2</tMed>"
    "<dhRetorno>2024-03-15T11:00:00-03:00</dhRetorno><xObs>Ambiente de testes &amp; homologa&#231;&#227;o</xObs>"
    "</retConsStatServ>");

// Builds one protocol. The protocol number fills %1 in two places, the Id and nProt. The
// two-argument arg replaces %1 and %2 together, and each later arg takes the lowest mark left, so
// the calls must stay in this order: %3 is the code and %4 the reason.
QString protocolo(const QString &chave, const QString &nProt, int cStat, const QString &xMotivo)
{
    return QStringLiteral("<protNFe versao=\"4.00\"><infProt Id=\"ID%1\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4"
                          "</verAplic><chNFe>%2</chNFe><dhRecbto>2024-03-15T10:30:04-03:00</dhRecbto><nProt>%1</nProt>"
                          "<digVal>vFL68WETQ+mvj1aJAMDx+oVi928=</digVal><cStat>%3</cStat><xMotivo>%4</xMotivo>"
                          "</infProt></protNFe>")
        .arg(nProt, chave)
        .arg(cStat)
        .arg(xMotivo);
}

// Both protocols are included whatever the code is, so replies with 104 and 105 differ in cStat
// alone. The arg call applies to the head before the protocols are appended, hence their texts are
// not searched for marks.
QString recibo(int cStat)
{
    return QStringLiteral("<retConsReciNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                          "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><nRec>351000000012345</nRec>"
                          "<cStat>%1</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
                          "<dhRecbto>2024-03-15T10:30:05-03:00</dhRecbto><cMsg>200</cMsg><xMsg>Aviso da SEFAZ</xMsg>")
               .arg(cStat) +
           protocolo(kChaveNFe, QStringLiteral("135240000000001"), 100, QStringLiteral("Autorizado o uso da NF-e")) +
           protocolo(kChaveNFe2, QStringLiteral("135240000000002"), 302,
                     QStringLiteral("Uso Denegado: Irregularidade fiscal do destinatario")) +
           QStringLiteral("</retConsReciNFe>");
}

// An event document as the authority files it: the signed event and its answer.
QString procEvento(const QString &chave, const QString &tpEvento, int seq, const QString &detalhe, int cStat,
                   const QString &nProt)
{
    // The sequence is padded to two digits with zeros, so type 110111 with sequence 1 ends in 01,
    // the same form as in the requests.
    const QString id = QStringLiteral("ID") + tpEvento + chave + QStringLiteral("%1").arg(seq, 2, 10, QLatin1Char('0'));
    // The marks are filled in ascending order: id, key and type as %1 to %3, the sequence as %4,
    // detail and protocol number as %5 and %6, the code as %7. The id serves both infEvento and
    // the signature's Reference, which must agree. Event and answer each have an infEvento with
    // key, type and sequence, so a reader has to keep the two apart.
    return QStringLiteral(
               "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\">"
               "<infEvento Id=\"%1\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ>"
               "<chNFe>%2</chNFe><dhEvento>2024-03-16T09:00:00-03:00</dhEvento><tpEvento>%3</tpEvento>"
               "<nSeqEvento>%4</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">%5</detEvento>"
               "</infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
               "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
               "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#%1\">"
               "<Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
               "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
               "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>ZGlnZXN0</DigestValue>"
               "</Reference></SignedInfo><SignatureValue>YXNzaW5hdHVyYQ==</SignatureValue><KeyInfo><X509Data>"
               "<X509Certificate>Y2VydGlmaWNhZG8=</X509Certificate></X509Data></KeyInfo></Signature></evento>"
               "<retEvento versao=\"1.00\"><infEvento Id=\"ID%6\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
               "<cOrgao>35</cOrgao><cStat>%7</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
               "<chNFe>%2</chNFe><tpEvento>%3</tpEvento><xEvento>Registrado</xEvento><nSeqEvento>%4</nSeqEvento>"
               "<dhRegEvento>2024-03-16T09:00:02-03:00</dhRegEvento><nProt>%6</nProt></infEvento></retEvento>"
               "</procEventoNFe>")
        .arg(id, chave, tpEvento)
        .arg(seq)
        .arg(detalhe, nProt)
        .arg(cStat);
}

// The nProt here is that of the note's authorisation, 135240000000001. The event's own number is
// given to procEvento separately, so a test can tell if the reader mixes them up.
const QString kDetCanc = QStringLiteral("<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
                                        "<xJust>Cancelamento por erro de digitacao</xJust>");
const QString kDetCCe = QStringLiteral("<descEvento>Carta de Correcao</descEvento>"
                                       "<xCorrecao>Corrige o endereco de entrega</xCorrecao>");

// The body is appended after the marks are filled and is not matched to the code. A caller can
// thus pair any cStat with any groups, as the test for an unknown note does.
QString situacao(int cStat, const QString &corpo)
{
    return QStringLiteral("<retConsSitNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
                          "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>%1</cStat><xMotivo>Situacao</xMotivo>"
                          "<cUF>35</cUF><dhRecbto>2024-03-16T10:00:00-03:00</dhRecbto><chNFe>%2</chNFe>")
               .arg(cStat)
               .arg(kChaveNFe) +
           corpo + QStringLiteral("</retConsSitNFe>");
}

// The older cancellation group carries its own cStat and nProt, and a dhRecbto without an offset.
// Its key is written out and has to equal kChaveNFe, against which it is compared.
const QString kInfCanc = QStringLiteral(
    "<retCancNFe versao=\"2.00\"><infCanc Id=\"ID135240000000009\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_006q</verAplic>"
    "<cStat>101</cStat><xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF>"
    "<chNFe>35240311222333000181550010000000771123456783</chNFe><dhRecbto>2024-03-16T08:00:00</dhRecbto>"
    "<nProt>135240000000009</nProt></infCanc></retCancNFe>");

} // namespace

TEST(MensagensRespostaTest, StatusAndBatchRepliesFieldByField)
{
    TRetConsStatServ s;
    s.Leitor.Arquivo = kStatus;
    // ASSERT ends the test here if the read fails, as the field checks would then just repeat the
    // same failure.
    ASSERT_TRUE(s.LerXml());
    EXPECT_EQ(s.versao, QStringLiteral("4.00"));
    EXPECT_EQ(s.tpAmb, taHomologacao);
    EXPECT_EQ(s.verAplic, QStringLiteral("SP_NFE_PL009_V4"));
    EXPECT_EQ(s.cStat, 107);
    EXPECT_EQ(s.xMotivo, QStringLiteral("Serviço em Operação"));
    EXPECT_EQ(s.cUF, 35);
    // The text has the offset -03:00, and dh is given the clock time as written, without
    // conversion to UTC.
    EXPECT_EQ(s.dhRecbto, dh(2024, 3, 15, 10, 30, 1));
    EXPECT_EQ(s.tMed, 2);
    EXPECT_EQ(s.dhRetorno, dh(2024, 3, 15, 11, 0, 0));
    EXPECT_EQ(s.xObs, QStringLiteral("Ambiente de testes & homologação"));

    // The answer to a sent batch. In the text dhRecbto stands beside infRec, not in it, but the
    // reader offers it as a property of infRec together with the receipt number and tMed.
    TretEnvNFe e;
    e.Leitor.Arquivo = QStringLiteral(
        "<retEnviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>1</tpAmb>"
        "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo>"
        "<cUF>35</cUF><dhRecbto>2024-03-15T10:30:01-03:00</dhRecbto><infRec><nRec>351000000012345</nRec>"
        "<tMed>3</tMed></infRec></retEnviNFe>");
    ASSERT_TRUE(e.LerXml());
    EXPECT_EQ(e.versao, QStringLiteral("4.00"));
    // The status reply above has tpAmb 2 and this one 1, so both environments are covered.
    EXPECT_EQ(e.tpAmb, taProducao);
    EXPECT_EQ(e.cStat, 103);
    EXPECT_EQ(e.xMotivo, QStringLiteral("Lote recebido com sucesso"));
    EXPECT_EQ(e.cUF, 35);
    EXPECT_EQ(e.infRec.nRec, QStringLiteral("351000000012345"));
    EXPECT_EQ(e.infRec.dhRecbto, dh(2024, 3, 15, 10, 30, 1));
    EXPECT_EQ(e.infRec.tMed, 3);
}

TEST(MensagensRespostaTest, ReceiptReplyReadsProtocolsOnlyForAProcessedBatch)
{
    TRetConsReciDFe r;
    r.Leitor.Arquivo = recibo(104);
    ASSERT_TRUE(r.LerXML());
    EXPECT_EQ(r.nRec, QStringLiteral("351000000012345"));
    EXPECT_EQ(r.cStat, 104);
    // cMsg and xMsg stand after the date and before the protocols; they are a notice apart from
    // cStat and xMotivo.
    EXPECT_EQ(r.cMsg, 200);
    EXPECT_EQ(r.xMsg, QStringLiteral("Aviso da SEFAZ"));
    // The count has to be certain before the items are indexed below, hence ASSERT.
    ASSERT_EQ(r.ProtDFe.Count(), 2);
    const TProtDFeCollectionItem &p1 = r.ProtDFe[0];
    EXPECT_EQ(p1.Id, QStringLiteral("ID135240000000001"));
    EXPECT_EQ(p1.tpAmb, taHomologacao);
    EXPECT_EQ(p1.chDFe, kChaveNFe);
    EXPECT_EQ(p1.dhRecbto, dh(2024, 3, 15, 10, 30, 4));
    EXPECT_EQ(p1.nProt, QStringLiteral("135240000000001"));
    EXPECT_EQ(p1.digVal, QStringLiteral("vFL68WETQ+mvj1aJAMDx+oVi928="));
    EXPECT_EQ(p1.cStat, 100);
    // The reader keeps the protocol element as text, and it must equal the source character for
    // character, with its own tags and attributes.
    EXPECT_EQ(p1.XMLprotDFe,
              protocolo(kChaveNFe, QStringLiteral("135240000000001"), 100, QStringLiteral("Autorizado o uso da NF-e")));
    EXPECT_EQ(r.ProtDFe[1].chDFe, kChaveNFe2);
    // A processed batch can hold notes with different outcomes: the batch says 104, the first note
    // 100 and this one 302. The code of the note itself has to be read from its protocol.
    EXPECT_EQ(r.ProtDFe[1].cStat, 302);
    EXPECT_EQ(r.ProtDFe[1].xMotivo, QStringLiteral("Uso Denegado: Irregularidade fiscal do destinatario"));

    TRetConsReciDFe emProcessamento;
    // The text still holds two protocols; with 105 the read succeeds but leaves the list empty, so
    // a true result alone doesn't mean that protocols are there.
    emProcessamento.Leitor.Arquivo = recibo(105);
    ASSERT_TRUE(emProcessamento.LerXML());
    EXPECT_EQ(emProcessamento.cStat, 105);
    EXPECT_EQ(emProcessamento.ProtDFe.Count(), 0);
}

TEST(MensagensRespostaTest, SituationReplyProtocolCancellationAndEventsByCode)
{
    const QString prot =
        protocolo(kChaveNFe, QStringLiteral("135240000000001"), 100, QStringLiteral("Autorizado o uso da NF-e"));
    // The two events share key and sequence; their ids differ by type. The answers are numbered 77
    // for the cancellation and 76 for the correction letter, which lets the checks below tell them
    // apart.
    const QString canc = procEvento(kChaveNFe, QStringLiteral("110111"), 1, kDetCanc, 135,
                                    QStringLiteral("135240000000077"));
    const QString cce = procEvento(kChaveNFe, QStringLiteral("110110"), 1, kDetCCe, 135,
                                   QStringLiteral("135240000000076"));

    // authorised: the protocol
    TRetConsSitNFe a;
    a.Leitor.Arquivo = situacao(100, prot);
    ASSERT_TRUE(a.LerXml());
    EXPECT_EQ(a.chNFe, kChaveNFe);
    // The reply's date is the 16th and the protocol's, checked further down, the 15th, so a reader
    // that took one dhRecbto for the other would be noticed.
    EXPECT_EQ(a.dhRecbto, dh(2024, 3, 16, 10, 0, 0));
    EXPECT_EQ(a.XMLprotNFe, prot);
    EXPECT_EQ(a.protNFe.chNFe, kChaveNFe);
    EXPECT_EQ(a.protNFe.nProt, QStringLiteral("135240000000001"));
    EXPECT_EQ(a.protNFe.digVal, QStringLiteral("vFL68WETQ+mvj1aJAMDx+oVi928="));
    EXPECT_EQ(a.protNFe.cStat, 100);
    EXPECT_EQ(a.protNFe.dhRecbto, dh(2024, 3, 15, 10, 30, 4));
    // A cStat of 0 in the group means that the reply had no cancellation to read.
    EXPECT_EQ(a.retCancNFe.cStat, 0);
    EXPECT_EQ(a.procEventoNFe.Count(), 0);

    // unknown note: nothing of what else the text holds is read
    TRetConsSitNFe d;
    // Protocol and cancellation are put in although the code is 217, to prove that the code
    // decides what is read. The read itself still succeeds.
    d.Leitor.Arquivo = situacao(217, prot + kInfCanc);
    ASSERT_TRUE(d.LerXml());
    EXPECT_EQ(d.cStat, 217);
    EXPECT_EQ(d.XMLprotNFe, QString());
    EXPECT_EQ(d.protNFe.nProt, QString());
    EXPECT_EQ(d.retCancNFe.cStat, 0);
    EXPECT_EQ(d.retCancNFe.nProt, QString());

    // cancelled in the older layout: the cancellation group
    TRetConsSitNFe c;
    // The same body as for 217, now with 101: both the protocol and the cancellation group are
    // filled.
    c.Leitor.Arquivo = situacao(101, prot + kInfCanc);
    ASSERT_TRUE(c.LerXml());
    EXPECT_EQ(c.protNFe.nProt, QStringLiteral("135240000000001"));
    EXPECT_EQ(c.retCancNFe.cStat, 101);
    EXPECT_EQ(c.retCancNFe.xMotivo, QStringLiteral("Cancelamento de NF-e homologado"));
    EXPECT_EQ(c.retCancNFe.chNFE, kChaveNFe);
    EXPECT_EQ(c.retCancNFe.nProt, QStringLiteral("135240000000009"));
    // The source date has no offset, so the expected value comes from dhSemFuso and not from dh.
    EXPECT_EQ(c.retCancNFe.dhRecbto, dhSemFuso(2024, 3, 16, 8, 0, 0));

    // cancelled with events: every event document, in order, read as event and answer
    TRetConsSitNFe e;
    // The correction letter is placed before the cancellation, and the list must keep that order,
    // not sort by type or number.
    e.Leitor.Arquivo = situacao(101, prot + cce + canc);
    ASSERT_TRUE(e.LerXml());
    ASSERT_EQ(e.procEventoNFe.Count(), 2);
    const TRetEventoNFe &r1 = e.procEventoNFe[0].RetEventoNFe;
    const TRetEventoNFe &r2 = e.procEventoNFe[1].RetEventoNFe;
    // The text kept for an event is the whole procEventoNFe element, with event, signature and
    // answer.
    EXPECT_EQ(r1.XML, cce);
    EXPECT_EQ(r1.InfEvento.tpEvento, teCCe);
    EXPECT_EQ(r1.InfEvento.detEvento.xCorrecao, QStringLiteral("Corrige o endereco de entrega"));
    ASSERT_EQ(r1.retEvento.Count(), 1);
    EXPECT_EQ(r1.retEvento[0].RetInfEvento.nProt, QStringLiteral("135240000000076"));
    EXPECT_EQ(r2.XML, canc);
    EXPECT_EQ(r2.InfEvento.tpEvento, teCancelamento);
    // This is the number of the authorisation named in the cancellation, not 135240000000077,
    // which the answer gave to the event.
    EXPECT_EQ(r2.InfEvento.detEvento.nProt, QStringLiteral("135240000000001"));
    ASSERT_EQ(r2.retEvento.Count(), 1);
    EXPECT_EQ(r2.retEvento[0].RetInfEvento.tpEvento, teCancelamento);
    EXPECT_EQ(r2.retEvento[0].RetInfEvento.cStat, 135);
    EXPECT_EQ(r2.retEvento[0].RetInfEvento.dhRegEvento, dh(2024, 3, 16, 9, 0, 2));
    // the 4.00 layout has no cancellation group: its cStat stays 0
    EXPECT_EQ(e.retCancNFe.cStat, 0);
}

TEST(MensagensRespostaTest, VoidingReplyProofAndBareRequest)
{
    // The request as it would be stored. Its root has a versao attribute, yet the case that reads
    // it alone expects an empty versao, so that property is not taken from here.
    const QString pedido = QStringLiteral(
        "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
        "<infInut Id=\"ID35241122233300018165001000000010000000012\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ>"
        "<cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni>"
        "<nNFFin>12</nNFFin><xJust>Numeracao pulada por falha no sistema</xJust></infInut></inutNFe>");
    // Its infInut has an Id too, made of the protocol number. The reply case expects an empty Id
    // all the same: the property stands for the id of the request.
    const QString resposta = QStringLiteral(
        "<retInutNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infInut Id=\"ID135240000000031\">"
        "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>102</cStat>"
        "<xMotivo>Inutiliza&#231;&#227;o de n&#250;mero homologado</xMotivo><cUF>35</cUF><ano>24</ano>"
        "<CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin>"
        "<dhRecbto>2024-03-15T10:40:00-03:00</dhRecbto><nProt>135240000000031</nProt></infInut></retInutNFe>");
    struct Caso {
        const char *nome;
        QString texto;
        QString id, versao, xJust;
        int cStat;
        QString nProt;
    };
    // One reader takes three roots. A reply lacks the request's id and justification, a request
    // lacks code and protocol number, and the proof, which wraps both, fills all of them. Absent
    // values must come out empty or 0 while LerXml still gives true, so callers have to look at
    // cStat to know whether there was an answer.
    const Caso casos[] = {
        {"reply", resposta, "", "4.00", "", 102, "135240000000031"},
        {"proof", "<ProcInutNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + pedido + resposta +
                      "</ProcInutNFe>",
         "ID35241122233300018165001000000010000000012", "4.00", "Numeracao pulada por falha no sistema", 102,
         "135240000000031"},
        {"request alone", pedido, "ID35241122233300018165001000000010000000012", "",
         "Numeracao pulada por falha no sistema", 0, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TRetInutNFe r;
        r.Leitor.Arquivo = c.texto;
        ASSERT_TRUE(r.LerXml());
        EXPECT_EQ(r.Id, c.id);
        EXPECT_EQ(r.versao, c.versao);
        EXPECT_EQ(r.xJust, c.xJust);
        EXPECT_EQ(r.cStat, c.cStat);
        EXPECT_EQ(r.nProt, c.nProt);
        // From here on the fields are found in both request and reply, so the same values are
        // expected in all three cases. The year stays at two digits, 24, as in the text.
        EXPECT_EQ(r.tpAmb, taHomologacao);
        EXPECT_EQ(r.cUF, 35);
        EXPECT_EQ(r.ano, 24);
        EXPECT_EQ(r.CNPJ, QStringLiteral("11222333000181"));
        EXPECT_EQ(r.Modelo, 65);
        EXPECT_EQ(r.Serie, 1);
        EXPECT_EQ(r.nNFIni, 10);
        EXPECT_EQ(r.nNFFin, 12);
    }
    // Reason and date are found just in the reply, so they are checked here outside the table.
    TRetInutNFe r;
    r.Leitor.Arquivo = resposta;
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.xMotivo, QStringLiteral("Inutilização de número homologado"));
    EXPECT_EQ(r.dhRecbto, dh(2024, 3, 15, 10, 40, 0));
}

TEST(MensagensRespostaTest, BadRepliesGiveFalseOrZeroAndNeverRaise)
{
    // Puts readers of different types behind one signature, so the same bad texts can be run
    // through each of them.
    struct Leitor {
        const char *nome;
        // reads the text; gives the result and the cStat read
        std::function<bool(const QString &, int &)> ler;
        QString bom;   // a good reply of this kind
    };
    // Makes a new reader per call and copies cStat even if the read failed. What the caller gets
    // is thus what this text gave, without remains of an earlier one.
    auto status = [](const QString &t, int &cStat) {
        TRetConsStatServ r;
        r.Leitor.Arquivo = t;
        const bool ok = r.LerXml();
        cStat = r.cStat;
        return ok;
    };
    // The underscore keeps the lambda from hiding the function recibo, which the table below still
    // calls; situacao_ has it for the same reason.
    auto recibo_ = [](const QString &t, int &cStat) {
        TRetConsReciDFe r;
        r.Leitor.Arquivo = t;
        const bool ok = r.LerXML();
        cStat = r.cStat;
        return ok;
    };
    auto situacao_ = [](const QString &t, int &cStat) {
        TRetConsSitNFe r;
        r.Leitor.Arquivo = t;
        const bool ok = r.LerXml();
        cStat = r.cStat;
        return ok;
    };
    // The event text has its one cStat in the answer, 135, so r.cStat here is the code of the
    // answer to the event.
    auto evento = [](const QString &t, int &cStat) {
        TRetEventoNFe r;
        r.Leitor.Arquivo = t;
        const bool ok = r.LerXml();
        cStat = r.cStat;
        return ok;
    };
    const QString canc = procEvento(kChaveNFe, QStringLiteral("110111"), 1, kDetCanc, 135,
                                    QStringLiteral("135240000000077"));
    // The situation reply has code 100 and no protocol, which must still read as a good reply. Its
    // only date is then dhRecbto of the reply itself.
    const Leitor leitores[] = {
        {"status", status, kStatus},
        {"recibo", recibo_, recibo(104)},
        {"situacao", situacao_, situacao(100, QString())},
        {"evento", evento, canc},
    };
    for (const Leitor &l : leitores) {
        SCOPED_TRACE(l.nome);
        // Starts at -1, so the check for a value above 0 passes only if the reader delivered a
        // code.
        int cStat = -1;
        EXPECT_TRUE(l.ler(l.bom, cStat));
        EXPECT_GT(cStat, 0);
        // Swapping the start of the date gives a day that no month has: 2024-03-15 becomes
        // 2024-02-35 and 2024-03-16 becomes 2024-02-36. The copy leaves the good text intact for
        // the next steps.
        const QString dataImpossivel =
            QString(l.bom).replace(QStringLiteral("2024-03-1"), QStringLiteral("2024-02-3"));
        // Replaces the digits of each cStat in the text, those inside protocols included, so no
        // numeric code is left to be picked up by mistake.
        const QString codigoNaoNumerico = QString(l.bom).replace(QRegularExpression(QStringLiteral("<cStat>\\d+")),
                                                                 QStringLiteral("<cStat>abc"));
        struct Caso {
            const char *nome;
            QString texto;
            bool resultado;
        };
        // The foreign root holds a valid cStat of 138 and must be refused nonetheless: the root
        // decides, not the presence of known fields.
        const Caso casos[] = {
            {"vazio", QString(), false},
            {"outra raiz", QStringLiteral("<retDistDFeInt versao=\"1.01\"><cStat>138</cStat></retDistDFeInt>"), false},
            {"html de erro", QStringLiteral("<html><body>502 Bad Gateway</body></html>"), false},
            {"data impossivel", dataImpossivel, false},
        };
        for (const Caso &c : casos) {
            SCOPED_TRACE(c.nome);
            // Starts as true, the opposite of what the cases expect, so a reader that raises can't
            // pass the comparison with a leftover false.
            bool r = true;
            EXPECT_NO_THROW(r = l.ler(c.texto, cStat));
            EXPECT_EQ(r, c.resultado);
        }
        // a code that is not a number reads as 0; a text cut short reads no code
        EXPECT_NO_THROW(l.ler(codigoNaoNumerico, cStat));
        // The result of the read is left open here; what counts is that nothing is raised and that
        // the code is 0.
        EXPECT_EQ(cStat, 0);
        // The tag <cStat> has 7 characters, so adding 9 keeps two digits of the code: 107 is cut
        // to 10 and 135 to 13. The reader must not take such a piece for a code, as the closing
        // tag is missing, and has to give 0.
        EXPECT_NO_THROW(l.ler(l.bom.left(l.bom.indexOf(QStringLiteral("<cStat>")) + 9), cStat));
        EXPECT_EQ(cStat, 0);
    }
}
