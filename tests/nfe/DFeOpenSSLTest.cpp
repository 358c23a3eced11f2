// The OpenSSL certificate back-end against the test PKI, read back with the openssl tool.
#include "CertificadoSintetico.h"
#include "DFeTestSupport.h"
#include "nfe/dfe/DFeOpenSSL.h"
#include <QBuffer>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <openssl/asn1.h>

using namespace dfetest;

namespace {

// A certificate as the openssl tool reports it, so that the tests have an expectation that does
// not come from the back-end itself. The fingerprint is kept without colons, the expiry in UTC and
// the DER as raw bytes; the test that uses it converts its own side to match.
struct TX509 {
    QString serie, digital, sujeito, emissor;
    QDateTime validade;
    QByteArray der;
};

// What openssl prints of a certificate. The names are asked in UTF-8; the back-end writes them as
// Latin-1 bytes, which decode to the same characters.
TX509 lerComOpenSSL(const QString &pem)
{
    // A key that openssl does not print leaves its field empty, so a missing line shows up later
    // as a failed comparison and not as an error here.
    TX509 r;
    const QString saida = QString::fromUtf8(
        saidaDe("openssl", {"x509", "-in", pem, "-noout", "-serial", "-fingerprint", "-sha1", "-subject", "-issuer",
                            "-enddate", "-nameopt", "sep_comma_plus_space,utf8"}));
    for (const QString &linha : saida.split('\n')) {
        // The cut is at the first '=' because the names contain more of them: "subject=C=BR, CN=X"
        // gives the key "subject" and the value "C=BR, CN=X". A line without '=' becomes its own
        // key and matches none of the branches.
        const int eq = linha.indexOf('=');
        const QString chave = linha.left(eq), valor = linha.mid(eq + 1);
        if (chave == "serial")
            r.serie = valor;
        else if (chave.endsWith("Fingerprint"))
            r.digital = QString(valor).remove(':');
        else if (chave == "subject")
            r.sujeito = valor;
        else if (chave == "issuer")
            r.emissor = valor;
        else if (chave == "notAfter") {
            // "Jan  1 00:00:00 2030 GMT"
            const QString t = valor.simplified().remove(" GMT");
            // The C locale makes the English month names parse on a machine set to Portuguese.
            // simplified() has already reduced the double space before a one-digit day, so "Jan 1
            // 00:00:00 2030" fits the single "d".
            r.validade = QLocale::c().toDateTime(t, "MMM d HH:mm:ss yyyy");
            // The text was parsed as local time. Setting the spec keeps the clock digits and only
            // declares them to be UTC, which is what the removed "GMT" said.
            r.validade.setTimeSpec(Qt::UTC);
        }
    }
    // A second run of the tool, because the DER is binary and must not pass through the UTF-8
    // decoding used for the text output.
    r.der = saidaDe("openssl", {"x509", "-in", pem, "-outform", "DER"});
    return r;
}

// Loads each certificate of the test PKI through the facade and checks it from two sides: serial,
// fingerprint, names, expiry and DER against lerComOpenSSL, company name and document against the
// table. The .pem read by the tool and the PKCS#12 loaded by usarPfx must therefore hold the same
// certificate.
TEST(DFeOpenSSLTest, DadosDeCadaCertificadoSaoOsQueOOpenSSLLe)
{
    struct Caso {
        const char *nome, *razao, *cnpj;
    };
    // The source is saved as UTF-8 and the accented name relies on it, since razao goes through
    // fromUtf8 before it is compared.
    const Caso casos[] = {
        {"client", "MAVO COMERCIO TESTE LTDA", "11222333000181"},
        {"client-nocnpj", "MAVO COMERCIO TESTE LTDA", "11222333000181"},   // from the other name
        {"client-branch", "MAVO COMERCIO TESTE LTDA FILIAL", "11222333000262"},
        {"client-other", "OUTRA EMPRESA TESTE SA", "11444777000161"},
        {"client-accents", "PADARIA SÃO JOÃO LTDA", "33544005000134"},
        {"client-ecpf", "JOSE DA SILVA", "12345678909"},                    // CPF from 2.16.76.1.3.1
        {"client-expired", "MAVO COMERCIO TESTE LTDA", "11222333000181"},
        {"client-2030", "MAVO COMERCIO TESTE LTDA", "11222333000181"},
        {"client-untrusted", "MAVO COMERCIO TESTE LTDA", "11222333000181"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TDFeSSL ssl;
        usarPfx(ssl, c.nome);
        ssl.CarregarCertificado();
        // Stops the test here, since after a failed load the comparisons below would only report a
        // row of empty fields.
        ASSERT_TRUE(ssl.CertificadoLido());
        const TX509 esperado = lerComOpenSSL(pki(QString(c.nome) + ".pem"));
        const TDadosCertificado &d = ssl.DadosCertificado();
        EXPECT_EQ(d.NumeroSerie, esperado.serie);
        EXPECT_EQ(d.ThumbPrint, esperado.digital);
        EXPECT_EQ(d.SubjectName(), esperado.sujeito);
        EXPECT_EQ(d.IssuerName(), esperado.emissor);
        EXPECT_EQ(d.DataVenc, esperado.validade.toLocalTime());
        // Comparing two QDateTime values compares instants, so the line above would also accept a
        // UTC value. This one pins down that the date is handed out in local time.
        EXPECT_EQ(d.DataVenc.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(d.DERBase64, QString::fromLatin1(esperado.der.toBase64()));
        EXPECT_EQ(d.RazaoSocial, QString::fromUtf8(c.razao));
        EXPECT_EQ(d.CNPJ, c.cnpj);
        // A certificate from a file stays of unknown type, in contrast to one with its key on a
        // token, which the PKCS#11 back-end reports as tpcA3.
        EXPECT_EQ(d.Tipo, tpcDesconhecido);
        EXPECT_EQ(ssl.CertCNPJ(), c.cnpj);
    }
}

TEST(DFeOpenSSLTest, ValidadeEmUTCTimeUsaARegraDoSeculoPadrao)
{
    // notAfter 2030-01-01 is written with a two-digit year; a clock in 2026 must not matter.
    TDFeSSL ssl;
    usarPfx(ssl, "client-2030");
    // UTCTime years 00 to 49 belong to 2000 and 50 to 99 to 1900, so "30" is 2030. No load is
    // requested before this call: the getter loads the certificate by itself.
    EXPECT_EQ(ssl.CertDataVenc().toUTC(), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
    // DadosCertificado() only hands out what is already loaded, so it has to come after the getter
    // above.
    EXPECT_EQ(ssl.DadosCertificado().Certificadora, "AC Mavo Teste");
}

// Each case builds its own PKCS#12 with a chosen notAfter and chosen other names. The subject "SEM
// DOCUMENTO" carries no number, so a CNPJ or CPF in the result can only have come from the other
// names.
TEST(DFeOpenSSLTest, ValidadeEOutrosNomesDeCertificadosIncomuns)
{
    // Other names are decoded by their DER structure: a value longer than 127 bytes (two length
    // bytes), a value of another type or a short one never reads beyond the extension.
    const QByteArray longo = "11222333000181" + QByteArray(200, 'X');
    // The CPF follows an eight-digit date: after "01011980" come the eleven digits "12345678909".
    // The value "0101" in the last case ends before that position and must give an empty document.
    const QByteArray pessoa = "01011980123456789090000000000000000000000SSP-SP";
    struct Caso {
        const char *nome, *validade;
        QList<TOutroNome> outros;
        QDateTime venc;
        const char *cnpj;
    };
    // The years 99 and 49 lie on either side of the UTCTime boundary, while 2099 needs the
    // four-digit GeneralizedTime. Among the names, a short CNPJ such as "1122" is returned as it
    // stands, without a check of its digits, and an INTEGER is passed over in favour of the CPF.
    const Caso casos[] = {
        {"seculo passado em UTCTime", "991231235959Z", {}, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC), ""},
        {"ano 49 em UTCTime", "491231000000Z", {}, QDateTime(QDate(2049, 12, 31), QTime(0, 0), Qt::UTC), ""},
        {"GeneralizedTime", "20991231000000Z", {}, QDateTime(QDate(2099, 12, 31), QTime(0, 0), Qt::UTC), ""},
        {"CNPJ longo", "301231000000Z", {{"2.16.76.1.3.3", longo, V_ASN1_OCTET_STRING}},
         QDateTime(QDate(2030, 12, 31), QTime(0, 0), Qt::UTC), "11222333000181"},
        {"CNPJ curto em UTF8", "301231000000Z", {{"2.16.76.1.3.3", "1122", V_ASN1_UTF8STRING}},
         QDateTime(QDate(2030, 12, 31), QTime(0, 0), Qt::UTC), "1122"},
        {"CNPJ de outro tipo, CPF do responsavel", "301231000000Z",
         {{"2.16.76.1.3.3", "5", V_ASN1_INTEGER}, {"2.16.76.1.3.1", pessoa, V_ASN1_OCTET_STRING}},
         QDateTime(QDate(2030, 12, 31), QTime(0, 0), Qt::UTC), "12345678909"},
        {"CPF curto", "301231000000Z", {{"2.16.76.1.3.1", "0101", V_ASN1_OCTET_STRING}},
         QDateTime(QDate(2030, 12, 31), QTime(0, 0), Qt::UTC), ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TDFeSSL ssl;
        ssl.setSSLCryptLib(cryOpenSSL);
        ssl.setDadosPFX(pfxSintetico("SEM DOCUMENTO", c.validade, c.outros));
        ssl.setSenha("1234");
        // This first getter triggers the load; the two checks after it read the certificate
        // already loaded.
        EXPECT_EQ(ssl.CertDataVenc().toUTC(), c.venc);
        EXPECT_EQ(ssl.CertCNPJ(), c.cnpj);
        EXPECT_EQ(ssl.DadosCertificado().RazaoSocial, "SEM DOCUMENTO");
    }
}

// Every refused load must give its exact message and leave the facade without certificate data.
// erroDe returns the text of the error, or an empty string when nothing was thrown.
TEST(DFeOpenSSLTest, CargasRecusadasNaoDeixamNadaCarregado)
{
    // A wrong password and bytes that are no PKCS#12 share this message, which is why it says the
    // password is only probably wrong.
    const QString senhaErrada = "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada";
    struct Caso {
        const char *nome;
        // Only sets the facade up and runs outside erroDe: even a missing file is accepted by the
        // setter, and the error appears when the load is tried.
        std::function<void(TDFeSSL &)> preparar;
        QString erro;
    };
    const Caso casos[] = {
        {"senha errada", [](TDFeSSL &s) { usarPfx(s, "client-otherpass"); }, senhaErrada},
        {"nao e PKCS#12", [](TDFeSSL &s) { usarPfx(s, "not-pkcs12"); }, senhaErrada},
        {"bytes que nao sao PKCS#12", [](TDFeSSL &s) { s.setSSLCryptLib(cryOpenSSL); s.setDadosPFX("xyz"); },
         senhaErrada},
        {"arquivo ausente", [](TDFeSSL &s) { usarPfx(s, "nao-existe"); },
         "Arquivo: " + pki("nao-existe.p12") + " não encontrado"},
        {"so numero de serie", [](TDFeSSL &s) { s.setSSLCryptLib(cryOpenSSL); s.setNumeroSerie("E0C909234130B7F9"); },
         "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeOpenSSL"},
        {"nenhuma fonte", [](TDFeSSL &s) { s.setSSLCryptLib(cryOpenSSL); },
         "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A new facade for each case, so that no source or password of the previous one can hide a
        // missing one.
        TDFeSSL ssl;
        c.preparar(ssl);
        EXPECT_EQ(erroDe([&] { ssl.CarregarCertificado(); }), c.erro);
        EXPECT_FALSE(ssl.CertificadoLido());
        EXPECT_TRUE(ssl.DadosCertificado().NumeroSerie.isEmpty());
        // The getters try again and fail the same way.
        EXPECT_EQ(erroDe([&] { ssl.CertCNPJ(); }), c.erro);
    }
    // A failed load after a good one leaves nothing of the good one.
    TDFeSSL ssl;
    usarPfx(ssl, "client");
    ssl.CarregarCertificado();
    // A changed password unloads at once, so the certificate is already gone before the next load
    // is even tried. That load then fails on the PKCS#12 bytes kept from the first one.
    ssl.setSenha("errada");
    EXPECT_FALSE(ssl.CertificadoLido());
    EXPECT_EQ(erroDe([&] { ssl.CarregarCertificado(); }), senhaErrada);
    EXPECT_TRUE(ssl.DadosCertificado().CNPJ.isEmpty());
}

// The first load moves the file's content into DadosPFX and empties ArquivoPFX. Later loads work
// from those bytes, so a change on disk is seen only after setArquivoPFX is called again.
TEST(DFeOpenSSLTest, ArquivoLidoUmaVezAteNovaFonte)
{
    QTemporaryDir dir;
    const QString arquivo = dir.filePath("cert.p12");
    gravarArquivo(arquivo, lerArquivo(pki("client.p12")));
    TDFeSSL ssl;
    ssl.setSSLCryptLib(cryOpenSSL);
    ssl.setSenha("1234");
    ssl.setArquivoPFX(arquivo);
    ssl.CarregarCertificado();
    const QString primeiro = ssl.DadosCertificado().NumeroSerie;
    EXPECT_TRUE(ssl.ArquivoPFX().isEmpty());   // the bytes took its place
    EXPECT_FALSE(ssl.DadosPFX().isEmpty());

    // Another certificate now sits at the same path. A reload that still yields the first serial
    // number proves that the file was not read again.
    gravarArquivo(arquivo, lerArquivo(pki("client-other.p12")));
    ssl.DescarregarCertificado();
    ssl.CarregarCertificado();
    EXPECT_EQ(ssl.DadosCertificado().NumeroSerie, primeiro);

    // The path is the same text as before, yet it counts as a new source because ArquivoPFX was
    // emptied by the load. It unloads, and the getter below reads the other company's certificate.
    ssl.setArquivoPFX(arquivo);
    EXPECT_FALSE(ssl.CertificadoLido());
    EXPECT_EQ(ssl.CertCNPJ(), "11444777000161");
}

TEST(DFeOpenSSLTest, PfxComCifrasAntigasTambemCarrega)
{
    // As older programs export them (RC2 and 3DES): the legacy ciphers must be at hand.
    QTemporaryDir dir;
    const QString arquivo = dir.filePath("antigo.p12");
    // The -legacy option belongs to the openssl 3 tool. The export password given here has to
    // match the one set on the facade further down.
    saidaDe("openssl", {"pkcs12", "-export", "-legacy", "-in", pki("client.pem"), "-inkey", pki("client.key"), "-out",
                        arquivo, "-passout", "pass:1234"});
    TDFeSSL ssl;
    ssl.setSSLCryptLib(cryOpenSSL);
    ssl.setArquivoPFX(arquivo);
    ssl.setSenha("1234");
    EXPECT_EQ(ssl.CertCNPJ(), "11222333000181");
}

// The digest of CalcHash is compared with "openssl dgst" in all three output forms, and its
// signatures are verified by the tool with the certificate's public key.
TEST(DFeOpenSSLTest, CalcHashIgualAoOpenSSLDgstEAssinaturaVerifica)
{
    QTemporaryDir dir;
    const QString arquivo = dir.filePath("dados.bin");
    QByteArray dados;
    // The cast to char keeps the low byte, and as 7 is odd the pattern runs through all 256
    // values, zero included. Code that treated the data as text would cut it short.
    for (int i = 0; i < 70000; ++i)   // more than two read blocks
        dados.append(char(i * 7));
    gravarArquivo(arquivo, dados);
    TDFeSSL ssl;
    usarPfx(ssl, "client");
    const QString pub = dir.filePath("pub.pem");
    // The public key is taken from the certificate and not from the key file, so a successful
    // verification also shows that the loaded private key belongs to the certificate.
    saidaDe("openssl", {"x509", "-in", pki("client.pem"), "-noout", "-pubkey", "-out", pub});

    struct Caso {
        TSSLDgst dgst;
        const char *opcao;
    };
    for (const Caso &c : {Caso{dgstSHA1, "-sha1"}, Caso{dgstSHA256, "-sha256"}, Caso{dgstSHA512, "-sha512"},
                          Caso{dgstMD5, "-md5"}, Caso{dgstRMD160, "-rmd160"}}) {
        SCOPED_TRACE(c.opcao);
        const QByteArray bin = saidaDe("openssl", {"dgst", c.opcao, "-binary", arquivo});
        EXPECT_EQ(ssl.CalcHash(dados, c.dgst, outHexa), bin.toHex().toUpper());
        EXPECT_EQ(ssl.CalcHash(dados, c.dgst, outBase64), bin.toBase64());
        EXPECT_EQ(ssl.CalcHash(dados, c.dgst, outBinary), bin);
        // These two are compared as plain digests only; the signing below is tried with the SHA
        // family.
        if (c.dgst == dgstRMD160 || c.dgst == dgstMD5)
            continue;
        const QString assinatura = dir.filePath("sig.bin");
        // The last argument asks for a signature instead of the digest. With the 2048-bit key it
        // is 256 bytes long, whichever digest is used.
        const QByteArray sig = ssl.CalcHash(dados, c.dgst, outBinary, true);
        EXPECT_EQ(sig.size(), 256);   // the modulus length, most significant byte first
        gravarArquivo(assinatura, sig);
        EXPECT_EQ(saidaDe("openssl", {"dgst", c.opcao, "-verify", pub, "-signature", assinatura, arquivo}).trimmed(),
                  "Verified OK");
    }
    EXPECT_EQ(erroDe([&] { ssl.CalcHash(dados, dgstMD2); }), "Erro ao carregar Digest: md2");
    // Empty data is refused instead of giving the well-defined digest of zero bytes. The cast on
    // the next line selects the stream overload for the null pointer.
    EXPECT_EQ(erroDe([&] { ssl.CalcHash(QByteArray(), dgstSHA1); }), "Stream vazio");
    EXPECT_EQ(erroDe([&] { ssl.CalcHash(static_cast<QIODevice *>(nullptr), dgstSHA1); }), "Stream inválido");
}

// A signature needs the private key, so CalcHash has to load the certificate when none is loaded.
// The assertion beforehand makes sure that usarPfx has not done so already.
TEST(DFeOpenSSLTest, AssinarSemCertificadoCarregadoCarregaAntes)
{
    TDFeSSL ssl;
    usarPfx(ssl, "client");
    ASSERT_FALSE(ssl.CertificadoLido());
    EXPECT_EQ(ssl.CalcHash(QByteArray("abc"), dgstSHA1, outBinary, true).size(), 256);
    EXPECT_TRUE(ssl.CertificadoLido());
}

TEST(DFeOpenSSLTest, VersaoDaBibliotecaEmQuatroPartes)
{
    TDFeSSL ssl;
    ssl.setSSLCryptLib(cryOpenSSL);
    // The cast is to a reference, so a back-end of another class throws and fails the test instead
    // of giving a null pointer.
    auto &openssl = dynamic_cast<TDFeOpenSSL &>(ssl.SSLCryptClass());
    // Two, two, two and three uppercase hexadecimal digits, as in "03.00.0D.000". The fixed "03"
    // ties the test to OpenSSL 3.
    EXPECT_TRUE(QRegularExpression("^03\\.[0-9A-F]{2}\\.[0-9A-F]{2}\\.[0-9A-F]{3}$").match(openssl.VersaoOpenSSL()).hasMatch())
        << openssl.VersaoOpenSSL().toStdString();
}

} // namespace
