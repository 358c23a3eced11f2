#include "core/ClassErrors.h"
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

// The file holds the database password and the key of the kept secrets: a damaged one is refused,
// naming the file and where it breaks, on every read, rather than read as empty or shorter values.
TEST(InstallSettings, ADamagedFileIsRefusedNamingTheKey)
{
    TTestHome home;
    const QString arquivo = home.file("instalacao.ini");
    const QString o = QStringLiteral("O arquivo ") + arquivo;
    struct Caso { const char *nome; QByteArray conteudo; QString erro; };
    const Caso casos[] = {
        {"binário", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\x10\x00", 12), o + " não é um arquivo de texto (byte 0x02 na linha 1)."},
        {"senha cortada sem fim de linha", "[Instalacao]\r\nChaveSegredos=k9\r\nSenhaBanco=S3nh@Forte",
         o + " está incompleto (cortado sem fim de linha em [Instalacao] SenhaBanco)."},
        {"cortada num caractere", "[Instalacao]\nSenhaBanco=S3nh@Fort\xc3", o + " está incompleto (cortado no meio de um caractere em [Instalacao] SenhaBanco)."},
        {"byte solto", "[Instalacao]\nEmailRemetente=jo\xc3\xa3o@loja.com\nSenhaBanco=S3nh\xe9\n",
         o + " tem um caractere inválido (byte 0xE9 em [Instalacao] SenhaBanco)."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        InstallSettings::reset();
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.conteudo);
        f.close();
        for (int vez = 0; vez < 2; ++vez) {
            try {
                const QString lido = InstallSettings::senhaBanco();
                ADD_FAILURE() << "read as " << lido.toStdString();
            } catch (const EMavoError &e) {
                EXPECT_EQ(e.message(), c.erro);
            }
        }
    }
    // An older installation's file in the Windows code page is still read.
    InstallSettings::reset();
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Instalacao]\nSenhaBanco=S3nh@Forte!\nEmailRemetente=jo\xe3o@loja.com\n");
    f.close();
    EXPECT_EQ(InstallSettings::senhaBanco(), QStringLiteral("S3nh@Forte!"));
    EXPECT_EQ(InstallSettings::emailRemetente(), QStringLiteral("jo\u00e3o@loja.com"));
    // That code page is Windows-1252: 0x80-0x9F are its euro sign, quotes and dashes.
    InstallSettings::reset();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Instalacao]\nSenhaBanco=\x80\x93\x94\x96\xe9\n");
    f.close();
    EXPECT_EQ(InstallSettings::senhaBanco(), QStringLiteral("\u20ac\u201c\u201d\u2013\u00e9"));
    InstallSettings::reset();
}

TEST(DataModule, FileDialogs)
{
    TDM1 &dm = TDM1::GetInstance();
    EXPECT_EQ(dm.SaveDialog.Title.toStdString(), "Backup do Banco de dados");
    EXPECT_EQ(dm.SaveDialog.FileName.toStdString(), "sql.sql");
    EXPECT_EQ(dm.OpenDialog.Filter.toStdString(), "Restore|*.sql");
    EXPECT_EQ(dm.TimerReconect().interval(), 10000);
    EXPECT_TRUE(dm.TimerReconect().isActive());
    TDM1::DeleteInstance();
}
