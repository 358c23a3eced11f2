// The stand-in tax authority seen from outside: curl with the test PKI's client certificates,
// notes signed by xmlsec1, replies read as text.

#include "SefazSimFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace simtest;

namespace {

// One accepted request sets the baseline, then three client identities must fail before HTTP
// begins. The journal is read last, so it can show both what was recorded for the first request
// and that the other three left nothing.
TEST_F(SefazSimTest, StatusAnswersOnlyATrustedClientCertificate)
{
    const Http ok = status();
    ASSERT_EQ(ok.rc, 0);
    EXPECT_EQ(ok.codigo, 200);
    EXPECT_EQ(campo(ok.corpo, "cStat"), "107");
    EXPECT_EQ(campo(ok.corpo, "xMotivo"), "Servico em Operacao");
    EXPECT_EQ(campo(ok.corpo, "dhRecbto"), "2026-12-15T12:00:00-03:00");
    EXPECT_FALSE(campo(ok.corpo, "tMed").isEmpty());
    EXPECT_FALSE(campo(ok.corpo, "xObs").isEmpty());
    EXPECT_TRUE(ok.corpo.contains("<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"));

    struct Caso { const char *nome; QString p12; };
    // The empty p12 name is the case with no certificate. The other two present one, but from
    // another root or past its validity.
    for (const Caso &c : {Caso{"sem certificado", ""}, Caso{"outra raiz", "client-untrusted"},
                          Caso{"vencido", "client-expired"}}) {
        SCOPED_TRACE(c.nome);
        const Http h = status("SP", "2", c.p12);
        // 35 is curl's code for a failed TLS connection. No HTTP status line arrives in that case,
        // so codigo stays 0.
        EXPECT_EQ(h.rc, 35) << "o handshake TLS deve falhar";
        EXPECT_EQ(h.codigo, 0);
    }

    const QList<QJsonObject> j = diario();
    ASSERT_EQ(j.size(), 1);   // refused handshakes never reach HTTP
    EXPECT_EQ(j[0].value("caminho").toString(), "/ws/SP/H/NFeStatusServico4");
    // The action is journalled with its quotation marks, as it stands in the Content-Type
    // parameter, while contentType holds the rest of that header without it.
    EXPECT_EQ(j[0].value("acao").toString(), "\"" + acao("NFeStatusServico4", "/nfeStatusServicoNF") + "\"");
    EXPECT_EQ(j[0].value("contentType").toString(), "application/soap+xml; charset=utf-8");
    // The subject ends in the CNPJ 11222333000181. The note tests rely on it, because an issuer is
    // accepted or refused by comparing its CNPJ with the certificate's.
    EXPECT_EQ(j[0].value("certSubject").toString(), "MAVO COMERCIO TESTE LTDA:11222333000181");
    EXPECT_FALSE(j[0].value("certSerial").toString().isEmpty());
    EXPECT_EQ(j[0].value("http").toInt(), 200);
    EXPECT_EQ(j[0].value("cStat").toInt(), 107);
    // The journal holds a file name instead of the request body; the body itself lies under the
    // state directory.
    EXPECT_TRUE(QFile::exists(dir.filePath("estado/" + j[0].value("corpo").toString())));
}

// The environment is named twice, by the H or P in the path and by tpAmb in the message. Path P
// with tpAmb 2 gives 252, while P with tpAmb 1 gives 107. The first two cases leave the
// environment consistent and force the code through the control file instead.
TEST_F(SefazSimTest, StatusCodesByControlAndEnvironment)
{
    struct Caso { const char *nome; QByteArray ctl; QString amb, tpAmb, cStat; };
    const Caso casos[] = {
        {"paralisado", "status cstat=108 once\n", "H", "2", "108"},
        {"sem previsao", "status cstat=109 once\n", "H", "2", "109"},
        {"ambiente diverge", "", "P", "2", "252"},
        {"producao", "", "P", "1", "107"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // An empty text matters too: it clears the file, so the environment cases run without any
        // instruction.
        controle(c.ctl);
        // Built here because status() fixes the path to H, and these cases must vary path and
        // tpAmb independently.
        const QByteArray msg = "<consStatServ xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\"><tpAmb>" + c.tpAmb.toUtf8() +
                               "</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
        const Http h = postar(url("NFeStatusServico4", "SP", c.amb), envelope("NFeStatusServico4", msg));
        EXPECT_EQ(campo(h.corpo, "cStat"), c.cStat);
    }
    // the one-shot entries were used up
    EXPECT_EQ(campo(status().corpo, "cStat"), "107");
}

// Keeps the inner message valid wherever one is used and spoils what surrounds it, so a Fault can
// be put down to the envelope, the header or the Content-Type. The last request of the test is a
// correct one, which shows that the process survived the malformed bodies.
TEST_F(SefazSimTest, EnvelopeChecksGiveSoapFaults)
{
    const QByteArray msg = "<consStatServ xmlns=\"" + kNs.toUtf8() +
                           "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
    const QString u = url("NFeStatusServico4");
    QTemporaryDir tmp;
    QFile segredo(tmp.filePath("segredo.txt"));
    segredo.open(QIODevice::WriteOnly);
    segredo.write("CONTEUDO-SECRETO");
    // Closing flushes the text to disk. The file must really hold it when the request is posted,
    // or its absence from the reply would prove nothing.
    segredo.close();
    // The entity s names the file just written and is used inside nfeDadosMsg. If the parser
    // expanded it, the text could travel back in the reply, which is what the loop looks for.
    const QByteArray xxe = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY s SYSTEM \"file://" +
                           segredo.fileName().toUtf8() + "\">]><soap12:Envelope "
                           "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
                           "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">&s;</nfeDadosMsg>"
                           "</soap12:Body></soap12:Envelope>";
    struct Caso { const char *nome; QByteArray corpo; QString acao, contentType; int http; };
    // An empty acao leaves the action out of account, so those rows test the body alone. The row
    // with the action /outra has a correct body and differs in the action, and the last row
    // differs in the media type, which is answered with 415 instead of 500.
    const Caso casos[] = {
        {"XML mal formado", "<soap12:Envelope", "", "application/soap+xml", 500},
        {"corpo truncado", envelope("NFeStatusServico4", msg).left(120), "", "application/soap+xml", 500},
        {"DOCTYPE com entidade externa", xxe, "", "application/soap+xml", 500},
        {"SOAP 1.1", "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body/></s:Envelope>", "",
         "application/soap+xml", 500},
        {"namespace do servico errado", envelope("NFeAutorizacao4", msg), "", "application/soap+xml", 500},
        {"acao SOAP errada", envelope("NFeStatusServico4", msg), acao("NFeStatusServico4", "/outra"),
         "application/soap+xml", 500},
        {"cabecalho em 4.00", envelope("NFeStatusServico4", msg, "<cUF>35</cUF><versaoDados>4.00</versaoDados>"), "",
         "application/soap+xml", 500},
        {"Content-Type de SOAP 1.1", envelope("NFeStatusServico4", msg), "", "text/xml; charset=utf-8", 415},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const Http h = postar(u, c.corpo, c.acao, "client", {}, c.contentType);
        EXPECT_EQ(h.codigo, c.http);
        EXPECT_TRUE(h.corpo.contains("<soap:Fault>")) << h.corpo.constData();
        // Checked in every row, although just one of them refers to the file; for the others it
        // holds trivially.
        EXPECT_FALSE(h.corpo.contains("CONTEUDO-SECRETO"));
    }
    // 2 * 1024 * 1024 + 1 is 2,097,153 bytes, one more than 2 MiB. The body is not XML either, so
    // getting 413 and not 500 shows that the size is judged before the content is parsed.
    const Http grande = postar(u, QByteArray(2 * 1024 * 1024 + 1, 'x'));
    EXPECT_EQ(grande.codigo, 413);
    // The body is a bare message without an envelope. A 404 here means that the unknown service
    // name decides the answer before the body does.
    const Http desconhecido = postar(QString("https://localhost:%1/ws/SP/H/Outro").arg(sim->porta()), msg);
    EXPECT_EQ(desconhecido.codigo, 404);
    // still serving, the action in the Content-Type is not needed
    EXPECT_EQ(campo(postar(u, envelope("NFeStatusServico4", msg)).corpo, "cStat"), "107");
}

// The older layout differs from 4.00 in several ways visible here: the service name, an action
// without an operation suffix, a result element named after the operation, and a header that must
// be present with cUF before versaoDados.
TEST_F(SefazSimTest, Layout310NeedsTheHeaderWithStateThenVersion)
{
    // Replaces the process started by SetUp, since the schema folder is a start argument and
    // cannot be given through the control file.
    iniciar({"--xsd", pastaSchemas()});   // checked against the schema of its own layout
    const QByteArray msg = "<consStatServ xmlns=\"" + kNs.toUtf8() +
                           "\" versao=\"3.10\"><tpAmb>2</tpAmb><cUF>23</cUF><xServ>STATUS</xServ></consStatServ>";
    // CE in the path goes with cUF 23 in both the header and the message; the three must be
    // changed together.
    const QString u = url("NfeStatusServico2", "CE");
    const QString a = "http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2";
    const Http ok = postar(u, envelope("NfeStatusServico2", msg, "<cUF>23</cUF><versaoDados>3.10</versaoDados>"), a);
    EXPECT_EQ(ok.codigo, 200);
    EXPECT_EQ(campo(ok.corpo, "cStat"), "107");
    EXPECT_TRUE(ok.corpo.contains("<nfeStatusServicoNF2Result"));
    EXPECT_TRUE(ok.corpo.contains("<retConsStatServ versao=\"3.10\""));
    EXPECT_TRUE(ok.corpo.contains("<versaoDados>3.10</versaoDados>"));
    // The first value sends no header and the second sends the right two elements in the wrong
    // order. Both must give 500, so presence alone is not enough.
    for (const QByteArray &cab : {QByteArray(), QByteArray("<versaoDados>3.10</versaoDados><cUF>23</cUF>")}) {
        SCOPED_TRACE(cab.constData());
        EXPECT_EQ(postar(u, envelope("NfeStatusServico2", msg, cab), a).codigo, 500);
    }
}

// Follows one note through authorisation and resubmission, then sends another that was altered
// after signing. The second submission depends on the state left by the first, so their order
// cannot be changed.
TEST_F(SefazSimTest, SynchronousAuthorisationThenDuplicateAndChangedByte)
{
    DadosNota d;
    const QByteArray nota = notaAssinada(d);
    ASSERT_FALSE(nota.isEmpty());
    const Http h = enviar({nota}, true);
    ASSERT_EQ(h.codigo, 200) << h.corpo.constData();
    // A synchronous reply carries two cStat values: index 0 is the batch, 104 for processed, and
    // index 1 is the note inside its protocol. Reading index 0 for the note would hide a
    // rejection, because the batch can be processed while its note is refused.
    EXPECT_EQ(campo(h.corpo, "cStat", 0), "104");
    EXPECT_EQ(campo(h.corpo, "cStat", 1), "100");
    EXPECT_EQ(campo(h.corpo, "xMotivo", 1), "Autorizado o uso da NF-e");
    EXPECT_EQ(campo(h.corpo, "chNFe"), chave(d));
    // The protocol must echo the digest of the note that was sent, which ties the authorisation to
    // that exact signed content.
    EXPECT_EQ(campo(h.corpo, "digVal"), digestValue(nota));
    const QString nProt = campo(h.corpo, "nProt");
    EXPECT_EQ(nProt.size(), 15);
    EXPECT_TRUE(h.corpo.contains("<infProt Id=\"ID" + nProt.toUtf8() + "\">"));
    // Index 1 again: the first dhRecbto belongs to the batch reply and the second to the protocol.
    EXPECT_EQ(campo(h.corpo, "dhRecbto", 1), "2026-12-15T12:00:00-03:00");

    const Http dup = enviar({nota}, true);
    EXPECT_EQ(campo(dup.corpo, "cStat", 1), "204");
    EXPECT_TRUE(campo(dup.corpo, "xMotivo", 1).startsWith("Rejeicao: Duplicidade de NF-e [nRec:"));
    // Checks the length of the receipt number without knowing its digits. The fixed text has 37
    // characters including the closing bracket, and with 15 digits the reason must have 52.
    EXPECT_EQ(campo(dup.corpo, "xMotivo", 1).size(), QString("Rejeicao: Duplicidade de NF-e [nRec:]").size() + 15);

    DadosNota d2;
    d2.nNF = 2;
    QByteArray mexida = notaAssinada(d2);
    // One letter changes after signing, so the document stays well formed and of the same length
    // while its digest no longer matches. Changing the template before signing, as other tests do,
    // would give a valid signature instead.
    mexida.replace("<xProd>PRODUTO TESTE</xProd>", "<xProd>PRODUTO TESTF</xProd>");
    EXPECT_EQ(campo(enviar({mexida}, true).corpo, "cStat", 1), "297");
    // A refused note leaves nothing behind, so its key is answered as unknown.
    EXPECT_EQ(campo(situacao(chave(d2)).corpo, "cStat"), "217");
    EXPECT_EQ(campo(situacao(chave(d2)).corpo, "xMotivo"), "Rejeicao: NF-e nao consta na base de dados da SEFAZ");
}

// Walks an asynchronous batch of two notes from reception to protocols. The sequence of calls is
// the test: each receipt query uses up one of the two polls set by the control file, so an extra
// or missing recibo call would shift the later answers.
TEST_F(SefazSimTest, AsynchronousBatchThroughReceiptThenSituation)
{
    controle("recibo polls=2\n");
    DadosNota a, b;
    b.nNF = 2;
    const QByteArray na = notaAssinada(a), nb = notaAssinada(b);
    const Http h = enviar({na, nb}, false);
    EXPECT_EQ(campo(h.corpo, "cStat"), "103");
    EXPECT_EQ(campo(h.corpo, "xMotivo"), "Lote recebido com sucesso");
    const QString nRec = campo(h.corpo, "nRec");
    // Fatal on failure, because the rest of the test queries by this number.
    ASSERT_EQ(nRec.size(), 15);
    EXPECT_FALSE(campo(h.corpo, "tMed").isEmpty());

    // While the receipt answers 105 the batch's notes are not at the authority yet.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Asked before each poll and without advancing it. If these look-ups counted, the second
        // receipt query below would no longer answer 105.
        const Http antes = situacao(chave(b));
        EXPECT_EQ(campo(antes.corpo, "cStat"), "217");
        EXPECT_FALSE(antes.corpo.contains("<protNFe"));
        const Http p = recibo(nRec);
        EXPECT_EQ(campo(p.corpo, "cStat"), "105");
        EXPECT_EQ(campo(p.corpo, "xMotivo"), "Lote em processamento");
        EXPECT_FALSE(p.corpo.contains("<protNFe"));
    }
    // After the second 105 the notes are already registered, before any receipt query has returned
    // 104. The situation therefore changes when the polls run out, not when the result is
    // collected.
    EXPECT_EQ(campo(situacao(chave(b)).corpo, "cStat", 0), "100");
    const Http fim = recibo(nRec);
    EXPECT_EQ(campo(fim.corpo, "cStat", 0), "104");
    EXPECT_EQ(campo(fim.corpo, "xMotivo", 0), "Lote processado");
    EXPECT_EQ(fim.corpo.count("<protNFe"), 2);
    // Protocols come back in the order the notes were sent: index 0 belongs to a and index 1 to b,
    // as the two digests confirm.
    EXPECT_EQ(campo(fim.corpo, "chNFe", 0), chave(a));
    EXPECT_EQ(campo(fim.corpo, "digVal", 0), digestValue(na));
    EXPECT_EQ(campo(fim.corpo, "digVal", 1), digestValue(nb));
    // A number of the right length that was not issued in this test gets 106, distinct from the
    // 105 of a pending batch.
    EXPECT_EQ(campo(recibo("351000000009999").corpo, "cStat"), "106");

    const Http s = situacao(chave(a));
    EXPECT_EQ(campo(s.corpo, "cStat", 0), "100");
    EXPECT_TRUE(s.corpo.contains("<protNFe"));
    // The protocol number belongs to the note, so both services must report the same one.
    EXPECT_EQ(campo(s.corpo, "nProt"), campo(fim.corpo, "nProt", 0));
}

// Sends one signed note per row to the same process and checks the decision, then whether the note
// was registered. State builds up along the table, so rows are not independent. After the loop,
// three batches are refused as a whole, before their unsigned notes matter.
TEST_F(SefazSimTest, NoteChecksAndDecisionsByControl)
{
    // Schema checking is on because several rows expect 225, such as the note without its
    // transport group.
    iniciar({"--xsd", pastaSchemas()});
    struct Caso {
        const char *nome;
        DadosNota d;
        QString cert;
        QByteArray ctl;
        QString cStat;
        // True when the reply must carry nProt. This is not the same as being authorised: the
        // denied note, 302, gets a protocol and is registered as well.
        bool protocolo;
        // The change precedes signing, so the signature covers it and the refusal comes from the
        // changed content, not from a broken digest.
        QByteArray de = {}, para = {};   // a change to the note before it is signed
        QString motivo = {};             // the start of the reason, when it matters
    };
    auto nota = [](int n) { DadosNota d; d.nNF = n; return d; };
    // The first eight digits decide whether a CNPJ belongs to the certificate's company. 11444777
    // differs from 11222333 and gives 213, while the branch 11222333000262 shares them and passes.
    DadosNota outra = nota(3); outra.cnpj = "11444777000161";
    DadosNota filial = nota(4); filial.cnpj = "11222333000262";
    DadosNota digito = nota(5); digito.digitoErrado = true;
    DadosNota producao = nota(6); producao.tpAmb = "1";
    DadosNota semSchema = nota(7); semSchema.semTransp = true;
    // Same number as the first row but another cNF, so the access key differs while the number is
    // taken. The next line does the same for the denied note 2.
    DadosNota outroCodigo = nota(1); outroCodigo.cNF = "87654321";
    DadosNota outraDenegada = nota(2); outraDenegada.cNF = "11111112";
    DadosNota ceara = nota(20); ceara.cUF = "23"; ceara.uf = "CE";
    DadosNota consumidor = nota(21); consumidor.mod = "65";
    // The text runs on into SignatureMethod so that it matches the canonicalisation element of the
    // signature. The bare algorithm name could also match a transform, and replace changes every
    // occurrence.
    const QByteArray c14n = "REC-xml-c14n-20010315\"/><SignatureMethod";
    // Keep the rows for notes 1 and 2 ahead of the last two, which need those numbers registered
    // first as authorised and denied. In the rows giving 502, the key still holds the original
    // value and one field it is built from is changed: note 9 says number 7, for instance, while
    // its key says 9.
    const Caso casos[] = {
        {"fora de prazo", nota(1), "client", "autorizacao cstat=150 once\n", "150", true},
        {"denegada", nota(2), "client", "autorizacao cstat=302 once\n", "302", true},
        {"CNPJ de outra empresa", outra, "client", "", "213", false},
        {"filial da mesma empresa", filial, "client", "", "100", true},
        {"digito verificador", digito, "client", "", "236", false},
        {"ambiente diverge", producao, "client", "", "252", false},
        {"schema", semSchema, "client", "", "225", false},
        {"rejeicao qualquer", nota(8), "client", "autorizacao cstat=539 once\n", "539", false},
        {"chave de outro numero", nota(9), "client", "", "502", false, "<nNF>9</nNF>", "<nNF>7</nNF>"},
        {"chave de outro codigo", nota(10), "client", "", "502", false, "<cNF>13572468</cNF>", "<cNF>13572469</cNF>"},
        {"chave de outro mes", nota(11), "client", "", "502", false, "<dhEmi>2026-12", "<dhEmi>2026-11"},
        {"chave de outra forma de emissao", nota(12), "client", "", "502", false, "<tpEmis>1</tpEmis>",
         "<tpEmis>9</tpEmis>"},
        {"chave de outra serie", nota(13), "client", "", "502", false, "<serie>1</serie>", "<serie>2</serie>"},
        {"chave de outro emitente", nota(14), "client", "", "502", false, "<CNPJ>11222333000181</CNPJ>",
         "<CNPJ>11222333000262</CNPJ>"},
        {"certificado vencido", nota(15), "client-expired", "", "291", false, {}, {},
         "Rejeicao: Certificado Assinatura Data Validade"},
        {"certificado de outra raiz", nota(16), "client-untrusted", "", "293", false, {}, {},
         "Rejeicao: Certificado Assinatura - erro Cadeia de Certificacao"},
        {"assinatura RSA-SHA256", nota(17), "client", "", "225", false, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
         "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"},
        {"resumo SHA-256", nota(18), "client", "", "225", false, "http://www.w3.org/2000/09/xmldsig#sha1",
         "http://www.w3.org/2001/04/xmlenc#sha256"},
        {"XML canonico com comentarios", nota(19), "client", "", "225", false, c14n,
         "REC-xml-c14n-20010315#WithComments\"/><SignatureMethod"},
        {"nota do Ceara em Sao Paulo", ceara, "client", "", "226", false, {}, {},
         "Rejeicao: Codigo da UF do Emitente diverge da UF autorizadora"},
        {"NFC-e no servico da NF-e", consumidor, "client", "", "999", false},
        {"o numero de uma autorizada com outro codigo", outroCodigo, "client", "", "539", false, {}, {},
         "Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso [chNFe:" + chave(nota(1)) + "][nRec:"},
        {"o numero de uma denegada com outro codigo", outraDenegada, "client", "", "539", false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Written for every row, including the empty ones, so an instruction left from one row
        // cannot reach the next.
        controle(c.ctl);
        QByteArray modelo = notaTemplate(c.d);
        if (!c.de.isEmpty()) {
            // Without this check, a template that no longer held the text would go out unchanged
            // and the row would test a plain valid note.
            ASSERT_TRUE(modelo.contains(c.de));
            modelo.replace(c.de, c.para);
        }
        const QByteArray assinada = assinar(modelo, "infNFe", c.cert);
        ASSERT_FALSE(assinada.isEmpty());
        const Http h = enviar({assinada}, true);
        EXPECT_EQ(campo(h.corpo, "cStat", 1), c.cStat) << h.corpo.constData();
        EXPECT_EQ(!campo(h.corpo, "nProt").isEmpty(), c.protocolo);
        if (!c.motivo.isEmpty()) {
            EXPECT_TRUE(campo(h.corpo, "xMotivo", 1).startsWith(c.motivo)) << campo(h.corpo, "xMotivo", 1).toStdString();
        }
        // the situation answers what was registered, 217 for what was not (a key that fails its check: 236)
        if (c.d.mod == "55") {
            // Look-ups are limited to model 55 because situacao posts to the NF-e path. A key with
            // a wrong check digit is refused as a key, 236, before the search that would give 217.
            const QString naoConsta = c.d.digitoErrado ? "236" : "217";
            // The registered code comes back unchanged, so the late authorisation is looked up as
            // 150 and the denial as 302. The two notes reusing a number are looked up by their own
            // keys, which stay unknown.
            EXPECT_EQ(campo(situacao(chave(c.d)).corpo, "cStat"), c.protocolo ? c.cStat : naoConsta);
        }
    }
    controle("");
    QList<QByteArray> muitas;
    // Left unsigned on purpose: the answers below concern the whole batch, so the signatures are
    // not reached.
    const QByteArray uma = notaTemplate(nota(9));
    for (int i = 0; i < 51; ++i) muitas << uma;
    EXPECT_EQ(campo(enviar(muitas, false).corpo, "cStat"), "215");
    QByteArray grande = uma;
    // Forty-five notes stay below the count refused just above, but the names alone add up to 45 *
    // 12,000 = 540,000 bytes. The 214 therefore comes from size and not from the number of notes.
    grande.replace("<xProd>PRODUTO TESTE</xProd>", "<xProd>" + QByteArray(12000, 'X') + "</xProd>");
    EXPECT_EQ(campo(enviar(QList<QByteArray>(45, grande), false).corpo, "cStat"), "214");
    // Two notes with indSinc 1 are refused, since the synchronous mode takes a single note.
    EXPECT_EQ(campo(enviar({uma, uma}, true).corpo, "cStat"), "452");
}

// The stand-in's clock is 12:00 at -03:00; the template's note is issued at 11:58, pays its 10.00.
TEST_F(SefazSimTest, TheNotesContentIsJudgedAsTheAuthorityJudgesItOnItsClock)
{
    // Each row uses its own number, so an accepted note cannot turn a later row into a duplicate.
    // The process is the one from SetUp, started without a schema folder.
    struct Caso {
        const char *nome;
        QString mod;
        int nNF;
        QString cNF;
        QByteArray de, para;   // a change to the note before it is signed
        QString cStat, motivo;
        // The key carries year and month, so a note moved to November needs 2611. Left at 2612, it
        // would disagree with its own dhEmi, a mismatch answered with 502 in the previous test.
        QString aamm = QStringLiteral("2612"), cnpj = QStringLiteral("11222333000181");   // of the key and the issuer
    };
    // The template has no recipient, so this marks the place between issuer and first item where a
    // dest element can be inserted.
    const QByteArray semDest = "</emit><det";
    // Rows come in pairs around a limit where possible. At a clock of 12:00, issue at 12:04 passes
    // and 12:06 fails; for NFC-e, 11:55 passes and 11:54 fails. From 14 November to 15 December is
    // 31 days, refused, and from the 16th is 29, accepted. Paying 10.50 with 0.50 change leaves
    // the 10.00 due, while 0.40 leaves 10.10 and gives 869. Town 3304557 has a correct check digit
    // but starts with 33, not 35, so the state alone is at fault.
    const Caso casos[] = {
        {"codigo numerico trivial", "55", 30, "22222222", {}, {}, "897", "Rejeicao: Codigo numerico em formato invalido"},
        {"codigo numerico igual ao numero", "55", 31, "00000031", {}, {}, "897",
         "Rejeicao: Codigo numerico em formato invalido"},
        {"emitida seis minutos adiante", "55", 32, "12345670", "T11:58:00", "T12:06:00", "703",
         "Rejeicao: Data-Hora de Emissao posterior ao horario de recebimento"},
        {"emitida quatro minutos adiante", "55", 33, "12345670", "T11:58:00", "T12:04:00", "100", "Autorizado o uso da NF-e"},
        {"NFC-e emitida seis minutos antes", "65", 34, "12345670", "T11:58:00", "T11:54:00", "704",
         "Rejeicao: NFC-e com Data-Hora de emissao atrasada"},
        {"NFC-e emitida cinco minutos antes", "65", 35, "12345670", "T11:58:00", "T11:55:00", "100",
         "Autorizado o uso da NF-e"},
        {"NF-e emitida duas horas antes", "55", 36, "12345670", "T11:58:00", "T10:00:00", "100", "Autorizado o uso da NF-e"},
        {"total dos produtos", "55", 37, "12345670", "<vProd>10.00</vProd><vFrete>", "<vProd>12.00</vProd><vFrete>", "564",
         "Rejeicao: Total do Produto / Servico difere do somatorio dos itens"},
        {"total da nota", "55", 38, "12345670", "<vNF>10.00</vNF>", "<vNF>11.00</vNF>", "610",
         "Rejeicao: Total da NF difere do somatorio dos Valores compoe o valor Total da NF."},
        {"NFC-e paga a menos", "65", 39, "12345670", "<vPag>10.00</vPag>", "<vPag>9.99</vPag>", "865",
         "Rejeicao: Total dos pagamentos menor que o total da nota"},
        {"NFC-e paga a mais sem troco", "65", 40, "12345670", "<vPag>10.00</vPag>", "<vPag>10.50</vPag>", "866",
         "Rejeicao: Ausencia de troco quando o valor dos pagamentos informados for maior que o total da nota"},
        {"NFC-e paga com troco", "65", 41, "12345670", "<vPag>10.00</vPag></detPag>", "<vPag>10.50</vPag></detPag><vTroco>0.50</vTroco>",
         "100", "Autorizado o uso da NF-e"},
        {"NFC-e com troco errado", "65", 42, "12345670", "<vPag>10.00</vPag></detPag>",
         "<vPag>10.50</vPag></detPag><vTroco>0.40</vTroco>", "869", "Rejeicao: Valor do troco incorreto"},
        {"NFC-e sem pagamento", "65", 43, "12345670", "<tPag>01</tPag>", "<tPag>90</tPag>", "899",
         "Rejeicao: Informado incorretamente o campo meio de pagamento"},
        {"NF-e emitida ha 31 dias", "55", 44, "12345670", "2026-12-15T11:58:00", "2026-11-14T11:58:00", "228",
         "Rejeicao: Data de Emissao muito atrasada", "2611"},
        {"NF-e emitida ha 29 dias", "55", 45, "12345670", "2026-12-15T11:58:00", "2026-11-16T11:58:00", "100",
         "Autorizado o uso da NF-e", "2611"},
        {"municipio do fato gerador com digito errado", "55", 46, "12345670", "<cMunFG>3550308</cMunFG>",
         "<cMunFG>3550309</cMunFG>", "270", "Rejeicao: Codigo Municipio do Fato Gerador: digito invalido"},
        {"municipio do fato gerador de outra UF", "55", 47, "12345670", "<cMunFG>3550308</cMunFG>", "<cMunFG>3304557</cMunFG>",
         "271", "Rejeicao: Codigo Municipio do Fato Gerador: difere da UF do emitente"},
        {"CNPJ do emitente com digito errado", "55", 48, "12345670", {}, {}, "207", "Rejeicao: CNPJ do emitente invalido", "2612",
         "11222333000182"},
        {"municipio do emitente com digito errado", "55", 49, "12345670", "<cMun>3550308</cMun>", "<cMun>3550309</cMun>", "272",
         "Rejeicao: Codigo Municipio do Emitente: digito invalido"},
        {"municipio do emitente de outra UF", "55", 50, "12345670", "<cMun>3550308</cMun>", "<cMun>3304557</cMun>", "273",
         "Rejeicao: Codigo Municipio do Emitente: difere da UF do emitente"},
        {"NF-e com CPF do destinatario errado", "55", 51, "12345670", semDest,
         "</emit><dest><CPF>12345678901</CPF><indIEDest>9</indIEDest></dest><det", "237",
         "Rejeicao: CPF do destinatario invalido"},
        {"NF-e com CPF do destinatario certo", "55", 52, "12345670", semDest,
         "</emit><dest><CPF>12345678909</CPF><indIEDest>9</indIEDest></dest><det", "100", "Autorizado o uso da NF-e"},
        {"GTIN com digito errado", "55", 53, "12345670", "<cEAN>SEM GTIN</cEAN>", "<cEAN>7891234567891</cEAN>", "611",
         "Rejeicao: GTIN (cEAN) invalido"},
        {"GTIN certo", "55", 54, "12345670", "<cEAN>SEM GTIN</cEAN>", "<cEAN>7891234567895</cEAN>", "100",
         "Autorizado o uso da NF-e"},
        {"valor do produto dois centavos alem", "55", 55, "12345670", "<vUnCom>10.00</vUnCom>", "<vUnCom>10.02</vUnCom>", "629",
         "Rejeicao: Valor do Produto difere do produto Valor Unitario de Comercializacao e Quantidade Comercial"},
        {"valor do produto um centavo alem", "55", 56, "12345670", "<vUnCom>10.00</vUnCom>", "<vUnCom>10.01</vUnCom>", "100",
         "Autorizado o uso da NF-e"},
        {"total da base do ICMS", "55", 57, "12345670", "<vBC>0.00</vBC><vICMS>", "<vBC>1.00</vBC><vICMS>", "531",
         "Rejeicao: Total da BC ICMS difere do somatorio dos itens"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        DadosNota d;
        d.mod = c.mod;
        d.nNF = c.nNF;
        d.cNF = c.cNF;
        d.aamm = c.aamm;
        d.cnpj = c.cnpj;
        QByteArray modelo = notaTemplate(d);
        if (!c.de.isEmpty()) {
            ASSERT_TRUE(modelo.contains(c.de));
            // Replaces every occurrence, which is why some search texts include the neighbouring
            // tag: vProd followed by vFrete picks the total and leaves the item's value alone.
            modelo.replace(c.de, c.para);
        }
        // The two models have separate paths, and a note sent to the other one would be refused
        // with 999 before its content was judged. That is also why enviar is not used here.
        const QString caminho = c.mod == "65" ? "/ws-nfce/SP/H/" : "/ws/SP/H/";
        const QByteArray msg = "<enviNFe xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\"><idLote>1</idLote>"
                               "<indSinc>1</indSinc>" + semDeclaracao(assinar(modelo)) + "</enviNFe>";
        const Http h = postar(QString("https://localhost:%1%2NFeAutorizacao4").arg(sim->porta()).arg(caminho),
                              envelope("NFeAutorizacao4", msg), acao("NFeAutorizacao4", "/nfeAutorizacaoLote"));
        ASSERT_EQ(h.codigo, 200) << h.corpo.constData();
        EXPECT_EQ(campo(h.corpo, "cStat", 1), c.cStat) << h.corpo.constData();
        EXPECT_EQ(campo(h.corpo, "xMotivo", 1), c.motivo);
        // In this table 100 is the sole accepting code, so a protocol must be present for it and
        // absent for the rest.
        EXPECT_EQ(!campo(h.corpo, "nProt").isEmpty(), c.cStat == "100");
        // a refused note is not kept: the number stays free
        if (c.cStat != "100") {
            // Queries through the same path as the submission. situacao would send an NFC-e key to
            // the NF-e service and get 999 instead of 217.
            const QByteArray consulta = "<consSitNFe xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                                        "<xServ>CONSULTAR</xServ><chNFe>" + chave(d).toUtf8() + "</chNFe></consSitNFe>";
            const Http s = postar(QString("https://localhost:%1%2NFeConsultaProtocolo4").arg(sim->porta()).arg(caminho),
                                  envelope("NFeConsultaProtocolo4", consulta));
            EXPECT_EQ(campo(s.corpo, "cStat"), "217");
        }
    }
}

// Wraps one valid signed note in different enviNFe elements, so the verdict depends on the
// wrapper. The note can be reused across rows because a batch refused with 215 does not register
// it.
TEST_F(SefazSimTest, TheBatchMessageIsCheckedAgainstItsSchema)
{
    iniciar({"--xsd", pastaSchemas()});
    DadosNota d;
    d.nNF = 30;
    const QByteArray nota = semDeclaracao(notaAssinada(d));
    struct Caso {
        const char *nome;
        // The opening holds the start tag and the elements before the note; fim is placed between
        // the note and the closing tag, where a stray element can be added.
        QByteArray abertura, fim;   // of enviNFe around the note
        QString cStat;              // of the batch
    };
    const QByteArray ns = "<enviNFe xmlns=\"" + kNs.toUtf8() + "\" ";
    // Each refused row departs from the last one in a single point. The last must be accepted with
    // 103, which shows that the note and the envelope are not what caused the refusals.
    const Caso casos[] = {
        {"idLote com letras", ns + "versao=\"4.00\"><idLote>L1</idLote><indSinc>0</indSinc>", "", "215"},
        {"indSinc fora da lista", ns + "versao=\"4.00\"><idLote>1</idLote><indSinc>2</indSinc>", "", "215"},
        {"sem indSinc", ns + "versao=\"4.00\"><idLote>1</idLote>", "", "215"},
        {"outra versao", ns + "versao=\"3.10\"><idLote>1</idLote><indSinc>0</indSinc>", "", "215"},
        {"elemento a mais", ns + "versao=\"4.00\"><idLote>1</idLote><indSinc>0</indSinc>", "<extra/>", "215"},
        {"mensagem valida", ns + "versao=\"4.00\"><idLote>1</idLote><indSinc>0</indSinc>", "", "103"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QByteArray msg = c.abertura + nota + c.fim + "</enviNFe>";
        const Http h = postar(url("NFeAutorizacao4"), envelope("NFeAutorizacao4", msg),
                              acao("NFeAutorizacao4", "/nfeAutorizacaoLote"));
        EXPECT_EQ(campo(h.corpo, "cStat"), c.cStat) << h.corpo.constData();
        // Holds for the accepted row too: indSinc 0 yields a receipt, and the protocol would come
        // from a later query.
        EXPECT_FALSE(h.corpo.contains("<protNFe"));
    }
}

// Crosses note model and issuer state with service path. A wrong model gives 999 and a state the
// authority does not serve gives 226. Notes 1 and 2 are then looked up again, so the submissions
// must come first.
TEST_F(SefazSimTest, EachModelAndAuthorityTakesOnlyItsOwnNotes)
{
    // cUF and uf must name the same state, 35 with SP or 23 with CE, so that a refusal comes from
    // the path chosen and not from a note that contradicts itself.
    auto nota = [](int n, const QString &mod, const QString &cUF, const QString &uf) {
        DadosNota d;
        d.nNF = n;
        d.mod = mod;
        d.cUF = cUF;
        d.uf = uf;
        return d;
    };
    // Takes the whole path, from /ws or /ws-nfce to the environment, because enviar can reach just
    // the SP address for NF-e.
    auto enviarEm = [&](const DadosNota &d, const QString &caminho) {
        const QByteArray msg = "<enviNFe xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\"><idLote>1</idLote>"
                               "<indSinc>1</indSinc>" + semDeclaracao(notaAssinada(d)) + "</enviNFe>";
        return postar(QString("https://localhost:%1%2NFeAutorizacao4").arg(sim->porta()).arg(caminho),
                      envelope("NFeAutorizacao4", msg), acao("NFeAutorizacao4", "/nfeAutorizacaoLote"));
    };
    struct Caso { const char *nome; DadosNota d; QString caminho, cStat; };
    // SVRS takes the note from RS and refuses the one from SP, while SVC-AN accepts SP. The
    // national environment, AN, refuses an ordinary SP note with 226.
    const Caso casos[] = {
        {"NF-e de SP em SP", nota(1, "55", "35", "SP"), "/ws/SP/H/", "100"},
        {"NFC-e de SP no caminho da NFC-e", nota(2, "65", "35", "SP"), "/ws-nfce/SP/H/", "100"},
        {"NFC-e no caminho da NF-e", nota(3, "65", "35", "SP"), "/ws/SP/H/", "999"},
        {"NF-e no caminho da NFC-e", nota(4, "55", "35", "SP"), "/ws-nfce/SP/H/", "999"},
        {"NF-e do Ceara em SP", nota(5, "55", "23", "CE"), "/ws/SP/H/", "226"},
        {"NF-e do RS na SVRS", nota(6, "55", "43", "RS"), "/ws/SVRS/H/", "100"},
        {"NF-e de SP na SVRS", nota(7, "55", "35", "SP"), "/ws/SVRS/H/", "226"},
        {"NF-e de SP na SVC-AN", nota(8, "55", "35", "SP"), "/ws/SVC-AN/H/", "100"},
        {"NF-e no ambiente nacional", nota(9, "55", "35", "SP"), "/ws/AN/H/", "226"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const Http h = enviarEm(c.d, c.caminho);
        ASSERT_EQ(h.codigo, 200) << h.corpo.constData();
        EXPECT_EQ(campo(h.corpo, "cStat", 1), c.cStat) << h.corpo.constData();
    }
    // a look-up or a void through the other model's service is refused too
    auto consultar = [&](const QString &k, const QString &raiz) {
        const QByteArray msg = "<consSitNFe xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                               "<xServ>CONSULTAR</xServ><chNFe>" + k.toUtf8() + "</chNFe></consSitNFe>";
        return campo(postar(QString("https://localhost:%1/%2/SP/H/NFeConsultaProtocolo4").arg(sim->porta()).arg(raiz),
                            envelope("NFeConsultaProtocolo4", msg))
                         .corpo,
                     "cStat");
    };
    // The key is rebuilt from the same data as the submitted note. Registered under the NFC-e
    // path, it answers 100 there and 999 through the other, so the model is judged before the
    // search result.
    EXPECT_EQ(consultar(chave(nota(2, "65", "35", "SP")), "ws-nfce"), "100");
    EXPECT_EQ(consultar(chave(nota(2, "65", "35", "SP")), "ws"), "999");
    EXPECT_EQ(consultar(chave(nota(1, "55", "35", "SP")), "ws-nfce"), "999");
    // A void is signed over infInut, so that name is passed in place of the note's infNFe.
    const QByteArray inut = semDeclaracao(assinar(inutTemplate("11222333000181", 1, 40, 41), "infInut"));
    const Http v = postar(QString("https://localhost:%1/ws-nfce/SP/H/NFeInutilizacao4").arg(sim->porta()),
                          envelope("NFeInutilizacao4", inut));
    EXPECT_EQ(campo(v.corpo, "cStat"), "999");
    // the distribution is the national NF-e service only
    EXPECT_EQ(postar(QString("https://localhost:%1/ws-nfce/AN/H/NFeDistribuicaoDFe").arg(sim->porta()), "<x/>").codigo, 404);
}

// Puts the same status request through one instruction after another and looks at transport
// result, HTTP code and raw text separately. Silence and delay come after the table because they
// are measured by time.
TEST_F(SefazSimTest, FaultsByControl)
{
    struct Caso {
        const char *nome;
        QByteArray ctl;
        // rc is curl's exit code and http the status received. A closed connection gives 52, an
        // empty reply, with status 0; an HTTP 500 is still a completed transfer, so its rc is 0.
        int rc, http;
        QByteArray contem, naoContem;
    };
    // The escaped row needs both texts: the reply must show &lt;retConsStatServ and must not hold
    // the real tag. For the 503, forbidding a single < is enough to rule out markup in the body.
    // The last row addresses another service, so the status request must pass untouched.
    const Caso casos[] = {
        {"fecha a conexao", "status fault=close once\n", 52, 0, "", ""},
        {"HTTP 500 com Fault", "status fault=http500 once\n", 0, 500, "<soap:Fault>", "retConsStatServ"},
        {"HTTP 503 vazio", "status fault=http503 once\n", 0, 503, "", "<"},
        {"sem elemento de resultado", "status fault=no-result once\n", 0, 200, "<outroElemento", "nfeResultMsg"},
        {"resultado com prefixo", "status fault=prefixed once\n", 0, 200, "<ws:nfeResultMsg xmlns:ws=", ""},
        {"resposta escapada", "status fault=escaped once\n", 0, 200, "&lt;retConsStatServ", "<retConsStatServ"},
        {"xMotivo com acentos", "status xmotivo=accents once\n", 0, 200, "situação válida", ""},
        {"xMotivo com entidades", "status xmotivo=entities once\n", 0, 200, "&amp; &lt;verificado&gt;", ""},
        {"outro servico nao afetado", "autorizacao fault=close once\n", 0, 200, "<cStat>107</cStat>", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.ctl);
        const Http h = status();
        EXPECT_EQ(h.rc, c.rc);
        EXPECT_EQ(h.codigo, c.http);
        if (!c.contem.isEmpty()) {
            EXPECT_TRUE(h.corpo.contains(c.contem)) << h.corpo.constData();
        }
        // The guard is needed because an empty QByteArray counts as contained in any other, which
        // would fail the rows that forbid nothing.
        if (!c.naoContem.isEmpty()) {
            EXPECT_FALSE(h.corpo.contains(c.naoContem)) << h.corpo.constData();
        }
    }
    // The last request ran under an instruction for autorizacao, so its journal entry must name no
    // fault. A missing key also reads as an empty string.
    EXPECT_EQ(diario().last().value("falha").toString(), QString());

    controle("status fault=silent once\n");
    // Posted directly because status() cannot pass curl options. The half-second limit turns the
    // missing answer into exit code 28, curl's timeout, and keeps the test from waiting longer.
    const Http mudo = postar(url("NFeStatusServico4"), envelope("NFeStatusServico4", "<consStatServ xmlns=\"" + kNs.toUtf8() +
                             "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>"),
                             {}, "client", {"--max-time", "0.5"});
    EXPECT_EQ(mudo.rc, 28) << "nunca responde";
    controle("status fault=delay ms=300 once\n");
    const Http lento = status();
    EXPECT_EQ(campo(lento.corpo, "cStat"), "107");
    // Only a lower bound, 300 ms, is checked: a slow machine may take longer without failing. The
    // correct 107 also shows that the process still serves after the silent request.
    EXPECT_GE(lento.segundos, 0.3);
}

// These replies look successful but do not match the request, which is what a client must be able
// to notice. Each uses a fresh note, so no duplicate answer gets in the way.
TEST_F(SefazSimTest, ReplyFaultsOnNotes)
{
    DadosNota a;
    const QByteArray na = notaAssinada(a);
    controle("autorizacao digval=wrong once\n");
    const Http h = enviar({na}, true);
    EXPECT_EQ(campo(h.corpo, "cStat", 1), "100");
    // The note is still authorised with 100, and the digest is present but is not the one computed
    // from the note. Both checks are needed, since an empty field would also differ.
    EXPECT_NE(campo(h.corpo, "digVal"), digestValue(na));
    EXPECT_FALSE(campo(h.corpo, "digVal").isEmpty());

    DadosNota b;
    b.nNF = 2;
    controle("autorizacao sync=103 once\n");
    // Sent with indSinc 1, yet answered like an asynchronous batch: a receipt number and no
    // protocol.
    const Http assinc = enviar({notaAssinada(b)}, true);
    EXPECT_EQ(campo(assinc.corpo, "cStat"), "103");
    EXPECT_EQ(campo(assinc.corpo, "nRec").size(), 15);
    EXPECT_FALSE(assinc.corpo.contains("<protNFe"));

    // the shared RS authority's clock, on its own address only
    controle("status host=127.0.0.2 clock-skew=70\n");
    const QByteArray msg = "<consStatServ xmlns=\"" + kNs.toUtf8() +
                           "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>43</cUF><xServ>STATUS</xServ></consStatServ>";
    // The second address has its own port, so porta2 is used here and not porta.
    const Http rs = postar(QString("https://127.0.0.2:%1/ws/SVRS/H/NFeStatusServico4").arg(sim->porta2()),
                           envelope("NFeStatusServico4", msg));
    // The skew is in minutes: 12:00 plus 70 is 13:10. The instruction has no once, so it is still
    // in force for the next line, where localhost keeps 12:00 because of the host filter.
    EXPECT_EQ(campo(rs.corpo, "dhRecbto"), "2026-12-15T13:10:00-03:00");
    EXPECT_EQ(campo(status().corpo, "dhRecbto"), "2026-12-15T12:00:00-03:00");
}

// Reads the generated table back with QSettings, checks sections, keys and address endings, then
// uses one address exactly as written. That last request catches a wrong port or path that the
// text comparisons would miss.
TEST_F(SefazSimTest, WrittenServiceTableParsesAndPointsHere)
{
    const QString ini = dir.filePath("servicos.ini");
    // The table is written by the restarted process, and its addresses hold that process's ports.
    // Another restart after this could leave them out of date.
    iniciar({"--write-ini", ini});
    QSettings s(ini, QSettings::IniFormat);
    ASSERT_EQ(s.status(), QSettings::NoError);
    const QStringList grupos = s.childGroups();
    for (const char *g : {"NFe_SP_H", "NFe_SP_P", "NFCe_SP_H", "NFe_CE_H", "NFCe_CE_P", "NFe_RS_H", "NFe_SVRS_H",
                          "NFCe_SVRS_P", "NFe_AN_H", "NFe_SVC-AN_P"})
        EXPECT_TRUE(grupos.contains(g)) << g;
    // RS has no addresses of its own: Usar sends the reader to the SVRS section, and the next line
    // confirms that no status address is given beside it.
    EXPECT_EQ(s.value("NFe_RS_H/Usar").toString(), "NFe_SVRS_H");
    EXPECT_EQ(s.value("NFe_RS_H/NfeStatusServico_4.00").toString(), QString());
    // The key keeps the same name in both layouts and adds the version, but the service in the
    // address changes, from NfeAutorizacao for 3.10 to NFeAutorizacao4 for 4.00.
    EXPECT_TRUE(s.value("NFCe_CE_H/NfeAutorizacao_3.10").toString().endsWith("/ws-nfce/CE/H/NfeAutorizacao"));
    EXPECT_TRUE(s.value("NFCe_CE_H/NfeAutorizacao_4.00").toString().endsWith("/ws-nfce/CE/H/NFeAutorizacao4"));
    EXPECT_TRUE(s.value("NFe_CE_H/NfeAutorizacao_4.00").toString().endsWith("/ws/CE/H/NFeAutorizacao4"));
    // Consumer notes also need the QR code and public look-up addresses, with and without a
    // version suffix.
    for (const char *k : {"URL-QRCode", "URL-QRCode_2.00", "URL-ConsultaNFCe", "URL-ConsultaNFCe_2.00"})
        EXPECT_FALSE(s.value(QString("NFCe_SP_P/") + k).toString().isEmpty()) << k;
    EXPECT_TRUE(s.value("NFe_SVRS_H/NfeStatusServico_4.00").toString().startsWith("https://127.0.0.2:"));

    const QString u = s.value("NFCe_SVRS_H/NfeStatusServico_4.00").toString();
    const QByteArray msg = "<consStatServ xmlns=\"" + kNs.toUtf8() +
                           "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>43</cUF><xServ>STATUS</xServ></consStatServ>";
    // cUF 43 goes through the shared authority, and the address is taken from the table unchanged.
    EXPECT_EQ(campo(postar(u, envelope("NFeStatusServico4", msg)).corpo, "cStat"), "107");
}

} // namespace
