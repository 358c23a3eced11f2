// A counter sale's CF-e data as the sale subsystem fills it, issued by the SAT device back-end on
// the stand-in device: its checker accepts what TVendaSAT writes, and the CF-e comes back.
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "sale/BloVendas.h"
#include "sale/DadosCFeVendaSAT.h"
#include "sale/PessoaDto.h"
#include "sale/VendaFormaPgtoDto.h"
#include "sat/SatBase.h"
#include "sat/SatDto.h"
#include "sat/SatFx.h"
#include "support/SatSimBiblioteca.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

const QString kEmitente = QStringLiteral("11222333000181");
const QString kSoftwareHouse = QStringLiteral("16716114000172");
const QString kSignAC = QStringLiteral("c2lnbkFDIGRvIHRlc3Rl");

// A regular-regime shop: coffee (ICMS 00, PIS and COFINS by rate), petrol (ICMS 60) and bread
// (ICMS 40); a customer with a CPF; a CF-e range.
const char *kCadastro =
    "INSERT INTO cidades (codCidade, cidade, uf) VALUES ('3550308', 'SAO PAULO', 'SP');"
    "INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, logradouro, numero, bairro, codCidade)"
    "  VALUES (7, 'ANA CLIENTE', '52998224725', 'RUA B', '12', 'CENTRO', '3550308');"
    "INSERT INTO ncm (codNcm, pNacional, pEstadual, pMunicipal) VALUES ('09012100', 13.45, 18, 0), ('27101259', 20.1, 25, 0);"
    "INSERT INTO produtos (idProduto, nome, un, pSN, cstPIS, pPIS, cstCOFINS, pCOFINS, cstICMS, pICMS, codCfop, codBarras, ncm)"
    "  VALUES (1, 'CAFE', 'UN', 0, '01', 1.65, '01', 7.6, '00', 18, '5102', '7891000100103', '09012100'),"
    "  (6, 'GASOLINA COMUM', 'L', 0, '04', 0, '04', 0, '60', 0, '5656', NULL, '27101259'),"
    "  (4, 'PAO', 'KG', 0, '06', 0, '06', 0, '40', 0, '5102', NULL, '19059090');"
    "INSERT INTO aidfs (idAidf, especie, ultimoNumero, numFinal) VALUES (1, 'CFe', 10, 999999);";

std::unique_ptr<TItemVendaDto> item(qint64 produto, const char *nome, const char *un, const char *valUn, const char *qtde)
{
    auto i = std::make_unique<TItemVendaDto>();
    i->IdProduto = produto;
    i->Nome = QString::fromLatin1(nome);
    i->Un = QString::fromLatin1(un);
    i->ValUn = C(valUn);
    i->Qtde = C(qtde);
    i->Tipo = QStringLiteral("P");
    return i;
}

// The stand-in device activated and associated for the shop, on a database with the shop's
// register and a test clock.
class VendaCFeSat : public ::testing::Test {
protected:
    TTestHome home;
    TSatSimPasta pasta;
    TManualClock relogio{QDateTime::currentDateTime()};
    TTestDatabase db;
    std::shared_ptr<ISat> isat;
    TConfigSat config;

    void SetUp() override
    {
        Clock::install(&relogio);
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QString::fromLatin1(kCadastro)));
        TConfigIni::DeleteInstance();
        TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
        TSat::DeleteInstance();
        isat = TSatFx::GetInstance();
        config.Modelo = TSatModelo::smDinamico_cdecl;
        config.NomeDLL = QStringLiteral(SATSIM_LIB);
        config.CodigoAtivacao = QStringLiteral("cod-ativ-1");
        config.NumeroCaixa = 3;
        config.CnpjSH = kSoftwareHouse;
        config.Emitente.CNPJ = kEmitente;
        config.Emitente.IE = QStringLiteral("111111111111");
        config.Emitente.RegTrib = TRegimeTributario::rtNormal;
        config.EhUTF8 = true;
        config.versaoDadosEnt = QStringLiteral("0.07");
        config.Assinatura = kSignAC;
        config.DirArquivoEnvio = home.file("xml/CF-e/Env/");
        config.DirArquivoAut = home.file("xml/CF-e/Aut/");
        config.DirArquivoCanc = home.file("xml/CF-e/Canc/");
        isat->SetConfigSat(&config);
        ASSERT_TRUE(isat->Iniciar());
        isat->Ativar(kEmitente, 35);
        ASSERT_EQ(isat->GetResposta().CodigoDeRetorno, 4000);
        isat->AssociarAssinatura(kEmitente, kSoftwareHouse, kSignAC);
        ASSERT_EQ(isat->GetResposta().CodigoDeRetorno, 13000);
    }
    void TearDown() override
    {
        isat.reset();
        TSat::DeleteInstance();
        TConfigIni::DeleteInstance();
        Clock::install(nullptr);
    }
    // The sale's CF-e data paid in cash at its total.
    void preencher(TVendaBlo &blo, TSATDto &sat, const Currency &troco = Currency())
    {
        TVendaDto &venda = *blo.Registro();
        TListaFormaPgto pagamentos;
        auto dinheiro = std::make_shared<TFormaPgtoDto>();
        dinheiro->SetTipoNFCe(TTipoNFCe::Dinheiro);
        dinheiro->Valor = venda.GetTotal(true, false, false);
        dinheiro->ValTroco = troco;
        pagamentos.Add(dinheiro);
        TVendaSAT(&db.conexao(), &sat, &venda, &pagamentos, troco);
    }
};

} // namespace

TEST_F(VendaCFeSat, ASaleFilledBySaleProcessingIsAcceptedAuthorisedAndWrittenBack)
{
    TVendaBlo blo(&db.conexao());
    TVendaDto &venda = *blo.Registro();
    venda.Cliente->SetIdpessoa(7);
    auto cafe = item(1, "CAFE", "UN", "20", "2");
    cafe->VDesconto = C("1.50");   // the item's own discount
    venda.Itens.Add(std::move(cafe));
    venda.Itens.Add(item(6, "GASOLINA COMUM", "L", "5.79", "10.5"));
    venda.Itens.Add(item(4, "PAO", "KG", "12.90", "0.754"));
    const Currency total = venda.GetTotal(true, false, false);
    TSATDto sat;
    preencher(blo, sat, C("0.03"));
    ASSERT_EQ(sat.Itens.Count(), 3);
    EXPECT_EQ(sat.Destinatario.CnpjCpf, "52998224725");

    TScriptedUser usuario;   // nothing to ask
    ASSERT_TRUE(isat->EnviarVenda(&sat)) << isat->GetResposta().RetornoStr.toStdString();
    EXPECT_TRUE(usuario.allConsumed());
    ASSERT_EQ(sat.Chave.size(), 44);
    EXPECT_GT(sat.NumCFe, 0);
    EXPECT_EQ(sat.NumSerie, 900123456);
    EXPECT_TRUE(sat.Data.isValid());

    // what the device issued: the sale's three lines, its customer and its total
    const QByteArray cfe = pasta.ler("cfe/" + sat.Chave + ".xml");
    EXPECT_EQ(cfe.count("<det nItem="), 3);
    EXPECT_TRUE(cfe.contains("<CPF>52998224725</CPF>"));
    EXPECT_TRUE(cfe.contains("<vCFe>" + total.roundedHalfEven(2).toString(2).toUtf8() + "</vCFe>")) << cfe.constData();
    EXPECT_TRUE(cfe.contains("<CFOP>5656</CFOP>"));
    // the rates of 1.65 % and 7.6 % on the coffee's 38.50
    EXPECT_TRUE(cfe.contains("<pPIS>0.0165</pPIS><vPIS>0.64</vPIS>")) << cfe.constData();
    EXPECT_TRUE(cfe.contains("<pCOFINS>0.0760</pCOFINS><vCOFINS>2.93</vCOFINS>"));
    EXPECT_TRUE(QFile::exists(config.DirArquivoAut + relogio.now().toString("yyyyMM") + "/" + sat.Chave + "-cfe.xml"));
}

// Ten coffees at 5,799: the unit price goes with its third decimal, so the device's product is
// the sale's 57,99 (two decimals made it 58,00, above the payment, and the sale was refused).
TEST_F(VendaCFeSat, AUnitPriceWithAThirdDecimalIsIssuedAtTheSalesTotal)
{
    TVendaBlo blo(&db.conexao());
    blo.Registro()->Itens.Add(item(1, "CAFE", "UN", "5.799", "10"));
    TSATDto sat;
    preencher(blo, sat);
    TScriptedUser usuario;   // nothing to ask
    ASSERT_TRUE(isat->EnviarVenda(&sat)) << isat->GetResposta().RetornoStr.toStdString();
    ASSERT_EQ(sat.Chave.size(), 44);
    const QByteArray cfe = pasta.ler("cfe/" + sat.Chave + ".xml");
    EXPECT_TRUE(cfe.contains("<vUnCom>5.799</vUnCom>")) << cfe.constData();
    EXPECT_TRUE(cfe.contains("<vCFe>57.99</vCFe>")) << cfe.constData();
}
