// The certificate settings of the general settings window as the in-process emitter reads them:
// the file of trusted authorities and the token's module, saved in the window, reach the emitter's
// security facade.
#include "EmissorFxNFeTeste.h"

#include "core/DataModule.h"
#include "core/MachineId.h"
#include "nfe/RegistrarEmissor.h"
#include "settings/FrmConfiguracoesLivres.h"

#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

namespace {

class CertificadoNasConfiguracoes : public ::testing::Test {
protected:
    TTestHome home;
    TTestDatabase db;
    TManualClock relogio{QDateTime(QDate(2026, 12, 15), QTime(15, 0), Qt::UTC)};
    TScriptedUser usuario;
    QPointer<TfrmConfiguracoesLivres> janela;
    TEmpresa empresaAntes;

    void SetUp() override
    {
        ASSERT_DB(db);
        Clock::install(&relogio);
        ArquivoConfig = home.file("loja.cfg");
        TConfigIni::DeleteInstance();
        SetSerialMaquinaOverride(QStringLiteral("ESTA-MAQUINA"));
        SetConexaoDados(&db.conexao());
        TDM1::GetInstance().UsarConexao(&db.conexao());
        empresaAntes = emissorteste::lojaDeTeste(home);
        emissorteste::configurarEmissorFx(db.conexao());
        ASSERT_TRUE(db.conexao().Commit());
        nfe::registrarEmissor();
    }
    void TearDown() override
    {
        delete janela.data();
        TEmissorNFe::DeleteInstance();
        for (int tipo : {0, 1, 2}) TEmissorNFeFactory::Registrar(tipo, nullptr);
        DadosEmpresa = empresaAntes;
        TDM1::GetInstance().UsarConexao(nullptr);
        TDM1::DeleteInstance();
        SetConexaoDados(nullptr);
        ResetSerialMaquina();
        TConfigIni::DeleteInstance();
        ArquivoConfig.clear();
        Clock::install(nullptr);
    }
    TfrmConfiguracoesLivres &abrir()
    {
        delete janela.data();
        janela = new TfrmConfiguracoesLivres;
        janela->show();
        return *janela;
    }
    QLineEdit *caixa(const char *nome) { return janela->findChild<QLineEdit *>(QString::fromLatin1(nome)); }
};

TEST_F(CertificadoNasConfiguracoes, AsACsEOModuloDoTokenGravadosNaJanelaChegamAoEmissor)
{
    // Another chain than the one the emitter's settings began with, and a module given by its path.
    const QString cadeia = dfetest::pki("client-cas.pem");
    const QString modulo = home.file("Token/libToken-PKCS11.so");
    TfrmConfiguracoesLivres &f = abrir();
    usuario.expectFile(TScriptedUser::OpenFile, cadeia);
    f.btnArquivoCAsClick();
    usuario.expectFile(TScriptedUser::OpenFile, modulo);
    f.btnModuloPKCS11Click();
    ASSERT_TRUE(f.BtnOkClick());
    EXPECT_TRUE(usuario.allConsumed());

    abrir();
    EXPECT_EQ(caixa("edtArquivoCAs")->text(), cadeia);
    EXPECT_EQ(caixa("edtModuloPKCS11")->text(), modulo);
    EXPECT_EQ(caixa("edtCaminhoA1")->text(), dfetest::pki("client.p12"));   // the rest kept as it was

    TEmissorNFe *e = TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML::toNFCe, db.conexao(), EmissorNFe::TTipoOperacao::toEmissao);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetFxNFe().SSL().ArquivoCAs(), cadeia);
    EXPECT_EQ(e->GetFxNFe().SSL().ModuloPKCS11(), modulo);
}

} // namespace
