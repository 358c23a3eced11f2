#include "PagamentoCartaoFixture.h"

#include "core/Mensagens.h"
#include "sat/Sat.h"
#include "sat/SatBase.h"
#include "sat/SatIntegrador.h"
#include "sat/VFPe.h"
#include "support/IntegradorSimProcesso.h"
#include "support/StatusGravado.h"

namespace {

// The closing dialog of an MF-e shop whose card payments go to the validator at once
// (SAT/TransmitirVFPePosteriormente off): the MF-e back-end on the stand-in Integrador, the
// scripted card client, a sale of 100,00.
class ValidadorPagamentoTest : public PagamentoCartaoTest {
protected:
    TIntegradorSimProcesso sim{QStringLiteral(INTEGRADOR_SIM), home.file("integrador")};
    TConfigSat configSat;
    TStatusGravado status;

    void SetUp() override
    {
        PagamentoCartaoTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(sim.pronto());
        sim.acompanhar(clock);
        TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
        TSat::DeleteInstance();
        InstanciaSat = TSatIntegrador::GetInstance();
        configSat.Modelo = TSatModelo::smDinamico_cdecl;
        configSat.CodigoAtivacao = QStringLiteral("cod-ativ-1");
        configSat.NumeroCaixa = 1;
        configSat.CnpjSH = QStringLiteral("16716114000172");
        configSat.Emitente.CNPJ = QStringLiteral("11222333000181");
        configSat.Emitente.IE = QStringLiteral("111111111111");
        configSat.EhUTF8 = true;
        configSat.versaoDadosEnt = QStringLiteral("0,07");
        configSat.DirArquivoEnvio = home.file("xml/CF-e/Env/");
        configSat.DirArquivoAut = home.file("xml/CF-e/Aut/");
        configSat.DirArquivoCanc = home.file("xml/CF-e/Canc/");
        configSat.DirInput = sim.entrada;
        configSat.DirOutput = sim.saida;
        configSat.ChaveAcessoValidador = TEnviarPagamento::ChaveAcessoValidadorTeste;
        InstanciaSat->SetConfigSat(&configSat);
        ASSERT_TRUE(InstanciaSat->Iniciar());
        config("SAT", "TransmitirVFPePosteriormente", false);
        ProgressDisplay::install(&status);
    }
    void TearDown() override
    {
        ProgressDisplay::install(nullptr);
        InstanciaSat.reset();
        TSat::DeleteInstance();
        clock.onAdvance = {};
        PagamentoCartaoTest::TearDown();
    }
    // Pays 20,00 in cash and 80,00 on the card type 03 (credit) with the given card dialog; the
    // prompts after "Deseja pagar?" are scripted by `depois`.
    void pagar(TScriptedUser &u, std::function<void(QDialog &)> cartao, const std::function<void()> &depois = {})
    {
        abrir([](TfrmFinalizaVendaBalcao &d) { d.SetMFe(true); });
        digitar("edtFormaPg1", QStringLiteral("20"));
        digitar("edtFormaPg3", QStringLiteral("80"));
        TRespondeCartoes cartoes({std::move(cartao)});
        u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
        if (depois) depois();
        dlg->BtnPagarClick();
        EXPECT_EQ(cartoes.vistos, 1);
    }
    static std::function<void(QDialog &)> posIntegrado()
    {
        return [](QDialog &d) { static_cast<TfrmPGPos &>(d).Timer1Timer(); };
    }
};

} // namespace

// A card paid on the card client goes to the validator under the shop's TEF request key and
// serial "TEF", then its card data follow with the payment id the validator gave.
TEST_F(ValidadorPagamentoTest, TEFPaymentIsSentAndItsCardDataFollow)
{
    maquina(1, "BALCAO", 0);
    config("TEF", "ChaveRequisicao", "req-1");
    tef->respostas = {aprovada("0", 6)};
    TScriptedUser u;
    pagar(u, tefOk());
    EXPECT_TRUE(u.allConsumed());
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(sim.metodos(), (QStringList{"EnviarPagamento", "EnviarStatusPagamento"}));
    const TFormaPgtoDto *l = linha("03");
    EXPECT_EQ(l->IdPagamento, QStringLiteral("1"));
    EXPECT_EQ(l->NumeroAutorizacaoRede, QStringLiteral("AUT123"));   // the client's data stay
    EXPECT_EQ(status.textos, QStringList{"Status do componente Integrador | Transmitindo Pagamento VFP-e..."});
    EXPECT_EQ(linhasDaVenda(), (QStringList{"Entrada 01 20,00", "Entrada 03 80,00"}));
}

// A terminal linked to the validator: the payment is sent under the terminal's key and serial and
// its card data asked until the validator has them; "not found" asks whether to ask again.
TEST_F(ValidadorPagamentoTest, LinkedTerminalAsksTheValidatorUntilItFindsThePayment)
{
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
    maquina(4, "INTEGRADA", 1);
    struct Caso {
        const char *nome;
        const char *validador;
        int novamente;   // the answer to "not found", 0: not asked
        int consultas;
        const char *id, *bin, *autorizacao;
    };
    const Caso casos[] = {
        {"found on the second query", "fila=1\n", IUserInteraction::IdYes, 2, "1", "411111", "123456"},
        {"given up after the first", "fila=1\npagamento=1\n", IUserInteraction::IdNo, 1, "2", "000000", ""},
        // Nothing was taken: there is no payment to ask for.
        {"refused by the validator", "chave=outra\n", 0, 0, "", "000000", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        sim.validador(c.validador);
        const qsizetype antes = sim.journal().size();
        status.textos.clear();
        TScriptedUser u;
        const QString pergunta = QStringLiteral("Pagamento %1 não encontrado, deseja consultar novamente?").arg(QLatin1String(c.id));
        pagar(u, posIntegrado(), [&] {
            if (c.novamente) u.expectTimed(pergunta, c.novamente);
        });
        EXPECT_TRUE(u.allConsumed());
        ASSERT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(sim.metodos().mid(int(antes)), QStringList{"EnviarPagamento"} + QStringList(c.consultas, "VerificarStatusValidador"));
        const TFormaPgtoDto *l = linha("03");
        EXPECT_EQ(l->IdPagamento, QString::fromLatin1(c.id));
        EXPECT_EQ(l->BinCartao, QString::fromLatin1(c.bin));
        EXPECT_EQ(l->NumeroAutorizacaoRede, QString::fromLatin1(c.autorizacao));
        if (c.consultas == 2) {
            EXPECT_EQ(l->NumeroControle, QStringLiteral("1"));
            EXPECT_EQ(l->IdBandeira, 1);
            EXPECT_EQ(l->QtdeParcelas, 1);
            EXPECT_EQ(l->InstituicaoFinanceira, QStringLiteral("Banco Simulado"));
            EXPECT_EQ(l->DonoCartao, QStringLiteral("JOSE DA SILVA"));
            EXPECT_EQ(l->DataExpiracao, QStringLiteral("12/30"));
            EXPECT_EQ(l->UltimosQuatroDigitos, QStringLiteral("1111"));
        }
        EXPECT_EQ(status.textos.value(0), QStringLiteral("Status do componente Integrador | Transmitindo Pagamento VFP-e..."));
        if (c.consultas) EXPECT_EQ(status.textos.value(1), QStringLiteral("Status do componente Integrador | Consultando Pagamento VFP-e..."));
    }
}

// Nothing reaches the validator without the request key, nor when it is told later; a payment
// the validator refuses goes no further; in every case the sale closes.
TEST_F(ValidadorPagamentoTest, MissingKeyLaterSendingAndRefusalNeverHoldUpTheSale)
{
    maquina(1, "BALCAO", 0);
    struct Caso {
        const char *nome;
        const char *chave;     // TEF/ChaveRequisicao
        bool depois;           // SAT/TransmitirVFPePosteriormente
        const char *validador;
        const char *mensagem;  // error box, or nullptr
        QStringList metodos;
    };
    const Caso casos[] = {
        {"no request key", "", false, "", "Informe a Chave Requisição nas Configurações.", {}},
        {"told later", "req-1", true, "", nullptr, {}},
        {"validator refuses the shop's key", "req-1", false, "chave=outra\n", nullptr, {"EnviarPagamento"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        config("TEF", "ChaveRequisicao", c.chave);
        config("SAT", "TransmitirVFPePosteriormente", c.depois);
        sim.validador(c.validador);
        const qsizetype antes = sim.journal().size();
        tef->respostas = {aprovada()};
        TScriptedUser u;
        pagar(u, tefOk(), [&] {
            if (c.mensagem) u.expectMessage(QString::fromUtf8(c.mensagem));
        });
        EXPECT_TRUE(u.allConsumed());
        ASSERT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(sim.metodos().mid(int(antes)), c.metodos);
        EXPECT_TRUE(linha("03")->IdPagamento.isEmpty());
    }
}

// A POS payment whose data are told later has no NSU: the validator gets nothing for it.
TEST_F(ValidadorPagamentoTest, PaymentWithItsDataLaterIsNotSent)
{
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
    maquina(3, "CIELO BALCAO", 0);
    config("SAT", "DeliveryVFPe", true);
    TScriptedUser u;
    abrir([](TfrmFinalizaVendaBalcao &d) { d.SetMFe(true); });
    digitar("edtFormaPg1", QStringLiteral("20"));
    digitar("edtFormaPg3", QStringLiteral("80"));
    u.expectMessage(QStringLiteral("Deseja pagar?"), Sim);
    u.expectMessage(QStringLiteral("Deseja informar os dados do pagamento posteriormente?"), Sim);
    dlg->BtnPagarClick();
    EXPECT_TRUE(u.allConsumed());
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(linha("03")->TrasacaoEfetuada);
    EXPECT_EQ(sim.journal(), QStringList());
    EXPECT_EQ(status.textos, QStringList());
}
