// The NF-e configuration on the DF-e base component, its links, file writing and mail through the
// SMTP stand-in, read back with Python's email package.
#include "DFeTestSupport.h"
#include "FxDFeTeste.h"
#include "SmtpStandin.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "mail/FxMail.h"
#include "sat/Integrador.h"
#include "support/TestEnv.h"
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace dfetest;

namespace {

// Gives every test its own temporary data folder and a clock set to 10 March 2026, 10:20:30. Both
// are process-wide settings: SetUp installs them and TearDown takes them back, so one test's
// folder and date do not reach the next. The date matters for the folder tests, where paths built
// without an explicit date end in 202603.
class FxDFeArquivosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppPaths::setDataDir(dados.path());
        Clock::install(&relogio);
    }
    void TearDown() override
    {
        // Clock was given the address of a fixture member. TearDown runs before the fixture is
        // destroyed, so clearing the pointer here keeps Clock from pointing at a dead object.
        Clock::install(nullptr);
        AppPaths::setDataDir(QString());
    }
    QTemporaryDir dados;
    TManualClock relogio{QDateTime(QDate(2026, 3, 10), QTime(10, 20, 30))};
};

// Deliberately without an XML declaration, so Gravar has to add one. The accents take two bytes
// each in UTF-8 and one in Windows-1252, which makes a wrong or repeated conversion visible, and
// the &amp; must come through still escaped.
const QByteArray kNota = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\"><xNome>Açaí &amp; "
                         "Pão</xNome></infNFe></NFe>";

} // namespace

TEST_F(FxDFeArquivosTest, NFeConfigurationDefaultsAndSetters)
{
    TFxDFeTeste dfe;
    TConfiguracoesNFe &c = dfe.Conf();
    EXPECT_EQ(c.objectName(), "Configuracoes");
    // The qualified call goes through the base class accessor. The cast therefore checks the
    // object the base really hands out, not merely the return type of the NF-e accessor.
    EXPECT_NE(dynamic_cast<TGeralConfNFe *>(&c.TConfiguracoes::Geral()), nullptr);
    EXPECT_NE(dynamic_cast<TArquivosConfNFe *>(&c.TConfiguracoes::Arquivos()), nullptr);
    EXPECT_EQ(c.WebServices().ResourceName, "FxNFeServicos");
    EXPECT_EQ(c.Geral().ModeloDF(), moNFe);
    EXPECT_EQ(c.Geral().ModeloDFCodigo(), 55);
    EXPECT_EQ(c.Geral().VersaoDF, ve400);
    EXPECT_EQ(c.Geral().VersaoQRCode, veqr200);
    EXPECT_TRUE(c.Geral().CamposFatObrigatorios);
    EXPECT_EQ(c.Geral().ForcarGerarTagRejeicao938, fgtNunca);
    EXPECT_FALSE(c.Geral().AtualizarXMLCancelado);
    // The untouched default is empty, unlike an empty string passed to the setter, which the cases
    // below show being stored as 000000.
    EXPECT_EQ(c.Geral().IdCSC(), "");
    EXPECT_FALSE(c.Arquivos().EmissaoPathNFe || c.Arquivos().SalvarEvento || c.Arquivos().SalvarApenasNFeProcessadas ||
                 c.Arquivos().NormatizarMunicipios);
    c.Geral().setModeloDF(moNFCe);
    EXPECT_EQ(c.Geral().ModeloDFCodigo(), 65);

    struct Caso {
        const char *dado, *lido;
    };
    // The setter keeps a six-digit number: short input is padded on the left (" 42 " gives
    // 000042), long input is cut to its first six digits (1234567 gives 123456), and text that is
    // no number gives 000000.
    for (const Caso &k : {Caso{"1", "000001"}, Caso{"abc", "000000"}, Caso{"1234567", "123456"}, Caso{" 42 ", "000042"},
                          Caso{"000123", "000123"}, Caso{"123456789012345678901234", "123456"}, Caso{"", "000000"}}) {
        SCOPED_TRACE(k.dado);
        // Another value is written first, so each case replaces something instead of depending on
        // what the case before it left behind.
        c.Geral().setIdCSC("outro");
        c.Geral().setIdCSC(k.dado);
        EXPECT_EQ(c.Geral().IdCSC(), k.lido);
    }
    c.Geral().setCSC("  A1B2C3 \t");
    EXPECT_EQ(c.Geral().CSC(), "A1B2C3");

    // What the configuration holds when it is made reaches the facade.
    EXPECT_EQ(dfe.SSL().TimeOut(), c.WebServices().TimeOut());
    // These setters run after the component was built, so reading the paths back from SSL() shows
    // that later changes are forwarded too, not just the initial values.
    c.Certificados().setModuloPKCS11("/opt/token.so");
    c.Certificados().setArquivoCAs("/etc/cas.pem");
    EXPECT_EQ(dfe.SSL().ModuloPKCS11(), "/opt/token.so");
    EXPECT_EQ(dfe.SSL().ArquivoCAs(), "/etc/cas.pem");
}

TEST_F(FxDFeArquivosTest, NoteEventAndVoidFolders)
{
    TFxDFeTeste dfe;
    dfe.modelo = "NFCe";
    TArquivosConfNFe &a = dfe.Conf().Arquivos();
    // PathNFe and PathInu have no trailing slash and PathEvento has one. The expected paths
    // contain a single separator either way.
    a.PathNFe = dados.path() + "/Enviadas";
    a.PathEvento = dados.path() + "/Eventos/";
    a.PathInu = dados.path() + "/Inu";
    a.SepararPorCNPJ = true;
    a.SepararPorModelo = true;
    a.setSepararPorMes(true);
    // The last hour of January, while the clock stands in March. Notes must be filed by the
    // emission date passed in (202601); events and voids, called without a date, use the clock
    // (202603).
    const QDateTime emissao(QDate(2026, 1, 31), QTime(23, 0));
    struct Caso {
        const char *nome;
        int modelo;
        QString pasta;
    };
    const QString base = dados.path() + "/Enviadas/11222333000181/";
    // Codes 55 and 65 choose the model folder themselves. For 0 and 99 the folder comes from the
    // component's model name, which was set to NFCe above.
    for (const Caso &k : {Caso{"NF-e", 55, base + "NFe/202601"}, Caso{"NFC-e", 65, base + "NFCe/202601"},
                          Caso{"the component's model", 0, base + "NFCe/202601"},
                          Caso{"another code: the path rule's own", 99, base + "NFCe/202601"}}) {
        SCOPED_TRACE(k.nome);
        // The CNPJ goes in with punctuation, and the expected folder holds only its 14 digits.
        const QString p = a.GetPathNFe(emissao, "11.222.333/0001-81", "", k.modelo);
        EXPECT_EQ(p, k.pasta);
        // Asking for the path also creates the folder; nothing else in the test does.
        EXPECT_TRUE(QDir(p).exists());
    }
    EXPECT_EQ(a.GetPathEvento(teCancelamento, "11222333000181"), dados.path() + "/Eventos/11222333000181/NFCe/202603");
    // With the literal switched on, the kind of document is appended after the month:
    // Evento/Cancelamento for a cancellation, Inu for a void. OrdenacaoPath is emptied first, and
    // the parts still come out in the order CNPJ, model, month.
    a.AdicionarLiteral = true;
    a.OrdenacaoPath.clear();
    EXPECT_EQ(a.GetPathEvento(teCancelamento, "11222333000181"),
              dados.path() + "/Eventos/11222333000181/NFCe/202603/Evento/Cancelamento");
    EXPECT_EQ(a.GetPathInu("11222333000181"), dados.path() + "/Inu/11222333000181/NFCe/202603/Inu");
}

TEST_F(FxDFeArquivosTest, LinksClearThemselvesWhenTheLinkedObjectIsFreed)
{
    TFxDFeTeste dfe;
    auto mail = std::make_unique<TFxMail>();
    auto integrador = std::make_unique<TFxIntegrador>();
    // The component receives raw pointers and the test keeps ownership through the unique_ptrs, so
    // destroying an object must reset the link held by dfe.
    dfe.setMAIL(mail.get());
    dfe.setIntegrador(integrador.get());
    EXPECT_EQ(dfe.MAIL(), mail.get());
    EXPECT_EQ(dfe.Integrador(), integrador.get());
    mail.reset();
    EXPECT_EQ(dfe.MAIL(), nullptr);
    // Freeing one linked object must clear only its own link.
    EXPECT_EQ(dfe.Integrador(), integrador.get());
    integrador.reset();
    EXPECT_EQ(dfe.Integrador(), nullptr);
    // Once the link is null, sending ends in a readable error instead of a call through a freed
    // mail object.
    EXPECT_EQ(erroDe([&] { dfe.EnviarEmail("a@b.test", "x", "y"); }), "Componente FxMail não associado");
}

TEST_F(FxDFeArquivosTest, GravarDeclaresUtf8OnceAndFindsItsFolder)
{
    TFxDFeTeste dfe;
    dfe.Conf().Arquivos().setPathSalvar(dados.path() + "/Salvar");
    struct Caso {
        const char *nome;
        QString arquivo, aPath;
        QByteArray conteudo;
        bool ehUTF8;
        QString onde;
    };
    // The one expected result for all the cases: whatever the input's encoding, declaration or
    // filler, the file must hold exactly these bytes.
    const QByteArray declarada = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kNota;
    const QString outra = dados.path() + "/outra pasta";
    // The folder is taken from the file name if it has one, then from aPath, then from PathSalvar.
    // None of these folders exists beforehand, so Gravar has to create them. In the Windows-1252
    // case the letter a after \xe7 is written as \x61 because a plain a would be read as another
    // digit of the hexadecimal escape.
    const Caso casos[] = {
        {"no folder, no aPath: PathSalvar", "a.xml", "", kNota, true, dados.path() + "/Salvar/a.xml"},
        {"aPath", "b.xml", outra, kNota, true, outra + "/b.xml"},
        {"the name's folder wins", outra + "/sub/c.xml", dados.path() + "/ignorada", declarada, true, outra + "/sub/c.xml"},
        {"already declared: no second declaration", "d.xml", "", declarada, true, dados.path() + "/Salvar/d.xml"},
        {"Windows-1252 text", "e.xml", "", QByteArray(kNota).replace("Açaí", "A\xe7\x61\xed").replace("Pão", "P\xe3o"), false,
         dados.path() + "/Salvar/e.xml"},
        {"another declaration is replaced", "f.xml", "", "<?xml version=\"1.0\"?>" + kNota, true,
         dados.path() + "/Salvar/f.xml"},
        {"the filler <-><-> goes", "g.xml", "", QByteArray(kNota).replace("<xNome>", "<-><-><xNome><-><->"), true,
         dados.path() + "/Salvar/g.xml"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A failed write stops the test here, since the checks below would read a file that is not
        // there.
        ASSERT_TRUE(dfe.Gravar(c.arquivo, c.conteudo, c.aPath, c.ehUTF8));
        const QByteArray gravado = lerArquivo(c.onde);
        EXPECT_EQ(gravado, declarada);
        EXPECT_EQ(gravado.count("<?xml"), 1);
        // Besides the byte comparison, xmllint parses the file as a separate reader; --nonet keeps
        // it off the network.
        saidaDe("xmllint", {"--noout", "--nonet", c.onde});
        TestEnv::keepDocument("nfe", QString("gravar-") + QFileInfo(c.onde).fileName(), gravado);
    }
}

TEST_F(FxDFeArquivosTest, AFailedWriteKeepsTheEarlierFileAndRaises)
{
    TFxDFeTeste dfe;
    const QString arquivo = dados.path() + "/nota-nfe.xml";
    ASSERT_TRUE(dfe.Gravar(arquivo, kNota));
    const QByteArray antes = lerArquivo(arquivo);

    // From here on the overridden writer stores half of the bytes and returns false. Because the
    // bytes go through a QSaveFile, the target is replaced only on commit, so the earlier note
    // must stay as it was.
    dfe.falharNoMeio = true;
    const QString erro = erroDe([&] { dfe.Gravar(arquivo, kNota + "<!-- nova versão -->"); });
    EXPECT_TRUE(erro.startsWith("Erro ao salvar.\n")) << erro.toStdString();
    EXPECT_EQ(lerArquivo(arquivo), antes);
    EXPECT_EQ(QDir(dados.path()).entryList(QDir::Files), QStringList{"nota-nfe.xml"});   // no temporary left

    // A path ending in a slash names a folder and no file, so the error is about the missing name
    // and not about the writer, although falharNoMeio is still set.
    EXPECT_EQ(erroDe([&] { dfe.Gravar(dados.path() + "/pasta/", kNota); }),
              "Erro ao salvar.\nNome de arquivo não informado");

    // A log handler that takes the failure turns it into false.
    QStringList log;
    // Setting tratado tells the component that the failure has been dealt with: Gravar then
    // returns false instead of raising, and the handler gets the same text with "ERRO: " in front.
    dfe.OnGerarLog = [&](const QString &m, bool &tratado) {
        log << m;
        tratado = true;
    };
    EXPECT_FALSE(dfe.Gravar("", kNota));
    EXPECT_EQ(log, QStringList{"ERRO: Erro ao salvar.\nNome de arquivo não informado"});
    EXPECT_EQ(lerArquivo(arquivo), antes);
}

namespace {

// Reads a filed message back with Python's email package.
QJsonObject lerMensagem(const QString &eml)
{
    // walk() visits containers as well as leaves, so multipart nodes are skipped. A part with a
    // file name counts as an attachment and is reduced to the SHA-256 of its decoded bytes; the
    // others are stored by content type, which keeps the HTML and plain bodies apart.
    const QByteArray script = R"PY(
import email, email.policy, hashlib, json, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
out = {'subject': str(m['subject']), 'to': str(m['to']), 'cc': str(m.get('cc', '')),
       'replyto': str(m.get('reply-to', '')), 'texts': {}, 'anexos': {}}
for p in m.walk():
    if p.get_content_maintype() == 'multipart':
        continue
    if p.get_filename():
        out['anexos'][p.get_filename()] = hashlib.sha256(p.get_payload(decode=True)).hexdigest()
    else:
        out['texts'][p.get_content_type()] = p.get_content()
print(json.dumps(out))
)PY";
    // With -c, Python puts the next argument in sys.argv[1], which is where the script looks for
    // the message file.
    const QByteArray saida = saidaDe("python3", {"-c", QString::fromUtf8(script), eml});
    return QJsonDocument::fromJson(saida).object();
}

// Lower-case hexadecimal, the same form as Python's hexdigest(), so the two digests can be
// compared as text.
QString sha256(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

} // namespace

TEST_F(FxDFeArquivosTest, MailCarriesTheNoteAndItsAttachmentsThroughTheSink)
{
    QTemporaryDir pasta;
    const QString cert = pasta.filePath("cert.pem"), key = pasta.filePath("key.pem");
    // The certificate is made for this run and later given to the client as its CA file, so the
    // TLS connection can be verified without any certificate installed on the machine.
    ASSERT_TRUE(TSmtpStandin::gerarCertificado(cert, key));
    TSmtpStandin sink(pasta.filePath("caixa"));
    ASSERT_TRUE(sink.setCertificado(cert, key));
    sink.setCredenciais("loja@mavo.test", "s3nha");
    ASSERT_TRUE(sink.iniciar());

    TFxMail mail;
    mail.Host = "127.0.0.1";
    mail.Port = sink.serverPort();
    mail.Username = "loja@mavo.test";
    mail.Password = "s3nha";
    mail.From = "loja@mavo.test";
    mail.FromName = "Loja Açaí";
    mail.ArquivoCA = cert;
    mail.TimeOutMs = 5000;
    TFxDFeTeste dfe;
    dfe.setMAIL(&mail);

    const QByteArray pdf = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";
    const QString arquivoPdf = pasta.filePath("35240311222333000181650010000000101123456787-nfe.pdf");
    gravarArquivo(arquivoPdf, pdf);
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kNota;
    // The blank entry in the copy list must be dropped: the Cc header checked below holds one
    // address only. The XML travels as bytes with a file name, while the PDF is read from disk.
    dfe.EnviarEmail("cliente@mavo.test", "NFC-e nº 10 – Açaí & Pão", "<p>Segue a <b>nota</b> fiscal.</p>",
                    {"contador@mavo.test", " "}, {arquivoPdf}, xml, "35240311222333000181650010000000101123456787-nfe.xml",
                    {"fiscal@mavo.test"});
    ASSERT_EQ(sink.mensagens().size(), 1);
    TestEnv::keepDocument("nfe", "mail-nfce.eml", lerArquivo(sink.mensagens().at(0)));
    EXPECT_TRUE(lerArquivo(sink.mensagens().at(0)).contains("X-Standin-TLS: yes"));
    const QJsonObject m = lerMensagem(sink.mensagens().at(0));
    EXPECT_EQ(m["subject"].toString(), "NFC-e nº 10 – Açaí & Pão");
    EXPECT_EQ(m["to"].toString(), "cliente@mavo.test");
    EXPECT_EQ(m["cc"].toString(), "contador@mavo.test");
    EXPECT_EQ(m["replyto"].toString(), "fiscal@mavo.test");
    const QJsonObject textos = m["texts"].toObject();
    EXPECT_EQ(textos["text/html"].toString().trimmed(), "<p>Segue a <b>nota</b> fiscal.</p>");
    // Only HTML was passed in, so the plain text alternative is derived from it by removing the
    // tags.
    EXPECT_EQ(textos["text/plain"].toString().trimmed(), "Segue a nota fiscal.");
    const QJsonObject anexos = m["anexos"].toObject();
    // Comparing digests of the decoded parts shows that the attachments arrive byte for byte,
    // whatever transfer encoding carried them.
    EXPECT_EQ(anexos["35240311222333000181650010000000101123456787-nfe.xml"].toString(), sha256(xml));
    EXPECT_EQ(anexos["35240311222333000181650010000000101123456787-nfe.pdf"].toString(), sha256(pdf));

    struct Falha {
        const char *nome;
        TSmtpStandin::Modo modo;
        const char *motivo;
    };
    const Falha falhas[] = {
        {"wrong credentials", TSmtpStandin::Modo::CredenciaisErradas, "usuário ou senha recusados pelo servidor"},
        {"recipient refused", TSmtpStandin::Modo::RecusarDestinatario, "destinatário recusado pelo servidor"},
        {"cut during DATA", TSmtpStandin::Modo::CortarNoData, "a conexão com o servidor foi interrompida"},
        {"silence", TSmtpStandin::Modo::Silencio, "o servidor não respondeu no tempo limite"},
    };
    // Shortened from 5000 ms so that the silent server case ends after about a second.
    mail.TimeOutMs = 1000;
    for (const Falha &f : falhas) {
        SCOPED_TRACE(f.nome);
        sink.setModo(f.modo);
        try {
            dfe.EnviarEmail("cliente@mavo.test", "x", "y", {}, {}, xml, "n-nfe.xml");
            ADD_FAILURE() << "sent";
        } catch (const EMavoError &e) {
            // Only the start of the message is compared, which leaves room for further detail
            // after the reason.
            EXPECT_TRUE(e.message().startsWith(QString("Falha ao enviar o e-mail: ") + f.motivo)) << e.message().toStdString();
        }
    }
    // Still the one message from the successful sending: none of the four failures may leave a
    // message in the sink.
    EXPECT_EQ(sink.mensagens().size(), 1);
    // The server accepts mail again, so the exception below can be put down to the attachment that
    // does not exist.
    sink.setModo(TSmtpStandin::Modo::Normal);
    EXPECT_THROW(dfe.EnviarEmail("c@mavo.test", "x", "y", {}, {pasta.filePath("sumiu.pdf")}), EMavoError);
}
