// The token back-end on a copy of the test PKI's SoftHSM2 token: certificates by serial number,
// signatures made on the token, the PIN rules, the selection and the token as TLS client identity.
#include "DFeTestSupport.h"
#include "TokenTeste.h"
#include "nfe/dfe/DFePKCS11.h"
#include "nfe/dfe/InteracaoToken.h"
#include "support/TestEnv.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>

using namespace dfetest;

namespace {

// Gives each test a prepared token and a scripted user in place of the dialogs. Logins on the
// token outlive a facade, so the fixture logs out before and after every test; otherwise a PIN
// accepted in one would spare the next one its question and falsify the counts.
class DFePKCS11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepararToken();
        dfe::RegistrarInteracaoToken(&usuario);
        sair();
    }
    void TearDown() override
    {
        sair();
        // The registered pointer leads to a member of this fixture, which is destroyed after
        // TearDown, so it must be withdrawn here.
        dfe::RegistrarInteracaoToken(nullptr);
    }
    void sair() { sairDosTokens(); }
    // Only configures the facade: the module and the token are not touched until a load or a
    // signature. Without senha the PIN has to come from the registered user. The choice
    // cryWinCrypt is the one that yields TDFePKCS11.
    void usarToken(TDFeSSL &ssl, const QString &serie, const QByteArray &senha = {})
    {
        ssl.setSSLCryptLib(cryWinCrypt);
        ssl.setModuloPKCS11(kModulo);
        ssl.setNumeroSerie(serie);
        ssl.setSenha(senha);
    }

    // The scripted user: pins holds the answers to coming PIN requests, pedidosPIN counts those
    // requests, escolha is the row to select and linhas the list that was offered. Each test has a
    // new fixture and so starts from a count of zero.
    TInteracaoRoteirizada usuario;
    QTemporaryDir dir;
};

// The same certificate is loaded once from the token and once from its PKCS#12 file, and the two
// sets of data must agree. This carries the checks made against the openssl tool over to the token
// back-end.
TEST_F(DFePKCS11Test, CertificadosDoTokenComOsDadosDoBackEndOpenSSL)
{
    struct Caso {
        const char *nome;
        QString serie, pfx;
        TSSLTipoCertificado tipo;
    };
    // The third certificate has no private key on the token. It still loads, but its type stays
    // unknown, since tpcA3 is reported only for the two that have their key there.
    const Caso casos[] = {
        {"empresa", kSerieClient, "client", tpcA3},
        {"filial", kSerieBranch, "client-branch", tpcA3},
        {"so o certificado, sem chave", kSerieOther, "client-other", tpcDesconhecido},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TDFeSSL token;
        usarToken(token, c.serie, "1234");
        token.CarregarCertificado();
        TDFeSSL arquivo;
        usarPfx(arquivo, c.pfx);
        arquivo.CarregarCertificado();
        const TDadosCertificado &t = token.DadosCertificado(), &a = arquivo.DadosCertificado();
        EXPECT_EQ(token.SSLCryptClass().NomeClasse(), "TDFePKCS11");
        EXPECT_EQ(t.NumeroSerie, c.serie);
        EXPECT_EQ(t.NumeroSerie, a.NumeroSerie);
        EXPECT_EQ(t.ThumbPrint, a.ThumbPrint);
        EXPECT_EQ(t.SubjectName(), a.SubjectName());
        EXPECT_EQ(t.IssuerName(), a.IssuerName());
        EXPECT_EQ(t.RazaoSocial, a.RazaoSocial);
        EXPECT_EQ(t.CNPJ, a.CNPJ);
        EXPECT_EQ(t.Certificadora, a.Certificadora);
        EXPECT_EQ(t.DataVenc, a.DataVenc);
        EXPECT_EQ(t.DERBase64, a.DERBase64);
        EXPECT_EQ(t.Tipo, c.tipo);
        // The PIN came from Senha, so the user was not asked. The count runs on over all the
        // cases.
        EXPECT_EQ(usuario.pedidosPIN, 0);
    }
}

// Each case sets the facade up with preparar, outside the error check, and then runs fazer, which
// must fail with the given text.
TEST_F(DFePKCS11Test, FalhasDeCargaDizemOQueFaltou)
{
    struct Caso {
        const char *nome;
        std::function<void(TDFeSSL &)> preparar;
        std::function<void(TDFeSSL &)> fazer;
        QString erro;
        // Whether the certificate is still loaded after the failure. It is true only for the
        // certificate without a key, which loads normally and fails once a signature needs the
        // key.
        bool lido = false;
    };
    const auto carregar = [](TDFeSSL &s) { s.CarregarCertificado(); };
    // No load comes first, so this also covers errors that arise while the signature loads the
    // certificate on demand.
    const auto assinar = [](TDFeSSL &s) { s.CalcHash(QByteArray("abc"), dgstSHA1, outBinary, true); };
    // The serial "ab cd ef" is reported as "ABCDEF" because the setter drops blanks and turns it
    // to upper case. The RIPEMD-160 case names a module that cannot be loaded: getting the digest
    // message and not the provider one proves that the digest is checked first.
    const Caso casos[] = {
        {"serie ausente", [&](TDFeSSL &s) { usarToken(s, "ab cd ef"); }, carregar, "Certificado Série: \"ABCDEF\", não encontrado!"},
        {"modulo que nao carrega", [&](TDFeSSL &s) { usarToken(s, kSerieClient); s.setModuloPKCS11(dir.filePath("nada.so")); },
         carregar, "Provedor de Criptografia não encontrado. Verifique a configuração do Certificado"},
        {"certificado sem chave", [&](TDFeSSL &s) { usarToken(s, kSerieOther, "1234"); }, assinar,
         "O recipiente da chave não pôde ser aberto", true},
        {"RIPEMD-160 antes de qualquer sessao",
         [&](TDFeSSL &s) { usarToken(s, kSerieClient); s.setModuloPKCS11(dir.filePath("nada.so")); },
         [](TDFeSSL &s) { s.CalcHash(QByteArray("abc"), dgstRMD160, outBinary, true); },
         "Digest dgstRMD160 não suportado em TDFePKCS11"},
        {"PKCS#12 com senha errada",
         [](TDFeSSL &s) {
             s.setSSLCryptLib(cryWinCrypt);
             s.setArquivoPFX(pki("client-otherpass.p12"));
             s.setSenha("1234");
         },
         carregar, "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TDFeSSL ssl;
        c.preparar(ssl);
        EXPECT_EQ(erroDe([&] { c.fazer(ssl); }), c.erro);
        EXPECT_EQ(ssl.CertificadoLido(), c.lido);
    }
    // PKCS#12 bytes given to this back-end load as in the OpenSSL one.
    TDFeSSL pfx;
    // The key comes from the file this time, so both the load and the signature work without a
    // module or serial number being set.
    pfx.setSSLCryptLib(cryWinCrypt);
    pfx.setArquivoPFX(pki("client.p12"));
    pfx.setSenha("1234");
    EXPECT_EQ(pfx.CertCNPJ(), "11222333000181");
    EXPECT_EQ(pfx.CalcHash(QByteArray("abc"), dgstSHA256, outBinary, true).size(), 256);
}

// Signatures made with the key on the token are verified outside the program, first as raw
// signatures by openssl and then inside a signed note by xmlsec1.
TEST_F(DFePKCS11Test, AssinaturasFeitasNoTokenVerificamNoOpenSSL)
{
    TDFeSSL ssl;
    usarToken(ssl, kSerieClient, "1234");
    const QString arquivo = dir.filePath("dados.bin");
    QByteArray dados;
    for (int i = 0; i < 70000; ++i)
        dados.append(char(i * 13));
    // The tool reads the data from this file while CalcHash gets it from memory, so both must hold
    // the same bytes.
    gravarArquivo(arquivo, dados);
    const QString pub = dir.filePath("pub.pem");
    saidaDe("openssl", {"x509", "-in", pki("client.pem"), "-noout", "-pubkey", "-out", pub});
    for (const auto &[dgst, opcao] : {std::pair{dgstSHA1, "-sha1"}, {dgstSHA256, "-sha256"}, {dgstSHA512, "-sha512"}}) {
        SCOPED_TRACE(opcao);
        // A plain digest first: if it differed, the signature check below would fail for a reason
        // that has nothing to do with the token.
        EXPECT_EQ(ssl.CalcHash(dados, dgst, outBinary), saidaDe("openssl", {"dgst", opcao, "-binary", arquivo}));
        const QByteArray sig = ssl.CalcHash(dados, dgst, outBinary, true);
        EXPECT_EQ(sig.size(), 256);
        const QString arqSig = dir.filePath("sig.bin");
        gravarArquivo(arqSig, sig);
        EXPECT_EQ(saidaDe("openssl", {"dgst", opcao, "-verify", pub, "-signature", arqSig, arquivo}).trimmed(), "Verified OK");
    }
    // A note signed on the token verifies like one signed with the file.
    ssl.setSSLXmlSignLib(xsLibXml2);
    QByteArray nota = simtest::notaTemplate({});
    const QByteArray assinada = ssl.Assinar(nota, "NFe", "infNFe");
    const QString caminho = dir.filePath("nota-token.xml");
    gravarArquivo(caminho, assinada);
    TestEnv::keepDocument("nfe", "nota-assinada-token.xml", assinada);
    // There is no DTD to say that Id is an identifier, so --id-attr declares it for infNFe;
    // otherwise the signature's reference could not be resolved. Only the root is trusted, and the
    // issuing CA merely helps to build the chain up to it.
    const simtest::Saida v = simtest::executar(
        "xmlsec1", {"--verify", "--trusted-pem", pki("ca.pem"), "--untrusted-pem", pki("issuing-ca.pem"), "--id-attr:Id",
                    "http://www.portalfiscal.inf.br/nfe:infNFe", caminho});
    EXPECT_EQ(v.rc, 0) << v.err.constData();
}

// A PIN from Senha lasts until the certificate is unloaded, while one typed by the user lasts for
// the whole run. The three blocks share the token and the scripted user, so their order matters.
TEST_F(DFePKCS11Test, PinDaSenhaAcadaCargaEPinDigitadoUmaVezPorExecucao)
{
    {
        SCOPED_TRACE("PIN na Senha: sem dialogo, esquecido ao descarregar");
        TDFeSSL ssl;
        usarToken(ssl, kSerieClient, "1234");
        ssl.CalcHash(QByteArray("a"), dgstSHA1, outBinary, true);
        // The unload and the emptied Senha leave the facade without a PIN, so the second signature
        // can only succeed by asking the user.
        ssl.DescarregarCertificado();
        ssl.setSenha(QByteArray());
        usuario.pins = {QByteArray("1234")};
        ssl.CalcHash(QByteArray("a"), dgstSHA1, outBinary, true);
        EXPECT_EQ(usuario.pedidosPIN, 1);   // the PIN of Senha was forgotten with the unload
    }
    // The PIN typed in the block above would remain valid for the next ones. Logging out makes the
    // token ask again, and the count restarts from zero.
    sair();
    usuario.pedidosPIN = 0;
    {
        SCOPED_TRACE("PIN errado na Senha");
        TDFeSSL ssl;
        usarToken(ssl, kSerieClient, "9999");
        // The PIN in Senha is already presented while loading, not at the first signature. After
        // the refusal Senha is emptied, so a repeated call does not spend another of the token's
        // limited attempts on the same wrong PIN.
        EXPECT_EQ(erroDe([&] { ssl.CarregarCertificado(); }), kPinErrado);
        EXPECT_TRUE(ssl.Senha().isEmpty());
        EXPECT_FALSE(ssl.CertificadoLido());
    }
    {
        SCOPED_TRACE("PIN digitado: pedido uma vez, valendo apos descarregar");
        // One answer for each request, in order: a cancel, a wrong PIN and the right one. The
        // three signatures below use them up one by one, and neither failure may be remembered as
        // an answer.
        usuario.pins = {std::nullopt, QByteArray("0000"), QByteArray("1234")};
        TDFeSSL ssl;
        usarToken(ssl, kSerieClient);
        const auto assinar = [&] { ssl.CalcHash(QByteArray("a"), dgstSHA1, outBinary, true); };
        EXPECT_EQ(erroDe(assinar), "PIN não informado.");
        EXPECT_EQ(erroDe(assinar), kPinErrado);
        EXPECT_EQ(erroDe(assinar), "");
        EXPECT_EQ(usuario.pedidosPIN, 3);
        // Here the unload does not forget the PIN: the script has no answers left, so the next
        // signature works only if nobody is asked.
        ssl.DescarregarCertificado();
        EXPECT_EQ(erroDe(assinar), "");
        TDFeSSL outra;   // another facade of the same run
        usarToken(outra, kSerieClient);
        EXPECT_EQ(outra.CalcHash(QByteArray("a"), dgstSHA1, outBinary, true).size(), 256);
        // Still the three requests of this block. The count also shows that the block with the
        // wrong PIN in Senha never fell back on asking the user.
        EXPECT_EQ(usuario.pedidosPIN, 3);
    }
}

// These functions work on codes and lists alone, which allows cases that the test token could
// hardly produce, such as a locked PIN or a missing mechanism.
TEST_F(DFePKCS11Test, TextosDoPinEMecanismosPorCodigo)
{
    // An empty text means success, and being logged in already counts as such. Codes without a
    // text of their own are shown as eight hexadecimal digits: CKR_PIN_LEN_RANGE is 0xA2 and
    // becomes "000000A2".
    const std::pair<CK_RV, QString> pins[] = {
        {CKR_OK, ""},
        {CKR_USER_ALREADY_LOGGED_IN, ""},
        {CKR_PIN_INCORRECT, kPinErrado},
        {CKR_PIN_LOCKED, "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi atingido"},
        {CKR_PIN_LEN_RANGE, "Falha ao Definir PIN do Certificado. Erro: 000000A2"},
        {CKR_DEVICE_REMOVED, "Falha ao Definir PIN do Certificado. Erro: 00000032"},
    };
    for (const auto &[rv, texto] : pins) {
        SCOPED_TRACE(rv);
        EXPECT_EQ(dfe::TextoErroPIN(rv), texto);
    }
    // oferecidos is what the token claims to support and mecanismo the expected choice, where 0
    // means that none fits. digestInfo tells whether the caller has to put the DigestInfo prefix
    // before the digest.
    struct Caso {
        TSSLDgst dgst;
        QList<CK_MECHANISM_TYPE> oferecidos;
        CK_MECHANISM_TYPE mecanismo;
        bool digestInfo;
    };
    // A mechanism that hashes on the token wins even when the raw one is listed first. Raw
    // CKM_RSA_PKCS only pads what it is given, so it needs the DigestInfo: SHA-256 with just the
    // raw and SHA-1 mechanisms ends there with true. RIPEMD-160 is refused even when raw signing
    // is offered.
    const Caso mecanismos[] = {
        {dgstSHA1, {CKM_RSA_PKCS, CKM_SHA1_RSA_PKCS}, CKM_SHA1_RSA_PKCS, false},
        {dgstSHA, {CKM_SHA1_RSA_PKCS}, CKM_SHA1_RSA_PKCS, false},
        {dgstSHA256, {CKM_RSA_PKCS, CKM_SHA1_RSA_PKCS}, CKM_RSA_PKCS, true},
        {dgstSHA512, {CKM_SHA512_RSA_PKCS}, CKM_SHA512_RSA_PKCS, false},
        {dgstMD4, {CKM_RSA_PKCS}, CKM_RSA_PKCS, true},
        {dgstSHA256, {CKM_SHA1_RSA_PKCS}, 0, false},
        {dgstRMD160, {CKM_RSA_PKCS}, 0, false},
    };
    for (const Caso &c : mecanismos) {
        SCOPED_TRACE(NomeDgst(c.dgst).toStdString());
        const dfe::TEscolhaAssinatura e = dfe::EscolherMecanismo(c.dgst, c.oferecidos);
        EXPECT_EQ(e.Mecanismo, c.mecanismo);
        EXPECT_EQ(e.DigestInfo, c.digestInfo);
    }
    // The DigestInfo of raw signing is well-formed DER naming its digest.
    for (const auto &[dgst, nome, tam] : {std::tuple{dgstMD5, "md5", 16}, {dgstSHA1, "sha1", 20},
                                          {dgstSHA256, "sha256", 32}, {dgstSHA512, "sha512", 64}}) {
        SCOPED_TRACE(nome);
        const QString arquivo = dir.filePath("digestinfo.der");
        // The prefix announces the length of the digest that follows, so the filler must have
        // exactly that size: 20 bytes for SHA-1. With any other size the DER would not parse as a
        // whole.
        gravarArquivo(arquivo, dfe::PrefixoDigestInfo(dgst) + QByteArray(tam, 'x'));
        const QByteArray asn1 = saidaDe("openssl", {"asn1parse", "-inform", "DER", "-in", arquivo});
        EXPECT_TRUE(asn1.contains(QByteArray(":") + nome)) << asn1.constData();
        // asn1parse pads lengths to four columns, so a two-digit length follows two blanks, as in
        // "l=  20". The search works because all four sizes have two digits.
        EXPECT_TRUE(asn1.contains("OCTET STRING") && asn1.contains("l=  " + QByteArray::number(tam)))
            << asn1.constData();
    }
}

TEST_F(DFePKCS11Test, SelecaoCarregaOEscolhidoECancelarNaoCarregaNada)
{
    TDFeSSL ssl;
    usarToken(ssl, kSerieClient, "1234");
    ssl.CarregarCertificado();
    // The user cancels. The certificate loaded before is dropped all the same, but its serial
    // number stays configured, so a later load can bring it back.
    usuario.escolha = -1;
    EXPECT_EQ(ssl.SelecionarCertificado(), "");
    EXPECT_FALSE(ssl.CertificadoLido());
    EXPECT_EQ(ssl.NumeroSerie(), kSerieClient);
    ASSERT_EQ(usuario.linhas.size(), 3);
    // The row is looked up by its serial number, because the order in which a token lists its
    // objects is not fixed.
    int filial = -1;
    for (int i = 0; i < usuario.linhas.size(); ++i)
        if (usuario.linhas[i].NumeroSerie == kSerieBranch)
            filial = i;
    ASSERT_GE(filial, 0);
    EXPECT_EQ(usuario.linhas[filial].Titular, "MAVO COMERCIO TESTE LTDA FILIAL");
    EXPECT_TRUE(usuario.linhas[filial].Validade.isValid());
    // The index refers to the list of the first call, so it is right only if the second call
    // offers the rows in the same order.
    usuario.escolha = filial;
    EXPECT_EQ(ssl.SelecionarCertificado(), kSerieBranch);
    EXPECT_TRUE(ssl.CertificadoLido());
    EXPECT_EQ(ssl.NumeroSerie(), kSerieBranch);
    EXPECT_EQ(ssl.DadosCertificado().CNPJ, "11222333000262");
}

// Exercises the real Qt dialogs without a person at the screen; a closed dialog must count as a
// cancel in both of them.
TEST_F(DFePKCS11Test, DialogosDoTokenComTituloTextoEMascara)
{
    TInteracaoTokenQt qt;
    QString titulo, texto;
    bool mascarado = false;
    // Reads the modal dialog once it shows, then closes it (a cancel).
    const auto lerEFechar = [&] {
        // Must be scheduled before the dialog opens: the call that shows it blocks in its own
        // event loop, and that loop is what runs this function.
        QTimer::singleShot(0, [&] {
            QWidget *w = QApplication::activeModalWidget();
            // A failed assertion leaves only this function, not the test.
            ASSERT_NE(w, nullptr);
            titulo = w->windowTitle();
            texto.clear();
            for (QLabel *l : w->findChildren<QLabel *>())
                texto += l->text();
            auto *e = w->findChild<QLineEdit *>();
            // The selection dialog may have no line edit, so the pointer is tested before it is
            // used.
            mascarado = e && e->echoMode() == QLineEdit::Password;
            w->close();
        });
    };
    lerEFechar();
    QByteArray pin;
    EXPECT_FALSE(qt.PedirPIN("MAVO-TESTE", pin));
    EXPECT_EQ(texto, "Informe o PIN do certificado digital:");
    EXPECT_TRUE(mascarado);
    // The timer fires once, so it has to be set again for the second dialog.
    lerEFechar();
    EXPECT_EQ(qt.EscolherCertificado({{"A", QDateTime::currentDateTime(), "01"}}), -1);
    EXPECT_EQ(titulo, "Selecione um Certificado");
    EXPECT_EQ(texto, "Selecione o Certificado que deseja utilizar:");
}

// Sends a status request to a local simulator over TLS, with the key on the token as the client's
// identity. The handshake thus needs a signature made by the token.
TEST_F(DFePKCS11Test, TokenComoCertificadoDoClienteTLS)
{
    QTemporaryDir estado;
    simtest::Processo sim(SEFAZ_SIM, {"--cert", pki("server.pem"), "--key", pki("server.key"), "--client-ca",
                                      pki("client-cas.pem"), "--state", estado.path(), "--xsd", simtest::pastaSchemas()});
    // Without a running simulator there is no port to connect to, so the test stops and shows what
    // the process printed.
    ASSERT_TRUE(sim.iniciado()) << sim.saida().constData();
    TDFeSSL ssl;
    usarToken(ssl, kSerieClient, "1234");
    // The facade starts without a transport, so one has to be chosen. The CA file on the next line
    // is needed because the simulator's certificate comes from the test PKI, which the system does
    // not know.
    ssl.setSSLHttpLib(httpOpenSSL);
    ssl.setArquivoCAs(pki("ca.pem"));
    const QByteArray req = simtest::envelope(
        "NFeStatusServico4", "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                             "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>");
    const QByteArray resp = ssl.Enviar(req, QString("https://localhost:%1/ws/SP/H/NFeStatusServico4").arg(sim.porta()),
                                       simtest::acao("NFeStatusServico4", "/nfeStatusServicoNF"));
    // Reading this field from the reply proves the whole path: handshake, request and answer.
    EXPECT_EQ(simtest::campo(resp, "cStat"), "107");
}

} // namespace
