#include "core/DataModule.h"
#include "core/InstallSettings.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(InstallSettings, ReadOnceFromTheFileBesideTheProgram)
{
    TTestHome home;
    InstallSettings::reset();
    EXPECT_EQ(InstallSettings::senhaBanco().toStdString(), "");   // no file: every value empty
    InstallSettings::reset();
    QFile f(home.file("instalacao.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Outra]\nSenhaBanco=errada\n[Instalacao]\r\nSenhaBanco= s3nha \r\nWhatsAppSuporte=5511999990000\n; URLIBPTax=comentada\n");
    f.close();
    EXPECT_EQ(InstallSettings::senhaBanco().toStdString(), "s3nha");
    EXPECT_EQ(InstallSettings::whatsAppSuporte().toStdString(), "5511999990000");
    EXPECT_EQ(InstallSettings::urlIBPTax().toStdString(), "");
    EXPECT_EQ(InstallSettings::value("senhabanco").toStdString(), "s3nha");
    // Read once: a later change of the file is not seen during the run.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Instalacao]\nSenhaBanco=outra\n");
    f.close();
    EXPECT_EQ(InstallSettings::senhaBanco().toStdString(), "s3nha");
    // The data module's defaults for a new configuration file take the password from here.
    const TConexao::Params p = TDM1::ParametrosPadrao();
    EXPECT_EQ(p.host.toStdString(), "localhost");
    EXPECT_EQ(p.port, 3306);
    EXPECT_EQ(p.database.toStdString(), "mavoserv3");
    EXPECT_EQ(p.password.toStdString(), "s3nha");
    InstallSettings::reset();
}

TEST(DataModule, CardBrandPicturesAndFileDialogs)
{
    TDM1 &dm = TDM1::GetInstance();
    EXPECT_EQ(dm.Bandeira("visa").size(), QSize(60, 40));
    EXPECT_EQ(dm.Bandeira("Desconhecida").size(), QSize(60, 40));
    EXPECT_NE(dm.Bandeira("VISA").toImage(), dm.Bandeira("MASTERCARD").toImage());
    EXPECT_EQ(dm.SaveDialog.Title.toStdString(), "Backup do Banco de dados");
    EXPECT_EQ(dm.SaveDialog.FileName.toStdString(), "sql.sql");
    EXPECT_EQ(dm.OpenDialog.Filter.toStdString(), "Restore|*.sql");
    EXPECT_EQ(dm.TimerReconect().interval(), 10000);
    EXPECT_TRUE(dm.TimerReconect().isActive());
    TDM1::DeleteInstance();
}
