/*
 * Runs one long scenario over the SAT settings object, showing which values live in the station's
 * configuration file and which in the shared database table. The steps build on each other:
 * defaults are read first, then come table and file writes, a swap to another station's file, a
 * file rewritten by hand and a changed machine id. The settings object is fetched once, while the
 * globals for file name, connection and machine serial change underneath it, so its reads have to
 * follow the current globals.
 */
#include "core/AppPaths.h"
#include "core/BaseConfig.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/ErrorLog.h"
#include "core/MachineId.h"
#include "core/SecretStore.h"
#include "sat/ConfigSat.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

TEST(ConfigSat, FileAndTableKeptSettings)
{
    TTestHome home;
    TTestDatabase db;
    ASSERT_DB(db);
    SetConexaoDados(&db.conexao());
    // A fixed serial keeps the protected secrets readable through the run; switching to another
    // serial near the end is what makes them unreadable.
    SetSerialMaquinaOverride("MAQUINA-SAT");
    ArquivoConfig = home.file("sat.cfg");
    TSatConfig &sat = TConfigSATBlo::GetInstance().Sat();

    // No "sat" section, no rows: the defaults.
    EXPECT_EQ(sat.EquipamentoSAT(), 0);
    EXPECT_EQ(sat.Modelo(), TSatModelo::smDinamico_cdecl);
    EXPECT_EQ(sat.NomeDLL().toStdString(), (home.path() + "/libsat.so").toStdString());
    EXPECT_EQ(sat.IntegradorInput().toStdString(), (home.path() + "/Integrador/Input/").toStdString());
    EXPECT_EQ(sat.ArqLog().toStdString(), (home.path() + "/Log/Sat.txt").toStdString());
    EXPECT_FALSE(sat.Impressao().ImprimeEmUmaLinha());
    EXPECT_EQ(sat.RegTribIssqn(), TRegimeTributarioISSQN::rtiNenhum);
    EXPECT_EQ(sat.TpAmb(), TTipoAmbiente::taHomologacao);
    EXPECT_EQ(sat.DiretorioXML().toStdString(), (home.path() + "/").toStdString());
    EXPECT_EQ(sat.CnpjSH().toStdString(), "");
    EXPECT_TRUE(sat.NewConfig());

    // A table write commits and another station sees it at once.
    sat.SetTpAmb(TTipoAmbiente::taProducao);
    // taProducao is stored as the text "0". The second connection passes a default of 1 and
    // different letter case, so getting 0 proves that the row was found.
    EXPECT_EQ(db.scalar("SELECT valor FROM configuracoes WHERE grupo = 'SAT' AND chave = 'SAT_TPAMB'").toStdString(), "0");
    auto outra = db.newConnection();
    EXPECT_EQ(GetConfig("sat", "Sat_TpAmb", 1, *outra).toInt(), 0);
    sat.SetIndRateioIssqn(true);
    EXPECT_TRUE(sat.IndRateioIssqn());
    sat.SetCnpjSH("11222333000181");
    EXPECT_EQ(sat.CnpjSH().toStdString(), "11222333000181");

    // File-kept values stay on this station's file; secrets are protected there.
    sat.SetModelo(TSatModelo::mfe_Integrador_XML);
    sat.SetCodigoAtivacao("codigo-ativacao-123");
    sat.Rede().Setsenha("wifi-secreta");
    sat.Rede().Lan().SetIP("10.0.0.5");
    sat.SetChaveAcessoValidador("chave-validador");
    EXPECT_EQ(sat.Modelo(), TSatModelo::mfe_Integrador_XML);
    EXPECT_EQ(sat.CodigoAtivacao().toStdString(), "codigo-ativacao-123");
    EXPECT_EQ(sat.Rede().senha().toStdString(), "wifi-secreta");
    EXPECT_EQ(sat.Rede().Lan().IP().toStdString(), "10.0.0.5");
    EXPECT_EQ(sat.ChaveAcessoValidador().toStdString(), "chave-validador");
    // Read raw, past the settings object, because the getters return clear text either way. The
    // model stands there as its number, 3.
    QFile f(ArquivoConfig);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray conteudo = f.readAll();
    EXPECT_TRUE(conteudo.contains("Sat_Modelo=3"));
    EXPECT_FALSE(conteudo.contains("codigo-ativacao"));
    EXPECT_FALSE(conteudo.contains("wifi-secreta"));
    EXPECT_FALSE(db.scalar("SELECT valor FROM configuracoes WHERE chave = 'SAT_CHAVEACESSOVALIDADOR'").contains("chave-validador"));
    {
        TTestHome outraEstacao;   // another station's file: its own model
        ArquivoConfig = outraEstacao.file("sat.cfg");
        // Only the file name changed: the model falls back to its default because the new file has
        // no entry, while the environment still comes from the shared table.
        EXPECT_EQ(sat.Modelo(), TSatModelo::smDinamico_cdecl);
        EXPECT_EQ(sat.TpAmb(), TTipoAmbiente::taProducao);
    }
    // Values that an earlier installation kept in clear are still read.
    ArquivoConfig = home.file("sat.cfg");
    // Opening with WriteOnly truncates the file, so the protected values written earlier are gone
    // and just these two entries remain.
    QFile w(ArquivoConfig);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write("[SAT]\nSat_CodAtiv=antigo\nSat_EquipamentoSAT=x\n");
    w.close();
    EXPECT_EQ(sat.CodigoAtivacao().toStdString(), "antigo");
    try {
        sat.EquipamentoSAT();
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), "Arquivo de configuração " + ArquivoConfig + ", [sat] Sat_EquipamentoSAT: 'x' não é um valor inteiro válido");
    }

    // Secrets kept under another machine id are not handed on as empty: each read refuses, naming
    // the setting, and the log has it once.
    AppPaths::setDataDir(home.path());   // the other station's folder above gave it back to the default
    // Both secrets are stored again under the first serial, since the rewrite above dropped them.
    sat.SetCodigoAtivacao("codigo-desta-maquina");
    sat.Rede().Proxy().SetSenha("proxy-desta-maquina");
    SetSerialMaquinaOverride("OUTRA-MAQUINA");
    struct Segredo { const char *nome; std::function<QString()> ler; };
    const Segredo segredos[] = {
        {"sat/Sat_CodAtiv", [&] { return sat.CodigoAtivacao(); }},
        {"sat/Proxy_Senha", [&] { return sat.Rede().Proxy().Senha(); }},
    };
    for (const Segredo &g : segredos) {
        SCOPED_TRACE(g.nome);
        const QString texto = QStringLiteral("O valor de %1 não pôde ser lido nesta máquina e precisa ser informado novamente.")
                                  .arg(QString::fromLatin1(g.nome));
        // Both reads must throw, yet the log may hold the message once. The text includes the
        // setting's name, so the two settings are counted apart.
        for (int vez = 0; vez < 2; ++vez) {
            try {
                g.ler();
                ADD_FAILURE() << "an empty value passed for the stored one";
            } catch (const ESegredoIlegivel &e) {
                EXPECT_EQ(e.message(), texto);
            }
        }
        QFile log(ArquivoLogErro());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString conteudoLog = QString::fromUtf8(log.readAll());
        EXPECT_EQ(conteudoLog.count(texto), 1) << conteudoLog.toStdString();
    }
    SetSerialMaquinaOverride("MAQUINA-SAT");

    try {
        TConfigSATBlo::Create();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message().toStdString(), "Para obter um TConfiguracoes invoque o método GetIntance");
    }
    // sat refers into this instance, so nothing may use it past this call. The connection pointer
    // is cleared before db goes out of scope.
    TConfigSATBlo::DeleteInstance();
    SetConexaoDados(nullptr);
    ArquivoConfig.clear();
    ResetSerialMaquina();
}
