// The NF-e component and its note list: notes loaded from files, generated, signed with the test
// PKI's certificate (NFC-e QR code included), checked by xmlsec1 and xmllint, filed, printed
// through a recording DANFE and mailed to the SMTP stand-in; contingency keys and the checks the
// web-service operations make before any exchange.
#include "../fiscal_xml/NFeTestSupport.h"
#include "DFeTestSupport.h"
#include "SmtpStandin.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/TimeZone.h"
#include "mail/FxMail.h"
#include "nfe/DANFE.h"
#include "nfe/FxNFe.h"
#include "NotasFixture.h"
#include "support/TestEnv.h"
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>

using namespace dfetest;

namespace {

// A DANFE that records what it was asked and writes a small PDF naming the note's key.
class TDANFeGravador : public IFxNFeDANFe {
public:
    explicit TDANFeGravador(const QString &pasta) : m_pasta(pasta) {}
    // A null note stands for the whole list, and the two forms are recorded differently so the
    // tests can tell which call was made.
    void ImprimirDANFE(fis::TNFe *nfe) override { pedidos << (nfe ? "DANFE " + nfe->infNFe.ID : QString("DANFE todas")); }
    void ImprimirDANFECancelado(fis::TNFe *nfe) override { pedidos << (nfe ? "cancelado nota" : "cancelado todas"); }
    // Needs a note. The file is named by the key, the ID without its "NFe", plus -nfe.pdf;
    // ArquivoPDF returns that path, and the mail test looks for the same name among the
    // attachments.
    void ImprimirDANFEPDF(fis::TNFe *nfe) override
    {
        m_arquivo = m_pasta + "/" + nfe->infNFe.ID.mid(3) + "-nfe.pdf";
        QFile f(m_arquivo);
        if (f.open(QIODevice::WriteOnly))
            f.write("%PDF-1.4\n% " + nfe->infNFe.ID.toLatin1() + "\n%%EOF\n");
        pedidos << "PDF";
    }
    QString ArquivoPDF() const override { return m_arquivo; }
    void ImprimirEVENTO(fis::TNFe *) override { pedidos << "eventos"; }
    TfisTipoImpressao TipoDANFE() const override { return tiNFCe; }
    void setCasasQuantidade(int, const QString &) override {}
    void setCasasValorUnitario(int, const QString &) override {}
    // Requests in the order they came, compared as a whole, so an extra or missing call fails too.
    QStringList pedidos;

private:
    QString m_pasta, m_arquivo;
};

// Gives each test a fresh component, a temporary data folder, a program clock at 2 April 2024 and
// the test certificate. Data folder, clock and zone mode are global to the process, so TearDown
// puts them back for the tests that follow.
class NotasFiscaisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppPaths::setDataDir(dados.path());
        Clock::install(&relogio);
        ObterTimeZoneConf().setModoDeteccao(tzTabelaUF);
        // The component carries a zone setting of its own beside the global one, so both are
        // switched to the state table.
        fx.Configuracoes().WebServices().TimeZoneConf.setModoDeteccao(tzTabelaUF);
        fx.Configuracoes().Arquivos().setIniServicos(dados.path() + "/sem-arquivo.ini");
        fx.Configuracoes().Arquivos().setPathSchemas(TestEnv::schemaDir() + "/nfe-4.00");
        fx.Configuracoes().Arquivos().PathNFe = dados.path() + "/Enviadas";
        fx.Configuracoes().Arquivos().SepararPorCNPJ = true;
        fx.Configuracoes().Arquivos().SepararPorModelo = true;
        fx.Configuracoes().Arquivos().setSepararPorMes(true);
        fx.Configuracoes().Geral().setIdCSC("1");
        fx.Configuracoes().Geral().setCSC("CSC0123456789ABCDEF");
        fx.Configuracoes().Geral().setSSLLib(libOpenSSL);
        // The certificate has to belong to the issuer of the notes: with "client-other" in its
        // place, Assinar refuses.
        usarPfx(fx.SSL(), "client");
    }
    void TearDown() override
    {
        ObterTimeZoneConf().setModoDeteccao(tzSistema);
        // The installed pointer refers to the relogio member, so it has to be withdrawn before the
        // fixture is destroyed.
        Clock::install(nullptr);
        AppPaths::setDataDir(QString());
    }
    // A complete note of the model, added to the list.
    NotaFiscal &novaNota(int modelo)
    {
        // The model is set before Add because a new note takes its defaults from the
        // configuration. The reference returned belongs to the list: it survives further Adds, on
        // which the tests rely, but not a Clear.
        fx.Configuracoes().Geral().setModeloDF(modelo == 65 ? moNFCe : moNFe);
        NotaFiscal &n = fx.NotasFiscais().Add();
        nfeteste::preencherNotaBase(n.NFe(), modelo);
        return n;
    }
    simtest::Saida verificarXmlsec(const QString &arquivo)
    {
        // Without a DTD nothing tells xmlsec1 that Id is an identifier; --id-attr names it on
        // infNFe, and only then can the signature's #NFe reference be resolved.
        return simtest::executar("xmlsec1", {"--verify", "--trusted-pem", pki("ca.pem"), "--untrusted-pem",
                                             pki("issuing-ca.pem"), "--id-attr:Id",
                                             "http://www.portalfiscal.inf.br/nfe:infNFe", arquivo});
    }

    QTemporaryDir dados;
    TManualClock relogio{QDateTime(QDate(2024, 4, 2), QTime(9, 0), Qt::UTC)};
    // Declared last and so destroyed first, while the clock and the data folder still exist.
    TFxNFe fx;
};

QString sha1(const QString &s)
{
    // Hashes the UTF-8 bytes and gives 40 upper-case hex digits, the form the QR code addresses
    // carry.
    return QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
}
QString hex(const QString &s, bool minusculas)
{
    // Hex of the characters themselves, not of a number: "2" becomes 32. Letter case is left to
    // the caller because the expected addresses differ in it by state.
    const QByteArray h = s.toLatin1().toHex();
    return minusculas ? QString(h) : QString(h.toUpper());
}

} // namespace

TEST_F(NotasFiscaisTest, ComponentListAndLinks)
{
    // Asks through the base class, to see that it too hands out the NF-e configuration and not a
    // plain one.
    EXPECT_NE(dynamic_cast<TConfiguracoesNFe *>(&static_cast<TFxDFe &>(fx).Configuracoes()), nullptr);
    EXPECT_EQ(fx.Configuracoes().WebServices().ResourceName, "FxNFeServicos");
    QObject outro;
    EXPECT_EQ(erroDe([&] { TNotasFiscais l(&outro); }), "AOwner deve ser do tipo TFxNFe");

    QTemporaryDir pdfs;
    {
        TDANFeGravador danfe(pdfs.path());
        fx.setDANFE(&danfe);
        EXPECT_EQ(danfe.FxNFe(), &fx);
        // Model, emission form and environment are set before Add, since the new note copies them
        // into Ide, as the checks below show.
        fx.Configuracoes().Geral().setModeloDF(moNFCe);
        fx.Configuracoes().Geral().FormaEmissao = teOffLine;
        fx.Configuracoes().WebServices().Ambiente = taProducao;
        NotaFiscal &n = fx.NotasFiscais().Add();
        const fis::TNFe &m = n.NFe();
        EXPECT_EQ(m.Ide.modelo, 65);
        EXPECT_DOUBLE_EQ(m.infNFe.Versao(), 4.00);
        EXPECT_EQ(m.Ide.tpNF, tnSaida);
        EXPECT_EQ(m.Ide.indPag, ipVista);
        EXPECT_EQ(m.Ide.verProc, "FxNFe");
        EXPECT_EQ(m.Ide.tpAmb, taProducao);
        EXPECT_EQ(m.Ide.tpEmis, teOffLine);
        EXPECT_EQ(m.Ide.tpImp, tiNFCe);
        EXPECT_EQ(m.Emit.EnderEmit.xPais, "BRASIL");
        EXPECT_EQ(m.Emit.EnderEmit.cPais, 1058);
        EXPECT_EQ(m.Emit.EnderEmit.nro, "SEM NUMERO");
        EXPECT_EQ(m.Dest.EnderDest.cPais, 1058);
        // The list asks with no note, which is recorded as "DANFE todas"; the note asks with
        // itself, so its ID appears.
        fx.NotasFiscais().Imprimir();
        n.Imprimir();
        fx.ImprimirEvento();
        EXPECT_EQ(danfe.pedidos, QStringList({"DANFE todas", "DANFE " + m.infNFe.ID, "eventos"}));
        // Linked from the DANFE's side this time. Both objects are destroyed at the end of this
        // block while fx lives on, so their destruction has to clear the link.
        TDANFeGravador outro(pdfs.path());
        outro.SetFxNFe(&fx);   // the other side links too, and unlinks the first
        EXPECT_EQ(fx.DANFE(), &outro);
        EXPECT_EQ(danfe.FxNFe(), nullptr);
    }
    EXPECT_EQ(fx.DANFE(), nullptr);   // freed DANFEs leave no link
    EXPECT_EQ(erroDe([&] { fx.NotasFiscais().Imprimir(); }), "Componente DANFE não associado.");
    // The message follows the note, which is model 65, and says DANFCe; the list's own message
    // says DANFE.
    EXPECT_EQ(erroDe([&] { fx.NotasFiscais().GetItem(0).Imprimir(); }), "Componente DANFCe não associado.");
    EXPECT_EQ(erroDe([&] { fx.ImprimirEvento(); }), "Componente DANFE não associado.");

    QList<TStatusFxNFe> vistos;
    // The handler runs only on a change: three calls of SetStatus follow, the second repeats the
    // first, and two states are recorded.
    fx.OnStatusChange = [&](QObject *quem) {
        EXPECT_EQ(quem, &fx);
        vistos << fx.Status();
    };
    fx.SetStatus(stNFeEmail);
    fx.SetStatus(stNFeEmail);
    fx.SetStatus(stIdle);
    EXPECT_EQ(vistos, (QList<TStatusFxNFe>{stNFeEmail, stIdle}));

    // For the same state 13 the answer depends on layout and model: NFC-e counts in 4.00 but not
    // in 3.10, while NF-e counts in 3.10 already.
    EXPECT_TRUE(TFxNFe::EhAutorizacao(ve400, moNFCe, 13));
    EXPECT_FALSE(TFxNFe::EhAutorizacao(ve310, moNFCe, 13));
    EXPECT_TRUE(TFxNFe::EhAutorizacao(ve310, moNFe, 13));
    EXPECT_FALSE(TFxNFe::EhAutorizacao(ve300, moNFe, 35));
    // The denial codes 110, 301, 302 and 303 count as confirmed along with the authorisations 100
    // and 150.
    for (int c : {100, 110, 150, 301, 302, 303})
        EXPECT_TRUE(TFxNFe::CstatConfirmada(c) && TFxNFe::CstatProcessado(c)) << c;
    for (int c : {101, 135, 151, 155})
        EXPECT_TRUE(TFxNFe::CstatCancelada(c) && !TFxNFe::CstatConfirmada(c)) << c;
    EXPECT_FALSE(TFxNFe::CstatConfirmada(204));
}

TEST_F(NotasFiscaisTest, LoadingFilesAndTexts)
{
    NotaFiscal &base = novaNota(55);
    base.GerarXML();
    QString nfe = QString::fromUtf8(base.XMLOriginal());
    // Cuts the declaration off, so the text can be embedded in an nfeProc and repeated in one
    // file.
    nfe = nfe.mid(nfe.indexOf("<NFe"));
    // Copied now because Clear, a few statements on, destroys the note that base refers to.
    const QString chave = base.NumID();
    const QString prot = "<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" +
                         chave + "</chNFe><dhRecbto>2024-03-15T10:21:00-03:00</dhRecbto><nProt>135240000012345</nProt>"
                         "<digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e"
                         "</xMotivo></infProt></protNFe>";
    const QString proc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                         "xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + nfe + prot + "</nfeProc>";
    fx.NotasFiscais().Clear();

    const QString arquivo = dados.path() + "/proc.xml";
    gravarArquivo(arquivo, proc.toUtf8());
    ASSERT_TRUE(fx.NotasFiscais().LoadFromFile(arquivo));
    ASSERT_EQ(fx.NotasFiscais().Count(), 1);
    NotaFiscal &lida = fx.NotasFiscais().GetItem(0);
    EXPECT_EQ(lida.NumID(), chave);
    EXPECT_EQ(lida.NomeArq, arquivo);
    EXPECT_EQ(lida.cStat(), 100);
    EXPECT_EQ(lida.NFe().procNFe.nProt, "135240000012345");
    // Status, protocol number and message all come from the protNFe around the note; the NFe
    // itself has none of them.
    EXPECT_EQ(lida.Msg(), "Autorizado o uso da NF-e");
    EXPECT_TRUE(lida.Confirmada());

    // Two documents one after the other: two notes; the notes already there keep their name.
    const QString dois = dados.path() + "/dois.xml";
    gravarArquivo(dois, (nfe + "\r\n  " + nfe).toUtf8());
    ASSERT_TRUE(fx.NotasFiscais().LoadFromFile(dois));
    // Loading adds to the list and does not clear it: one note from before plus the two of this
    // file.
    ASSERT_EQ(fx.NotasFiscais().Count(), 3);
    EXPECT_EQ(fx.NotasFiscais().GetItem(0).NomeArq, arquivo);
    EXPECT_EQ(fx.NotasFiscais().GetItem(1).NomeArq, dois);
    EXPECT_EQ(fx.NotasFiscais().GetItem(2).NomeArq, dois);
    // Each note gets a declaration of its own, though the file it was cut from had none.
    EXPECT_TRUE(fx.NotasFiscais().GetItem(2).XMLOriginal().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe"));

    // An undeclared Windows-1252 file keeps its accents; so do accents written as HTML entities.
    struct Caso {
        const char *nome;
        QByteArray bytes;
    };
    QString comAcento = nfe;
    comAcento.replace("MERCADO BOM PRECO LTDA", "MERCADO BOM PREÇO & CIA");
    // The raw & of the name has to be escaped before the text is XML again; the reader must give
    // it back as a plain &.
    comAcento.replace("& CIA", "&amp; CIA");
    QString entidade = comAcento;
    // Ccedil is an HTML entity that XML does not predefine, so a strict parser would refuse this
    // text unless the loader resolves it first.
    entidade.replace("Ç", "&Ccedil;");
    for (const Caso &c : {Caso{"Windows-1252", TextoParaCP1252(comAcento)}, Caso{"UTF-8 undeclared", comAcento.toUtf8()},
                          Caso{"HTML entity", entidade.toUtf8()}}) {
        SCOPED_TRACE(c.nome);
        fx.NotasFiscais().Clear();
        gravarArquivo(dados.path() + "/acento.xml", c.bytes);
        ASSERT_TRUE(fx.NotasFiscais().LoadFromFile(dados.path() + "/acento.xml"));
        EXPECT_EQ(fx.NotasFiscais().GetItem(0).NFe().Emit.xNome, "MERCADO BOM PREÇO & CIA");
    }

    // Damaged text raises a clear error and leaves no note behind.
    fx.NotasFiscais().Clear();
    // Cutting 40 characters and closing NFe again leaves inner elements open: the text begins and
    // ends like a note but is not well formed.
    const QString erro = erroDe([&] { fx.NotasFiscais().LoadFromString(nfe.left(nfe.size() - 40) + "</NFe>"); });
    EXPECT_TRUE(erro.startsWith("XML da nota inválido: ")) << erro.toStdString();
    EXPECT_EQ(fx.NotasFiscais().Count(), 0);
    // Failure takes two forms: text without any note returns false, while a damaged note or a
    // missing file raises an error.
    EXPECT_FALSE(fx.NotasFiscais().LoadFromString("<outro>nada</outro>"));
    EXPECT_EQ(erroDe([&] { fx.NotasFiscais().LoadFromFile(dados.path() + "/nao-existe.xml"); }),
              "Arquivo não encontrado: " + dados.path() + "/nao-existe.xml");
}

TEST_F(NotasFiscaisTest, OtherSystemsFilesLoadValidateAndAreNeverSignedOverOrAgain)
{
    // Two notes of another system: an NFe with its own namespace, and an nfeProc whose NFe inherits it.
    NotaFiscal &primeira = novaNota(55);
    primeira.Assinar();
    NotaFiscal &segunda = novaNota(55);
    // Another number, so that the two notes have different keys.
    segunda.NFe().Ide.nNF = 4321;
    segunda.Assinar();
    const QString ns = " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
    QString nfe1 = QString::fromUtf8(primeira.XMLAssinado());
    nfe1 = nfe1.mid(nfe1.indexOf("<NFe"));
    QString nfe2 = QString::fromUtf8(segunda.XMLAssinado());
    nfe2 = nfe2.mid(nfe2.indexOf("<NFe"));
    // The inner NFe now inherits the namespace from nfeProc. The same namespace is in scope on
    // infNFe either way, so its canonical form and its digest stay the same.
    nfe2.replace("<NFe" + ns + ">", "<NFe>");
    // Keys and digest are copied out here, as the Clear below destroys both notes.
    const QString chave1 = primeira.NumID(), chave2 = segunda.NumID();
    const QString digest2 = segunda.NFe().signature.DigestValue;
    const QString proc = "<nfeProc versao=\"4.00\"" + ns + ">" + nfe2 + "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb>"
                         "<verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + chave2 + "</chNFe><dhRecbto>2024-04-02T06:01:00-03:00"
                         "</dhRecbto><nProt>135240000054321</nProt><digVal>" + digest2 +
                         "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
    fx.NotasFiscais().Clear();
    fx.Configuracoes().Arquivos().Salvar = true;
    const QString filed1 = dados.path() + "/Enviadas/11222333000181/NFe/202404/" + chave1 + "-nfe.xml";
    // Signing above may have filed this note already. With the file removed, finding it at the end
    // proves that the later Assinar wrote it.
    QFile::remove(filed1);

    const QString ambos = dados.path() + "/outro-sistema/ambos.xml";
    const QString soProc = dados.path() + "/outro-sistema/proc.xml";
    QString digitoErrado = nfe1;
    const QString idCerto = "Id=\"NFe" + chave1 + "\"";
    QString chaveErrada = chave1;
    // Raises the check digit by one, with 9 going round to 0, so exactly one digit of the key is
    // wrong.
    chaveErrada.back() = QChar(u'0' + (chaveErrada.back().digitValue() + 1) % 10);
    digitoErrado.replace(idCerto, "Id=\"NFe" + chaveErrada + "\"");
    const QString errado = dados.path() + "/outro-sistema/digito.xml";
    const QString semProtocolo = dados.path() + "/outro-sistema/nfe.xml";
    QDir().mkpath(dados.path() + "/outro-sistema");
    gravarArquivo(ambos, ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nfe1 + "\n" + proc).toUtf8());
    gravarArquivo(soProc, ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + proc).toUtf8());
    gravarArquivo(errado, digitoErrado.toUtf8());
    gravarArquivo(semProtocolo, nfe1.toUtf8());
    // The bytes of the four source files, compared at the end to show that no load, validation or
    // signing wrote to them.
    QMap<QString, QByteArray> antes;
    for (const QString &f : {ambos, soProc, errado, semProtocolo})
        antes[f] = lerArquivo(f);

    ASSERT_NO_THROW(fx.NotasFiscais().LoadFromFile(ambos));
    ASSERT_EQ(fx.NotasFiscais().Count(), 2);
    EXPECT_EQ(fx.NotasFiscais()[0].NumID(), chave1);
    // The first note has no protocol and the second has one; this is what decides below whether a
    // note may still be signed.
    EXPECT_FALSE(fx.NotasFiscais()[0].Processada());
    EXPECT_EQ(fx.NotasFiscais()[1].NumID(), chave2);
    EXPECT_EQ(fx.NotasFiscais()[1].cStat(), 100);
    EXPECT_EQ(fx.NotasFiscais()[1].NFe().procNFe.nProt, "135240000054321");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NO_THROW(fx.NotasFiscais()[i].Validar()) << fx.NotasFiscais()[i].ErroValidacaoCompleto.toStdString();
    }

    fx.NotasFiscais().Clear();
    ASSERT_TRUE(fx.NotasFiscais().LoadFromFile(soProc));
    NotaFiscal &processada = fx.NotasFiscais()[0];
    EXPECT_NO_THROW(processada.Validar()) << processada.ErroValidacaoCompleto.toStdString();
    // its protocol holds the digest of its signature: it is never signed again
    EXPECT_EQ(erroDe([&] { processada.Assinar(); }),
              "NF-e " + chave2 + " já processada pela Sefaz: não pode ser assinada de novo.");
    // The refusal has to come before anything is touched: the digest still equals the one the
    // protocol quotes.
    EXPECT_EQ(processada.NFe().signature.DigestValue, digest2);

    fx.NotasFiscais().Clear();
    ASSERT_TRUE(fx.NotasFiscais().LoadFromFile(errado));
    // The Id in the file, not a recomputed key, is what gets checked, so the altered digit stops
    // the signing.
    EXPECT_EQ(erroDe([&] { fx.NotasFiscais()[0].Assinar(); }),
              "253-Rejeição: Digito Verificador da chave de acesso composta inválida");

    // a note without protocol is signed, filed in the notes' folder, never over the file it came from
    fx.NotasFiscais().Clear();
    ASSERT_TRUE(fx.NotasFiscais().LoadFromFile(semProtocolo));
    EXPECT_NO_THROW(fx.NotasFiscais()[0].Assinar());
    EXPECT_TRUE(QFileInfo::exists(filed1));

    for (const QString &f : {ambos, soProc, errado, semProtocolo}) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_EQ(lerArquivo(f), antes[f]);
    }
}

TEST_F(NotasFiscaisTest, SignedNfceIsFiledAndPassesXmlsecAndTheSchema)
{
    NotaFiscal &n = novaNota(65);
    n.Assinar();
    const QString chave = n.NumID();
    ASSERT_EQ(chave.size(), 44);
    // The emitters' folders: PathNFe / CNPJ / model / month of the program clock.
    const QString arquivo = dados.path() + "/Enviadas/11222333000181/NFCe/202404/" + chave + "-nfe.xml";
    ASSERT_TRUE(QFileInfo::exists(arquivo)) << arquivo.toStdString();
    const QByteArray filed = lerArquivo(arquivo);
    // What is on disk is byte for byte what was signed; a file written in any other form could
    // fail the xmlsec1 check below.
    EXPECT_EQ(filed, n.XMLAssinado());
    EXPECT_EQ(filed.count("<?xml"), 1);
    TestEnv::keepDocument("nfe", "nfce-assinada.xml", filed);
    const simtest::Saida v = verificarXmlsec(arquivo);
    EXPECT_EQ(v.rc, 0) << v.err.constData();
    saidaDe("xmllint", {"--noout", "--nonet", "--schema", TestEnv::schemaDir() + "/nfe-4.00/nfe_v4.00.xsd", arquivo});
    EXPECT_NO_THROW(n.Validar());
    // The supplement holds the QR code for this key and the query address of 4.00.
    EXPECT_TRUE(n.NFe().infNFeSupl.qrCode.startsWith("https://www.nfce.fazenda.sp.gov.br/qrcode?p=" + chave + "|2|1|1|"));
    EXPECT_EQ(n.NFe().infNFeSupl.urlChave, "https://www.nfce.fazenda.sp.gov.br/consulta");
    EXPECT_FALSE(n.NFe().signature.DigestValue.isEmpty());
    EXPECT_EQ(n.NFe().signature.URI, "#NFe" + chave);

    // An NF-e gets neither; a note in layout 3.10 gets a QR code but no query address.
    NotaFiscal &nfe = novaNota(55);
    nfe.Assinar();
    EXPECT_TRUE(nfe.NFe().infNFeSupl.qrCode.isEmpty());
    EXPECT_TRUE(nfe.NFe().infNFeSupl.urlChave.isEmpty());
    EXPECT_NO_THROW(nfe.Validar());
    NotaFiscal &v310 = novaNota(65);
    // Set before Assinar, because the supplement with the QR code is made while signing and
    // depends on the layout.
    v310.NFe().infNFe.SetVersao(3.10);
    v310.Assinar();
    EXPECT_TRUE(v310.NFe().infNFeSupl.qrCode.contains("&cHashQRCode="));
    EXPECT_TRUE(v310.NFe().infNFeSupl.urlChave.isEmpty());

    // Only-processed filing and a Salvar switched off leave nothing behind.
    fx.Configuracoes().Arquivos().SalvarApenasNFeProcessadas = true;
    NotaFiscal &nao = novaNota(65);
    // A different number gives a different key. Without it the file left by the first note could
    // stand at the very path that must be empty.
    nao.NFe().Ide.nNF = 4321;
    nao.Assinar();
    EXPECT_FALSE(QFileInfo::exists(dados.path() + "/Enviadas/11222333000181/NFCe/202404/" + nao.NumID() + "-nfe.xml"));
}

TEST_F(NotasFiscaisTest, CertificateOfAnotherCompanyAndBrokenNotes)
{
    NotaFiscal &n = novaNota(65);
    usarPfx(fx.SSL(), "client-other");
    EXPECT_FALSE(erroDe([&] { n.Assinar(); }).isEmpty());
    // The refusal comes before the XML is generated, so the note is left without text.
    EXPECT_TRUE(n.XMLOriginal().isEmpty());
    // A handler before signing replaces the check.
    bool chamado = false;
    // The certificate is still the other company's, yet signing goes through. Handler and
    // certificate are both put back afterwards for the notes that follow.
    fx.setOnAntesDeAssinar([&](QByteArray &, const QString &, const QString &, const QString &, const QString &,
                               const QString &) { chamado = true; });
    EXPECT_NO_THROW(n.Assinar());
    EXPECT_TRUE(chamado);
    fx.setOnAntesDeAssinar(nullptr);
    usarPfx(fx.SSL(), "client");

    NotaFiscal &quebrada = novaNota(65);
    // Assinar accepts these values without complaint; the faults only surface in Validar.
    quebrada.NFe().Emit.IE = "";
    quebrada.NFe().Det[0].Prod.NCM = "12";
    quebrada.NFe().Ide.cMunFG = 123;
    quebrada.Assinar();
    for (bool exibir : {true, false}) {
        SCOPED_TRACE(exibir);
        fx.Configuracoes().Geral().ExibirErroSchema = exibir;
        const QString erro = erroDe([&] { quebrada.Validar(); });
        // ErroValidacao holds the heading with the note's number 1234 and the alerts.
        // ErroValidacaoCompleto starts with the same text and adds the schema's report after a
        // line break.
        EXPECT_EQ(quebrada.ErroValidacao, "Falha na validação dos dados da nota: 1234\n" + quebrada.Alertas);
        EXPECT_TRUE(quebrada.ErroValidacaoCompleto.startsWith(quebrada.ErroValidacao + "\n"));
        EXPECT_GT(quebrada.ErroValidacaoCompleto.size(), quebrada.ErroValidacao.size() + 1);
        // Both texts are filled whatever the setting; ExibirErroSchema only chooses which of them
        // the exception carries.
        EXPECT_EQ(erro, exibir ? quebrada.ErroValidacaoCompleto : quebrada.ErroValidacao);
    }
    // The list stops at the first failing note.
    fx.NotasFiscais().Clear();
    EXPECT_FALSE(erroDe([&] {
        NotaFiscal &a = novaNota(65);
        a.NFe().Emit.IE = "";
        a.NFe().Det[0].Prod.NCM = "12";
        // A sound second note behind the broken one. Its ErroValidacao stays empty below because
        // Validar raises on the first and never reaches it.
        novaNota(65).NFe().Ide.nNF = 99;
        fx.NotasFiscais().Assinar();
        fx.NotasFiscais().Validar();
    }).isEmpty());
    EXPECT_TRUE(fx.NotasFiscais().GetItem(1).ErroValidacao.isEmpty());

    NotaFiscal &semNFe = novaNota(65);
    // The note's XML is replaced directly, so Validar meets a text that has no NFe element.
    semNFe.setXMLOriginal("<outro/>");
    fx.Configuracoes().Geral().ExibirErroSchema = true;
    EXPECT_TRUE(erroDe([&] { semNFe.Validar(); }).endsWith("\nNFe não encontrada no XML"));
}

TEST_F(NotasFiscaisTest, QrCodeStringsOfBothVersions)
{
    // The 35th digit is the emission form: 1 in this key, 9 in kOff. GetURLQRCode receives no
    // emission form as an argument, so the key is where it can tell the two apart.
    const QString k = "35240311222333000181650010000012341102030405";   // online
    const QString kOff = "35240311222333000181650010000012349102030408";
    // The instant of issue as the program holds it (whatever the machine's zone).
    const QDateTime dh(QDate(2024, 3, 15), QTime(10, 20, 30), Qt::OffsetFromUTC, -3 * 3600);
    const QString dhTexto = "2024-03-15T10:20:30-03:00";
    // Given as 25.9 and written as 25.90: amounts in the address have two decimals.
    const Currency vNF = Currency::parse("25.9"), vICMS = Currency::parse("4.66");
    const QString dig = "Q2Vzc2FvIGRlIHRlc3Rl+/0=";
    TGeralConfNFe &g = fx.Configuracoes().Geral();
    struct Caso {
        const char *nome;
        TfisVersaoQrCode versao;
        int cUF;
        QString chave, dest, csc, esperado;
    };
    const QString csc = "CSC0123456789ABCDEF";
    const QString sp = "https://www.nfce.fazenda.sp.gov.br/qrcode", mg = "https://portalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml";
    // The CSC enters the hash but not the address: for the online key the query is key|2|1|1|
    // followed by the SHA-1 of "key|2|1|1" and the CSC joined.
    const auto v2 = [&](const QString &base, const QString &p, const QString &i, const QString &c) {
        return base + "?p=" + p + i + "|" + sha1(p + i + c);
    };
    // The parameters start with ? unless the base address has one already, in which case &
    // continues it. The hash covers everything from chNFe up to the id, with the CSC appended.
    const auto v1 = [&](const QString &base, const QString &p, const QString &i, const QString &c) {
        return base + (base.contains('?') ? "&" : "?") + p + i + "&cHashQRCode=" + sha1(p + i + c);
    };
    // cDest appears only when there is a recipient, so the other version-1 text leaves it out
    // whole. Issue date and digest are in upper-case hex for state 31 and lower-case for 35.
    const QString p1mg = "chNFe=31240311222333000181650010000012341102030405&nVersao=100&tpAmb=1&cDest=12345678909&dhEmi=" +
                         hex(dhTexto, false) + "&vNF=25.90&vICMS=4.66&digVal=" + hex(dig, false) + "&cIdToken=";
    const QString p1sp = "chNFe=" + k + "&nVersao=100&tpAmb=1&dhEmi=" + hex(dhTexto, true) + "&vNF=25.90&vICMS=4.66&digVal=" +
                         hex(dig, true) + "&cIdToken=";
    // Off-line adds the day of issue, the total and the digest in hex: |15|25.90|. The id is a
    // bare 1 in version 2 and padded to 000001 in version 1. Replacing the first two digits by 31
    // leaves the old check digit, which GetURLQRCode does not mind.
    const Caso casos[] = {
        {"version 2 online", veqr200, 35, k, "", csc, v2(sp, k + "|2|1|", "1", csc)},
        {"version 2 off-line", veqr200, 35, kOff, "", csc,
         v2(sp, kOff + "|2|1|15|25.90|" + hex(dig, true) + "|", "1", csc)},
        {"version 2 off-line in upper-case hex", veqr200, 31, "31" + kOff.mid(2), "", csc,
         v2(mg, "31" + kOff.mid(2) + "|2|1|15|25.90|" + hex(dig, false) + "|", "1", csc)},
        {"version 1 with recipient", veqr100, 31, "31" + k.mid(2), "12345678909", csc, v1(mg, p1mg, "000001", csc)},
        {"version 1 without recipient, lower-case state", veqr100, 35, k, "", csc, v1(sp, p1sp, "000001", csc)},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        g.VersaoQRCode = c.versao;
        g.setCSC(c.csc);
        EXPECT_EQ(fx.GetURLQRCode(c.cUF, taProducao, c.chave, c.dest, dh, vNF, vICMS, dig, 4.00), c.esperado);
    }
    // Without the shop's own code, or its id, the hash would be made of public data: refused.
    const QString semCSC = "NFC-e sem CSC configurado: informe o Id Token e o CSC na página NF-e/ NFC-e/MDF-e das Configurações.";
    const struct {
        TfisVersaoQrCode versao;
        QString id, csc;
    } semCodigo[] = {{veqr100, "1", ""}, {veqr200, "1", ""}, {veqr200, "0", csc}, {veqr200, "ABC", csc}};
    for (const auto &c : semCodigo) {
        SCOPED_TRACE(("id " + c.id + " csc " + c.csc).toStdString());
        g.VersaoQRCode = c.versao;
        g.setIdCSC(c.id);
        g.setCSC(c.csc);
        EXPECT_EQ(erroDe([&] { fx.GetURLQRCode(35, taProducao, k, "", dh, vNF, vICMS, dig, 4.00); }), semCSC);
    }
    // The last case left "ABC" as the id; without this the calls below would be refused as well.
    g.setIdCSC("1");
    // Layout 3.10 always takes the unversioned address and the version-1 query.
    g.VersaoQRCode = veqr200;
    g.setCSC(csc);
    EXPECT_TRUE(fx.GetURLQRCode(35, taProducao, k, "", dh, vNF, vICMS, dig, 3.10).contains("&nVersao=100&tpAmb=1"));
    // The layout bounds the setting: 4.00 raises an unversioned QR code to version 1, and 3.10
    // brings version 2 down to the unversioned one.
    EXPECT_EQ(TFxNFe::AjustarVersaoQRCode(veqr000, ve400), veqr100);
    EXPECT_EQ(TFxNFe::AjustarVersaoQRCode(veqr200, ve310), veqr000);
    EXPECT_EQ(fx.GetURLConsultaNFCe(35, taProducao, 4.00), "https://www.nfce.fazenda.sp.gov.br/consulta");
}

TEST_F(NotasFiscaisTest, ContingencyKeys)
{
    struct Caso {
        const char *nome;
        std::function<void(fis::TNFe &)> ajuste;
        QString chave;
    };
    // The first key reads 35 state, 5 emission form, 11444777000161 tax id, 00000000002590 total
    // in cents, 1 ICMS present, 2 no ST, 15 day of issue, 9 check digit: 36 in all. A recipient
    // abroad gives state 99 and a tax id of zeros.
    const Caso casos[] = {
        {"FS-DA output note", [](fis::TNFe &n) { n.Ide.tpEmis = teFSDA; }, "355114447770001610000000000259012159"},
        {"recipient abroad", [](fis::TNFe &n) { n.Dest.EnderDest.UF = "EX"; }, "990000000000000000000000000259012150"},
        {"output: the recipient's town; ICMS ST only",
         [](fis::TNFe &n) {
             n.Ide.tpEmis = teSVCRS;
             // The state is the first two digits of the town code, here 41. With ICMS at zero and
             // ST at 1.00 the two flags turn from 12 into 21.
             n.Dest.EnderDest.cMun = 4106902;
             n.Total.ICMSTot.vICMS = Currency();
             n.Total.ICMSTot.vST = Currency::parse("1.00");
         },
         "417114447770001610000000000259021151"},
        {"input: the emitter's town",
         [](fis::TNFe &n) {
             // For an input note the recipient's 4106902 is ignored and the key begins with the
             // emitter's 35.
             n.Ide.tpNF = tnEntrada;
             n.Dest.EnderDest.cMun = 4106902;
             n.Total.ICMSTot.vICMS = Currency();
             n.Total.ICMSTot.vST = Currency::parse("1.00");
         },
         "350114447770001610000000000259021157"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        fis::TNFe n;
        nfeteste::preencherNotaBase(n, 55);
        c.ajuste(n);
        EXPECT_EQ(TFxNFe::GerarChaveContingencia(n), c.chave);
    }
}

TEST_F(NotasFiscaisTest, FileNamesAndFolders)
{
    NotaFiscal &n = novaNota(65);
    // A path needs the note's ID, which exists only once the XML has been generated.
    EXPECT_EQ(erroDe([&] { n.CalcularNomeArquivoCompleto(); }), "ID Inválido. Impossível Salvar XML");
    ASSERT_TRUE(n.GravarXML());   // generated on the way
    const QString chave = n.NumID();
    EXPECT_EQ(n.NomeArq, dados.path() + "/Enviadas/11222333000181/NFCe/202404/" + chave + "-nfe.xml");
    EXPECT_TRUE(QFileInfo::exists(n.NomeArq));
    // The folder is trimmed and joined with a slash of its own.
    EXPECT_EQ(n.CalcularNomeArquivoCompleto("x.xml", " /tmp/pasta "), "/tmp/pasta/x.xml");
    // A name that already has a folder wins over the folder argument.
    EXPECT_EQ(n.CalcularNomeArquivoCompleto(dados.path() + "/aqui/y.xml", "/tmp/ignorada"), dados.path() + "/aqui/y.xml");
    fx.Configuracoes().Arquivos().EmissaoPathNFe = true;
    // The month now follows the issue date of March, 202403, where the program clock gave 202404
    // above.
    EXPECT_EQ(n.CalcularNomeArquivoCompleto(), dados.path() + "/Enviadas/11222333000181/NFCe/202403/" + chave + "-nfe.xml");
    ASSERT_TRUE(fx.NotasFiscais().GravarXML(dados.path() + "/lote/"));
    EXPECT_TRUE(QFileInfo::exists(dados.path() + "/lote/" + chave + "-nfe.xml"));

    QBuffer b;
    b.open(QIODevice::ReadWrite);
    // Old content longer than nothing at all is what matters: GravarStream must discard it, so
    // that the buffer holds the XML alone.
    b.write("lixo anterior que nao pode ficar");
    NotaFiscal &outra = novaNota(55);
    ASSERT_TRUE(outra.GravarStream(b));
    EXPECT_EQ(b.data(), outra.XMLOriginal());
    // A note that was loaded from a file and gets another key is renamed in the same folder.
    outra.NomeArq = dados.path() + "/velha/" + outra.NumID() + "-nfe.xml";
    outra.NFe().Ide.nNF = 777;
    outra.GerarXML();
    // NumID is asked after GerarXML, so this is the new key: the folder stays and only the name
    // follows the note.
    EXPECT_EQ(outra.NomeArq, dados.path() + "/velha/" + outra.NumID() + "-nfe.xml");
}

TEST_F(NotasFiscaisTest, MailCarriesTheXmlAndTheDanfePdfAndStatusReturnsToIdle)
{
    QTemporaryDir pasta;
    const QString cert = pasta.filePath("cert.pem"), key = pasta.filePath("key.pem");
    ASSERT_TRUE(TSmtpStandin::gerarCertificado(cert, key));
    TSmtpStandin sink(pasta.filePath("caixa"));
    ASSERT_TRUE(sink.setCertificado(cert, key));
    ASSERT_TRUE(sink.iniciar());
    TFxMail mail;
    mail.Host = "127.0.0.1";
    mail.Port = sink.serverPort();
    mail.From = "loja@mavo.test";
    // The server's own certificate serves as the trusted CA, so the encrypted connection is
    // accepted without touching the system's store.
    mail.ArquivoCA = cert;
    mail.TimeOutMs = 5000;

    NotaFiscal &n = novaNota(65);
    // Tried before the mailer is linked. The handler that records states is installed later, so
    // vistos starts with the successful sending.
    EXPECT_EQ(erroDe([&] { n.EnviarEmail("c@mavo.test", "NFC-e", "Segue"); }), "Componente FxMail não associado");
    fx.setMAIL(&mail);
    TDANFeGravador danfe(pasta.path());
    fx.setDANFE(&danfe);
    QList<TStatusFxNFe> vistos;
    fx.OnStatusChange = [&](QObject *) { vistos << fx.Status(); };
    n.EnviarEmail("c@mavo.test", "NFC-e", "Segue a nota");
    ASSERT_EQ(sink.mensagens().size(), 1);
    const QByteArray m = lerArquivo(sink.mensagens().at(0));
    TestEnv::keepDocument("nfe", "mail-nota.eml", m);
    EXPECT_TRUE(m.contains("filename=\"" + n.NumID().toLatin1() + "-nfe.xml\""));
    EXPECT_TRUE(m.contains("filename=\"" + n.NumID().toLatin1() + "-nfe.pdf\""));
    // Mail breaks base64 into lines, so only the first 60 characters, which fit on one line, can
    // be searched for as one piece.
    EXPECT_TRUE(m.contains(n.XMLOriginal().toBase64().left(60)));
    EXPECT_EQ(vistos, (QList<TStatusFxNFe>{stNFeEmail, stIdle}));

    vistos.clear();
    // The server now refuses the recipient. The error must reach the caller, and the component
    // must still return to idle rather than stay in stNFeEmail.
    sink.setModo(TSmtpStandin::Modo::RecusarDestinatario);
    EXPECT_THROW(n.EnviarEmail("c@mavo.test", "NFC-e", "Segue a nota", false), EMavoError);
    EXPECT_EQ(vistos, (QList<TStatusFxNFe>{stNFeEmail, stIdle}));
    EXPECT_EQ(fx.Status(), stIdle);
}

TEST_F(NotasFiscaisTest, BatchLimitsComeBeforeAnySigningOrLookup)
{
    QStringList log;
    fx.OnGerarLog = [&](const QString &m, bool &) { log << m; };
    EXPECT_EQ(erroDe([&] { fx.Enviar(1); }), "ERRO: Nenhuma NF-e adicionada ao Lote");
    // One more than the 50 allowed, each with its own number.
    for (int i = 0; i < 51; ++i)
        novaNota(65).NFe().Ide.nNF = i + 1;
    EXPECT_EQ(erroDe([&] { fx.Enviar("7"); }),
              "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51");
    for (int i = 0; i < 51; ++i)
        EXPECT_TRUE(fx.NotasFiscais().GetItem(i).XMLOriginal().isEmpty());
    // The log adds its own "ERRO: " in front of a message that already starts with one.
    EXPECT_EQ(log.first(), "ERRO: ERRO: Nenhuma NF-e adicionada ao Lote");

    fx.NotasFiscais().Clear();
    EXPECT_EQ(erroDe([&] { fx.EnviarEvento(1); }), "ERRO: Nenhum Evento adicionado ao Lote");
    // One event over the limit of 20; New hands back the item, so the key can be set in the same
    // statement.
    for (int i = 0; i < 21; ++i)
        fx.EventoNFe().Evento.New()->InfEvento.chNFe = "35240311222333000181650010000000101123456787";
    novaNota(65);   // a key that is not loaded would be looked up: the limit comes first
    EXPECT_EQ(erroDe([&] { fx.EnviarEvento(1); }),
              "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21");
    fx.EventoNFe().Evento.Clear();
    // Within the limit now, so the next check is reached: the event's key has to belong to a note
    // in the list, and the one loaded there has another.
    fx.EventoNFe().Evento.New()->InfEvento.chNFe = "35240311222333000181650010000000101123456787";
    EXPECT_EQ(erroDe([&] { fx.EnviarEvento(1); }),
              "Não existe NFe com a chave [35240311222333000181650010000000101123456787] carregada");
    fx.NotasFiscais().Clear();
    EXPECT_EQ(erroDe([&] { fx.Consultar(); }), "ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
}

// The list checks each note under the component's own state, environment and emission form.
TEST_F(NotasFiscaisTest, BusinessRulesReadTheComponentsStateEnvironmentAndEmissionForm)
{
    // Moves the program clock to the moment the sample notes of notasteste belong to, replacing
    // the April date of the fixture.
    relogio.set(notasteste::kAgora);
    struct Caso {
        const char *nome;
        QString uf;
        TfisTipoAmbiente ambiente;
        TfisTipoEmissao forma;
        QStringList falhas;
    };
    // The first case agrees with the note throughout; each of the others changes one setting, so
    // exactly one rule fails.
    const Caso casos[] = {
        {"configurado como a nota", "SP", taHomologacao, teNormal, {}},
        {"outro estado", "RJ", taHomologacao, teNormal,
         {"226-Rejeição: Código da UF do Emitente diverge da UF autorizadora"}},
        {"produção", "SP", taProducao, teNormal,
         {"252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do "
          "ambiente do Web Service)"}},
        {"contingência SCAN", "SP", taHomologacao, teSCAN,
         {"571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        fx.NotasFiscais().Clear();
        fx.Configuracoes().WebServices().setUF(c.uf);
        fx.Configuracoes().WebServices().Ambiente = c.ambiente;
        fx.Configuracoes().Geral().FormaEmissao = c.forma;
        NotaFiscal &n = fx.NotasFiscais().Add();
        // Filled after Add, so the note's own environment and emission form replace those just
        // copied from the component. Otherwise the two would agree by construction and the
        // production case could not fail.
        notasteste::preencherNFe(n.NFe());
        // Old text in both outputs: a note that passes has to clear them, not merely leave them
        // alone.
        n.ErroRegrasdeNegocios = "de antes";
        QString erros = "de antes";
        const bool passou = fx.NotasFiscais().ValidarRegrasdeNegocios(erros);
        EXPECT_EQ(passou, c.falhas.isEmpty());
        // The note's own check must agree with the list's, and it runs again over the same
        // ErroRegrasdeNegocios, which must not pile up.
        EXPECT_EQ(n.ValidarRegrasdeNegocios(), c.falhas.isEmpty());
        QString esperado;
        if (!c.falhas.isEmpty())
            esperado = "Erro(s) nas Regras de negócios da nota: " + QString::number(n.NFe().Ide.nNF) + "\r\n"
                       + c.falhas.join("\r\n") + "\r\n";
        EXPECT_EQ(n.ErroRegrasdeNegocios, esperado);
        // The list adds one more line break after the text of a failing note; with no failure its
        // result is empty.
        EXPECT_EQ(erros, esperado.isEmpty() ? QString() : esperado + "\n");
    }
}
