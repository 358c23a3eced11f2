// The service-address table of the DF-e base: lookups inside a section and along the Usar chain,
// the shipped table state by state, and the schema files of the repository's 4.00 schemas.
#include "DFeTestSupport.h"
#include "FxDFeTeste.h"
#include "core/AppPaths.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include "support/TestEnv.h"
#include <QDir>
#include <QTemporaryDir>

using namespace dfetest;

namespace {

// Each test starts with an empty temporary data folder, so no services file from the machine can
// replace the shipped table. Tests that need a table of their own pass it through usarTabela, or
// write a file into that folder.
class FxDFeServicosTest : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setDataDir(dados.path()); }
    void TearDown() override { AppPaths::setDataDir(QString()); }

    // A component reading `ini` as its table (schemas: none unless set).
    void usarTabela(TFxDFeTeste &c, const QString &ini)
    {
        // Params takes the table as a list of lines, so a test can supply it without writing a
        // file.
        c.Conf().WebServices().Params = ini.split(QLatin1Char('\n'));
    }

    QTemporaryDir dados;
};

// Sections are named model, state and environment, with H for homologation. A key may end in a
// version, Usar sends the lookup to another section, and WSDL and SoapAction name the sections
// that hold those texts. Some entries are odd on purpose: [soap_t] differs in case from SOAP_T,
// Cabecalho has spaces around its value, and NFe_A_H and NFe_B_H point at each other.
const QString kIni = QStringLiteral(R"(; tabela de teste
[NFe_XX_H]
Servico_3.10=url-310
Servico_4.00=url-400
SoVelho_3.10=url-velho-310
SoVelho_2.0=url-velho-20
SemVersao=url-sem-versao
Vazio_4.00=
Vazio_3.10=url-vazio-310
Curinga_x=url-curinga
Cabecalho = valor com = dentro e espaços 
WSDL=WSDL_T
SoapAction=SOAP_T

[NFCe_XX_H]
URL-QRCode_2.00=qr-200
URL-QRCode=qr-sem-versao
URL-ConsultaNFCe=consulta

[NFe_YY_H]
Usar=NFe_XX_H

[NFe_ZZ_H]
Usar=NFe_YY_H

[NFe_A_H]
Usar=NFe_B_H

[NFe_B_H]
Usar=NFe_A_H

[NFe_NADA_H]
Outra_4.00=x

[NFe_PERDIDO_H]
Usar=NFe_INEXISTENTE_H

[WSDL_T]
Servico_4.00=wsdl-servico

[soap_t]
servico_4.00=acao-servico
)");

} // namespace

TEST_F(FxDFeServicosTest, LookupInsideASectionAndAlongTheUsarChain)
{
    struct Caso {
        const char *nome;
        QString modelo, uf, servico;
        double versao;
        QString url;
        double versaoFinal;
        QString wsdl, soap;
    };
    // For a request of 3.50 the candidates are 3.10 and 4.00; 4.00 is too high, so url-310 is
    // returned and the version drops to 3.10. The WSDL and SOAP texts are looked up with the
    // version found, and their sections only have Servico_4.00, so they stay empty there.
    const Caso casos[] = {
        {"exact version", "NFe", "XX", "Servico", 4.00, "url-400", 4.00, "wsdl-servico", "acao-servico"},
        {"key names ignore case", "NFe", "XX", "SERVICO", 4.00, "url-400", 4.00, "wsdl-servico", "acao-servico"},
        {"highest version not above the request", "NFe", "XX", "Servico", 3.50, "url-310", 3.10, "", ""},
        {"only an older version", "NFe", "XX", "SoVelho", 4.00, "url-velho-310", 3.10, "", ""},
        {"the one spelt 2.0", "NFe", "XX", "SoVelho", 3.00, "url-velho-20", 2.00, "", ""},
        {"no versioned key: unversioned, version kept", "NFe", "XX", "SemVersao", 4.00, "url-sem-versao", 4.00, "", ""},
        {"an empty value counts as missing", "NFe", "XX", "Vazio", 4.00, "url-vazio-310", 3.10, "", ""},
        {"value verbatim after the first =", "NFe", "XX", "Cabecalho", 4.00, " valor com = dentro e espaços ", 4.00, "", ""},
        {"QR code version 2", "NFCe", "XX", "URL-QRCode", 2.00, "qr-200", 2.00, "", ""},
        {"QR code version 0", "NFCe", "XX", "URL-QRCode", 0, "qr-sem-versao", 0, "", ""},
        {"NFC-e query address without version", "NFCe", "XX", "URL-ConsultaNFCe", 2.00, "consulta", 2.00, "", ""},
        {"Usar", "NFe", "YY", "Servico", 4.00, "url-400", 4.00, "wsdl-servico", "acao-servico"},
        {"Usar twice", "NFe", "ZZ", "Servico", 3.10, "url-310", 3.10, "", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TFxDFeTeste dfe;
        usarTabela(dfe, kIni);
        // The version is both input and output: the lookup overwrites it with the version it
        // found, so each case works on a copy.
        double versao = c.versao;
        QString url, wsdl, soap;
        dfe.LerServicoDeParams(c.modelo, c.uf, taHomologacao, c.servico, versao, url, wsdl, soap);
        EXPECT_EQ(url, c.url);
        // A versaoFinal of 0 stands for "same as requested", which also fits the case that
        // requests version 0.
        EXPECT_DOUBLE_EQ(versao, c.versaoFinal == 0 ? c.versao : c.versaoFinal);
        EXPECT_EQ(wsdl, c.wsdl);
        EXPECT_EQ(soap, c.soap);
    }
    // Inside one section a version with no candidate becomes 0.
    TFxDFeTeste dfe;
    usarTabela(dfe, kIni);
    // Curinga_x has a suffix that is no version number, so it is neither a versioned candidate nor
    // the unversioned key. Unlike LerServicoDeParams, which kept 4.00 for SemVersao above, this
    // single-section lookup reports the miss by setting the version to 0.
    double v = 4.00;
    QString url;
    dfe.LerServicoChaveDeParams("NFe_XX_H", "Curinga", v, url);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(url, "");
    // The two shortcuts follow the same rules: one returns only the version found, the other only
    // the address, here reached through Usar.
    EXPECT_DOUBLE_EQ(dfe.LerVersaoDeParams("NFe", "XX", taHomologacao, "SoVelho", 4.0), 3.10);
    EXPECT_EQ(dfe.LerURLDeParams("NFe", "YY", taHomologacao, "Servico", 3.10), "url-310");
}

TEST_F(FxDFeServicosTest, TableFailuresRaiseTheirTexts)
{
    struct Caso {
        const char *nome;
        QString ini, modelo, uf, servico, erro;
    };
    // The messages name the source of the table, which is the resource name in quotes here because
    // no file is in use.
    const QString r = "\"FxNFeServicos\"";
    // In the circular case the lookup goes from NFe_A_H to NFe_B_H and back, and the error names
    // the section met for the second time. In the malformed table the header lacks its closing
    // bracket, so no section is opened and the valid-looking address below it cannot be found.
    const Caso casos[] = {
        {"empty model", kIni, "", "XX", "Servico", "ModeloDFe não pode ser vazio"},
        {"empty state", kIni, "NFe", "", "Servico", "UF não pode ser vazia"},
        {"missing section", kIni, "NFe", "QQ", "Servico", "Sessão \"NFe_QQ_H\", não encontrada no arquivo " + r},
        {"Usar to a missing section", kIni, "NFe", "PERDIDO", "Servico",
         "Sessão \"NFe_INEXISTENTE_H\", não encontrada no arquivo " + r},
        {"no address and no Usar", kIni, "NFe", "NADA", "Servico",
         "URL para o serviço \"Servico\" não encontrada na sessão \"NFe_NADA_H\" no arquivo " + r},
        {"circular", kIni, "NFe", "A", "Servico", "Redirecionamento circular detectado: Sessão \"NFe_A_H\" no arquivo " + r},
        {"a malformed table only lacks entries", "lixo sem igual\n=sem chave\n[NFe_XX_H\nServico_4.00=url\n\x01\x02", "NFe",
         "XX", "Servico", "Sessão \"NFe_XX_H\", não encontrada no arquivo " + r},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TFxDFeTeste dfe;
        usarTabela(dfe, c.ini);
        double versao = 4.00;
        QString url;
        EXPECT_EQ(erroDe([&] { dfe.LerServicoDeParams(c.modelo, c.uf, taHomologacao, c.servico, versao, url); }), c.erro);
    }
}

TEST_F(FxDFeServicosTest, TheFileOfIniServicosReplacesTheShippedTable)
{
    TFxDFeTeste dfe;
    // The default name: the data folder + the resource name + ".ini".
    EXPECT_EQ(dfe.Conf().Arquivos().IniServicos(), dados.path() + "/FxNFeServicos.ini");
    // The file is written with CRLF line ends, and the returned address must not carry the
    // carriage return.
    gravarArquivo(dados.path() + "/FxNFeServicos.ini", "[NFe_SP_H]\r\nNfeStatusServico_4.00=https://127.0.0.1:1/ws\r\n");
    EXPECT_EQ(dfe.LerURLDeParams("NFe", "SP", taHomologacao, "NfeStatusServico", 4.00), "https://127.0.0.1:1/ws");

    TFxDFeTeste embutida;
    // The data folder now holds a services file under the default name, so this component is
    // pointed at a path that does not exist, which makes it use the shipped table.
    embutida.Conf().Arquivos().setIniServicos(dados.path() + "/nao-existe.ini");
    EXPECT_EQ(embutida.LerURLDeParams("NFe", "SP", taHomologacao, "NfeStatusServico", 4.00),
              "https://homologacao.nfe.fazenda.sp.gov.br/ws/nfestatusservico4.asmx");
}

TEST_F(FxDFeServicosTest, EveryStateModelAndEnvironmentOfTheShippedTableResolves)
{
    TFxDFeTeste dfe;
    // A missing file selects the shipped table.
    dfe.Conf().Arquivos().setIniServicos(dados.path() + "/nao-existe.ini");
    const QStringList ufs = QStringLiteral("AC AL AM AP BA CE DF ES GO MA MG MS MT PA PB PE PI PR RJ RN RO RR RS SC SE SP TO")
                                .split(QLatin1Char(' '));
    struct Servico {
        const char *nome;
        double versao;
    };
    // The version listed is the one the table must hold exactly. A lookup that fell back to an
    // older entry would change versao and fail the comparison below.
    const Servico comuns[] = {{"NfeAutorizacao", 4.00}, {"NfeStatusServico", 4.00}, {"RecepcaoEvento", 1.00},
                              {"NfeRetAutorizacao", 4.00}, {"NfeConsultaProtocolo", 4.00}, {"NfeInutilizacao", 4.00}};
    const Servico nfce[] = {{"URL-QRCode", 2.00}, {"URL-ConsultaNFCe", 0}};
    // The 27 states, two models and two environments make 108 combinations; NF-e asks for six
    // services in each and NFC-e for eight.
    for (const QString &uf : ufs)
        for (const char *modelo : {"NFe", "NFCe"})
            for (TfisTipoAmbiente amb : {taProducao, taHomologacao}) {
                SCOPED_TRACE((QString(modelo) + " " + uf + (amb == taProducao ? " P" : " H")).toStdString());
                QList<Servico> servicos(std::begin(comuns), std::end(comuns));
                if (QString(modelo) == "NFCe")
                    servicos.append(QList<Servico>(std::begin(nfce), std::end(nfce)));
                for (const Servico &s : servicos) {
                    SCOPED_TRACE(s.nome);
                    double versao = s.versao;
                    QString url;
                    // The assertion ends the test on an exception, because url would then hold
                    // nothing worth checking.
                    ASSERT_NO_THROW(dfe.LerServicoDeParams(modelo, uf, amb, s.nome, versao, url));
                    // The query address is printed on the receipt, often without its scheme.
                    EXPECT_TRUE(QString(s.nome) == "URL-ConsultaNFCe" ? url.contains(".gov.br")
                                                                      : url.startsWith("http"))
                        << url.toStdString();
                    EXPECT_DOUBLE_EQ(versao, s.versao);
                    // Production and homologation never share an address of the authorisation.
                    if (QString(s.nome) == "NfeAutorizacao") {
                        // The same lookup in the opposite environment. A copied address here would
                        // send test notes to production, or real ones to homologation.
                        const QString outro = dfe.LerURLDeParams(
                            modelo, uf, amb == taProducao ? taHomologacao : taProducao, s.nome, s.versao);
                        EXPECT_NE(url, outro);
                    }
                }
            }
    // These authorisers are not states, but the table addresses them in the same way, with their
    // name in the place of the state.
    for (const char *svc : {"SVC-AN", "SVC-RS", "SVRS", "SVAN"})
        for (TfisTipoAmbiente amb : {taProducao, taHomologacao}) {
            SCOPED_TRACE(svc);
            EXPECT_TRUE(dfe.LerURLDeParams("NFe", svc, amb, "NfeAutorizacao", 4.00).startsWith("https://"));
        }
    // The distribution service is looked up under AN instead of a state, and its version 1.01 must
    // come back unchanged.
    for (TfisTipoAmbiente amb : {taProducao, taHomologacao}) {
        double versao = 1.01;
        QString url;
        dfe.LerServicoDeParams("NFe", "AN", amb, "NFeDistribuicaoDFe", versao, url);
        EXPECT_TRUE(url.contains("NFeDistribuicaoDFe")) << url.toStdString();
        EXPECT_DOUBLE_EQ(versao, 1.01);
    }
    // Bahia's own sections take their SOAP actions from the auxiliary section.
    QString url, wsdl, soap;
    double v = 4.00;
    dfe.LerServicoDeParams("NFe", "BA", taProducao, "NfeAutorizacao", v, url, wsdl, soap);
    EXPECT_TRUE(soap.startsWith("http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4")) << soap.toStdString();
}

TEST_F(FxDFeServicosTest, SchemaFilesOfTheRepositoryFolder)
{
    TFxDFeTeste dfe;
    const QString pasta = TestEnv::schemaDir() + "/nfe-4.00/";
    ASSERT_TRUE(QDir(pasta).exists()) << pasta.toStdString();
    dfe.Conf().Arquivos().setPathSchemas(pasta);
    struct Caso {
        const char *nome;
        double versao;
        QString arquivo;
        double versaoFinal;
    };
    // A file of the exact version is found even if the first letter differs in case, as with
    // InutNFe. Otherwise the highest version below the request is taken: consStatServ 4.10 gives
    // 4.00 and 3.50 gives 3.10. For 3.00 nothing is low enough, so the path is empty and the
    // version becomes 0.
    const Caso casos[] = {
        {"Nfe", 4.00, "nfe_v4.00.xsd", 4.00},
        {"InutNFe", 4.00, "inutNFe_v4.00.xsd", 4.00},
        {"consStatServ", 4.00, "consStatServ_v4.00.xsd", 4.00},
        {"consSitNFe", 4.00, "consSitNFe_v4.00.xsd", 4.00},
        {"consReciNFe", 4.00, "consReciNFe_v4.00.xsd", 4.00},
        {"envEvento", 1.00, "envEvento_v1.00.xsd", 1.00},
        {"distDFeInt", 1.01, "distDFeInt_v1.01.xsd", 1.01},
        {"consStatServ", 4.10, "consStatServ_v4.00.xsd", 4.00},
        {"consStatServ", 3.50, "consStatServ_v3.10.xsd", 3.10},
        {"Nfe", 4.10, "", 0},   // the highest-version search compares exact letters
        {"consStatServ", 3.00, "", 0},
        {"semSchema", 4.00, "", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.nome) + " " + std::to_string(c.versao));
        // Passed by reference and rewritten with the version of the schema found, so the case's
        // own value is kept for the next check.
        double versao = c.versao;
        const QString achado = dfe.LocalizarArquivoSchema(c.nome, versao);
        EXPECT_EQ(achado, c.arquivo.isEmpty() ? QString() : pasta + c.arquivo);
        if (!c.arquivo.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(achado));
        }
        EXPECT_DOUBLE_EQ(versao, c.versaoFinal);
    }
    double v = 4.00;
    EXPECT_EQ(dfe.LocalizarArquivoSchema("", v), "");

    // The schema found feeds the version back into the lookup.
    dfe.schemas.insert("NfeStatusServico", "consStatServ");
    // The only address has version 4.10 while the newest matching schema is 4.00. The address must
    // still be found with the requested 4.10, and only the version handed back becomes 4.00.
    dfe.Conf().WebServices().Params = QStringList{"[NFe_SP_H]", "NfeStatusServico_4.10=url"};
    v = 4.10;
    QString url;
    dfe.LerServicoDeParams("NFe", "SP", taHomologacao, "NfeStatusServico", v, url);
    EXPECT_EQ(url, "url");
    EXPECT_DOUBLE_EQ(v, 4.00);

    // The list is read again only when the folder changes; a folder without schemas is an error
    // that every service with a schema meets.
    QTemporaryDir vazia;
    dfe.Conf().Arquivos().setPathSchemas(vazia.path());
    v = 4.10;
    EXPECT_EQ(erroDe([&] { dfe.LerServicoDeParams("NFe", "SP", taHomologacao, "NfeStatusServico", v, url); }),
              "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia.path() + "/");
    // The failed reading of the empty folder is not remembered as done: once a schema is there,
    // the next search finds it without the path being set again.
    gravarArquivo(vazia.path() + "/consStatServ_v4.00.xsd", "<x/>");
    v = 4.00;
    EXPECT_EQ(dfe.LocalizarArquivoSchema("consStatServ", v), vazia.path() + "/consStatServ_v4.00.xsd");
    // By now the folder has been read successfully, so a file added later stays unknown to this
    // component.
    gravarArquivo(vazia.path() + "/consSitNFe_v4.00.xsd", "<x/>");
    EXPECT_EQ(dfe.LocalizarArquivoSchema("consSitNFe", v), "");   // read once per folder
}
