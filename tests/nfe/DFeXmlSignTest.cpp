// The libxml2 signer: signatures checked by xmlsec1, digests by xmllint and openssl, schema
// validation against the official schemas, and outside XML that must never reach a file or a socket.
#include "DFeTestSupport.h"
#include "support/TestEnv.h"
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace dfetest;

namespace {

// The official namespace appears in three roles here: built into the test documents, joined to an
// element name for xmlsec1's ID option, and inside the braces of libxml2's schema messages.
const QString kNs = "http://www.portalfiscal.inf.br/nfe";
// Assinar raises this text and Validar returns it in its message, so the one constant serves both
// checks.
const QString kFalhaParse = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";

// Cuts out the first signature and returns the rest. With no opening or no closing tag the text
// comes back unchanged, so a template that never had a signature passes through as well.
QByteArray semAssinatura(QByteArray xml)
{
    const int de = xml.indexOf("<Signature");
    const int ate = xml.indexOf("</Signature>");
    // The 12 in the removal is the length of the closing tag, which goes along with the block.
    // Because the search text for the end includes its final bracket, it does not stop early at
    // the end of SignatureValue.
    if (de >= 0 && ate > de)
        xml.remove(de, ate + 12 - de);
    return xml;
}

QByteArray notaSemAssinatura() { return semAssinatura(simtest::notaTemplate({})); }

// Every test gets a fresh facade and a fresh temporary folder. Documents go through ssl.Assinar,
// and verificar then hands the result to xmlsec1, so the signer is judged by a separate program
// and not by its own code.
class DFeXmlSignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default password of usarPfx applies. The tests that swap the certificate later
        // change the file alone and go on with this password.
        usarPfx(ssl, "client");
        ssl.setSSLXmlSignLib(xsLibXml2);
    }
    // Returns the path so that the call can stand inside a tool's argument list. A name used twice
    // overwrites the earlier file in the folder, which is fine as long as the tool has already
    // run.
    QString gravar(const QString &nome, const QByteArray &xml)
    {
        const QString caminho = dir.filePath(nome);
        gravarArquivo(caminho, xml);
        TestEnv::keepDocument("nfe", nome, xml);
        return caminho;
    }
    // xmlsec1's verdict, with the issuing CA given to the checker and not taken from the signature.
    simtest::Saida verificar(const QByteArray &xml, const QString &elemento)
    {
        // Without a DTD, xmlsec1 does not know that Id is an identifier, so the reference to the
        // signed element could not be resolved. The id-attr option names the attribute and the
        // element it belongs to, with its namespace.
        return simtest::executar("xmlsec1", {"--verify", "--trusted-pem", pki("ca.pem"), "--untrusted-pem",
                                             pki("issuing-ca.pem"), "--id-attr:Id", kNs + ":" + elemento,
                                             gravar("verificar-" + elemento + ".xml", xml)});
    }
    // The space after the name keeps SignatureMethod and SignatureValue out of the count, so one
    // complete signature counts as 1.
    int assinaturas(const QByteArray &xml) { return xml.count("<Signature "); }

    TDFeSSL ssl;
    QTemporaryDir dir;
};

// Takes the three kinds of signed document through the same steps: sign, verify outside, check the
// shape of the text, then validate against the schema where the row names one.
TEST_F(DFeXmlSignTest, NotaEventoEInutilizacaoAssinadosVerificamNoXmlsec1)
{
    const QString chave = simtest::chave({});
    struct Caso {
        const char *nome;
        QByteArray xml;
        QString doc, inf, schema;
    };
    // The event row leaves its schema empty, which skips the validation below; its signature and
    // its form are checked like the others.
    const Caso casos[] = {
        {"nota", notaSemAssinatura(), "NFe", "infNFe", "nfe_v4.00.xsd"},
        {"evento", semAssinatura(simtest::eventoTemplate(chave, "110110", 1, "<xCorrecao>Correcao do endereco do "
                                                                              "destinatario</xCorrecao>")),
         "evento", "infEvento", ""},
        {"inutilizacao", semAssinatura(simtest::inutTemplate("11222333000181", 1, 10, 12)), "inutNFe", "infInut",
         "inutNFe_v4.00.xsd"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QByteArray assinado = ssl.Assinar(c.xml, c.doc, c.inf);
        const simtest::Saida v = verificar(assinado, c.inf);
        EXPECT_EQ(v.rc, 0) << v.err.constData();
        EXPECT_TRUE(v.err.contains("OK")) << v.err.constData();
        EXPECT_EQ(assinaturas(assinado), 1);
        // The signature has to be the last child of the root element, directly before the root's
        // closing tag, with no white space between the two.
        EXPECT_TRUE(assinado.endsWith("</Signature></" + c.doc.toUtf8() + ">")) << assinado.right(80).constData();
        EXPECT_FALSE(assinado.contains('\n'));
        // KeyInfo holds only the signing certificate.
        EXPECT_EQ(simtest::campo(assinado, "X509Certificate"), ssl.DadosCertificado().DERBase64);
        // The comparison above shows that the signing certificate is there; this count shows that
        // no certificate of the chain was added beside it.
        EXPECT_EQ(assinado.count("<X509Certificate>"), 1);
        if (!c.schema.isEmpty()) {
            QString msg;
            EXPECT_TRUE(ssl.Validar(assinado, simtest::pastaSchemas() + "/" + c.schema, msg)) << msg.toStdString();
        }
    }
}

TEST_F(DFeXmlSignTest, AssinarDeNovoDeixaUmaSoAssinaturaNoFimDaNota)
{
    // The template carries an empty signature; both it and one made here are replaced.
    const QByteArray primeira = ssl.Assinar(simtest::notaTemplate({}), "NFe", "infNFe");
    EXPECT_EQ(assinaturas(primeira), 1);
    // Changing the certificate between the two calls makes the signatures distinguishable. If the
    // second call handed back the first signature, the two certificates would be equal and the
    // check below would fail.
    ssl.setArquivoPFX(pki("client-branch.p12"));
    const QByteArray segunda = ssl.Assinar(primeira, "NFe", "infNFe");
    EXPECT_EQ(assinaturas(segunda), 1);
    EXPECT_TRUE(segunda.endsWith("</Signature></NFe>"));
    EXPECT_NE(simtest::campo(segunda, "X509Certificate"), simtest::campo(primeira, "X509Certificate"));
    EXPECT_EQ(verificar(segunda, "infNFe").rc, 0);
}

// Works out the digest a second way, with xmllint for the canonical form and openssl for the hash,
// and compares it with the one the signer wrote.
TEST_F(DFeXmlSignTest, DigestIgualAoDoXmllintC14NComOpenSSL)
{
    const QByteArray nota = notaSemAssinatura();
    const QByteArray assinado = ssl.Assinar(nota, "NFe", "infNFe");
    // The signed element alone, with the namespace it inherits declared on it.
    const int de = nota.indexOf("<infNFe"), ate = nota.indexOf("</infNFe>") + 9;
    QByteArray elemento = nota.mid(de, ate - de);
    // Cut out of the note, the element loses the namespace declared on its parent. Canonical XML
    // writes inherited namespaces on the top element of the signed part, so the declaration has to
    // be put back or the two digests would differ.
    elemento.replace("<infNFe ", "<infNFe xmlns=\"" + kNs.toUtf8() + "\" ");
    const QByteArray canonico = saidaDe("xmllint", {"--c14n", gravar("infNFe.xml", elemento)});
    // The binary option gives the 20 raw bytes of the SHA-1, whose base64 form has 28 characters,
    // as in DigestValue. Encoding the hexadecimal text would give a different string.
    const QByteArray digest = saidaDe("openssl", {"dgst", "-sha1", "-binary"}, canonico).toBase64();
    EXPECT_EQ(simtest::campo(assinado, "DigestValue").toLatin1(), digest);
}

// Each row changes one trait of the input and carries its own check of the returned text. Where
// the row allows it, xmlsec1 then verifies the result, so a change of form made after the digest
// was taken would show up.
TEST_F(DFeXmlSignTest, FormaDoTextoAssinado)
{
    const QByteArray nota = semAssinatura(simtest::semDeclaracao(simtest::notaTemplate({})));
    struct Caso {
        const char *nome;
        QByteArray xml;
        QString doc, inf;
        std::function<void(const QByteArray &)> conferir;
        // Off for the row without an Id: verificar is called with infNFe, an element which that
        // document does not have.
        bool verifica = true;
    };
    // In the prefix row the names passed in carry a prefix that the note itself does not use, so
    // the signer has to match on the local name. In the line break row the breaks must go before
    // the digest is taken, or the verification would fail.
    const Caso casos[] = {
        {"sem declaracao volta sem", nota, "NFe", "infNFe",
         [](const QByteArray &r) { EXPECT_TRUE(r.startsWith("<NFe ")); }},
        {"declaracao utf-8 mantida", "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>" + nota, "NFe",
         "infNFe", [](const QByteArray &r) {
             EXPECT_TRUE(r.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><NFe "));
         }},
        {"outra declaracao sai", "<?xml version=\"1.0\"?>" + nota, "NFe", "infNFe",
         [](const QByteArray &r) { EXPECT_TRUE(r.startsWith("<NFe ")); }},
        {"elementos vazios com duas tags", QByteArray(nota).replace("<xPais>BRASIL</xPais>", "<fone/>"), "NFe", "infNFe",
         [](const QByteArray &r) {
             EXPECT_TRUE(r.contains("<fone></fone>"));
             EXPECT_FALSE(r.contains("/>"));
         },
         true},
        {"quebras de linha antes do digest", QByteArray(nota).replace("<ide>", "<ide>\r\n").replace("</emit>", "</emit>\n"),
         "NFe", "infNFe", [](const QByteArray &r) { EXPECT_FALSE(r.contains('\n') || r.contains('\r')); }},
        {"nomes com prefixo", nota, "nfe:NFe", "nfe:infNFe", [](const QByteArray &r) { EXPECT_EQ(r.count("<Signature "), 1); }},
        {"sem Id", "<lote xmlns=\"urn:x\"><item>1</item></lote>", "lote", "item",
         [](const QByteArray &r) { EXPECT_TRUE(r.contains("<Reference URI=\"\">")); }, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QByteArray r = ssl.Assinar(c.xml, c.doc, c.inf);
        c.conferir(r);
        if (c.verifica) {
            const simtest::Saida v = verificar(r, "infNFe");
            EXPECT_EQ(v.rc, 0) << v.err.constData();
        }
    }
    // Without an Id the digest covers the whole document without the signature.
    const QByteArray lote = "<lote xmlns=\"urn:x\"><item>1</item></lote>";
    const QByteArray r = ssl.Assinar(lote, "lote", "item");
    // This root declares its own namespace, so the file can be canonicalised as it is, unlike the
    // element cut from the note in the digest test above.
    const QByteArray canonico = saidaDe("xmllint", {"--c14n", gravar("lote.xml", lote)});
    EXPECT_EQ(simtest::campo(r, "DigestValue").toLatin1(),
              saidaDe("openssl", {"dgst", "-sha1", "-binary"}, canonico).toBase64());
}

TEST_F(DFeXmlSignTest, ErrosDeAssinaturaNaoDevolvemTexto)
{
    struct Caso {
        const char *nome;
        QByteArray xml;
        QString doc, inf, erro;
    };
    const QByteArray nota = notaSemAssinatura();
    // The last row is malformed XML too, yet it expects the message about the quote and not the
    // parse failure. The search for the Id therefore runs on the text before libxml2 parses it.
    const Caso casos[] = {
        {"xml malformado", "<NFe><infNFe Id=\"NFe1\"></NFe>", "NFe", "infNFe", kFalhaParse},
        {"docElement ausente", nota, "NFCe", "infNFe", "Nenhum elemento encontrado"},
        {"infElement ausente", nota, "NFe", "infEvento", "Erro: Falha ao localizar o nó de Assinatura"},
        {"aspas do Id faltando", "<NFe><infNFe Id=NFe1></infNFe></NFe>", "NFe", "infNFe",
         "Não encontrei inicio do URI: aspas inicial"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The comparison is with the whole message. Since erroDe gives an empty text when nothing
        // is raised, a signature made by mistake fails here as well.
        EXPECT_EQ(erroDe([&] { ssl.Assinar(c.xml, c.doc, c.inf); }), c.erro);
    }
}

// Watches a file for any open; the watch itself is checked to see an open.
class TVigia {
public:
    explicit TVigia(const QString &arquivo)
    {
        // Non-blocking, so that reading an empty queue returns an error at once and ends the loop
        // in aberto; a blocking descriptor would hang the test there.
        m_fd = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(m_fd, arquivo.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS);
    }
    ~TVigia() { close(m_fd); }
    // Reading takes the events off the queue, so a second call reports what happened since the
    // first one. The buffer's contents are not looked at: any event counts.
    bool aberto()
    {
        char buf[4096];
        bool algum = false;
        while (read(m_fd, buf, sizeof buf) > 0)
            algum = true;
        return algum;
    }

private:
    int m_fd;
};

TEST_F(DFeXmlSignTest, EntidadesExternasEExpansaoSaoRecusadasSemLerNadaDeFora)
{
    const QString sentinela = dir.filePath("sentinela.txt");
    gravarArquivo(sentinela, "SEGREDO");
    // A listener on a free local port stands for the outside network. If the parser tried to fetch
    // the address, the connection would be left waiting here.
    QTcpServer escuta;
    ASSERT_TRUE(escuta.listen(QHostAddress::LocalHost));
    const QByteArray arq = "file://" + sentinela.toUtf8();
    const QByteArray rede = "http://127.0.0.1:" + QByteArray::number(escuta.serverPort()) + "/x";
    const QByteArray corpo = "<NFe xmlns=\"" + kNs.toUtf8() + "\"><infNFe Id=\"NFe1\" versao=\"4.00\"><x>&e;</x></infNFe></NFe>";
    // The payloads are an entity from a file, one from the network, a parameter entity, an
    // external DTD, nested expansion and XInclude. In the expansion row a has 10 characters, b
    // 100, c 1000 and e 10000. The parameter entity and DTD rows drop the reference to e, so the
    // declaration alone has to be refused.
    const QByteArray cargas[] = {
        "<!DOCTYPE NFe [<!ENTITY e SYSTEM \"" + arq + "\">]>" + corpo,
        "<!DOCTYPE NFe [<!ENTITY e SYSTEM \"" + rede + "\">]>" + corpo,
        "<!DOCTYPE NFe [<!ENTITY % p SYSTEM \"" + arq + "\"> %p;]>" + QByteArray(corpo).replace("&e;", ""),
        "<!DOCTYPE NFe SYSTEM \"" + rede + "\">" + QByteArray(corpo).replace("&e;", ""),
        "<!DOCTYPE NFe [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY e \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>" + corpo,
        "<NFe xmlns=\"" + kNs.toUtf8() + "\" xmlns:xi=\"http://www.w3.org/2001/XInclude\"><infNFe Id=\"NFe1\">"
        "<xi:include href=\"" + arq + "\" parse=\"text\"/></infNFe></NFe>",
    };
    const QString schema = simtest::pastaSchemas() + "/nfe_v4.00.xsd";
    for (const QByteArray &carga : cargas) {
        SCOPED_TRACE(carga.constData());
        // Created inside the loop, so that an open seen here belongs to the current payload.
        TVigia vigia(sentinela);
        QString erro = erroDe([&] {
            const QByteArray r = ssl.Assinar(carga, "NFe", "infNFe");
            EXPECT_FALSE(r.contains("SEGREDO"));
        });
        // The XInclude payload is well formed and has no DOCTYPE, so no parse failure is demanded
        // of it. What must hold is that the included text is absent from the result, that the
        // schema rejects the document and that the file stays unopened.
        if (!carga.contains("XInclude")) {
            EXPECT_EQ(erro, kFalhaParse);
        }
        QString msg;
        const bool valido = ssl.Validar(carga, schema, msg);
        EXPECT_FALSE(valido);
        if (!carga.contains("XInclude")) {
            EXPECT_EQ(msg, kFalhaParse);
        }
        EXPECT_FALSE(vigia.aberto());
        // With a timeout of 0 this asks whether a connection is already pending, without slowing
        // the test down.
        EXPECT_FALSE(escuta.waitForNewConnection(0));
    }
    TVigia controle(sentinela);
    lerArquivo(sentinela);
    EXPECT_TRUE(controle.aberto());   // the watch does see an open
}

TEST_F(DFeXmlSignTest, ValidacaoContraOsSchemasOficiais)
{
    const QString pasta = simtest::pastaSchemas();
    QTcpServer escuta;
    ASSERT_TRUE(escuta.listen(QHostAddress::LocalHost));
    // This schema is well formed and lies in another temporary folder than the one that includes
    // it, so its place is what the refusal turns on.
    const QString outra = dir.filePath("fora.xsd");
    gravarArquivo(outra, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>");
    QTemporaryDir pastaSchema;
    // Writes a schema whose whole content is one include of the given location and returns its
    // path, ready for the table below.
    const auto schemaQueInclui = [&](const QString &nome, const QString &local) {
        const QString caminho = pastaSchema.filePath(nome);
        gravarArquivo(caminho, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:include schemaLocation=\"" +
                                   local.toUtf8() + "\"/></xs:schema>");
        return caminho;
    };
    const QString naoXsd = pastaSchema.filePath("texto.xsd");
    gravarArquivo(naoXsd, "<nada/>");
    const QByteArray assinada = ssl.Assinar(notaSemAssinatura(), "NFe", "infNFe");
    simtest::DadosNota quebrada;
    // Leaving out transp makes pag arrive where the schema still expects the missing element,
    // which is why the expected message names pag.
    quebrada.semTransp = true;
    struct Caso {
        const char *nome;
        QByteArray xml;
        QString schema;
        bool valido;
        QString msg;   // a part of the message
    };
    const Caso casos[] = {
        {"nota assinada", assinada, pasta + "/nfe_v4.00.xsd", true, ""},
        {"nota sem transp", ssl.Assinar(semAssinatura(simtest::notaTemplate(quebrada)), "NFe", "infNFe"),
         pasta + "/nfe_v4.00.xsd", false, "Element '{" + kNs + "}pag': This element is not expected."},
        {"malformada", "<NFe>", pasta + "/nfe_v4.00.xsd", false, kFalhaParse},
        {"schema que nao e XSD", assinada, naoXsd, false, "Erro: Schema inválido"},
        {"include fora da pasta", assinada, schemaQueInclui("fora.xsd", outra), false, "Erro: Schema inválido"},
        {"include pela rede", assinada,
         schemaQueInclui("rede.xsd", QString("http://127.0.0.1:%1/x.xsd").arg(escuta.serverPort())), false,
         "Erro: Schema inválido"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Starts with rubbish so that a valid document has to clear the message; an untouched
        // variable would fail the check for an empty text.
        QString msg = "lixo";
        EXPECT_EQ(ssl.Validar(c.xml, c.schema, msg), c.valido) << msg.toStdString();
        if (c.valido) {
            EXPECT_EQ(msg, "");
        } else {
            EXPECT_TRUE(msg.contains(c.msg)) << msg.toStdString();
        }
    }
    EXPECT_FALSE(escuta.waitForNewConnection(0));
    // libxml2's error number leads the message.
    QString msg;
    // Reuses the second row of the table by its index, so that row has to stay in second place.
    ssl.Validar(casos[1].xml, casos[1].schema, msg);
    EXPECT_TRUE(QRegularExpression("^\\d+ - Element ").match(msg).hasMatch()) << msg.toStdString();
}

} // namespace

namespace {

TEST_F(DFeXmlSignTest, LinhaDeComandoAssinaEValida)
{
    const QString ini = dir.filePath("nfe-cli.ini");
    // The settings file holds the path of the certificate but no password; the program gets that
    // from the environment variable set below.
    gravarArquivo(ini, "[Certificado]\nArquivoPFX=" + pki("client.p12").toUtf8() + "\n");
    const QString nota = gravar("cli-nota.xml", notaSemAssinatura());
    // Set just before the signing process starts and removed after it, so both validations run
    // without a password.
    qputenv("NFE_CLI_SENHA", "1234");
    const QByteArray assinada = saidaDe(NFE_CLI, {ini, "sign", nota, "NFe", "infNFe"});
    qunsetenv("NFE_CLI_SENHA");
    EXPECT_EQ(verificar(assinada, "infNFe").rc, 0);
    const QString arquivo = gravar("cli-assinada.xml", assinada);
    const QString xsd = simtest::pastaSchemas() + "/nfe_v4.00.xsd";
    EXPECT_EQ(saidaDe(NFE_CLI, {ini, "validate", arquivo, xsd}), "OK\n");
    // The unsigned note is the invalid document. The run goes through executar directly because
    // saidaDe expects an exit code of 0, and the reason is looked for on the standard output.
    const simtest::Saida invalida = simtest::executar(NFE_CLI, {ini, "validate", nota, xsd});
    EXPECT_EQ(invalida.rc, 1);
    EXPECT_TRUE(invalida.out.contains("Signature")) << invalida.out.constData();
}

} // namespace
