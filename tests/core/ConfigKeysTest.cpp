/*
 * Checks that configuration keys read through Ler take their value from the installation's ini
 * file or a default, and from the settings table once SetConfig has written there.
 */
#include "core/ConfigKeys.h"
#include "core/ConfigTable.h"
#include "core/InstallSettings.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(ConfigKeys, DefaultsAndInstallationValues)
{
    TTestHome home;
    // Settings loaded earlier in the process are dropped, so the ini written below is the one
    // read.
    InstallSettings::reset();
    QFile f(home.file("instalacao.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Instalacao]\nURLAtualizacao=https://atualiza.exemplo/api\nEmailRemetente=naoresponda@exemplo.com\n");
    f.close();
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    EXPECT_EQ(ConfigChaves::UrlAtualizacao.Ler(c).toString().toStdString(), "https://atualiza.exemplo/api");
    EXPECT_EQ(ConfigChaves::EmailRemetente.Ler(c).toString().toStdString(), "naoresponda@exemplo.com");
    EXPECT_EQ(ConfigChaves::IBPTaxURL.Ler(c).toString().toStdString(), "");
    EXPECT_EQ(ConfigChaves::PortaEmail.Ler(c).toString().toStdString(), "587");
    EXPECT_EQ(ConfigChaves::NFCeCfop.Ler(c).toString().toStdString(), "5102");
    EXPECT_EQ(ConfigChaves::IBPTaxSemestre.Ler(c).toString().toStdString(), "-1");
    // Written without a commit, yet the same connection reads it back in place of the default -1.
    SetConfig("infogeral", "ibptaxsemestre", 1, c, false);
    EXPECT_EQ(ConfigChaves::IBPTaxSemestre.Ler(c).toString().toStdString(), "1");
    EXPECT_EQ(ConfigChaves::VersaoAtual().Ler(c).toString().toStdString(), "");
    // Keeps this ini's values from reaching later tests.
    InstallSettings::reset();
}
