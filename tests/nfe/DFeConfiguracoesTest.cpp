// The DF-e configuration: defaults, floors, what goes into the owner's facade, the service table and
// the document folders, on a temporary data folder and the program clock.
#include "DFeTestSupport.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "nfe/dfe/Configuracoes.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace dfetest;

namespace {

// A fiscal-document component of the tests: a facade and a model name.
class TFxDFeTeste : public QObject, public IFxDFe {
public:
    // Hands out a reference to the member itself, so whatever a configuration setter passes on can
    // be read back through `dono.ssl` in the cases below.
    TDFeSSL &SSL() override { return ssl; }
    // Supplies the folder name that GetPath uses when SepararPorModelo is on, as in
    // `/11222333000181/NFCe/202603`.
    QString GetNomeModeloDFe() const override { return modelo; }
    TDFeSSL ssl;
    QString modelo = "NFCe";
};

// Gives each test its own data folder and a clock set by the test. Both are program-wide settings,
// so they are put in place before the test body builds a TConfiguracoes and taken back after it.
class DFeConfiguracoesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppPaths::setDataDir(dados.path());
        Clock::install(&relogio);
    }
    void TearDown() override
    {
        // The installed address belongs to a fixture member, so it is withdrawn while that member
        // still exists.
        Clock::install(nullptr);
        AppPaths::setDataDir(QString());
    }
    QTemporaryDir dados;
    // GetPath falls back on this date when it gets none, so the day folder of the nested case is
    // `2026/03/10` whatever the real date.
    TManualClock relogio{QDateTime(QDate(2026, 3, 10), QTime(10, 20, 30, 456))};
};

// Pins the starting values as literals, so a changed default fails here. It also covers the three
// kinds of owner: a component, none at all, and a QObject of the wrong type.
TEST_F(DFeConfiguracoesTest, PadroesGruposEDono)
{
    TFxDFeTeste dono;
    TConfiguracoes conf(&dono);
    EXPECT_EQ(conf.Geral().objectName(), "GeralConf");
    EXPECT_EQ(conf.WebServices().objectName(), "WebServicesConf");
    EXPECT_EQ(conf.Certificados().objectName(), "CertificadosConf");
    EXPECT_EQ(conf.Arquivos().objectName(), "ArquivosConf");
    EXPECT_EQ(conf.RespTec().objectName(), "RespTecConf");
    EXPECT_EQ(conf.Geral().SSLLib(), libNone);
    EXPECT_EQ(conf.Geral().FormaEmissao, teNormal);
    EXPECT_TRUE(conf.Geral().Salvar && conf.Geral().ExibirErroSchema && conf.Geral().ValidarDigest);
    EXPECT_FALSE(conf.Geral().IdentarXML);
    EXPECT_EQ(conf.WebServices().UF(), "SP");
    EXPECT_EQ(conf.WebServices().UFCodigo(), 35);
    EXPECT_EQ(conf.WebServices().Ambiente, taHomologacao);
    EXPECT_EQ(conf.WebServices().TimeOut(), 5000);
    EXPECT_EQ(conf.WebServices().ResourceName, "FxServicos");
    EXPECT_EQ(conf.WebServices().QuebradeLinha, "|");
    EXPECT_TRUE(conf.Certificados().VerificarValidade);
    EXPECT_EQ(conf.RespTec().IdCSRT, 0);
    // The default folders come from the data folder, and only with an owner.
    EXPECT_EQ(conf.Arquivos().PathSalvar(), dados.path() + "/Docs/");
    EXPECT_EQ(conf.Arquivos().PathSchemas(), dados.path() + "/Schemas/");
    EXPECT_EQ(conf.Arquivos().IniServicos(), dados.path() + "/FxServicos.ini");
    // The setter trims the blanks and closes the folder with a slash, `"  /tmp/x "` becoming
    // `/tmp/x/`, so callers can append a name directly.
    conf.Arquivos().setPathSalvar("  /tmp/x ");
    EXPECT_EQ(conf.Arquivos().PathSalvar(), "/tmp/x/");
    // Without an owner the paths stay empty instead of pointing into the data folder.
    TConfiguracoes semDono;
    EXPECT_EQ(semDono.Arquivos().PathSalvar(), "");
    EXPECT_EQ(semDono.Arquivos().IniServicos(), "");

    // A plain QObject satisfies the parameter type but does not implement IFxDFe, so the
    // constructor has to refuse it at run time with this message.
    QObject outro;
    EXPECT_EQ(erroDe([&] { TConfiguracoes c(&outro); }), "Owner de TConfiguracoes deve ser do tipo TFxDFe");
}

// A virtual call made inside a base constructor would not reach the overrides of a derived class.
// The overrides below can only be seen if the groups are created after TConfiguracoes has been
// constructed.
TEST_F(DFeConfiguracoesTest, FabricasNaOrdemEDerivadasValem)
{
    // Adds nothing but its type, which the dynamic_cast below looks for. The inherited
    // constructors let the factory build it from the configuration.
    class TArquivosDerivado : public TArquivosConf {
    public:
        using TArquivosConf::TArquivosConf;
    };
    class TConfDerivada : public TConfiguracoes {
    public:
        // Being a member of the derived class, this list exists only once the base constructor has
        // ended, so no factory may run before that.
        QStringList ordem;

    protected:
        std::unique_ptr<TGeralConf> CreateGeralConf() override { ordem << "Geral"; return TConfiguracoes::CreateGeralConf(); }
        std::unique_ptr<TWebServicesConf> CreateWebServicesConf() override
        {
            ordem << "WebServices";
            return TConfiguracoes::CreateWebServicesConf();
        }
        std::unique_ptr<TCertificadosConf> CreateCertificadosConf() override
        {
            ordem << "Certificados";
            return TConfiguracoes::CreateCertificadosConf();
        }
        // The one factory that does not go back to the base: it returns the derived type, while
        // the other four record their name and delegate.
        std::unique_ptr<TArquivosConf> CreateArquivosConf() override
        {
            ordem << "Arquivos";
            return std::make_unique<TArquivosDerivado>(*this);
        }
        std::unique_ptr<TRespTecConf> CreateRespTecConf() override { ordem << "RespTec"; return TConfiguracoes::CreateRespTecConf(); }
    };
    TConfDerivada conf;
    // The pointer form of the cast gives null, not an exception, if the base group was created
    // instead. This is also the first access to a group in the test.
    EXPECT_NE(dynamic_cast<TArquivosDerivado *>(&conf.Arquivos()), nullptr);
    // Only Arquivos was asked for, yet all five names are expected, each once and in this order.
    EXPECT_EQ(conf.ordem, QStringList({"Geral", "WebServices", "Certificados", "Arquivos", "RespTec"}));
}

// A table of small independent cases. Each one gets a fresh owner and configuration from the loop
// at the end, so no case may count on settings left by another.
TEST_F(DFeConfiguracoesTest, CasosDaConfiguracao)
{
    struct Caso {
        const char *nome;
        // Receives the configuration and its owner, so a case can compare what was stored with
        // what reached the facade.
        std::function<void(TConfiguracoes &, TFxDFeTeste &)> verificar;
    };
    // PathSalvar() already ends in a slash, so the subfolder is simply appended: `2026` gives
    // `.../Docs/2026`.
    const auto pasta = [](TConfiguracoes &c, const QString &sub) { return c.Arquivos().PathSalvar() + sub; };
    const Caso casos[] = {
        {"tentativas e intervalo com piso", [](TConfiguracoes &c, TFxDFeTeste &) {
             TWebServicesConf &w = c.WebServices();
             // The floor is 5: 0 and -3 are raised to it, 7 is kept. Only the first pair spells
             // out its type; the others are converted to it.
             for (const auto &[dado, guardado] : {std::pair{0, 5}, {-3, 5}, {7, 7}}) {
                 w.setTentativas(dado);
                 EXPECT_EQ(w.Tentativas(), guardado) << dado;
             }
             // The floor of 1000 is inclusive: 500 is raised, while 1000 and 1001 stay as given.
             for (const auto &[dado, guardado] : {std::pair{500u, 1000u}, {1000u, 1000u}, {1001u, 1001u}}) {
                 w.setIntervaloTentativas(dado);
                 EXPECT_EQ(w.IntervaloTentativas(), guardado) << dado;
             }
         }},
        {"UF so as 27 siglas", [](TConfiguracoes &c, TFxDFeTeste &) {
             TWebServicesConf &w = c.WebServices();
             // An unknown code is ignored without an error and the previous state stays, together
             // with its number. Lower case counts as unknown too.
             for (const char *ignorada : {"sp", "EX", "", "XX"}) {
                 w.setUF(ignorada);
                 EXPECT_EQ(w.UF(), "SP") << ignorada;
                 EXPECT_EQ(w.UFCodigo(), 35);
             }
             // An accepted code changes the number along with it, from 35 for SP to 23 for CE.
             w.setUF("CE");
             EXPECT_EQ(w.UF(), "CE");
             EXPECT_EQ(w.UFCodigo(), 23);
         }},
        {"WinCrypt e depois Indy e libCustom", [](TConfiguracoes &c, TFxDFeTeste &) {
             c.Geral().setSSLLib(libWinCrypt);
             EXPECT_EQ(c.Geral().SSLLib(), libWinCrypt);
             // With another HTTP library the three parts no longer match the libWinCrypt set, so
             // the set is reported as libCustom.
             c.Geral().setSSLHttpLib(httpIndy);
             EXPECT_EQ(c.Geral().SSLLib(), libCustom);
         }},
        {"os tres um a um dao libOpenSSL", [](TConfiguracoes &c, TFxDFeTeste &) {
             // One part alone does not make a set, hence libCustom. Once the HTTP and signature
             // libraries agree with it, the three together are recognised as libOpenSSL.
             c.Geral().setSSLCryptLib(cryOpenSSL);
             EXPECT_EQ(c.Geral().SSLLib(), libCustom);
             c.Geral().setSSLHttpLib(httpOpenSSL);
             c.Geral().setSSLXmlSignLib(xsLibXml2);
             EXPECT_EQ(c.Geral().SSLLib(), libOpenSSL);
         }},
        {"recusa do facade nao muda nada", [](TConfiguracoes &c, TFxDFeTeste &d) {
             c.Geral().setSSLLib(libOpenSSL);
             // The facade throws on a library it does not accept. The configuration must then
             // still report the earlier choice, or it and the facade would disagree about what is
             // in use.
             EXPECT_FALSE(erroDe([&] { c.Geral().setSSLLib(libCapicom); }).isEmpty());
             EXPECT_FALSE(erroDe([&] { c.Geral().setSSLXmlSignLib(xsXmlSec); }).isEmpty());
             EXPECT_EQ(c.Geral().SSLLib(), libOpenSSL);
             EXPECT_EQ(c.Geral().SSLXmlSignLib(), xsLibXml2);
             EXPECT_EQ(d.ssl.SSLCryptLib(), cryOpenSSL);
         }},
        {"formato de alerta sem marca le o padrao", [](TConfiguracoes &c, TFxDFeTeste &) {
             c.Geral().setFormatoAlerta("%MSG% apenas");
             EXPECT_EQ(c.Geral().FormatoAlerta(), "%MSG% apenas");
             // A text without any mark would give alerts with no content, so reading it back
             // yields the default format.
             c.Geral().setFormatoAlerta("sem marca");
             EXPECT_EQ(c.Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
         }},
        {"mes falso limpa o dia; dia sem mes so o ano", [&](TConfiguracoes &c, TFxDFeTeste &) {
             TArquivosConf &a = c.Arquivos();
             a.setSepararPorMes(true);
             a.SepararPorDia = true;
             // A day folder has meaning only inside a month, so switching the month off through
             // the setter also clears the day flag.
             a.setSepararPorMes(false);
             EXPECT_FALSE(a.SepararPorDia);
             a.SepararPorAno = true;
             // SepararPorDia is a plain field and can be set again with the month off. GetPath
             // then leaves the day out: 5 March 2026 gives just `2026`.
             a.SepararPorDia = true;
             EXPECT_EQ(a.GetPath("", "", "", "", QDateTime(QDate(2026, 3, 5), QTime(9, 0))), pasta(c, "2026"));
         }},
        {"ano, mes e dia aninhados e data do relogio", [&](TConfiguracoes &c, TFxDFeTeste &) {
             TArquivosConf &a = c.Arquivos();
             a.SepararPorAno = true;
             a.setSepararPorMes(true);
             a.SepararPorDia = true;
             // No date is passed, so the fixture's clock decides. With the year on, the month is a
             // folder of its own, `2026/03`, not `202603`.
             EXPECT_EQ(a.GetPath("", ""), pasta(c, "2026/03/10"));
         }},
        {"literal nao repetido", [&](TConfiguracoes &c, TFxDFeTeste &) {
             TArquivosConf &a = c.Arquivos();
             a.AdicionarLiteral = true;
             // The base already ends in the literal, so it is not added a second time.
             EXPECT_EQ(a.GetPath(pasta(c, "Evento"), "Evento"), pasta(c, "Evento"));
             // nothing appended: the base comes back as given
             EXPECT_EQ(a.GetPath(pasta(c, "Evento/"), "Evento"), pasta(c, "Evento/"));
             // An empty base stands for PathSalvar, and here the literal is appended.
             EXPECT_EQ(a.GetPath("", "Evento"), pasta(c, "Evento"));
         }},
        {"CNPJ do certificado quando vazio", [&](TConfiguracoes &c, TFxDFeTeste &d) {
             usarPfx(d.ssl, "client");
             TArquivosConf &a = c.Arquivos();
             a.SepararPorCNPJ = true;
             // With an empty CNPJ the one in the loaded certificate names the folder. The next
             // check shows that a given CNPJ wins and loses its punctuation.
             EXPECT_EQ(a.GetPath("", "", ""), pasta(c, "11222333000181"));
             EXPECT_EQ(a.GetPath("", "", "11.444.777/0001-61"), pasta(c, "11444777000161"));
         }},
        {"ordem preenchida uma vez", [&](TConfiguracoes &c, TFxDFeTeste &) {
             TArquivosConf &a = c.Arquivos();
             a.SepararPorIE = true;
             // The first GetPath fills OrdenacaoPath from the flags that are on at that moment,
             // here only the IE. Flags switched on later have no effect while the list is not
             // empty.
             EXPECT_EQ(a.GetPath("", "", "", "123.456"), pasta(c, "123456"));
             a.SepararPorModelo = true;   // the order is kept: no model folder
             EXPECT_EQ(a.GetPath("", "", "", "123.456"), pasta(c, "123456"));
             EXPECT_EQ(a.OrdenacaoPath, QList<TTagOrdenacaoPath>{opIE});
         }},
        {"mesma senha duas vezes", [&](TConfiguracoes &c, TFxDFeTeste &d) {
             TCertificadosConf &k = c.Certificados();
             k.setSenha("1234");
             const QByteArray guardada = k.SenhaGuardada();
             // The kept bytes differ from the typed text, while Senha() and the facade still give
             // the password itself.
             EXPECT_NE(guardada, QByteArray("1234"));
             EXPECT_EQ(k.Senha(), "1234");
             EXPECT_EQ(d.ssl.Senha(), "1234");
             relogio.advance(1234);   // a later time of day would make another key
             // Setting the same password again must leave the stored bytes alone. Had it been
             // stored anew at the later time, they would differ from `guardada`.
             k.setSenha("1234");
             EXPECT_EQ(k.SenhaGuardada(), guardada);
         }},
        {"numero de serie normalizado no facade", [](TConfiguracoes &c, TFxDFeTeste &d) {
             // Blanks are removed and letters put in upper case before the number is kept, and the
             // facade gets the same normalised form.
             c.Certificados().setNumeroSerie(" e0 c9 09 23 41 30 b7 f5 ");
             EXPECT_EQ(c.Certificados().NumeroSerie(), "E0C909234130B7F5");
             EXPECT_EQ(d.ssl.NumeroSerie(), "E0C909234130B7F5");
         }},
        {"certificado, modulo, CAs, TLS e tempo no facade", [](TConfiguracoes &c, TFxDFeTeste &d) {
             // The paths need not exist: the case only asks that the facade gives back the same
             // values that went in through the configuration.
             c.Certificados().setArquivoPFX("/x/cert.p12");
             c.Certificados().setModuloPKCS11("/usr/lib/softhsm/libsofthsm2.so");
             c.Certificados().setArquivoCAs("/x/cas.pem");
             c.WebServices().setSSLType(LT_TLSv1_2);
             c.WebServices().setTimeOut(12000);
             EXPECT_EQ(d.ssl.ArquivoPFX(), "/x/cert.p12");
             EXPECT_EQ(d.ssl.ModuloPKCS11(), "/usr/lib/softhsm/libsofthsm2.so");
             EXPECT_EQ(d.ssl.ArquivoCAs(), "/x/cas.pem");
             EXPECT_EQ(d.ssl.SSLType(), LT_TLSv1_2);
             EXPECT_EQ(d.ssl.TimeOut(), 12000);
         }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // GetPath creates the folders it returns, so those of the previous case are removed first.
        QDir(dados.path() + "/Docs").removeRecursively();
        // Declared before the configuration so that it is destroyed after it: `conf` keeps an
        // owner for its whole life.
        TFxDFeTeste dono;
        TConfiguracoes conf(&dono);
        c.verificar(conf, dono);
    }
}

TEST_F(DFeConfiguracoesTest, PastaDaNotaPorCNPJModeloEMesCriadaNoDisco)
{
    TFxDFeTeste dono;
    TConfiguracoes conf(&dono);
    QTemporaryDir base;
    TArquivosConf &a = conf.Arquivos();
    a.SepararPorCNPJ = true;
    a.SepararPorModelo = true;
    // With the month on and the year off, both go into one folder name, `202603`.
    a.setSepararPorMes(true);
    // The punctuation has to go before the CNPJ becomes a folder name: the slash in
    // `11.222.333/0001-81` would otherwise add a level.
    const QString p = a.GetPath(base.path(), "", "11.222.333/0001-81", "", QDateTime(QDate(2026, 3, 20), QTime(15, 0)));
    EXPECT_EQ(p, base.path() + "/11222333000181/NFCe/202603");
    EXPECT_TRUE(QFileInfo(p).isDir());
    // Downloads: the name folder of letters and digits, the literal folder, the event's name.
    a.DownloadDFe.SepararPorNome = true;
    a.DownloadDFe.PathDownload = base.path() + "/Baixados";
    a.AdicionarLiteral = true;
    // The GetPath above filled the order from the flags of that moment. It is emptied so that the
    // next call builds it again with the flags switched on since.
    a.OrdenacaoPath.clear();
    // Characters outside plain letters and digits are dropped, not converted: `São João` becomes
    // `SoJoo`. The null time counts as midnight, so the date stays valid.
    EXPECT_EQ(a.GetPathDownload("Padaria São João Ltda.", "11222333000181", "", QDateTime(QDate(2026, 3, 20), QTime())),
              base.path() + "/Baixados/PadariaSoJooLtda/11222333000181/NFCe/202603/Down");
    // An empty name adds no folder, although SepararPorNome is still on.
    const QString evento = a.GetPathDownloadEvento(teCancelamento, "", "11222333000181", "", QDateTime(QDate(2026, 3, 20), QTime()));
    EXPECT_EQ(evento, base.path() + "/Baixados/11222333000181/NFCe/202603/Evento/" + TpEventoToNome(teCancelamento));
    EXPECT_TRUE(QFileInfo(evento).isDir());
}

TEST_F(DFeConfiguracoesTest, BibliotecasTrocamOsBackEndsDoFacade)
{
    TFxDFeTeste dono;
    TConfiguracoes conf(&dono);
    conf.Geral().setSSLLib(libOpenSSL);
    EXPECT_EQ(dono.ssl.SSLCryptClass().NomeClasse(), "TDFeOpenSSL");
    EXPECT_EQ(dono.ssl.SSLHttpClass().NomeClasse(), "TDFeHttpQt");
    EXPECT_EQ(dono.ssl.SSLXmlSignClass().NomeClasse(), "TDFeSSLXmlSignLibXml2");
    // The names of this set do not tell which classes do the work: the cryptography comes from the
    // PKCS#11 class and the signature still from libxml2.
    conf.Geral().setSSLLib(libWinCrypt);
    EXPECT_EQ(dono.ssl.SSLCryptClass().NomeClasse(), "TDFePKCS11");
    EXPECT_EQ(dono.ssl.SSLHttpLib(), httpWinHttp);
    EXPECT_EQ(dono.ssl.SSLXmlSignClass().NomeClasse(), "TDFeSSLXmlSignLibXml2");
    // Even without a library there is an object to call: the base class takes the place of the
    // back end.
    conf.Geral().setSSLLib(libNone);
    EXPECT_EQ(dono.ssl.SSLCryptClass().NomeClasse(), "TDFeSSLCryptClass");
}

// Follows LerParams through its sources in turn: the embedded table when there is no file, then a
// file, then neither, which must raise an error.
TEST_F(DFeConfiguracoesTest, TabelaDeServicosDoArquivoOuEmbutida)
{
    TFxDFeTeste dono;
    TConfiguracoes conf(&dono);
    conf.WebServices().LerParams();   // no file in the data folder: the embedded table
    EXPECT_TRUE(conf.WebServices().Params.contains("[NFe_SP_P]"));

    QTemporaryDir estado;
    // Only a path so far; the simulator writes the file there through `--write-ini`, so it has to
    // be running before LerParams reads it.
    const QString ini = dados.filePath("servicos-sim.ini");
    simtest::Processo sim(SEFAZ_SIM, {"--cert", pki("server.pem"), "--key", pki("server.key"), "--client-ca",
                                      pki("client-cas.pem"), "--state", estado.path(), "--write-ini", ini, "--xsd",
                                      simtest::pastaSchemas()});
    ASSERT_TRUE(sim.iniciado()) << sim.saida().constData();
    conf.Arquivos().setIniServicos(ini);
    conf.WebServices().LerParams();
    const QString texto = conf.WebServices().Params.join('\n');
    // The simulator's own port in the text shows that the table came from the file and not from
    // the embedded one. The host may be written either way.
    EXPECT_TRUE(texto.contains(QString("127.0.0.1:%1").arg(sim.porta())) || texto.contains(QString("localhost:%1").arg(sim.porta())))
        << texto.left(300).toStdString();
    // Params holds lines without their endings, so the carriage returns of the file are taken out
    // before comparing.
    EXPECT_EQ(texto.toUtf8(), lerArquivo(ini).replace("\r", ""));

    conf.WebServices().ResourceName = "Inexistente";
    conf.Arquivos().setIniServicos("");
    EXPECT_EQ(erroDe([&] { conf.WebServices().LerParams(); }), "Tabela de serviços não encontrada: Inexistente");
    // A failed load leaves the table read before it in place.
    EXPECT_TRUE(conf.WebServices().Params.join('\n').toUtf8() == lerArquivo(ini).replace("\r", ""));
}

} // namespace

namespace {

// Runs the command-line program with the same folder flags as above, this time read from an ini
// file, and checks both the printed paths and the disk.
TEST_F(DFeConfiguracoesTest, LinhaDeComandoMostraECriaAsPastas)
{
    QTemporaryDir base;
    const QString ini = dados.filePath("nfe-cli.ini");
    gravarArquivo(ini, "[Arquivos]\nPathSalvar=" + base.path().toUtf8() +
                           "\nSepararPorCNPJ=true\nSepararPorModelo=true\nSepararPorMes=true\nAdicionarLiteral=true\n");
    const QStringList linhas =
        QString::fromUtf8(saidaDe(NFE_CLI, {ini, "paths", "11.222.333/0001-81", "", "NFCe", "2026-03-20"})).split('\n');
    const QString raiz = base.path() + "/11222333000181/NFCe";
    EXPECT_EQ(linhas.value(0), "NFe=" + raiz + "/202603/NFCe");   // the model is the note's literal
    EXPECT_EQ(linhas.value(1), "Evento=" + raiz + "/202603/Evento");
    EXPECT_TRUE(linhas.value(2).startsWith("Inu=" + raiz + "/")) << linhas.value(2).toStdString();
    EXPECT_EQ(linhas.value(3), "Down=" + raiz + "/202603/Down");
    // `value(i)` gives an empty text if the output is too short, which fails the check instead of
    // reading past the list. `section('=', 1)` takes everything after the first equals sign, so a
    // path containing one stays whole.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(QFileInfo(linhas.value(i).section('=', 1)).isDir()) << linhas.value(i).toStdString();
}

} // namespace
