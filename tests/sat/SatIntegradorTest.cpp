// The MF-e back-end's reply readers, the card brand codes, and the MF-e back-end with the
// validator's calls against the stand-in Integrador (its MF-e is the stand-in device).
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "sat/FxSAT.h"
#include "sat/Integrador.h"
#include "sat/SatDto.h"
#include "sat/SatIntegrador.h"
#include "sat/VFPe.h"
#include "support/IntegradorSimProcesso.h"
#include "support/ScriptedUser.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

TEST(SatIntegradorStatus, ShortRepliesReadAsEmptyAndStatusNeedsTwentyEightFields)
{
    const struct {
        const char *nome, *texto;
        int codigo;
        const char *mensagem;
    } casos[] = {
        {"rejection without its later fields", "12|06010|1999|Dados invalidos", 6010, "Dados invalidos"},
        {"code and session only", "12|06001", 6001, ""},
        {"empty", "", 0, "Sem resposta do Integrador."},
        {"one field", "12", 0, "Sem resposta do Integrador."},
        // a session query's own answer, in the common layout
        {"session not found", "13|11003|Sessão não existe||", 11003, "Sessão não existe"},
        {"device busy when asked", "14|11098|SAT em processamento. Tente novamente.||", 11098, "SAT em processamento. Tente novamente."},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const QStringList f = QString::fromUtf8(c.texto).split('|');
        const TResposta r = TSatIntegradorStatus::RetornoVendaCancelamento(f);
        EXPECT_EQ(r.CodigoDeRetorno, c.codigo);
        EXPECT_EQ(r.MensagemRetorno, QString::fromUtf8(c.mensagem));
        EXPECT_TRUE(r.Dados.isEmpty());
    }
    const QByteArray cfe = QByteArray("<CFe/>").toBase64();
    EXPECT_EQ(TSatIntegradorStatus::RetornoVendaCancelamento(QString("1|06000|0000|ok|||" + cfe).split('|')).Dados, "<CFe/>");
    EXPECT_EQ(TSatIntegradorStatus::RetornoExtrairLog(QString("1|15000|ok|||" + QByteArray("linha").toBase64()).split('|')).Dados,
              "linha");
    try {
        TSatIntegradorStatus::RetornoPadrao({"x", "08000"});
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_TRUE(e.message().startsWith("TSatIntegradorStatus.RetornoConsultaSAT: \r")) << e.message().toStdString();
    }

    QStringList s;
    for (int i = 0; i < 28; ++i) s << QString();
    s[5] = "900123456";
    s[13] = "NAO_CONECTADO";
    s[14] = "MEDIO";
    s[17] = "20240105103000";
    s[22] = "000500";
    s[23] = "20240105103000";
    s[24] = "20240105103000";
    s[25] = "20240101";
    s[26] = "20290101";
    s[27] = "3";
    const TSatStatus cheio = TSatIntegradorStatus::RetornoStatusOperacional(s);
    EXPECT_EQ(cheio.NumeroSerie, "900123456");
    EXPECT_EQ(cheio.LanStatus, TSatStatusLan::sslNAO_CONECTADO);
    EXPECT_EQ(cheio.NivelBateria, TSatNivelBateria::snbMEDIO);
    EXPECT_EQ(cheio.ListaFinal, "000500");
    EXPECT_EQ(cheio.CertVencimento.date(), QDate(2029, 1, 1));
    EXPECT_EQ(cheio.EstadoOperacao, TSatEstadoOperacao::sepBLOQUEIO_AUTONOMO);
    // nothing issued yet: the CF-e date is empty, not an error; a date of another shape is one
    s[23] = "";
    EXPECT_FALSE(TSatIntegradorStatus::RetornoStatusOperacional(s).DhCFe.isValid());
    s[17] = "2024";
    try {
        TSatIntegradorStatus::RetornoStatusOperacional(s);
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_TRUE(e.message().startsWith("TSatIntegradorStatus.RetornoStatusOperacional: \r")) << e.message().toStdString();
    }
    s[17] = "20240105103000";
    s[13] = "NAO CONECTADO";
    EXPECT_EQ(TSatIntegradorStatus::RetornoStatusOperacional(s).LanStatus, TSatStatusLan::sslNAO_CONECTADO);
    s.removeLast();
    const TSatStatus vazio = TSatIntegradorStatus::RetornoStatusOperacional(s);
    EXPECT_TRUE(vazio.NumeroSerie.isEmpty());
    EXPECT_EQ(vazio.LanStatus, TSatStatusLan::sslCONECTADO);
}

TEST(SatVFPe, CardBrandCodes)
{
    const struct {
        const char *texto, *codigo;
    } casos[] = {{"Mastercard Crédito", "2"}, {"ELO DEBITO", "6"}, {"7", "7"}, {"12", "99"}, {"-1", "99"}, {"", "99"},
                 {"visa electron", "1"},      {"Maestro", "2"},    {"Hipercard", "7"}, {"CABAL", "9"}, {"outra", "99"}};
    for (const auto &c : casos) EXPECT_EQ(TSat::CodigoBandeira(QString::fromUtf8(c.texto)), c.codigo) << c.texto;
}

namespace {

const QString kEmitente = QStringLiteral("11222333000181");
const QString kSoftwareHouse = QStringLiteral("16716114000172");
const QString kSignAC = QStringLiteral("c2lnbkFDIGRvIHRlc3Rl");

TSATDto vendaDeCafe()
{
    TSATDto venda;
    TItemSATDto &it = *venda.Itens.Add();
    it.Produto.Codigo = QStringLiteral("1");
    it.Produto.Nome = QStringLiteral("Café");
    it.Produto.CFOP = QStringLiteral("5102");
    it.Produto.Unidade = QStringLiteral("UN");
    it.Produto.SetQuantidade(Currency(2));
    it.Produto.SetValUnitario(Currency(5));
    it.Impostos.ICMS.CST = TCstCsosn::csosn102;
    venda.Pagamento.Add()->SetValor(Currency(10));
    return venda;
}

// The MF-e back-end over the stand-in Integrador on temporary folders, on a test clock that
// waits for the stand-in (so the Integrador's time-outs pass at once when it does not answer).
class SatIntegradorTest : public ::testing::Test {
protected:
    TTestHome home;
    TManualClock relogio{QDateTime::currentDateTime()};
    TIntegradorSimProcesso sim{QStringLiteral(INTEGRADOR_SIM), home.file("integrador")};
    std::shared_ptr<ISat> isat;
    TConfigSat config;

    void SetUp() override
    {
        ASSERT_TRUE(sim.pronto());
        Clock::install(&relogio);
        sim.acompanhar(relogio);
        TConfigIni::DeleteInstance();
        TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
        TSat::DeleteInstance();
        isat = TSatIntegrador::GetInstance();
        config.Modelo = TSatModelo::smDinamico_cdecl;   // the MF-e back-end runs the MF-e model anyway
        config.CodigoAtivacao = QStringLiteral("cod-ativ-1");
        config.NumeroCaixa = 1;
        config.CnpjSH = kSoftwareHouse;
        config.Emitente.CNPJ = kEmitente;
        config.Emitente.IE = QStringLiteral("111111111111");
        config.EhUTF8 = true;
        config.versaoDadosEnt = QStringLiteral("0,07");
        config.Assinatura = kSignAC;
        config.DirArquivoEnvio = home.file("xml/CF-e/Env/");
        config.DirArquivoAut = home.file("xml/CF-e/Aut/");
        config.DirArquivoCanc = home.file("xml/CF-e/Canc/");
        config.DirInput = sim.entrada;
        config.DirOutput = sim.saida;
        config.ChaveAcessoValidador = TEnviarPagamento::ChaveAcessoValidadorTeste;
        isat->SetConfigSat(&config);
        ASSERT_TRUE(isat->Iniciar());
        EXPECT_EQ(dynamic_cast<TSat &>(*isat).FxSAT().Modelo(), mfe_Integrador_XML);
    }
    void TearDown() override
    {
        isat.reset();
        TSat::DeleteInstance();
        TConfigIni::DeleteInstance();
        relogio.onAdvance = {};
        Clock::install(nullptr);
    }
    void ativar()
    {
        isat->Ativar(kEmitente, 23);
        ASSERT_EQ(isat->GetResposta().CodigoDeRetorno, 4000) << isat->GetResposta().MensagemRetorno.toStdString();
        isat->AssociarAssinatura(kEmitente, kSoftwareHouse, kSignAC);
        ASSERT_EQ(isat->GetResposta().CodigoDeRetorno, 13000) << isat->GetResposta().MensagemRetorno.toStdString();
    }
    QString autorizado(const QString &chave) const
    {
        return config.DirArquivoAut + relogio.now().toString("yyyyMM") + "/" + chave + "-cfe.xml";
    }
};

} // namespace

TEST_F(SatIntegradorTest, SaleIsAuthorisedFiledAndWrittenBackAndTheLogExtracted)
{
    ativar();
    TSATDto vazia;
    EXPECT_FALSE(isat->EnviarVenda(&vazia));
    EXPECT_EQ(isat->GetResposta().MensagemRetorno, "Informe no mínimo um item.");

    TSATDto venda = vendaDeCafe();
    ASSERT_TRUE(isat->EnviarVenda(&venda)) << isat->GetResposta().RetornoStr.toStdString();
    ASSERT_EQ(venda.Chave.size(), 44);
    EXPECT_EQ(isat->GetResposta().ChaveCFe, venda.Chave);
    EXPECT_TRUE(QFile::exists(autorizado(venda.Chave)));
    EXPECT_GT(venda.NumCFe, 0);

    isat->ExtrairLogs(home.file("mfe.log"));
    EXPECT_EQ(isat->GetResposta().CodigoDeRetorno, 15000);
    QFile log(home.file("mfe.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("SAT ativado para o CNPJ 11222333000181"));
}

// The MF-e issued; the authorised folder cannot be made: the sale still holds its CF-e and the XML
// waits in the data folder, the operator told why.
TEST_F(SatIntegradorTest, IssuedSaleWhoseFilingFailsIsReportedIssuedAndKeepsItsXml)
{
    ativar();
    QDir(config.DirArquivoAut).removeRecursively();
    QFile bloqueio(home.file("xml/CF-e/Aut"));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    TScriptedUser user;
    user.expectMessage(QStringLiteral("CF-e emitido, mas o XML não foi gravado em ") + config.DirArquivoAut
                       + relogio.now().toString("yyyyMM") + QStringLiteral(": Não foi possível criar a pasta: "));
    TSATDto venda = vendaDeCafe();
    ASSERT_TRUE(isat->EnviarVenda(&venda)) << isat->GetResposta().MensagemRetorno.toStdString();
    EXPECT_TRUE(user.allConsumed());
    ASSERT_EQ(venda.Chave.size(), 44);
    EXPECT_GT(venda.NumCFe, 0);
    QFile guardado(home.file("SAT/xml-nao-gravado/" + venda.Chave + "-cfe.xml"));
    ASSERT_TRUE(guardado.open(QIODevice::ReadOnly));
    QFile doDispositivo(sim.estado + "cfe/" + venda.Chave + ".xml");
    ASSERT_TRUE(doDispositivo.open(QIODevice::ReadOnly));
    const QByteArray xml = guardado.readAll();
    EXPECT_TRUE(xml.contains(venda.Chave.toUtf8()));
    EXPECT_TRUE(doDispositivo.readAll().trimmed().endsWith(xml));   // the device's document as it came
    EXPECT_EQ(QDir(sim.estado + "cfe").entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFile::exists(TSat::ArquivoVendaPendente()));
    // the folders of its month name the one it waits in; another month's do not
    const QString reserva = home.file("SAT/xml-nao-gravado") + "/";
    const TReturnList<QString> doMes = isat->GetXMLsPeriodo(relogio.now().date(), relogio.now().date());
    EXPECT_FALSE(doMes.HasError);
    EXPECT_TRUE(doMes.Value->contains(reserva)) << doMes.Value->join(' ').toStdString();
    EXPECT_FALSE(isat->GetXMLsPeriodo(relogio.now().date().addMonths(-2), relogio.now().date().addMonths(-1)).Value->contains(reserva));
}

// The MF-e issues the sale but its reply comes after the Integrador's time-out: the session query
// finds the CF-e, which is filed and written back, and the sale is never sent again.
TEST_F(SatIntegradorTest, LateSaleReplyIsRecoveredByTheSessionQuery)
{
    ativar();
    TScriptedUser user;   // no question: the first round queries by itself
    sim.semResposta = [](const QString &metodo) { return metodo == QLatin1String("EnviarDadosVenda"); };
    sim.falhas("atraso 600\n");
    TSATDto venda = vendaDeCafe();
    ASSERT_TRUE(isat->EnviarVenda(&venda)) << isat->GetResposta().MensagemRetorno.toStdString();
    ASSERT_EQ(venda.Chave.size(), 44);
    EXPECT_TRUE(QFile::exists(autorizado(venda.Chave)));
    EXPECT_EQ(isat->GetResposta().CodigoDeRetorno, 6000);
    EXPECT_EQ(sim.metodos().count("EnviarDadosVenda"), 1);
    EXPECT_EQ(sim.metodos().count("ConsultarNumeroSessao"), 1);
}

// The Integrador reads the sale at once but deletes the file only six seconds later, then runs it:
// the sale is never written again, and the MF-e issues one CF-e. On the real clock, so that the
// program's five seconds pass while the Integrador holds the file.
TEST_F(SatIntegradorTest, ASaleReadButDeletedLateIsNeverWrittenAgain)
{
    ativar();
    relogio.onAdvance = {};
    Clock::install(nullptr);
    sim.falhas("apagar_depois 6000 sempre\n");
    const auto vendasNoDispositivo = [this] {
        QFile f(sim.estado + "journal.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll().count("|EnviarDadosVenda|") : qsizetype(-1);
    };
    TScriptedUser user;
    TSATDto venda = vendaDeCafe();
    ASSERT_TRUE(isat->EnviarVenda(&venda)) << isat->GetResposta().MensagemRetorno.toStdString();
    EXPECT_TRUE(user.allConsumed());
    ASSERT_EQ(venda.Chave.size(), 44);
    // every sale the Integrador read has reached the device
    QElapsedTimer real;
    real.start();
    while (vendasNoDispositivo() < sim.metodos().count("EnviarDadosVenda") && real.elapsed() < 30000)
        QThread::msleep(20);
    EXPECT_EQ(sim.metodos().count("EnviarDadosVenda"), 1);
    EXPECT_EQ(vendasNoDispositivo(), 1);
    EXPECT_EQ(QDir(sim.estado + "cfe").entryList(QDir::Files), QStringList{venda.Chave + ".xml"});
}

// The sale's reply comes too late and its session query fails (a time-out too, or an Erro reply):
// the operator is asked with the cause, answers No and is told the CF-e may exist; the sale sent
// again adopts the CF-e the MF-e had issued, and nothing is sent a second time.
TEST_F(SatIntegradorTest, FailedSessionQueryAsksWithItsCauseAndTheSaleSentAgainAdoptsTheCFe)
{
    ativar();
    const struct {
        const char *nome;
        const char *falhas;         // from the sale on
        const char *falhaConsulta;  // once the sale was taken
        const char *pergunta;
    } casos[] = {
        {"both time out", "atraso 600 sempre\n", "", "Erro: Sem Resposta do Integrador\rDeseja consultar se cupom foi emitido?"},
        {"query answered with an Erro element", "atraso 600\n", "erro_ee\n", "Deseja consultar se cupom foi emitido?"},
    };
    int cfes = 0;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const qsizetype vendasAntes = sim.metodos().count("EnviarDadosVenda");
        const qsizetype consultasAntes = sim.metodos().count("ConsultarNumeroSessao");
        sim.semResposta = [&](const QString &metodo) {
            return metodo == QLatin1String("EnviarDadosVenda") || QByteArray(c.falhas).contains("sempre");
        };
        sim.falhas(c.falhas);
        // the query's fault is set once the sale has been taken
        const auto acompanhar = relogio.onAdvance;
        bool armada = false;
        relogio.onAdvance = [&](int ms) {
            acompanhar(ms);
            if (!armada && *c.falhaConsulta && sim.metodos().count("EnviarDadosVenda") > vendasAntes) {
                sim.falhas(c.falhaConsulta);
                armada = true;
            }
        };
        TSATDto venda = vendaDeCafe();
        {
            TScriptedUser user;
            user.expectTimed(QString::fromUtf8(c.pergunta), IUserInteraction::IdNo);
            user.expectMessage(QStringLiteral("O CF-e desta venda pode já ter sido emitido"));
            EXPECT_FALSE(isat->EnviarVenda(&venda));
            EXPECT_TRUE(user.allConsumed());
            EXPECT_EQ(user.seen().value(0).caption, "Integrador");
        }
        relogio.onAdvance = acompanhar;
        EXPECT_TRUE(venda.Chave.isEmpty());
        EXPECT_EQ(sim.metodos().count("EnviarDadosVenda"), vendasAntes + 1);
        EXPECT_EQ(sim.metodos().count("ConsultarNumeroSessao"), consultasAntes + 1);
        ++cfes;
        EXPECT_EQ(QDir(sim.estado + "cfe").entryList(QDir::Files).size(), cfes);

        // answered again: the sale is sent once more and adopts the CF-e issued, sending nothing
        sim.falhas("");
        sim.semResposta = [](const QString &) { return false; };
        TScriptedUser user;
        ASSERT_TRUE(isat->EnviarVenda(&venda)) << isat->GetResposta().MensagemRetorno.toStdString();
        EXPECT_TRUE(user.allConsumed());
        ASSERT_EQ(venda.Chave.size(), 44);
        EXPECT_TRUE(QFile::exists(autorizado(venda.Chave)));
        EXPECT_EQ(sim.metodos().count("EnviarDadosVenda"), vendasAntes + 1);
        EXPECT_EQ(sim.metodos().last(), "ConsultarNumeroSessao");
        EXPECT_EQ(QDir(sim.estado + "cfe").entryList(QDir::Files).size(), cfes);
        EXPECT_TRUE(QDir(sim.estado + "cfe").entryList(QDir::Files).contains(venda.Chave + ".xml"));
    }
}

TEST_F(SatIntegradorTest, ValidatorCalls)
{
    QString msg;
    EXPECT_TRUE(isat->EnviarPagamento(QStringLiteral("req-1"), QStringLiteral("TEF"), QStringLiteral("00000000"), 10, 10, msg));
    EXPECT_EQ(msg, "Pagamento enviado com sucesso");
    EXPECT_EQ(isat->GetRespVPFE().IdPagamento, "1");
    EXPECT_EQ(isat->GetRespVPFE().MensagemRetorno, msg);

    // still in the validator's queue, then answered with the card data
    sim.validador("fila=1\npagamento=1\n");
    EXPECT_FALSE(isat->VerificarStatusValidador(QStringLiteral("1"), msg));
    EXPECT_EQ(msg, "queue item");
    EXPECT_TRUE(isat->VerificarStatusValidador(QStringLiteral("1"), msg)) << msg.toStdString();
    const TRespVPFE &r = isat->GetRespVPFE();
    EXPECT_EQ(msg, "123456");
    EXPECT_EQ(r.BinCartao, "411111");
    EXPECT_EQ(r.UltimosQuatroDigitos, "1111");
    EXPECT_EQ(r.ValorPagamento, Currency::parse(QStringLiteral("12.50")));
    EXPECT_EQ(r.TipoPagamento, "1");
    EXPECT_EQ(r.NumParcelas, 1);
    EXPECT_TRUE(r.IdPagamento.isEmpty());

    EXPECT_TRUE(isat->RespostaFiscal("1", "CFe123", "000123", "456", "1", "REDE", "", "1", msg)) << msg.toStdString();
    EXPECT_EQ(r.CodigoAutorizacao, "123456");   // untouched by the fiscal answer

    // an argument that is no integer: nothing is sent
    const qsizetype antes = sim.journal().size();
    EXPECT_FALSE(isat->EnviarStatusValidador("1", "123", "411111", "D'Avila", "12/30", "Banco", "x", "pg", 10, "1", "1111", msg));
    EXPECT_TRUE(msg.startsWith("Erro enviar status.\r'x'")) << msg.toStdString();
    EXPECT_EQ(sim.journal().size(), antes);

    // the validator refuses another key
    sim.validador("chave=outra\n");
    EXPECT_FALSE(isat->EnviarPagamento(QStringLiteral("req-2"), QStringLiteral("TEF"), QStringLiteral("00000000"), 10, 10, msg));
    EXPECT_EQ(msg, "Chave de acesso do validador inválida");

    // the Integrador takes nothing: the exchange times out on the program clock
    sim.livre = true;
    sim.falhas("parado\n");
    EXPECT_FALSE(isat->EnviarPagamento(QStringLiteral("req-3"), QStringLiteral("TEF"), QStringLiteral("00000000"), 10, 10, msg));
    EXPECT_EQ(msg, "Erro Enviar Pagamento.\rSem Resposta do Integrador");
}
