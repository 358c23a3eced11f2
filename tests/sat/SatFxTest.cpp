// The SAT device back-end end to end: the stand-in library with a fresh state folder, a
// throw-away configuration file and data folder, a clock that only moves when waited on.
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "sat/FxSAT.h"
#include "sat/SatDto.h"
#include "sat/SatErros.h"
#include "sat/SatExtrato.h"
#include "sat/SatFx.h"
#include "support/SatSimBiblioteca.h"
#include "support/ScriptedUser.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The device's date: its clock keeps São Paulo's legal time (UTC − 3) whatever zone the machine
// runs in, so from 21:00 there it is a day behind a machine in UTC.
QDate hojeNoDispositivo() { return QDateTime::currentDateTimeUtc().toOffsetFromUtc(-3 * 3600).date(); }

const QString kEmitente = QStringLiteral("11222333000181");
const QString kSoftwareHouse = QStringLiteral("16716114000172");
const QString kSignAC = QStringLiteral("c2lnbkFDIGRvIHRlc3Rl");

QByteArray lerArquivo(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList arquivos(const QString &pasta)
{
    return QDir(pasta).entryList(QDir::Files, QDir::Name);
}

Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

// A counter sale of three items: bread with a discount, fuel, and a kilo item; a customer CPF.
void PreencherVenda(TSATDto &v)
{
    v.Destinatario.CnpjCpf = QStringLiteral("11144477735");
    v.Destinatario.Nome = QStringLiteral("José da Conceição");
    const struct {
        const char *codigo, *nome, *ncm, *cfop, *un;
        bool combustivel;
        const char *qtd, *preco, *desconto;
        TCstCsosn cst;
    } itens[] = {
        {"7891", "Pão de queijo", "19059090", "5102", "UN", false, "3", "3.33", "0.50", TCstCsosn::csosn102},
        {"2", "Gasolina comum", "27101259", "5656", "L", true, "10.5", "5.799", "0", TCstCsosn::csosn500},
        {"33", "Queijo minas", "04069090", "5102", "KG", false, "0.754", "42.90", "0", TCstCsosn::csosn102},
    };
    for (const auto &i : itens) {
        TItemSATDto &it = *v.Itens.Add();
        TProdutoSATDto &p = it.Produto;
        p.Codigo = QString::fromUtf8(i.codigo);
        p.Nome = QString::fromUtf8(i.nome);
        p.NCM = QString::fromUtf8(i.ncm);
        p.CFOP = QString::fromUtf8(i.cfop);
        p.Unidade = QString::fromUtf8(i.un);
        p.EhCombustivel = i.combustivel;
        p.SetQuantidade(C(i.qtd));
        p.SetValUnitario(C(i.preco));
        p.SetValDesconto(C(i.desconto));
        it.Impostos.ICMS.CST = i.cst;
        it.Impostos.PIS.CST = TCstPis::pis01;       // Simples Nacional sends 49 whatever the item says
        it.Impostos.COFINS.CST = TCstCofins::cof01;
        it.Impostos.Lei12741.Nacional = C("10");
    }
    TFormaPgtoSATDto &pg = *v.Pagamento.Add();
    pg.Codigo = 1;
    pg.SetValor(v.GetTotal());
}

class SatFxTest : public ::testing::Test {
protected:
    TTestHome home;
    TSatSimPasta pasta;
    TManualClock relogio{QDateTime::currentDateTime()};
    std::shared_ptr<ISat> isat;
    TSat *sat = nullptr;
    TConfigSat config;

    void SetUp() override
    {
        Clock::install(&relogio);
        TConfigIni::DeleteInstance();
        TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
        TConfigIni::GetInstance().SAT().SetNumeroSessao(41);
        TSat::DeleteInstance();
        isat = TSatFx::GetInstance();
        sat = dynamic_cast<TSat *>(isat.get());
        ASSERT_NE(sat, nullptr);
        config.Modelo = TSatModelo::smDinamico_cdecl;
        config.NomeDLL = QStringLiteral(SATSIM_LIB);
        config.ArqLog = home.file("sat.log");
        config.CodigoAtivacao = QStringLiteral("cod-ativ-1");
        config.NumeroCaixa = 7;
        config.CnpjSH = kSoftwareHouse;
        config.Emitente.CNPJ = kEmitente;
        config.Emitente.IE = QStringLiteral("111111111111");
        config.EhUTF8 = true;
        config.versaoDadosEnt = QStringLiteral("0.07");
        config.Assinatura = kSignAC;
        config.DirArquivoEnvio = home.file("xml/CF-e/Env/");
        config.DirArquivoAut = home.file("xml/CF-e/Aut/");
        config.DirArquivoCanc = home.file("xml/CF-e/Canc/");
    }
    void TearDown() override
    {
        isat.reset();
        TSat::DeleteInstance();
        TConfigIni::DeleteInstance();
        Clock::install(nullptr);
    }
    int sessaoGravada() { return TConfigIni::GetInstance().SAT().GetNumeroSessao(); }
    QString mes() const { return relogio.now().toString(QStringLiteral("yyyyMM")); }
    QStringList journal() const { return QString::fromUtf8(pasta.ler("journal.txt")).split('\n', Qt::SkipEmptyParts); }
    void pronto()
    {
        isat->SetConfigSat(&config);
        ASSERT_TRUE(isat->Iniciar());
        isat->Ativar(kEmitente, 35);
        ASSERT_EQ(isat->GetResposta().CodigoDeRetorno, 4000) << isat->GetResposta().MensagemRetorno.toStdString();
        isat->AssociarAssinatura(kEmitente, kSoftwareHouse, kSignAC);
        ASSERT_EQ(isat->GetResposta().CodigoDeRetorno, 13000) << isat->GetResposta().MensagemRetorno.toStdString();
    }
    // The device issues the sale but its reply is lost, it is busy when the session is first
    // asked for, and the operator answers No: the sale is left unresolved.
    void deixarSemResposta(TSATDto &venda)
    {
        pasta.falhas("perder_resposta\n");
        bool ocupado = false;
        relogio.onAdvance = [&](int) {
            if (!ocupado) pasta.falhas("ocupado\n");
            ocupado = true;
        };
        const int sessaoVenda = sessaoGravada() + 1;
        TScriptedUser usuario;
        usuario.expectTimed(QStringLiteral("Erro: SAT em processamento. Tente novamente.\rDeseja consultar se cupom foi emitido?"),
                            IUserInteraction::IdNo);
        usuario.expectMessage(QStringLiteral("O CF-e desta venda pode já ter sido emitido (sessão %1).").arg(sessaoVenda));
        EXPECT_FALSE(isat->EnviarVenda(&venda));
        EXPECT_TRUE(usuario.allConsumed());
        relogio.onAdvance = {};
        EXPECT_TRUE(venda.Chave.isEmpty());
    }
};

} // namespace

TEST_F(SatFxTest, SaleIsIssuedFiledAndWrittenBackThenCancelled)
{
    pronto();
    const int antes = sessaoGravada();
    TSATDto venda;
    PreencherVenda(venda);
    ASSERT_TRUE(isat->EnviarVenda(&venda)) << isat->GetResposta().RetornoStr.toStdString();
    EXPECT_EQ(sessaoGravada(), antes + 1);

    // the sale data went as filed, named with the session it was sent with
    const QStringList env = arquivos(config.DirArquivoEnvio + mes());
    ASSERT_EQ(env.size(), 1);
    EXPECT_TRUE(env[0].startsWith("AD")) << env[0].toStdString();
    EXPECT_TRUE(env[0].endsWith(QStringLiteral("-%1-cfe.xml").arg(antes + 1, 6, 10, QLatin1Char('0')))) << env[0].toStdString();
    const QByteArray dados = lerArquivo(config.DirArquivoEnvio + mes() + "/" + env[0]);
    EXPECT_TRUE(dados.contains("<CPF>11144477735</CPF>"));
    EXPECT_TRUE(dados.contains("Jose da Conceicao")) << "accents removed";
    EXPECT_EQ(dados.count("<cAdmC>999</cAdmC>"), 1);
    EXPECT_EQ(dados.count("<CST>49</CST>"), 6);
    EXPECT_TRUE(dados.contains("<CSOSN>500</CSOSN>"));
    EXPECT_TRUE(dados.contains("<indRegra>T</indRegra>"));
    EXPECT_TRUE(dados.contains("<numeroCaixa>007</numeroCaixa>"));

    // the authorised CF-e is the device's document, byte for byte, and its signature holds
    ASSERT_EQ(venda.Chave.size(), 44);
    const QString aut = config.DirArquivoAut + mes() + "/" + venda.Chave + "-cfe.xml";
    EXPECT_EQ(lerArquivo(aut), pasta.ler("cfe/" + venda.Chave + ".xml"));
    QProcess xmlsec;
    xmlsec.start(QStringLiteral("xmlsec1"), {"--verify", "--pubkey-cert-pem", pasta.arquivo("cert.pem"), "--id-attr:Id", "infCFe", aut});
    ASSERT_TRUE(xmlsec.waitForFinished(30000));
    EXPECT_EQ(xmlsec.exitCode(), 0) << xmlsec.readAllStandardError().constData();
    EXPECT_EQ(venda.Data, hojeNoDispositivo());
    EXPECT_TRUE(venda.Hora.isValid());
    EXPECT_GT(venda.NumCFe, 0);
    EXPECT_GT(venda.NumSerie, 0);
    EXPECT_EQ(isat->GetResposta().ChaveCFe, venda.Chave);

    ASSERT_TRUE(isat->Cancelar(QString())) << isat->GetResposta().RetornoStr.toStdString();
    EXPECT_EQ(sessaoGravada(), antes + 2);
    const QStringList env2 = arquivos(config.DirArquivoEnvio + mes());
    EXPECT_TRUE(env2.contains(QStringLiteral("ADC%1-%2-cfe.xml").arg(venda.Chave).arg(antes + 2, 6, 10, QLatin1Char('0'))))
        << env2.join(' ').toStdString();
    EXPECT_TRUE(QFile::exists(config.DirArquivoCanc + mes() + "/" + venda.Chave + "-cfe.xml"));
    EXPECT_EQ(isat->GetXMLsPeriodo(QDate::currentDate(), QDate::currentDate()).Value->size(), 2);
}

TEST_F(SatFxTest, LostReplyIsRecoveredByOneAutomaticQueryAndARejectionAsksNothing)
{
    pronto();
    TScriptedUser usuario;   // no question may come up
    pasta.falhas("perder_resposta\n");
    const int antes = sessaoGravada();
    const qint64 t0 = relogio.elapsedMs();
    TSATDto venda;
    PreencherVenda(venda);
    ASSERT_TRUE(isat->EnviarVenda(&venda)) << isat->GetResposta().RetornoStr.toStdString();
    EXPECT_GE(relogio.elapsedMs() - t0, 1500);
    EXPECT_EQ(venda.Chave.size(), 44);
    // the query went out under the lost sale's number, asking for it; no second CF-e
    const QStringList j = journal();
    ASSERT_GE(j.size(), 2);
    EXPECT_TRUE(j[j.size() - 2].contains(QStringLiteral("|EnviarDadosVenda|%1|").arg(antes + 1))) << j[j.size() - 2].toStdString();
    EXPECT_TRUE(j.last().contains(QStringLiteral("|ConsultarNumeroSessao|%1|").arg(antes + 1))) << j.last().toStdString();
    EXPECT_EQ(QDir(pasta.arquivo("cfe")).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(sessaoGravada(), antes + 1);
    EXPECT_TRUE(QFile::exists(config.DirArquivoAut + mes() + "/" + venda.Chave + "-cfe.xml"));

    // a rejection ends at once; the next command takes a new number
    pasta.falhas("rejeitar 06005\n");
    TSATDto outra;
    PreencherVenda(outra);
    EXPECT_FALSE(isat->EnviarVenda(&outra));
    EXPECT_EQ(isat->GetResposta().CodigoDeRetorno, 6005);
    EXPECT_TRUE(journal().last().contains("|EnviarDadosVenda|"));
    EXPECT_TRUE(outra.Chave.isEmpty());
    EXPECT_EQ(sessaoGravada(), antes + 2);
    EXPECT_TRUE(usuario.allConsumed());
}

TEST_F(SatFxTest, ChecksRefuseBeforeAnythingIsFiledOrSent)
{
    pronto();
    const qsizetype chamadas = journal().size();
    const struct {
        const char *nome;
        std::function<void()> acao;
        const char *mensagem;
    } casos[] = {
        {"no sale", [&] { isat->EnviarVenda(nullptr); }, "Informe o número da venda."},
        {"no items", [&] { TSATDto v; isat->EnviarVenda(&v); }, "Informe no mínimo um item."},
        {"paid a cent less",
         [&] {
             TSATDto v;
             PreencherVenda(v);
             v.Pagamento.GetObject(0).SetValor(v.GetTotal() - C("0.01"));
             isat->EnviarVenda(&v);
         },
         "Valor pago inferior ao valor da venda"},
        {"normal-regime CST under Simples Nacional",
         [&] {
             TSATDto v;
             PreencherVenda(v);
             v.Itens.GetObject(1).Impostos.ICMS.CST = TCstCsosn::icms60;
             isat->EnviarVenda(&v);
         },
         "Item 2: CST 060 não pertence ao Simples Nacional."},
        {"state code 34", [&] { isat->Ativar(kEmitente, 34); }, "Código da UF inválido."},
        {"bad emitter CNPJ", [&] { isat->Ativar(QStringLiteral("11222333000180"), 35); }, "CNPJ do emitente inválido."},
        {"empty signature", [&] { isat->AssociarAssinatura(kEmitente, kSoftwareHouse, QString()); }, "Assinatura inválida."},
        {"empty new code",
         [&] { isat->TrocarCodigoAtivacao(TSatTipoCodigo::stcAtivacao, QStringLiteral("cod-ativ-1"), QString()); },
         "Informe o código de ativação novo."},
        {"certificate without file", [&] { isat->ComunicarSertificado(home.file("nao-existe.cer")); }, "Arquivo não encontrado."},
        {"log without name", [&] { isat->ExtrairLogs(QString()); }, "Nome do arquivo em branco."},
        {"bad layout version",
         [&] {
             TConfigSat c = config;
             c.versaoDadosEnt = QStringLiteral("zero");
             isat->SetConfigSat(&c);
         },
         "'zero' não é um número válido"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            c.acao();
            ADD_FAILURE() << "no error";
        } catch (const ESat &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.mensagem));
        }
    }
    EXPECT_EQ(journal().size(), chamadas);
    EXPECT_TRUE(arquivos(config.DirArquivoEnvio + mes()).isEmpty());

    // the test CNPJ passes unchecked; a session 0 query answers in the reply line
    isat->Ativar(QStringLiteral("11111111111111"), 35);
    EXPECT_EQ(isat->GetResposta().CodigoDeRetorno, 4003);
    EXPECT_EQ(isat->ConsultarNumeroSessao(0), "04003 Informe no número da sessão.");
    EXPECT_TRUE(isat->ConsultarSat().startsWith("08000 "));
    EXPECT_TRUE(isat->TesteFimAFim());
    EXPECT_TRUE(isat->TrocarCodigoAtivacao(TSatTipoCodigo::stcAtivacaoEmergencia, QStringLiteral("emergencia01"),
                                           QStringLiteral("cod-ativ-2")));
}

TEST_F(SatFxTest, SessionNumbersWrapAndIntegradorFoldersAreEmptiedOnlyWhenAbsolute)
{
    TConfigIni::GetInstance().SAT().SetNumeroSessao(999999);
    config.DirInput = home.file("in/");
    QDir().mkpath(home.file("in/sub"));
    QFile(home.file("in/velho.xml")).open(QIODevice::WriteOnly);
    // an unset output folder must never mean the working folder
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(home.file("in/sub"));
    QFile(home.file("in/sub/fica.txt")).open(QIODevice::WriteOnly);
    isat->SetConfigSat(&config);
    const bool ativo = isat->Iniciar();
    QDir::setCurrent(cwd);
    ASSERT_TRUE(ativo);
    EXPECT_FALSE(QFile::exists(home.file("in/velho.xml")));
    EXPECT_TRUE(QFile::exists(home.file("in/sub/fica.txt")));
    isat->ConsultarSat();
    EXPECT_EQ(isat->GetResposta().NumeroSessao, 1);
    EXPECT_EQ(sessaoGravada(), 1);

    // stopping lets the next start initialise again
    EXPECT_TRUE(isat->Parar());
    EXPECT_TRUE(isat->Iniciar());
    EXPECT_TRUE(sat->FxSAT().Inicializado());
}

TEST_F(SatFxTest, PrintingByPrinterKindAndXmlQueries)
{
    struct TRelatorio : TFxSATExtratoFortes {
        QStringList *chamadas;
        explicit TRelatorio(QStringList *c) : chamadas(c) {}
        void ImprimirExtrato(fiscfe::TCFe *) override { *chamadas << "extrato " + Impressora + " logo=" + Logo; }
        void ImprimirExtratoCancelamento(fiscfe::TCFe *, fiscfecanc::TCFeCanc *) override { *chamadas << "cancelamento"; }
        void setCasasQuantidade(int, const QString &) override {}
        void setCasasValorUnitario(int, const QString &) override {}
    };
    QStringList chamadas;
    SatExtratos::RegistrarFortes([&] { return std::make_unique<TRelatorio>(&chamadas); });
    EXPECT_EQ(isat->GetXML().Mensage, "Xml não carregada.");
    EXPECT_EQ(isat->EnviarEmail(QString(), QStringLiteral("nao-e-email")).Mensage, "Informe a xml.");
    TReturnList<QString> vazio = isat->GetXMLsPeriodo(QDate(2024, 5, 1), QDate(2024, 4, 1));
    EXPECT_TRUE(vazio.HasError);
    EXPECT_TRUE(vazio.Value->isEmpty());

    // kind 3: nothing printed, nothing shown
    {
        TScriptedUser usuario;
        sat->FxSAT().CFe().infCFe.ID = QStringLiteral("35240111222333000181590009001234560000012345");
        isat->ImprimirCFe(QString());
        EXPECT_TRUE(usuario.allConsumed());
    }
    // kind 2, report printer, no logo file: printed without a logo
    isat.reset();
    TSat::DeleteInstance();
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(2);
    TConfigIni::GetInstance().MiniImpressora().SetImpressora(QStringLiteral("Balcao"));
    isat = TSatFx::GetInstance();
    sat = dynamic_cast<TSat *>(isat.get());
    sat->FxSAT().CFe().infCFe.ID = QStringLiteral("35240111222333000181590009001234560000012345");
    isat->ImprimirCFe(QString());
    EXPECT_EQ(chamadas, QStringList{"extrato Balcao logo="});
    // kind 1 with no receipt printer component: the error box, nothing raised
    isat.reset();
    TSat::DeleteInstance();
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(1);
    isat = TSatFx::GetInstance();
    TScriptedUser usuario;
    usuario.expectMessage(QStringLiteral("Erro ao imprimir cancelamento, por favor verifique a impressora"));
    isat->ImprimirCFeCancelado(QString());
    EXPECT_TRUE(usuario.allConsumed());
    SatExtratos::RegistrarFortes(nullptr);
}

// A device that writes its CF-e indented, every infCFe attribute on a line of its own: the sale
// still gets its key, the document is filed under it, and its cancellation reads as well.
TEST_F(SatFxTest, IndentedDeviceDocumentsKeepTheirKeyFromSaleToCancellation)
{
    pronto();
    pasta.falhas("indentado sempre\n");
    TSATDto venda;
    PreencherVenda(venda);
    ASSERT_TRUE(isat->EnviarVenda(&venda)) << isat->GetResposta().RetornoStr.toStdString();
    ASSERT_EQ(venda.Chave.size(), 44);
    const QByteArray doDispositivo = pasta.ler("cfe/" + venda.Chave + ".xml");
    ASSERT_TRUE(doDispositivo.contains("<infCFe\n      versao=")) << doDispositivo.left(300).constData();
    EXPECT_EQ(lerArquivo(config.DirArquivoAut + mes() + "/" + venda.Chave + "-cfe.xml"), doDispositivo);
    EXPECT_EQ(arquivos(config.DirArquivoAut + mes()).size(), 1);
    EXPECT_EQ(sat->FxSAT().CFe().Det.Count(), 3);
    EXPECT_GT(venda.NumCFe, 0);

    ASSERT_TRUE(isat->Cancelar(QString())) << isat->GetResposta().RetornoStr.toStdString();
    const QString chCanc = sat->FxSAT().CFeCanc().infCFe.chCanc;
    EXPECT_EQ(chCanc, "CFe" + venda.Chave);
    EXPECT_TRUE(QFile::exists(config.DirArquivoCanc + mes() + "/" + venda.Chave + "-cfe.xml"));
    EXPECT_EQ(QDir(pasta.arquivo("cfe")).entryList(QDir::Files).size(), 2);
}

// The device issued; the authorised folder cannot be made: the sale still holds its CF-e and the
// XML waits in the data folder, the operator told why.
TEST_F(SatFxTest, IssuedSaleWhoseFilingFailsIsReportedIssuedAndKeepsItsXml)
{
    pronto();
    QDir(config.DirArquivoAut).removeRecursively();
    QFile bloqueio(home.file("xml/CF-e/Aut"));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    TScriptedUser usuario;
    usuario.expectMessage(QStringLiteral("CF-e emitido, mas o XML não foi gravado em ") + config.DirArquivoAut + mes()
                          + QStringLiteral(": Não foi possível criar a pasta: "));
    TSATDto venda;
    PreencherVenda(venda);
    ASSERT_TRUE(isat->EnviarVenda(&venda)) << isat->GetResposta().RetornoStr.toStdString();
    EXPECT_TRUE(usuario.allConsumed());
    ASSERT_EQ(venda.Chave.size(), 44);
    EXPECT_GT(venda.NumCFe, 0);
    EXPECT_EQ(lerArquivo(home.file("SAT/xml-nao-gravado/" + venda.Chave + "-cfe.xml")), pasta.ler("cfe/" + venda.Chave + ".xml"));
    EXPECT_EQ(QDir(pasta.arquivo("cfe")).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFile::exists(TSat::ArquivoVendaPendente()));
}

// The sale's reply is lost, the device is busy when asked, the operator answers No: the sale stays
// unresolved across a restart, and sending it again adopts the CF-e the device had issued.
TEST_F(SatFxTest, LostReplyLeftUnresolvedIsAdoptedAfterARestartNotIssuedTwice)
{
    pronto();
    TSATDto venda;
    PreencherVenda(venda);
    deixarSemResposta(venda);
    ASSERT_EQ(QDir(pasta.arquivo("cfe")).entryList(QDir::Files).size(), 1);   // issued all the same

    // the program starts again
    isat.reset();
    TSat::DeleteInstance();
    isat = TSatFx::GetInstance();
    isat->SetConfigSat(&config);
    ASSERT_TRUE(isat->Iniciar());
    TScriptedUser usuario;
    ASSERT_TRUE(isat->EnviarVenda(&venda)) << isat->GetResposta().RetornoStr.toStdString();
    EXPECT_TRUE(usuario.allConsumed());
    ASSERT_EQ(venda.Chave.size(), 44);
    const QStringList cfes = QDir(pasta.arquivo("cfe")).entryList(QDir::Files);
    ASSERT_EQ(cfes.size(), 1);
    EXPECT_EQ(cfes[0], venda.Chave + ".xml");
    EXPECT_EQ(journal().filter("|EnviarDadosVenda|").size(), 1);
    EXPECT_TRUE(journal().last().contains(QStringLiteral("|ConsultarNumeroSessao|"))) << journal().last().toStdString();
    EXPECT_TRUE(QFile::exists(config.DirArquivoAut + mes() + "/" + venda.Chave + "-cfe.xml"));
    EXPECT_FALSE(QFile::exists(TSat::ArquivoVendaPendente()));
}

// Until the unresolved sale is settled nothing else goes out; the CF-e it issued is shown and kept
// when the next sale is another one; a session the device never knew lets the sale go.
TEST_F(SatFxTest, UnresolvedSaleIsSettledByItsSessionBeforeAnySaleGoesOut)
{
    pronto();
    TSATDto primeira;
    PreencherVenda(primeira);
    deixarSemResposta(primeira);
    const QStringList emitidos = QDir(pasta.arquivo("cfe")).entryList(QDir::Files);
    ASSERT_EQ(emitidos.size(), 1);
    const QString chavePrimeira = emitidos[0].left(44);

    // no answer for its session: nothing is sent
    TSATDto outra;
    PreencherVenda(outra);
    outra.Destinatario.CnpjCpf.clear();
    pasta.falhas("ocupado\n");
    try {
        isat->EnviarVenda(&outra);
        ADD_FAILURE() << "no error";
    } catch (const ESat &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Nada foi enviado; tente novamente."))) << e.message().toStdString();
    }
    EXPECT_EQ(journal().filter("|EnviarDadosVenda|").size(), 1);
    EXPECT_TRUE(QFile::exists(TSat::ArquivoVendaPendente()));

    // another sale: the earlier CF-e is filed and shown with its key, then this sale goes out
    {
        TScriptedUser usuario;
        usuario.expectMessage(QStringLiteral("emitiu o CF-e %1 para outros dados de venda").arg(chavePrimeira));
        ASSERT_TRUE(isat->EnviarVenda(&outra)) << isat->GetResposta().RetornoStr.toStdString();
        EXPECT_TRUE(usuario.allConsumed());
    }
    EXPECT_EQ(outra.Chave.size(), 44);
    EXPECT_NE(outra.Chave, chavePrimeira);
    EXPECT_TRUE(QFile::exists(config.DirArquivoAut + mes() + "/" + chavePrimeira + "-cfe.xml"));
    EXPECT_EQ(QDir(pasta.arquivo("cfe")).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(QFile::exists(TSat::ArquivoVendaPendente()));

    // a session the device does not know (the reply lost before it got there): the sale goes out
    QDir().mkpath(home.file("SAT"));
    QFile pendente(TSat::ArquivoVendaPendente());
    ASSERT_TRUE(pendente.open(QIODevice::WriteOnly));
    pendente.write("sessao=999000\n<CFe/>");
    pendente.close();
    TSATDto terceira;
    PreencherVenda(terceira);
    TScriptedUser usuario;
    ASSERT_TRUE(isat->EnviarVenda(&terceira)) << isat->GetResposta().RetornoStr.toStdString();
    EXPECT_EQ(terceira.Chave.size(), 44);
    EXPECT_EQ(QDir(pasta.arquivo("cfe")).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(journal().filter("|EnviarDadosVenda|").size(), 3);
    EXPECT_FALSE(QFile::exists(TSat::ArquivoVendaPendente()));
}
