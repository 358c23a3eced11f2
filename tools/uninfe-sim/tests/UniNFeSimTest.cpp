// The folder-exchange stand-in driven through its folders only: every request file of the
// emitter's table with its success, refusal and error answers, one poll per run.

#include "SimTestKit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace simtest;

namespace {

// The requests use CR LF line ends like the emitter's own; the journal is later expected to report
// them as "CRLF".
const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
const QString kNs = "http://www.portalfiscal.inf.br/nfe";
const QString kStampRestos = "20261215T115900";

// Each test has its own temporary folder. State, control file and journal lie in it beside the
// five exchange folders and survive from one `rodar` to the next, which is how a second request
// can meet what an earlier one registered.
class UniNFeSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *p : {"envio", "enviadas", "erro", "retorno", "aguardando"}) QDir().mkpath(dir.filePath(p));
    }
    QString pasta(const QString &p) const { return dir.filePath(p); }
    // One poll of the stand-in over the folders.
    void rodar(const QStringList &extra = {})
    {
        // The program is run anew with `--uma-vez`, so nothing passes between polls except through
        // files. The clock is fixed at 15 December 2026, hence the "202612" folders in the tests.
        // `extra` comes last, and the tests use it to give `--cert` and `--key` a second time in
        // place of the values here.
        const Saida s = executar(UNINFE_SIM, QStringList{"--envio", pasta("envio/"), "--enviadas", pasta("enviadas"),
                                                         "--erro", pasta("erro"), "--retorno", pasta("retorno"),
                                                         "--aguardando", pasta("aguardando"), "--estado",
                                                         pasta("estado"), "--controle", pasta("controle.txt"),
                                                         "--diario", pasta("diario.jsonl"), "--cert", pki("client.pem"),
                                                         "--key", pki("client.key"), "--client-ca", pki("client-cas.pem"),
                                                         "--csc", "CSC-TESTE-123",
                                                         "--id-csc", "000001", "--now", "2026-12-15T12:00:00-03:00",
                                                         "--uma-vez"} + extra);
        // A failed ASSERT in a helper leaves the helper, not the test, so the calling test goes on
        // and may report follow-on failures.
        ASSERT_EQ(s.rc, 0) << s.err.constData();
    }
    // The file is closed when `f` goes out of scope, so the request is whole on disk before
    // `rodar` starts the program. An existing request of the same name is overwritten.
    void pedir(const QString &nome, const QByteArray &bytes)
    {
        QFile f(pasta("envio/" + nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Replaces the whole control file: entries from an earlier call are gone, along with any marks
    // the program made on them. An empty text clears the control.
    void controle(const QByteArray &texto)
    {
        QFile f(pasta("controle.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
    }
    // A missing file and an empty one both give an empty array; use `existe` where the difference
    // matters.
    QByteArray ler(const QString &rel) const
    {
        QFile f(pasta(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool existe(const QString &rel) const { return QFile::exists(pasta(rel)); }
    QStringList arquivos(const QString &p) const
    {
        return QDir(pasta(p)).entryList(QDir::Files, QDir::Name);
    }
    QList<QJsonObject> diario() const
    {
        QList<QJsonObject> l;
        // The journal holds one JSON object a line, and its last line break leaves an empty piece
        // that is skipped. A line that does not parse still counts, as an empty object.
        for (const QByteArray &linha : ler("diario.jsonl").split('\n'))
            if (!linha.isEmpty()) l << QJsonDocument::fromJson(linha).object();
        return l;
    }
    // The note as the emitter writes it: unsigned (the empty block of the template is replaced).
    QString enviarNota(const DadosNota &d)
    {
        // Returns the key whatever the answer was, so the caller has to check that the note was
        // really authorised.
        const QString k = chave(d);
        pedir(k + "-nfe.xml", notaTemplate(d));
        rodar();
        return k;
    }
    // Cancellation and correction letter as the emitter writes them: one element a line, CR LF.
    QByteArray cancelamento(const QString &k, const QString &nProt, const QString &xJust)
    {
        // The Id is "ID", the event type 110111, the key and the sequence 01. The sequence is
        // fixed, so a second request for the same key is the same event again. `xJust` goes in
        // without escaping and must not hold markup characters.
        return kDecl + "<envEvento versao=\"1.00\" xmlns=\"" + kNs.toUtf8() + "\">\r\n<idLote>1</idLote>\r\n"
               "<evento versao=\"1.00\" xmlns=\"" + kNs.toUtf8() + "\">\r\n<infEvento Id=\"ID110111" + k.toUtf8() +
               "01\">\r\n<cOrgao>35</cOrgao>\r\n<tpAmb>2</tpAmb>\r\n<CNPJ>11222333000181</CNPJ>\r\n<chNFe>" + k.toUtf8() +
               "</chNFe>\r\n<dhEvento>2026-12-15T12:00:00-03:00</dhEvento>\r\n<tpEvento>110111</tpEvento>\r\n"
               "<nSeqEvento>1</nSeqEvento>\r\n<verEvento>1.00</verEvento>\r\n<detEvento versao=\"1.00\">\r\n"
               "<descEvento>Cancelamento</descEvento>\r\n<nProt>" + nProt.toUtf8() + "</nProt>\r\n<xJust>" +
               xJust.toUtf8() + "</xJust>\r\n</detEvento>\r\n</infEvento>\r\n</evento>\r\n</envEvento>\r\n";
    }
    QByteArray cartaCorrecao(const QString &k, int seq)
    {
        // The sequence has two digits in the Id but no padding in `nSeqEvento`: letter 2 gives
        // "02" in the one and "2" in the other.
        const QByteArray n = QByteArray::number(seq).rightJustified(2, '0');
        return kDecl + "<envEvento versao=\"1.00\" xmlns=\"" + kNs.toUtf8() + "\">\r\n<idLote>2</idLote>\r\n"
               "<evento versao=\"1.00\">\r\n<infEvento Id=\"ID110110" + k.toUtf8() + n + "\">\r\n<cOrgao>35</cOrgao>\r\n"
               "<tpAmb>2</tpAmb>\r\n<CNPJ>11222333000181</CNPJ>\r\n<chNFe>" + k.toUtf8() + "</chNFe>\r\n"
               "<dhEvento>2026-12-15T12:00:00-03:00</dhEvento>\r\n<tpEvento>110110</tpEvento>\r\n<nSeqEvento>" +
               QByteArray::number(seq) + "</nSeqEvento>\r\n<verEvento>1.00</verEvento>\r\n<detEvento versao=\"1.00\">\r\n"
               "<descEvento>Carta de Correcao</descEvento>\r\n<xCorrecao>Endereco de entrega: Rua A &amp; B, 10</xCorrecao>\r\n"
               "<xCondUso>A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N</xCondUso>\r\n"
               "</detEvento>\r\n</infEvento>\r\n</evento>\r\n</envEvento>\r\n";
    }
    // Builds the Id of a numbering void: state 35, year 26, the CNPJ, model 55, then series in
    // three digits and both numbers in nine. For 5 to 7 it ends in "55" "001" "000000005"
    // "000000007". The fixed parts must agree with the fields written by `inutilizacao`.
    static QString id(int ini, int fin)
    {
        return QString("ID352611222333000181%1%2%3%4").arg(55).arg(1, 3, 10, QChar('0')).arg(ini, 9, 10, QChar('0')).arg(fin, 9, 10, QChar('0'));
    }
    QByteArray inutilizacao(int ini, int fin)
    {
        return kDecl + "<inutNFe xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\">\r\n  <infInut Id=\"" +
               id(ini, fin).toUtf8() + "\">\r\n    <tpAmb>2</tpAmb>\r\n    <xServ>INUTILIZAR</xServ>\r\n    <cUF>35</cUF>\r\n"
               "    <ano>26</ano>\r\n    <CNPJ>11222333000181</CNPJ>\r\n    <mod>55</mod>\r\n    <serie>1</serie>\r\n"
               "    <nNFIni>" + QByteArray::number(ini) + "</nNFIni>\r\n    <nNFFin>" + QByteArray::number(fin) +
               "</nNFFin>\r\n    <xJust>Numeracao pulada por falha no sistema</xJust>\r\n  </infInut>\r\n</inutNFe>\r\n";
    }
    QByteArray situacao(const QString &k)
    {
        return kDecl + "<consSitNFe xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\">\r\n    <tpAmb>2</tpAmb>\r\n"
               "    <xServ>CONSULTAR</xServ>\r\n    <tpEmis>1</tpEmis>\r\n    <chNFe>" + k.toUtf8() + "</chNFe>\r\n</consSitNFe>\r\n";
    }
    QByteArray status()
    {
        return kDecl + "<consStatServ versao=\"4.00\" xmlns=\"" + kNs.toUtf8() + "\">\r\n  <tpAmb>2</tpAmb>\r\n"
               "  <cUF>35</cUF>\r\n  <tpEmis>1</tpEmis>\r\n  <xServ>STATUS</xServ>\r\n</consStatServ>\r\n";
    }
    // xmlsec1 checks the signature of the element with that Id attribute.
    Saida verificar(const QByteArray &xml, const QString &elemento)
    {
        // xmlsec1 reads from disk, so the document is copied to a scratch file that each call
        // overwrites. It must be closed before the tool runs, or part of it could still be in the
        // buffer.
        const QString f = pasta("verificar.xml");
        QFile o(f);
        if (o.open(QIODevice::WriteOnly)) o.write(xml);
        o.close();
        // No DTD declares `Id` as an identifier, so the tool has to be told, or the signature's
        // "#..." reference would not resolve. The issuing CA is passed as untrusted: it helps to
        // build the chain, which must still end at the root.
        return executar("xmlsec1", {"--verify", "--id-attr:Id", elemento, "--trusted-pem", pki("ca.pem"),
                                    "--untrusted-pem", pki("issuing-ca.pem"), f});
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(UniNFeSimTest, SendAuthorisesSignsAndFilesTheNoteUnderItsPeriod)
{
    DadosNota d;
    d.nNF = 11;
    const QString k = enviarNota(d);
    EXPECT_TRUE(arquivos("envio").isEmpty());
    const QByteArray proc = ler("enviadas/202612/" + k + "-procNFe.xml");
    ASSERT_FALSE(proc.isEmpty()) << arquivos("retorno").join(' ').toStdString();
    EXPECT_TRUE(proc.contains("<nfeProc versao=\"4.00\""));
    EXPECT_EQ(campo(proc, "cStat"), "100");
    EXPECT_EQ(campo(proc, "chNFe"), k);
    // The protocol must quote the digest of the signature stored beside it, which ties the
    // authorisation to this very note.
    EXPECT_EQ(campo(proc, "digVal"), campo(proc, "DigestValue"));
    EXPECT_FALSE(proc.contains("<infNFeSupl>"));
    const Saida v = verificar(proc, "infNFe");
    EXPECT_EQ(v.rc, 0) << v.err.constData();
    // A success is told by the stored document alone; neither the reply folder nor the error
    // folder gets a file.
    EXPECT_TRUE(arquivos("retorno").isEmpty());
    EXPECT_TRUE(arquivos("erro").isEmpty());
    const QList<QJsonObject> j = diario();
    ASSERT_EQ(j.size(), 1);
    EXPECT_EQ(j[0].value("arquivo").toString(), k + "-nfe.xml");
    EXPECT_EQ(j[0].value("desfecho").toString(), "autorizada 100");
    EXPECT_EQ(j[0].value("campos").toObject().value("nNF").toString(), "11");

    // the period folder in the emitter's notation: "mm" is the month
    DadosNota d2;
    // A new number is needed, since sending number 11 again would be refused as a duplicate. In
    // Qt's notation "mm" stands for minutes, so the format has to be translated to give "12-2026".
    d2.nNF = 12;
    const QString k2 = chave(d2);
    pedir(k2 + "-nfe.xml", notaTemplate(d2));
    rodar({"--formato-subpastas", "mm-yyyy"});
    EXPECT_TRUE(existe("enviadas/12-2026/" + k2 + "-procNFe.xml"));
}

TEST_F(UniNFeSimTest, ConsumerNoteGetsItsQrCodeByTheVersion2Rule)
{
    DadosNota d;
    d.mod = "65";
    d.nNF = 5;
    const QString k = enviarNota(d);
    const QByteArray proc = ler("enviadas/202612/" + k + "-procNFe.xml");
    ASSERT_FALSE(proc.isEmpty());
    const QString p = k + "|2|2|1";
    // The address carries the key, the QR Code version 2, the environment 2 and the code's id
    // without its leading zeros ("000001" becomes "1"). The security code itself enters only the
    // SHA-1, taken over those joined fields plus the code and written in upper-case hex.
    const QString hash = QCryptographicHash::hash((p + "CSC-TESTE-123").toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
    EXPECT_TRUE(proc.contains("<qrCode><![CDATA[https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + p.toUtf8() +
                              "|" + hash.toUtf8() + "]]></qrCode>"))
        << proc.constData();
    // the supplement sits between infNFe and the signature, which still verifies
    EXPECT_LT(proc.indexOf("</infNFe>"), proc.indexOf("<infNFeSupl>"));
    // The signature's reference covers `infNFe` only, so the supplement can be placed beside it
    // without changing the digest.
    EXPECT_LT(proc.indexOf("</infNFeSupl>"), proc.indexOf("<Signature"));
    EXPECT_EQ(verificar(proc, "infNFe").rc, 0);
}

TEST_F(UniNFeSimTest, RefusalDenialAndErrorOfASend)
{
    DadosNota d;
    d.nNF = 21;
    const QString k = enviarNota(d);
    ASSERT_TRUE(existe("enviadas/202612/" + k + "-procNFe.xml"));
    // Number 21 stays authorised in the state. Its stored document is removed so that the
    // duplicate case below, which has the same key, can check that no new one is written.
    QFile::remove(pasta("enviadas/202612/" + k + "-procNFe.xml"));

    // `cert` is the base name of a .pem and .key pair. The default `cNF` must match the one
    // `DadosNota` uses, because the first case has to rebuild the authorised key; with another
    // code it would get 539 instead of 204.
    struct Caso {
        const char *nome;
        int nNF;
        QByteArray controle;
        QString cStat;   // of the reply chain; empty: the error text; "-": nothing at all
        QString cert = "client", cNF = "13572468";
        bool semTransp = false;
    };
    // The first two cases lean on number 21 authorised above: the same key gives 204, the same
    // number under another key 539. The others take a number of their own so that neither rule
    // gets in their way.
    const Caso casos[] = {
        {"duplicate of an authorised key", 21, "", "204"},
        {"another key for an authorised number", 21, "", "539", "client", "87654321"},
        {"denied by control", 22, "envio cstat=302\n", "302"},
        {"rejected by control", 23, "envio cstat=539\n", "539"},
        {"error text", 24, "envio erro=\"Falha na comunicacao com a SEFAZ\"\n", ""},
        {"no answer", 25, "envio mudo\n", "-"},
        {"not valid against the schema", 26, "", "225", "client", "13572468", true},
        {"signed with an expired certificate", 27, "", "291", "client-expired"},
        {"signed under another root", 28, "", "293", "client-untrusted"},
        {"a trivial numeric code", 29, "", "897", "client", "22222222"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Written for each case, also when empty, so that an entry such as "envio mudo" does not
        // silence the cases after it.
        controle(c.controle);
        DadosNota n;
        n.nNF = c.nNF;
        n.cNF = c.cNF;
        n.semTransp = c.semTransp;
        const QString kn = chave(n);
        pedir(kn + "-nfe.xml", notaTemplate(n));
        rodar({"--xsd", pastaSchemas(), "--cert", pki(c.cert + ".pem"), "--key", pki(c.cert + ".key")});
        EXPECT_FALSE(existe("enviadas/202612/" + kn + "-procNFe.xml"));
        EXPECT_FALSE(existe("envio/" + kn + "-nfe.xml"));
        // A silent send still takes the request away, which leaves the waiting program with no
        // file to react to.
        if (c.cStat == "-") {
            EXPECT_FALSE(existe("retorno/" + kn + "-nfe.err"));
            EXPECT_FALSE(existe("retorno/" + kn + "-num-lot.xml"));
            EXPECT_FALSE(existe("erro/" + kn + "-nfe.xml"));
            continue;
        }
        // With an error text the note is not copied to the error folder, unlike the correction
        // letter and the void further down.
        if (c.cStat.isEmpty()) {
            EXPECT_EQ(ler("retorno/" + kn + "-nfe.err"), "Falha na comunicacao com a SEFAZ");
            EXPECT_FALSE(existe("erro/" + kn + "-nfe.xml"));
            continue;
        }
        EXPECT_FALSE(existe("retorno/" + kn + "-nfe.err"));
        // The error folder gets the note byte for byte as it was sent, without the signature added
        // for the authority.
        EXPECT_EQ(ler("erro/" + kn + "-nfe.xml"), notaTemplate(n));
        // The replies form a chain that has to be followed by name: the first gives the batch
        // number, which padded to 15 digits names the receipt file (batch 1 would be
        // "000000000000001-rec.xml"), and the receipt's `nRec` names the processing reply.
        const QString lote = campo(ler("retorno/" + kn + "-num-lot.xml"), "NumeroLoteGerado");
        ASSERT_FALSE(lote.isEmpty());
        const QString nRec = campo(ler("retorno/" + lote.rightJustified(15, '0') + "-rec.xml"), "nRec");
        ASSERT_EQ(nRec.size(), 15);
        const QByteArray proRec = ler("retorno/" + nRec + "-pro-rec.xml");
        EXPECT_EQ(campo(proRec, "cStat", 1), c.cStat) << proRec.constData();   // the note's, after the batch's 104
        EXPECT_FALSE(campo(proRec, "xMotivo", 1).isEmpty());
    }
}

TEST_F(UniNFeSimTest, HalfWrittenAndMalformedRequestsAndOtherNames)
{
    DadosNota d;
    d.nNF = 31;
    const QString k = chave(d);
    const QByteArray nota = notaTemplate(d);
    // cut short: left in place for a few polls, then refused with an error text
    pedir(k + "-nfe.xml", nota.left(nota.size() / 2));
    pedir("leia-me.txt", "outro arquivo");
    // A malformed request may be one that is still being written, so 14 polls leave it alone and
    // the 15th refuses it. As each poll is a separate run, the count has to be kept on disk.
    for (int i = 0; i < 14; ++i) rodar();
    EXPECT_TRUE(existe("envio/" + k + "-nfe.xml"));
    EXPECT_FALSE(existe("retorno/" + k + "-nfe.err"));
    rodar();
    EXPECT_FALSE(existe("envio/" + k + "-nfe.xml"));
    EXPECT_TRUE(ler("retorno/" + k + "-nfe.err").startsWith("Arquivo XML mal formado"));
    EXPECT_TRUE(existe("envio/leia-me.txt"));
    // The foreign file was seen by 15 polls and stays where it is, yet the journal mentions it
    // once.
    int ignorados = 0;
    for (const QJsonObject &l : diario())
        if (l.value("arquivo").toString() == "leia-me.txt") {
            ++ignorados;
            EXPECT_EQ(l.value("desfecho").toString(), "ignorado");
        }
    EXPECT_EQ(ignorados, 1);

    // the code page the emitter writes in is not UTF-8: an accent makes the file unreadable
    const QByteArray latin = cancelamento(k, "135260000000001", "Cancelamento por falha na emissao")
                                 .replace("emissao", "emiss\xe3o");
    // The byte E3 is "ã" in Latin-1, but in UTF-8 it opens a three-byte sequence that the
    // following "o" cannot continue, so a parser that believes the declaration fails.
    pedir(k + "-env-canc.xml", latin);
    // The same patience applies here: 15 polls are needed before the refusal appears.
    for (int i = 0; i < 15; ++i) rodar();
    EXPECT_TRUE(ler("retorno/" + k + "-ret-env-canc.err").startsWith("Arquivo XML mal formado"));
    EXPECT_EQ(ler("erro/" + k + "-env-canc.xml"), latin);
}

TEST_F(UniNFeSimTest, CancellationAndCorrectionLetterSuccessRefusalAndError)
{
    DadosNota d;
    d.nNF = 41;
    const QString k = enviarNota(d);
    const QString nProt = campo(ler("enviadas/202612/" + k + "-procNFe.xml"), "nProt");
    ASSERT_EQ(nProt.size(), 15);

    // a wrong protocol is refused; the right one cancels; a second cancellation is refused
    pedir(k + "-env-canc.xml", cancelamento(k, "135269999999999", "Cancelamento por erro de digitacao"));
    rodar();
    // The reply has two status codes, the batch's and then the event's; index 1 picks the event's.
    EXPECT_EQ(campo(ler("retorno/" + k + "-ret-env-canc.xml"), "cStat", 1), "222");
    // The old reply is removed so that a later check cannot be satisfied by it.
    QFile::remove(pasta("retorno/" + k + "-ret-env-canc.xml"));
    pedir(k + "-env-canc.xml", cancelamento(k, nProt, "Cancelamento por erro de digitacao"));
    rodar();
    const QByteArray proc = ler("enviadas/202612/" + k + "_110111_01-procEventoNFe.xml");
    ASSERT_FALSE(proc.isEmpty()) << arquivos("retorno").join(' ').toStdString();
    EXPECT_TRUE(proc.contains("<procEventoNFe"));
    EXPECT_EQ(campo(proc, "cStat"), "135");
    EXPECT_EQ(verificar(proc, "infEvento").rc, 0);
    // the authority's reply lies beside the stored event, as the program leaves it
    EXPECT_EQ(campo(ler("retorno/" + k + "-ret-env-canc.xml"), "cStat", 1), "135");
    QFile::remove(pasta("retorno/" + k + "-ret-env-canc.xml"));
    pedir(k + "-env-canc.xml", cancelamento(k, nProt, "Cancelamento por erro de digitacao"));
    rodar();
    // The first, refused attempt did not register the event, or the second would already have met
    // 573. Only the accepted one makes a repeat a duplicate.
    EXPECT_EQ(campo(ler("retorno/" + k + "-ret-env-canc.xml"), "cStat", 1), "573");

    // the emitter signs with another company's certificate: not the author's
    QFile::remove(pasta("retorno/" + k + "-ret-env-canc.xml"));
    pedir(k + "-env-canc.xml", cancelamento(k, nProt, "Cancelamento por erro de digitacao"));
    rodar({"--cert", pki("client-other.pem"), "--key", pki("client-other.key")});
    // The event is already registered, yet the answer is 213 and not 573, so the signer is judged
    // before the duplicate. The CNPJ in the request is unchanged; only the certificate differs.
    EXPECT_EQ(campo(ler("retorno/" + k + "-ret-env-canc.xml"), "cStat", 1), "213");

    // the journal keeps what the request said, and that it came with CR LF
    const QJsonObject ultimo = diario().last();
    EXPECT_EQ(ultimo.value("campos").toObject().value("xJust").toString(), "Cancelamento por erro de digitacao");
    EXPECT_EQ(ultimo.value("campos").toObject().value("finsDeLinha").toString(), "CRLF");

    // Letter 2 is accepted though no letter 1 was sent. Its stored name carries just the sequence
    // ("_02"), while the cancellation's also has the event type ("_110111_01").
    pedir(k + "-02-env-cce.xml", cartaCorrecao(k, 2));
    rodar();
    const QByteArray cce = ler("enviadas/202612/" + k + "_02-procEventoNFe.xml");
    ASSERT_FALSE(cce.isEmpty()) << arquivos("retorno").join(' ').toStdString();
    EXPECT_EQ(verificar(cce, "infEvento").rc, 0);
    // The request held "&amp;"; the journal keeps the text as parsed, with a plain "&".
    EXPECT_EQ(diario().last().value("campos").toObject().value("xCorrecao").toString(), "Endereco de entrega: Rua A & B, 10");
    pedir(k + "-02-env-cce.xml", cartaCorrecao(k, 2));
    rodar();
    EXPECT_EQ(campo(ler("retorno/" + k + "-02-ret-env-cce.xml"), "cStat", 1), "573");

    controle("cce erro=\"Certificado vencido\"\n");
    pedir(k + "-03-env-cce.xml", cartaCorrecao(k, 3));
    rodar();
    EXPECT_EQ(ler("retorno/" + k + "-03-ret-env-cce.err"), "Certificado vencido");
    // For a letter, an error text comes with the request returned unchanged to the error folder,
    // and nothing is stored.
    EXPECT_EQ(ler("erro/" + k + "-03-env-cce.xml"), cartaCorrecao(k, 3));
    EXPECT_FALSE(existe("enviadas/202612/" + k + "_03-procEventoNFe.xml"));
}

TEST_F(UniNFeSimTest, VoidSituationAndStatus)
{
    pedir(id(5, 7) + "-ped-inu.xml", inutilizacao(5, 7));
    rodar();
    const QByteArray proc = ler("enviadas/202612/" + id(5, 7) + "-procInutNFe.xml");
    ASSERT_FALSE(proc.isEmpty()) << arquivos("retorno").join(' ').toStdString();
    EXPECT_EQ(campo(proc, "cStat"), "102");
    EXPECT_EQ(verificar(proc, "infInut").rc, 0);
    // A void leaves both a stored document and a reply. This reply has a single status code, so
    // the default index is right, unlike for notes and events.
    EXPECT_EQ(campo(ler("retorno/" + id(5, 7) + "-inu.xml"), "cStat"), "102");
    pedir(id(5, 7) + "-ped-inu.xml", inutilizacao(5, 7));
    rodar();
    // The same range again is refused with 563, and the new reply takes the place of the earlier
    // 102 under the same name.
    EXPECT_EQ(campo(ler("retorno/" + id(5, 7) + "-inu.xml"), "cStat"), "563");
    controle("inutilizacao erro=\"Servico paralisado\"\n");
    pedir(id(8, 9) + "-ped-inu.xml", inutilizacao(8, 9));
    rodar();
    EXPECT_EQ(ler("retorno/" + id(8, 9) + "-inu.err"), "Servico paralisado");
    EXPECT_TRUE(existe("erro/" + id(8, 9) + "-ped-inu.xml"));
    controle("");

    DadosNota d;
    d.nNF = 51;
    const QString k = enviarNota(d);
    DadosNota outra;
    outra.nNF = 52;
    // Number 52 is never sent; its key serves just to ask about a note the state does not know,
    // which gives 217.
    const QString desconhecida = chave(outra);
    pedir(k + "-ped-sit.xml", situacao(k));
    pedir(desconhecida + "-ped-sit.xml", situacao(desconhecida));
    pedir("20261215T120000-ped-sta.xml", status());
    // One poll answers the three waiting requests, each under its own reply name.
    rodar();
    const QByteArray sit = ler("retorno/" + k + "-sit.xml");
    EXPECT_EQ(campo(sit, "cStat"), "100");
    EXPECT_TRUE(sit.contains("<protNFe"));
    EXPECT_EQ(campo(ler("retorno/" + desconhecida + "-sit.xml"), "cStat"), "217");
    EXPECT_EQ(campo(ler("retorno/20261215T120000-sta.xml"), "cStat"), "107");

    controle("status cstat=108\nsituacao erro=\"Timeout\"\n");
    pedir("20261215T120500-ped-sta.xml", status());
    pedir(k + "-ped-sit.xml", situacao(k));
    // The earlier reply must go, or the check below that no `-sit.xml` exists would find it.
    QFile::remove(pasta("retorno/" + k + "-sit.xml"));
    rodar();
    EXPECT_EQ(campo(ler("retorno/20261215T120500-sta.xml"), "cStat"), "108");
    EXPECT_EQ(ler("retorno/" + k + "-sit.err"), "Timeout");
    EXPECT_FALSE(existe("retorno/" + k + "-sit.xml"));
    // "once" spends the entry on the first matching request. The test relies on the requests being
    // taken in name order: 12:10 gets the error, 12:11 the normal answer.
    controle("status erro=\"Sem conexao\" once\n");
    pedir("20261215T121000-ped-sta.xml", status());
    pedir("20261215T121100-ped-sta.xml", status());
    rodar();
    EXPECT_EQ(ler("retorno/20261215T121000-sta.err"), "Sem conexao");
    EXPECT_EQ(campo(ler("retorno/20261215T121100-sta.xml"), "cStat"), "107");
}

TEST_F(UniNFeSimTest, AKeyAuthorisedHereIsADuplicateAtTheStandInAuthority)
{
    DadosNota d;
    d.nNF = 61;
    const QString k = enviarNota(d);
    ASSERT_TRUE(existe("enviadas/202612/" + k + "-procNFe.xml"));
    // The authority runs on the same state folder, and that is its only link to the send above.
    Processo sefaz(SEFAZ_SIM, {"--cert", pki("server.pem"), "--key", pki("server.key"), "--client-ca",
                               pki("client-cas.pem"), "--state", pasta("estado"), "--now", "2026-12-15T12:00:00-03:00"});
    ASSERT_TRUE(sefaz.iniciado()) << sefaz.saida().constData();
    // An XML declaration may stand only at the start of a document, so it is stripped from the
    // note before the note goes inside the batch.
    const QByteArray msg = "<enviNFe xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>1</indSinc>" +
                           semDeclaracao(notaAssinada(d)) + "</enviNFe>";
    const QString url = QString("https://localhost:%1/ws/SP/H/NFeAutorizacao4").arg(sefaz.porta());
    const Http h = postar(url, envelope("NFeAutorizacao4", msg), acao("NFeAutorizacao4", "/nfeAutorizacaoLote"));
    ASSERT_EQ(h.codigo, 200) << h.corpo.constData();
    EXPECT_EQ(campo(h.corpo, "cStat", 1), "204") << h.corpo.constData();
}

TEST_F(UniNFeSimTest, StaleAnswersOfAnEarlierRunLeftByControlOnce)
{
    const QString k = "35261211222333000181550010000000411000000410";
    const QString id = UniNFeSimTest::id(5, 6);
    // Seven entries: six name a request the program knows, one of them marked "once", and
    // "nota.xml" matches no known ending. No request file is put in the sending folder.
    controle(("restos arquivo=\"" + k + "-nfe.xml\"\n"
              "restos arquivo=\"" + k + "-env-canc.xml\" once\n"
              "restos arquivo=\"" + k + "-03-env-cce.xml\"\n"
              "restos arquivo=\"" + id + "-ped-inu.xml\"\n"
              "restos arquivo=\"" + k + "-ped-sit.xml\"\n"
              "restos arquivo=\"" + kStampRestos + "-ped-sta.xml\"\n"
              "restos arquivo=\"nota.xml\"\n").toUtf8());
    rodar();
    struct Caso {
        QString arquivo;
        bool texto;   // the error text, else the request left in the error folder
    };
    // Note, cancellation, letter and void leave an error text and the request itself; the two
    // queries leave the text alone. That makes ten files.
    const Caso casos[] = {
        {"retorno/" + k + "-nfe.err", true},
        {"erro/" + k + "-nfe.xml", false},
        {"retorno/" + k + "-ret-env-canc.err", true},
        {"erro/" + k + "-env-canc.xml", false},
        {"retorno/" + k + "-03-ret-env-cce.err", true},
        {"erro/" + k + "-03-env-cce.xml", false},
        {"retorno/" + id + "-inu.err", true},
        {"erro/" + id + "-ped-inu.xml", false},
        {"retorno/" + k + "-sit.err", true},
        {"retorno/" + kStampRestos + "-sta.err", true},
    };
    // dated an hour before the stand-in's now (12:00 at -03:00)
    const QDateTime antes(QDate(2026, 12, 15), QTime(14, 0), Qt::UTC);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.arquivo.toStdString());
        ASSERT_TRUE(existe(c.arquivo));
        if (c.texto) EXPECT_EQ(ler(c.arquivo), "Resposta de uma execução anterior");
        // 12:00 at -03:00 is 15:00 UTC, and an hour back gives the 14:00 UTC expected here.
        EXPECT_EQ(QFileInfo(pasta(c.arquivo)).lastModified().toUTC(), antes);
    }
    // The exact total shows that the unknown name left no file in either folder.
    EXPECT_EQ(arquivos("retorno").size() + arquivos("erro").size(), int(std::size(casos)));
    EXPECT_TRUE(arquivos("envio").isEmpty());
    const QList<QJsonObject> j = diario();
    // The journal gets one line per control entry, in the order of the control file, and the
    // unknown name is reported there too.
    ASSERT_EQ(j.size(), 7);
    EXPECT_EQ(j[0].value("desfecho").toString(), "restos deixados");
    EXPECT_EQ(j[6].value("arquivo").toString(), "nota.xml");
    EXPECT_EQ(j[6].value("desfecho").toString(), "restos: nome desconhecido");
    // A spent "once" entry is marked in the control file itself and keeps its text.
    EXPECT_TRUE(ler("controle.txt").contains("#usado restos arquivo=\"" + k.toUtf8() + "-env-canc.xml\" once"));

    // the program clears them; the next poll leaves them alone
    for (const QString &p : {QString("retorno"), QString("erro")})
        for (const QString &a : arquivos(p)) QFile::remove(pasta(p + "/" + a));
    // Most entries have no "once" and still stand in the control file, so this new run must know
    // from disk that their leftovers were already made.
    rodar();
    EXPECT_TRUE(arquivos("retorno").isEmpty());
    EXPECT_TRUE(arquivos("erro").isEmpty());
}
