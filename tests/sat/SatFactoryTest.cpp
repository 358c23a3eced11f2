// The factory over a throw-away configuration file and a real settings table: which back-end a
// station gets, configured from the SAT settings and the company record, and started.
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Globais.h"
#include "sat/ConfigSat.h"
#include "sat/FxSAT.h"
#include "sat/SatConfigurador.h"
#include "sat/SatDto.h"
#include "sat/SatFx.h"
#include "sat/SatIntegrador.h"
#include "sat/VFPe.h"
#include "support/IntegradorSimProcesso.h"
#include "support/SatSimBiblioteca.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Member order matters: home is built before sim, which takes a folder inside it. The
// configuration, the clock, the connection and the company record are process-wide, so SetUp
// replaces them and TearDown puts them back for the next test.
class SatFactoryTest : public ::testing::Test {
protected:
    TTestHome home;
    TTestDatabase db;
    TManualClock relogio{QDateTime::currentDateTime()};
    TIntegradorSimProcesso sim{QStringLiteral(INTEGRADOR_SIM), home.file("integrador")};
    TSatSimPasta pasta;
    // Copied while the fixture is constructed, before SetUp overwrites the global record.
    TEmpresa empresaAntes = DadosEmpresa;

    void SetUp() override
    {
        ASSERT_DB(db);
        ASSERT_TRUE(sim.pronto());
        Clock::install(&relogio);
        // Ties the simulator process to the manual clock, so waiting code moves on when the clock
        // is advanced and not in real time.
        sim.acompanhar(relogio);
        SetConexaoDados(&db.conexao());
        TConfigIni::DeleteInstance();
        TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
        // An instance left from an earlier test would keep its old configuration, so it is dropped
        // before the back-ends are registered.
        TSat::DeleteInstance();
        SatConfigurador::RegistrarBackends();
        // The punctuation and the nine-digit IE are deliberate: the tests expect 11222333000181
        // and 000123456789, so the cleaning and the zero padding have to happen on the way to the
        // back-end.
        DadosEmpresa.CNPJ = QStringLiteral("11.222.333/0001-81");
        DadosEmpresa.IE = QStringLiteral("123456789");
        DadosEmpresa.IM = QStringLiteral("4455");

        TSatConfig &s = TConfigSATBlo::GetInstance().Sat();
        s.SetModelo(TSatModelo::smDinamico_cdecl);
        s.SetNomeDLL(QStringLiteral(SATSIM_LIB));
        s.SetArqLog(home.file("sat.log"));
        s.SetCodigoAtivacao(QStringLiteral("cod-ativ-1"));
        s.SetNumeroCaixa(3);
        s.SetIntegradorInput(sim.entrada);
        s.SetIntegradorOutput(sim.saida);
        s.SetversaoDadosEnt(QStringLiteral("0.07"));
        s.SetAssinatura(QStringLiteral("c2lnbkFDIGRvIHRlc3Rl"));
        s.SetCnpjSH(QStringLiteral("16716114000172"));
        // Only the root folder is set; the CF-e/Aut part of the path is added by the code under
        // test.
        s.SetDiretorioXML(home.file("xml/"));
        s.SetChaveAcessoValidador(TEnviarPagamento::ChaveAcessoValidadorTeste);
    }
    void TearDown() override
    {
        // Runs while the fixture's members still exist, so the back-end is gone before the
        // database, the simulator and the temporary folder it was configured with are destroyed.
        TSat::DeleteInstance();
        TConfigIni::DeleteInstance();
        SetConexaoDados(nullptr);
        DadosEmpresa = empresaAntes;
        // The clock's callback is cleared so that it can't call into the simulator during the rest
        // of the teardown.
        relogio.onAdvance = {};
        Clock::install(nullptr);
    }
};

} // namespace

TEST_F(SatFactoryTest, TheSettingPicksTheBackEnd)
{
    // 0 and the unknown value 7 both give a null pointer, so a caller must test the result of
    // GetTSat before using it.
    const struct {
        int equipamento;
        const char *esperado;
    } casos[] = {{0, "nenhum"}, {7, "nenhum"}, {1, "SAT"}, {2, "MF-e"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.equipamento);
        // The back-end is a shared instance; without this the second pass could get the object
        // built for the previous setting.
        TSat::DeleteInstance();
        TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(c.equipamento);
        const std::shared_ptr<ISat> sat = TSatFactory::GetTSat();
        // An unexpected class comes out as "outro", so the failure message tells it apart from no
        // back-end at all.
        const QString tipo = !sat                                           ? QStringLiteral("nenhum")
                             : dynamic_cast<TSatIntegrador *>(sat.get()) ? QStringLiteral("MF-e")
                             : dynamic_cast<TSatFx *>(sat.get())         ? QStringLiteral("SAT")
                                                                         : QStringLiteral("outro");
        EXPECT_EQ(tipo, c.esperado);
        if (!sat) continue;
        TSat &t = dynamic_cast<TSat &>(*sat);
        // the MF-e model whatever Modelo says
        EXPECT_EQ(t.FxSAT().Modelo(), c.equipamento == 2 ? mfe_Integrador_XML : TFxSATModelo(int(TSatModelo::smDinamico_cdecl)));
        const std::unique_ptr<TConfigSat> config = sat->GetConfigSat();
        EXPECT_EQ(config->Emitente.CNPJ, "11222333000181");
        EXPECT_EQ(config->Emitente.IE, "000123456789");
    }
}

// The company's IE reaches the device padded to 12 digits (the authorised CF-e carries it), and the
// CF-e is filed under the XML folder's CF-e/Aut/.
TEST_F(SatFactoryTest, MFeSaleCarriesThePaddedIE)
{
    TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(2);
    const std::shared_ptr<ISat> sat = TSatFactory::GetTSat();
    ASSERT_TRUE(sat);
    // The order is fixed: the device is activated first and the signature is associated next. Each
    // step asserts its own return code, so a failure in the preparation isn't mistaken for a
    // failed sale.
    sat->Ativar(QStringLiteral("11222333000181"), 23);
    ASSERT_EQ(sat->GetResposta().CodigoDeRetorno, 4000) << sat->GetResposta().MensagemRetorno.toStdString();
    sat->AssociarAssinatura(QStringLiteral("11222333000181"), QStringLiteral("16716114000172"),
                            QStringLiteral("c2lnbkFDIGRvIHRlc3Rl"));
    ASSERT_EQ(sat->GetResposta().CodigoDeRetorno, 13000) << sat->GetResposta().MensagemRetorno.toStdString();

    TSATDto venda;
    TItemSATDto &it = *venda.Itens.Add();
    it.Produto.Codigo = QStringLiteral("1");
    it.Produto.Nome = QStringLiteral("Pão");
    it.Produto.CFOP = QStringLiteral("5102");
    it.Produto.Unidade = QStringLiteral("UN");
    it.Produto.SetQuantidade(Currency(1));
    it.Produto.SetValUnitario(Currency(3));
    it.Impostos.ICMS.CST = TCstCsosn::csosn102;
    // The payment equals the sale total, 1 x 3; a lower one would be refused before anything was
    // sent.
    venda.Pagamento.Add()->SetValor(Currency(3));
    ASSERT_TRUE(sat->EnviarVenda(&venda)) << sat->GetResposta().MensagemRetorno.toStdString();
    // The path can only be built after EnviarVenda, which writes the key into venda. The month
    // folder comes from the test clock, the same one the program reads, so the test doesn't depend
    // on the machine's date.
    QFile f(home.file("xml/CF-e/Aut/") + relogio.now().toString("yyyyMM") + "/" + venda.Chave + "-cfe.xml");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<IE>000123456789</IE>"));
}
