// The settings window's certificate choice as the program registers it: the NF-e emitter's dialog
// over the test PKI's SoftHSM2 token, its refusals shown, a cancelled or impossible choice an error.
#include "../nfe/EmissorNFeTeste.h"
#include "../nfe/TokenTeste.h"
#include "app/Registro.h"
#include "settings/SeletorCertificado.h"

using namespace emissorteste;

namespace {

// Each test starts with the emitter settings from EmissorFixture, the services registered and the
// token ready. The registered interaction is a raw pointer to this fixture's own member, so it
// must be withdrawn before the fixture is destroyed.
class SeletorCertificadoTest : public EmissorFixture {
protected:
    void SetUp() override
    {
        EmissorFixture::SetUp();
        RegistrarServicos();
        dfetest::prepararToken();
        dfe::RegistrarInteracaoToken(&token);
        dfetest::sairDosTokens();
        config("NFe", "TipoCertificado", "1");
        config("NFe", "ModuloPKCS11", dfetest::kModulo);
    }
    void TearDown() override
    {
        // Both registrations are cleared before the base fixture is torn down, so no later test
        // reaches this fixture's token.
        dfe::RegistrarInteracaoToken(nullptr);
        SeletorCertificado::Registrar({});
        EmissorFixture::TearDown();
    }

    dfetest::TInteracaoRoteirizada token;
};

TEST_F(SeletorCertificadoTest, TheTokensChosenCertificateGivesItsSerialAndNothingStaysLoaded)
{
    TScriptedUser user;   // no box expected
    // The choice is a zero-based row: 1 picks the second certificate offered, which is why at
    // least two rows are required before linhas[1] is read.
    token.escolha = 1;
    const TReturnString r = SeletorCertificado::Selecionar(db.conexao());
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    ASSERT_GE(token.linhas.size(), 2);
    EXPECT_EQ(r.Value, token.linhas[1].NumeroSerie);
    QStringList series;
    for (const TLinhaCertificado &l : token.linhas) series << l.NumeroSerie;
    EXPECT_TRUE(series.contains(dfetest::kSerieClient)) << series.join(' ').toStdString();
    // The choice hands back only a serial. The emitter's SSL must not keep the certificate loaded
    // afterwards.
    EXPECT_FALSE(TEmissorNFe::Instancia()->GetFxNFe().SSL().CertificadoLido());
    // Obtained as an NF-e: the model the settings window's choice asks for.
    EXPECT_EQ(TEmissorNFe::Instancia()->GetFxNFe().Configuracoes().Geral().ModeloDFCodigo(), 55);
    // Listing and choosing must work without asking for the PIN.
    EXPECT_EQ(token.pedidosPIN, 0);
}

TEST_F(SeletorCertificadoTest, CancelMissingModuleAndNoEmitterAreErrors)
{
    struct Caso {
        const char *nome;
        const char *emissor;     // NFe/EmissorNFe
        const char *modulo;      // NFe/ModuloPKCS11, nullptr: the token's
        QString mensagemCom;     // the box shown, "" none
    };
    const QList<Caso> casos = {
        {"cancelled", "0", nullptr, {}},
        {"module missing", "0", "/nao/existe/libpkcs11.so", QStringLiteral("Provedor de Criptografia não encontrado")},
        {"no emitter of that kind", "7", nullptr, {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The emitter is a singleton, so it is dropped for each case. Otherwise the one from the
        // previous case could survive the change of EmissorNFe.
        TEmissorNFe::DeleteInstance();
        config("NFe", "EmissorNFe", c.emissor);
        // Written in every case, because the third one must undo the missing path left by the
        // second.
        config("NFe", "ModuloPKCS11", c.modulo ? QString::fromLatin1(c.modulo) : dfetest::kModulo);
        TScriptedUser user;
        if (!c.mensagemCom.isEmpty()) user.expectMessage(c.mensagemCom);
        // No row is chosen. This decides only the first case, as the other two must fail whatever
        // the choice.
        token.escolha = -1;
        const TReturnString r = SeletorCertificado::Selecionar(db.conexao());
        EXPECT_TRUE(r.HasError);
        EXPECT_EQ(r.Value, "");
        EXPECT_TRUE(user.allConsumed());
        if (!c.mensagemCom.isEmpty()) {
            EXPECT_TRUE(r.Mensage.contains(c.mensagemCom)) << r.Mensage.toStdString();
            ASSERT_EQ(user.seen().size(), 1);
            // The box and the returned error must carry the same text, not merely share the
            // expected fragment.
            EXPECT_EQ(user.seen()[0].text, r.Mensage);
        }
    }
}

} // namespace
