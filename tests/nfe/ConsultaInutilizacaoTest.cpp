// The situation query of a note and the voiding of a number range through the NF-e component,
// against the stand-in tax authority.
#include "WebServicesFixture.h"
#include "nfe/MensagemNFe.h"
#include <QDirIterator>

namespace {

const QString kNs = "http://www.portalfiscal.inf.br/nfe";

// A situation reply of a cancelled note: its protocol 100, then each cancellation event given.
QByteArray respostaCancelada(const QString &chave, const QString &digVal, const QStringList &protocolosCancelamento)
{
    // Only the key, the digest and the cancellation protocols vary. The digest goes into protNFe,
    // so a caller must pass the one of the signed note if the reply is to match that note.
    QByteArray r = "<soap:Envelope><soap:Body><nfeResultMsg><retConsSitNFe xmlns=\"" + kNs.toUtf8() +
                   "\" versao=\"4.00\"><tpAmb>1</tpAmb><verAplic>SIM</verAplic><cStat>101</cStat>"
                   "<xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF><dhRecbto>2026-12-15T12:00:00-03:00"
                   "</dhRecbto><chNFe>" + chave.toUtf8() + "</chNFe><protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb>"
                   "<verAplic>SIM</verAplic><chNFe>" + chave.toUtf8() + "</chNFe><dhRecbto>2026-12-15T11:00:00-03:00"
                   "</dhRecbto><nProt>135000000000100</nProt><digVal>" + digVal.toUtf8() + "</digVal><cStat>100</cStat>"
                   "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
    int seq = 1;
    for (const QString &p : protocolosCancelamento) {
        // seq moves on here, so the registration time below already sees the next value: the first
        // event has an Id ending in 01 and is registered at 11:32, the second ends in 02 and is
        // registered at 11:33. The times therefore rise in the order of the list, while nSeqEvento
        // stays 1 in both.
        const QByteArray id = "ID110111" + chave.toUtf8() + "0" + QByteArray::number(seq++);
        r += "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"" + id + "\"><cOrgao>35</cOrgao>"
             "<tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave.toUtf8() + "</chNFe><dhEvento>"
             "2026-12-15T11:30:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00"
             "</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>135000000000100</nProt>"
             "<xJust>Cancelamento por erro de digitacao</xJust></detEvento></infEvento></evento><retEvento versao=\"1.00\">"
             "<infEvento><tpAmb>1</tpAmb><verAplic>SIM</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento "
             "registrado " + p.toUtf8() + "</xMotivo><chNFe>" + chave.toUtf8() + "</chNFe><tpEvento>110111</tpEvento>"
             "<nSeqEvento>1</nSeqEvento><dhRegEvento>2026-12-15T11:3" + QByteArray::number(seq) + ":00-03:00</dhRegEvento>"
             "<nProt>" + p.toUtf8() + "</nProt></infEvento></retEvento></procEventoNFe>";
    }
    return r + "</retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>";
}

// Asks xmllint to parse the text from standard input. This proves well-formedness only; nothing is
// checked against a schema.
bool bemFormado(const QByteArray &xml)
{
    return simtest::executar("xmllint", {"--noout", "-"}, xml).rc == 0;
}

} // namespace

// Sends a note, keeps only its signed XML, and loads that copy as if the answer had been lost. The
// query must then put the protocol back on the note, and two further queries show when a loaded
// note has to stay untouched.
TEST_F(WebServicesTest, QueryRebuildsTheNfeProcOfALoadedCopy)
{
    QString chave, nProt, copia;
    {
        // The reference stays inside this block because the list is cleared further down; only the
        // copied strings are used after it.
        NotaFiscal &original = novaNota(60);
        ASSERT_TRUE(fx.Enviar(1, false, true));
        chave = original.NumID();
        nProt = original.NFe().procNFe.nProt;
        copia = nfeAssinada(original);
    }
    // a note never sent: a valid key the authority does not know
    NotaFiscal &nunca = novaNota(99);
    // The XML is generated before NumID is read, and the note is never sent, so its key is well
    // formed yet unknown to the authority.
    nunca.GerarXML();
    const QString desconhecida = nunca.NumID();
    fx.NotasFiscais().Clear();
    fx.NotasFiscais().LoadFromString(copia);
    NotaFiscal &nota = fx.NotasFiscais().GetItem(0);
    // The signed copy carries no authorisation result, so a status of 100 later on can only come
    // from the query.
    ASSERT_EQ(nota.cStat(), 0);

    // Drops the states recorded while sending, so the list compared below holds just the two of
    // the query.
    estados.clear();
    EXPECT_TRUE(fx.Consultar());
    TNFeConsulta &c = fx.WebServices().Consulta;
    EXPECT_EQ(c.cStat, 100);
    EXPECT_EQ(c.Protocolo, nProt);
    EXPECT_EQ(nota.cStat(), 100);
    EXPECT_EQ(nota.NFe().procNFe.nProt, nProt);
    EXPECT_TRUE(c.RetNFeDFe.isEmpty());
    EXPECT_EQ(estados, (QList<TStatusFxNFe>{stNFeConsulta, stIdle}));
    conferirNfeProc(nota, "consulta-nfeProc.xml");

    // unknown at the authority: false with its reason, and the loaded note stays as it was
    const QByteArray antes = nota.XMLOriginal();
    c.setNFeChave(desconhecida);
    EXPECT_FALSE(c.Executar());
    EXPECT_EQ(c.cStat, 217);
    EXPECT_FALSE(c.Msg.isEmpty());
    EXPECT_EQ(nota.XMLOriginal(), antes);

    // a known key that matches no loaded note: the authority's answer, no note changed
    fx.NotasFiscais().Clear();
    // Number 61 gives this note a key other than that of note 60, which is the one queried next.
    NotaFiscal &outra = novaNota(61);
    outra.GerarXML();
    const QByteArray semProtocolo = outra.XMLOriginal();
    c.setNFeChave(chave);
    EXPECT_TRUE(c.Executar());
    EXPECT_EQ(c.cStat, 100);
    EXPECT_EQ(outra.cStat(), 0);
    EXPECT_EQ(outra.XMLOriginal(), semProtocolo);
}

// A cancelled note has two results to keep apart: the query object takes the status and protocol
// of the cancellation, while the loaded note keeps those of its authorisation.
TEST_F(WebServicesTest, QueryOfACancelledNote)
{
    QString chave, nProt, copia, digest;
    {
        NotaFiscal &original = novaNota(62);
        ASSERT_TRUE(fx.Enviar(1, false, true));
        chave = original.NumID();
        nProt = original.NFe().procNFe.nProt;
        // Saved for the handmade reply further down, whose protocol has to carry the digest of
        // this very note.
        digest = original.NFe().signature.DigestValue;
        copia = nfeAssinada(original);
    }
    // The cancellation happens at the authority, after the copy was taken, so nothing in the
    // loaded XML tells of it.
    cancelarNaSefaz(chave, nProt);
    fx.NotasFiscais().Clear();
    fx.NotasFiscais().LoadFromString(copia);
    NotaFiscal &nota = fx.NotasFiscais().GetItem(0);
    ASSERT_TRUE(fx.Consultar());
    TNFeConsulta &c = fx.WebServices().Consulta;
    EXPECT_EQ(c.cStat, 101);
    EXPECT_EQ(nota.cStat(), 100);   // the authorisation stays on the note
    EXPECT_EQ(nota.NFe().procNFe.nProt, nProt);
    EXPECT_NE(c.Protocolo, nProt);  // the cancellation's
    EXPECT_EQ(c.Protocolo.size(), 15);
    conferirNfeProc(nota, "consulta-cancelada-nfeProc.xml");
    ASSERT_FALSE(c.RetNFeDFe.isEmpty());
    EXPECT_TRUE(c.RetNFeDFe.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"4.00\"><NFe"));
    EXPECT_TRUE(bemFormado(c.RetNFeDFe.toUtf8())) << c.RetNFeDFe.toStdString();
    TestEnv::keepDocument("nfe", "consulta-cancelada-NFeDFe.xml", c.RetNFeDFe.toUtf8());

    // two cancellations in one reply: the later one gives the protocol
    c.RetornoWS = respostaCancelada(chave, digest, {"135000000000201", "135000000000202"});
    // The reply was put straight into RetornoWS, so this call only interprets it and no request
    // goes out. Protocol 135000000000202 is both the last in the list and the later one by
    // registration time.
    EXPECT_TRUE(c.TratarResposta());
    EXPECT_EQ(c.Protocolo, "135000000000202");
    EXPECT_EQ(c.procEventoNFe.Count(), 2);
    EXPECT_EQ(nota.cStat(), 100);
    EXPECT_TRUE(bemFormado(c.RetNFeDFe.toUtf8()));
}

TEST_F(WebServicesTest, QueryKeysAreCheckedBeforeAnyExchange)
{
    TNFeConsulta &c = fx.WebServices().Consulta;
    NotaFiscal &n = novaNota(63);
    n.GerarXML();
    const QString k = n.NumID();
    // Raises the check digit by one and wraps round, so 4 becomes 5 and 9 becomes 0. The key keeps
    // its length and its first 43 digits, and only the check digit can be the reason to refuse it.
    const QString digitoErrado = k.left(43) + QString::number((k.right(1).toInt() + 1) % 10);
    for (const QString &chave : {QString("123"), digitoErrado, k.left(43)}) {
        SCOPED_TRACE(chave.toStdString());
        EXPECT_EQ(erroDe([&] { c.setNFeChave(chave); }), "Chave \"" + chave + "\" inválida.");
    }
    // blanks and dots around the digits of a valid key are dropped
    c.setNFeChave(k.left(4) + " " + k.mid(4, 10) + "." + k.mid(14));
    EXPECT_EQ(c.NFeChave(), k);
    // Neither the refused keys nor the accepted one caused a request: setting a key works locally,
    // and the exchange starts with Executar.
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(WebServicesTest, VoidingARangeAndItsProof)
{
    TNFeInutilizacao &v = fx.WebServices().Inutilizacao;
    EXPECT_EQ(erroDe([&] { v.setJustificativa("   "); }),
              "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
    // With its blanks this text has 17 characters and without them 13, so the refusal shows that
    // the minimum of 15 is applied after trimming.
    EXPECT_EQ(erroDe([&] { v.setJustificativa("  14 caracteres  "); }),
              "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres");
    v.setJustificativa(" Numeracao pulada no caixa 1 ");
    EXPECT_EQ(v.Justificativa(), "Numeracao pulada no caixa 1");
    // The punctuation is deliberate: the ID checked below must hold the bare 14 digits.
    v.CNPJ = "11.222.333/0001-81";
    v.Serie = 1;
    v.Ano = 2026;
    v.NumeroInicial = 10;
    v.NumeroFinal = 12;
    v.Modelo = 0;
    // A model of 0 is refused before anything is sent, as the empty journal shows on the next
    // line. The other fields are already filled in, so the model is the one thing left to complain
    // about.
    EXPECT_EQ(erroDe([&] { v.Executar(); }), "Modelo Inválido: 0");
    EXPECT_TRUE(journal().isEmpty());

    v.Modelo = 65;
    EXPECT_TRUE(v.Executar()) << v.Msg.toStdString();
    EXPECT_EQ(v.cStat, 102);
    // The ID is built from fixed widths: state 35, year 2026 cut to 26, CNPJ, model, series 1
    // padded to 001, then 10 and 12 padded to nine digits each. The file name below reuses it
    // without the leading "ID".
    EXPECT_EQ(v.ID, QString("ID") + "35" + "26" + "11222333000181" + "65" + "001" + "000000010" + "000000012");
    EXPECT_EQ(v.Protocolo.size(), 15);
    EXPECT_TRUE(v.XML_ProcInutNFe.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"4.00\" "
                                             "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><inutNFe"));
    EXPECT_TRUE(v.NomeArquivo.endsWith("/" + v.ID.mid(2) + "-procInutNFe.xml")) << v.NomeArquivo.toStdString();
    EXPECT_FALSE(v.NomeArquivo.contains("//"));
    // NomeArquivo is filled in even when nothing is written, so a name alone does not prove that a
    // file exists.
    EXPECT_FALSE(QFile::exists(v.NomeArquivo));   // the archive switch is off
    const QString prova = dados.path() + "/procInutNFe.xml";
    gravarArquivo(prova, v.XML_ProcInutNFe.toUtf8());
    TestEnv::keepDocument("nfe", "procInutNFe.xml", v.XML_ProcInutNFe.toUtf8());
    // The signature refers to infInut by its Id attribute. Without a DTD xmlsec1 does not know
    // that Id is an identifier, hence the --id-attr option.
    const simtest::Saida assinatura =
        simtest::executar("xmlsec1", {"--verify", "--trusted-pem", pki("ca.pem"), "--untrusted-pem", pki("issuing-ca.pem"),
                                      "--id-attr:Id", "http://www.portalfiscal.inf.br/nfe:infInut", prova});
    EXPECT_EQ(assinatura.rc, 0) << assinatura.err.constData();

    // the same range again, with the year in two digits: the same request, 563 with its proof
    const QByteArray pedido = v.DadosMsg;
    // The comparison with pedido shows that 26 and 2026 lead to the same bytes.
    v.Ano = 26;
    fx.Configuracoes().Arquivos().Salvar = true;
    // Executar returns false for 563 although the proof is filled in and, with the switch now on,
    // written to disk. A false result therefore does not mean that there is no proof.
    EXPECT_FALSE(v.Executar());
    EXPECT_EQ(v.cStat, 563);
    EXPECT_EQ(v.DadosMsg, pedido);
    EXPECT_FALSE(v.XML_ProcInutNFe.isEmpty());
    EXPECT_TRUE(QFile::exists(v.NomeArquivo));
}

TEST_F(WebServicesTest, AVoidingReplyForAnotherRangeOrYearVoidsNothing)
{
    TNFeInutilizacao &v = fx.WebServices().Inutilizacao;
    v.setJustificativa("Numeracao pulada no caixa 1");
    v.CNPJ = "11222333000181";
    v.Modelo = 65;
    v.Serie = 1;
    v.Ano = 2026;
    // Archiving is on from the start; otherwise the search for files at the end would find none
    // whatever the component did.
    fx.Configuracoes().Arquivos().Salvar = true;
    struct Caso {
        const char *nome, *controle;
        int inicial, final;
        const char *mensagem;
    };
    // The messages quote the reply and not the request: 30 to 32 was asked and 30 to 33 came back,
    // or year 26 was asked and 27 came back. The last case asks again for the range of the first.
    const Caso casos[] = {
        {"outra faixa", "inutilizacao faixa=outra\n", 30, 32,
         "Resposta de inutilização de outra faixa: CNPJ 11222333000181, modelo 65, série 1, números 30 a 33, ano 26"},
        {"outro ano", "inutilizacao ano=outro\n", 40, 42,
         "Resposta de inutilização de outra faixa: CNPJ 11222333000181, modelo 65, série 1, números 40 a 42, ano 27"},
        {"a mesma de novo, outro ano", "inutilizacao ano=outro\n", 30, 32,
         "Resposta de inutilização de outra faixa: CNPJ 11222333000181, modelo 65, série 1, números 30 a 32, ano 27"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.controle);
        v.NumeroInicial = c.inicial;
        v.NumeroFinal = c.final;
        EXPECT_FALSE(v.Executar());
        EXPECT_EQ(v.Msg, c.mensagem);
        EXPECT_TRUE(v.XML_ProcInutNFe.isEmpty());
        // The request did reach the voiding service, so the refusal comes from reading the reply
        // and not from a check made beforehand.
        EXPECT_TRUE(journal().last().contains("/NFeInutilizacao4")) << journal().last().constData();
    }
    // nothing was filed under the data folder
    QStringList provas;
    // The search goes through subfolders and matches on the end of the name, because the digits of
    // the ID come before it.
    QDirIterator it(dados.path(), {"*procInutNFe.xml"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        provas << it.next();
    EXPECT_TRUE(provas.isEmpty()) << provas.join(' ').toStdString();

    // the authority answering for the range asked counts again
    controle("");
    // A range that none of the cases above used, so their requests cannot affect this answer.
    v.NumeroInicial = 50;
    v.NumeroFinal = 52;
    EXPECT_TRUE(v.Executar()) << v.Msg.toStdString();
    EXPECT_EQ(v.cStat, 102);
    // This file appears under the same settings, which shows that the empty search above was due
    // to the refusals.
    EXPECT_TRUE(QFile::exists(v.NomeArquivo));
}
