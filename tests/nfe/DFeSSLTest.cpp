// The security facade: its sources, password, back-end choice, refusals and checks.
#include "DFeTestSupport.h"
#include "core/Clock.h"
#include "nfe/dfe/SenhaEmbaralhada.h"
#include <QBuffer>
#include <QTemporaryDir>

using namespace dfetest;

namespace {

// The four places a certificate can come from, copied out of a facade at one moment. The exclusion
// test compares all of them, so a setter that leaves an old source behind is caught as well.
struct TFontes {
    QString arquivo;
    QByteArray dados;
    QString url, serie;
};
TFontes fontes(const TDFeSSL &s) { return {s.ArquivoPFX(), s.DadosPFX(), s.URLPFX(), s.NumeroSerie()}; }

// Pins down the state of a new facade, on which callers that set nothing rely.
TEST(DFeSSLTest, PadroesDepoisDeCriar)
{
    TDFeSSL ssl;
    EXPECT_EQ(ssl.SSLCryptLib(), cryNone);
    EXPECT_EQ(ssl.SSLHttpLib(), httpNone);
    EXPECT_EQ(ssl.SSLXmlSignLib(), xsNone);
    EXPECT_EQ(ssl.SSLType(), LT_all);
    EXPECT_EQ(ssl.SSLDgst(), dgstSHA1);
    EXPECT_EQ(ssl.StoreLocation(), slCurrentUser);
    EXPECT_EQ(ssl.StoreName(), "My");
    EXPECT_EQ(ssl.TimeOut(), 5000);
    EXPECT_FALSE(ssl.TimeOutPorThread());
    EXPECT_TRUE(ssl.UseCertificateHTTP());
    EXPECT_EQ(ssl.ModuloPKCS11(), ModuloPKCS11Padrao());
    EXPECT_FALSE(ssl.CertificadoLido());
    // With no library chosen there are still objects to call: the base classes stand in, so the
    // accessors can return references, and unsupported operations end in a message instead of a
    // null pointer.
    EXPECT_EQ(ssl.SSLCryptClass().NomeClasse(), "TDFeSSLCryptClass");
    EXPECT_EQ(ssl.SSLHttpClass().NomeClasse(), "TDFeSSLHttpClass");
    EXPECT_EQ(ssl.SSLXmlSignClass().NomeClasse(), "TDFeSSLXmlSignClass");
}

// Setting a source empties the competing ones, so that a load never has to choose between an old
// and a new certificate. The one pair that may coexist is file and URL.
TEST(DFeSSLTest, FontesDoCertificadoSeExcluem)
{
    struct Caso {
        const char *nome;
        std::function<void(TDFeSSL &)> passos;
        TFontes esperado;
    };
    // An empty value is stored without touching the other sources. In the second case "ab12" has
    // already removed the file, so clearing the serial afterwards leaves nothing at all; in the
    // sixth the file survives the empty data.
    const Caso casos[] = {
        {"arquivo depois serie", [](TDFeSSL &s) { s.setArquivoPFX("/a.p12"); s.setNumeroSerie("ab12"); },
         {"", "", "", "AB12"}},
        {"serie vazia depois so guarda",
         [](TDFeSSL &s) { s.setArquivoPFX("/a.p12"); s.setNumeroSerie("ab12"); s.setNumeroSerie(""); }, {}},
        {"dados esvaziam os outros",
         [](TDFeSSL &s) { s.setURLPFX("http://x"); s.setNumeroSerie("1"); s.setArquivoPFX("/a.p12"); s.setDadosPFX("pfx"); },
         {"", "pfx", "", ""}},
        {"url esvazia serie e dados", [](TDFeSSL &s) { s.setDadosPFX("pfx"); s.setURLPFX("http://x"); },
         {"", "", "http://x", ""}},
        {"arquivo mantem url", [](TDFeSSL &s) { s.setURLPFX("http://x"); s.setArquivoPFX("/a.p12"); },
         {"/a.p12", "", "http://x", ""}},
        {"vazio nao apaga os outros", [](TDFeSSL &s) { s.setArquivoPFX("/a.p12"); s.setDadosPFX(""); },
         {"/a.p12", "", "", ""}},
        {"serie sem brancos em maiusculas", [](TDFeSSL &s) { s.setNumeroSerie(" e0 c9 09 23 41 30 b7 f9 "); },
         {"", "", "", "E0C909234130B7F9"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TDFeSSL ssl;
        c.passos(ssl);
        const TFontes f = fontes(ssl);
        EXPECT_EQ(f.arquivo, c.esperado.arquivo);
        EXPECT_EQ(f.dados, c.esperado.dados);
        EXPECT_EQ(f.url, c.esperado.url);
        EXPECT_EQ(f.serie, c.esperado.serie);
    }
    // The same sequence followed by a load: the file set first does not come back when the serial
    // number is cleared, so the load finds no source.
    TDFeSSL ssl;
    ssl.setSSLCryptLib(cryOpenSSL);
    ssl.setArquivoPFX(pki("client.p12"));
    ssl.setNumeroSerie("AB");
    ssl.setNumeroSerie("");
    EXPECT_EQ(erroDe([&] { ssl.CarregarCertificado(); }),
              "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
}

// A loaded certificate may stay only while the settings it came from are unchanged. Each case
// starts with a loaded one, makes a single change and checks whether it is still there.
TEST(DFeSSLTest, NovaFonteNovaSenhaOuNovoBackEndDescarregam)
{
    struct Caso {
        const char *nome;
        std::function<void(TDFeSSL &)> mudar;
        bool continuaLido;
    };
    // Setting an equal value is no change: the password, the back-end and the data read back from
    // the facade all keep the certificate. The empty serial was empty before, and the transport
    // has no part in loading.
    const Caso casos[] = {
        {"mesma senha", [](TDFeSSL &s) { s.setSenha("1234"); }, true},
        {"nova senha", [](TDFeSSL &s) { s.setSenha("4321"); }, false},
        {"nova serie", [](TDFeSSL &s) { s.setNumeroSerie("01"); }, false},
        {"mesmos dados", [](TDFeSSL &s) { s.setDadosPFX(s.DadosPFX()); }, true},
        {"novo arquivo", [](TDFeSSL &s) { s.setArquivoPFX(pki("client-other.p12")); }, false},
        {"fonte vazia", [](TDFeSSL &s) { s.setNumeroSerie(""); }, true},
        {"outro back-end", [](TDFeSSL &s) { s.setSSLCryptLib(cryNone); }, false},
        {"mesmo back-end", [](TDFeSSL &s) { s.setSSLCryptLib(cryOpenSSL); }, true},
        {"transporte", [](TDFeSSL &s) { s.setSSLHttpLib(httpOpenSSL); }, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TDFeSSL ssl;
        usarPfx(ssl, "client");
        ssl.CarregarCertificadoSeNecessario();
        // Without this a certificate that never loaded would make the cases expecting false pass
        // for the wrong reason.
        ASSERT_TRUE(ssl.CertificadoLido());
        c.mudar(ssl);
        EXPECT_EQ(ssl.CertificadoLido(), c.continuaLido);
    }
}

// The password is held combined with a key taken from the time of day, so the stored bytes differ
// from the text. A fixed clock makes that key predictable.
TEST(DFeSSLTest, SenhaGuardadaEmbaralhadaComChaveDaHora)
{
    // The time 10:20:30.456 gives the key "102030456": hours, minutes, seconds and milliseconds
    // without separators.
    TManualClock relogio(QDateTime(QDate(2026, 3, 10), QTime(10, 20, 30, 456)));
    Clock::install(&relogio);
    TSenhaEmbaralhada senha;
    EXPECT_TRUE(senha.Atribuir("minha senha"));
    const QByteArray guardada = senha.Guardada();
    EXPECT_NE(guardada, QByteArray("minha senha"));
    EXPECT_EQ(senha.Valor(), "minha senha");
    // Key "102030456": a byte equal to its key character stays ("1" against "1").
    EXPECT_EQ(TSenhaEmbaralhada::Embaralhar("1x", "102030456"), QByteArray("1") + char('x' ^ '0'));
    // A later time would give another key. Assigning the same password must still report no change
    // and keep the stored bytes, which the facade needs to tell a new password from a repeated
    // one.
    relogio.advance(1234);
    EXPECT_FALSE(senha.Atribuir("minha senha"));
    EXPECT_EQ(senha.Guardada(), guardada);
    EXPECT_TRUE(senha.Atribuir("outra"));
    EXPECT_EQ(senha.Valor(), "outra");
    // The clock is a local variable, so the global pointer to it must be removed before the test
    // ends.
    Clock::install(nullptr);

    TDFeSSL ssl;
    ssl.setSenha("1234");
    EXPECT_EQ(ssl.Senha(), "1234");
}

TEST(DFeSSLTest, EscolhaDeBackEndsERecusas)
{
    TDFeSSL ssl;
    ssl.setSSLCryptLib(cryOpenSSL);
    EXPECT_EQ(ssl.SSLCryptClass().NomeClasse(), "TDFeOpenSSL");
    // A refused choice must leave the working back-end in place, both the setting and the object
    // behind it, as the next two lines check.
    EXPECT_FALSE(erroDe([&] { ssl.setSSLCryptLib(cryCapicom); }).isEmpty());
    EXPECT_EQ(ssl.SSLCryptLib(), cryOpenSSL);
    EXPECT_EQ(ssl.SSLCryptClass().NomeClasse(), "TDFeOpenSSL");
    for (TSSLXmlSignLib recusado : {xsXmlSec, xsMsXml, xsMsXmlCapicom}) {
        SCOPED_TRACE(NomeSSLXmlSignLib(recusado).toStdString());
        EXPECT_FALSE(erroDe([&] { ssl.setSSLXmlSignLib(recusado); }).isEmpty());
        EXPECT_EQ(ssl.SSLXmlSignLib(), xsNone);
    }
    // All four transport names lead to the same Qt class, so settings that name any of them keep
    // working.
    for (TSSLHttpLib lib : {httpWinINet, httpWinHttp, httpOpenSSL, httpIndy}) {
        ssl.setSSLHttpLib(lib);
        EXPECT_EQ(ssl.SSLHttpClass().NomeClasse(), "TDFeHttpQt");
    }
    // Going back to none replaces the transport with the base class again.
    ssl.setSSLHttpLib(httpNone);
    EXPECT_EQ(ssl.SSLHttpClass().NomeClasse(), "TDFeSSLHttpClass");
}

// An operation that the current back-end lacks must fail with a message naming the operation and
// the class. The last case shows that a derived class reports its own name, not that of the base.
TEST(DFeSSLTest, ClassesBaseRecusamDizendoSeuNome)
{
    QTemporaryDir dir;
    // The schema has to exist, because Validar checks the path before it reaches the signing
    // class. The cases with an empty and an absent path stop at that earlier check.
    const QString xsd = dir.filePath("a.xsd");
    gravarArquivo(xsd, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>");
    TDFeSSL ssl;
    QString msg;
    struct Caso {
        const char *nome;
        std::function<void()> f;
        QString erro;
    };
    // All cases share one facade, so their order counts: setting the data in one replaces the
    // serial number set just before it, and the switch to OpenSSL comes last because the others
    // expect the base class.
    const Caso casos[] = {
        {"hash", [&] { ssl.CalcHash(QByteArray("a"), dgstSHA1); }, "\"CalcHash\" não suportado em: TDFeSSLCryptClass"},
        {"selecao", [&] { ssl.SelecionarCertificado(); }, "\"SelecionarCertificado\" não suportado em: TDFeSSLCryptClass"},
        {"serie", [&] { ssl.setNumeroSerie("01"); ssl.CarregarCertificado(); },
         "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeSSLCryptClass"},
        {"dados", [&] { ssl.setDadosPFX("x"); ssl.CarregarCertificado(); },
         "\"CarregarCertificadoDeDadosPFX\" não implementado em: TDFeSSLCryptClass"},
        {"assinar", [&] { ssl.Assinar("<a/>", "a", "a"); }, "TDFeSSLXmlSignClass.Assinar, não implementado"},
        {"validar", [&] { ssl.Validar("<a/>", xsd, msg); }, "\"Validar\" não suportado em: TDFeSSLXmlSignClass"},
        {"sem schema", [&] { ssl.Validar("<a/>", "", msg); }, "Arquivo de Schema não especificado"},
        {"schema ausente", [&] { ssl.Validar("<a/>", "/nao/ha.xsd", msg); }, "Arquivo \r\n/nao/ha.xsd\r\nNão encontrado"},
        {"openssl sem selecao", [&] { ssl.setSSLCryptLib(cryOpenSSL); ssl.SelecionarCertificado(); },
         "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(erroDe(c.f), c.erro);
    }
}

TEST(DFeSSLTest, GanchoAntesDeAssinarQueMudaOTextoDispensaAAssinatura)
{
    TDFeSSL ssl;
    QString visto;
    // The hook receives the XML by reference and may replace it. If the text comes back changed,
    // it is taken as finished and returned; if not, signing goes ahead.
    ssl.AntesDeAssinar = [&](QByteArray &xml, const QString &doc, const QString &inf, const QString &, const QString &,
                             const QString &) {
        visto = doc + "/" + inf;
        if (xml.contains("mudar"))
            xml = "<pronto/>";
    };
    // No signing library is chosen, so getting a result at all shows that the signing class was
    // not called. The unchanged text further down does reach it and is refused.
    EXPECT_EQ(ssl.Assinar("<mudar/>", "NFe", "infNFe"), "<pronto/>");
    EXPECT_EQ(visto, "NFe/infNFe");
    EXPECT_EQ(erroDe([&] { ssl.Assinar("<igual/>", "NFe", "infNFe"); }), "TDFeSSLXmlSignClass.Assinar, não implementado");
}

TEST(DFeSSLTest, NomesDerivadosDoSujeitoEDoEmissor)
{
    struct Caso {
        const char *sujeito, *razao, *cnpj;
    };
    // The common name is split at the colon into name and document. The number is kept only if it
    // is a valid CNPJ or CPF: with its last digits changed to 00, 11222333000181 fails its check
    // digits and is dropped, while the name remains.
    const Caso sujeitos[] = {
        {"C=BR, O=ICP-Brasil, CN=EMPRESA X LTDA:11222333000181, OU=A1", "EMPRESA X LTDA", "11222333000181"},
        {"C=BR, CN=EMPRESA SEM DOC, OU=A1", "EMPRESA SEM DOC", ""},
        {"C=BR, CN=EMPRESA X:11222333000100", "EMPRESA X", ""},          // check digits wrong
        {"C=BR, CN=EMPRESA X:00000000000000", "EMPRESA X", ""},
        {"C=BR, CN=JOSE:12345678909, OU=PF", "JOSE", "12345678909"},     // a CPF is kept too
        {"C=BR, O=Sem nome comum", "", ""},
    };
    for (const Caso &c : sujeitos) {
        SCOPED_TRACE(c.sujeito);
        TDadosCertificado d;
        d.setSubjectName(c.sujeito);
        EXPECT_EQ(d.RazaoSocial, c.razao);
        EXPECT_EQ(d.CNPJ, c.cnpj);
    }
    // The authority is the issuer's common name, cut before " RFB" when that occurs and trimmed.
    // It may also end the text with no comma after it, as in the third case.
    const std::pair<const char *, const char *> emissores[] = {
        {"C=BR, O=ICP-Brasil, CN=AC SOLUTI Multipla RFB v5", "AC SOLUTI Multipla"},
        {"C=BR, CN=AC Qualquer, OU=X", "AC Qualquer"},
        {"C=BR, CN= AC Sozinha ", "AC Sozinha"},
        {"C=BR, O=Sem CN", ""},
    };
    for (const auto &[emissor, certificadora] : emissores) {
        SCOPED_TRACE(emissor);
        TDadosCertificado d;
        d.setIssuerName(emissor);
        EXPECT_EQ(d.Certificadora, certificadora);
    }
}

TEST(DFeSSLTest, CNPJDoDocumentoContraOCertificado)
{
    struct Caso {
        const char *documento;
        QString erro;
    };
    // What has to match is the first eight digits, which identify the company: 11222333000262
    // passes against the certificate's 11222333000181, while 11444777 differs. Punctuation is
    // ignored, and a number with wrong check digits gets an error of its own.
    const Caso casos[] = {
        {"11.222.333/0001-81", ""},
        {"11222333000262", ""},   // another establishment of the same company
        {"11444777000161", "O CNPJ do Documento é diferente do CNPJ do Certificado Digital"},
        {"11222333000100", "Erro CNPJ Documento: CNPJ inválido."},
        {"00000000000000", "Erro CNPJ Documento: CNPJ inválido."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.documento);
        TDFeSSL ssl;
        usarPfx(ssl, "client");
        // The certificate has not been loaded at this point; the comparison does that when it
        // needs its CNPJ.
        EXPECT_EQ(erroDe([&] { ssl.ValidarCNPJCertificado(c.documento); }), c.erro);
    }
    // An issuer with a CPF passes without loading anything (there is nothing to load here).
    TDFeSSL semCertificado;
    EXPECT_EQ(erroDe([&] { semCertificado.ValidarCNPJCertificado("123.456.789-09"); }), "");
    EXPECT_FALSE(semCertificado.CertificadoLido());
    // A certificate with a CPF passes too.
    TDFeSSL ecpf;
    usarPfx(ecpf, "client-ecpf");
    // The document is a valid CNPJ, and the same number is refused above against a company's
    // certificate, so it passes here only because the certificate holds a CPF.
    EXPECT_EQ(erroDe([&] { ecpf.ValidarCNPJCertificado("11444777000161"); }), "");
}

} // namespace
