/*
 * Checks the helpers that depend on the system around the program: the machine id, version data,
 * the error log, file search, digests and Base64. The id tests write a small tree of disk files in
 * a temporary folder, point the reader at it and compare the id worked out from it. The paths, the
 * cached id and the installed clock are shared state that outlives a test, so the tests put them
 * back when they end.
 */
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ErrorLog.h"
#include "core/FileUtils.h"
#include "core/MachineId.h"
#include "core/VersionInfo.h"
#include "support/ScriptedUser.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Makes the missing parent folders first, so a deep path can be given at once, and replaces
// earlier contents. The assertion returns from this helper only, so the calling test goes on after
// a failure.
void escrever(const QString &path, const QByteArray &conteudo)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

// Splits at CRLF, so a log written with bare line feeds would come back as one line and fail the
// comparison. A file that cannot be opened gives an empty list.
QStringList linhas(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// A fake /sys and /run/udev tree with the given disks.
struct FakeSys {
    QTemporaryDir dir;
    FakeSys()
    {
        THDDSerial::setSysRoot(dir.path() + "/sys");
        THDDSerial::setUdevRoot(dir.path() + "/udev");
        THDDSerial::setMachineIdFile(dir.path() + "/machine-id");
        // An id cached from another tree would otherwise be returned for this one.
        ResetSerialMaquina();
    }
    ~FakeSys()
    {
        // Runs before the member dir is destroyed, so no path is left pointing into a removed
        // folder.
        THDDSerial::setSysRoot({});
        THDDSerial::setUdevRoot({});
        THDDSerial::setMachineIdFile({});
        ResetSerialMaquina();
    }
    // dev is the major:minor number, which also names the udev record: 8:0 is kept in
    // udev/data/b8:0. A null serial leaves its file out, which makes a disk that reports none.
    void disco(const QString &nome, const QString &dev, const QByteArray &serialSys, const QByteArray &serialUdev = {})
    {
        escrever(dir.path() + "/sys/block/" + nome + "/dev", dev.toUtf8() + "\n");
        if (!serialSys.isNull()) escrever(dir.path() + "/sys/block/" + nome + "/device/serial", serialSys);
        if (!serialUdev.isNull())
            escrever(dir.path() + "/udev/data/b" + dev, "S:disk/by-id/x\nE:ID_SERIAL_SHORT=" + serialUdev + "\nE:ID_BUS=ata\n");
    }
};
}

TEST(MachineId, FirstPhysicalDiskSerialNormalised)
{
    FakeSys fs;
    fs.disco("loop0", "7:0", "LOOPSERIAL");
    fs.disco("dm-0", "253:0", "DMSERIAL");
    // Written before sda, so the expected order must come from the names and not from the order of
    // creation.
    fs.disco("sdb", "8:16", "SEGUNDO");
    // Normalising drops the spaces inside as well as at the ends, and the line feed, and turns the
    // letters to capitals.
    fs.disco("sda", "8:0", " wd-wcc4 e1234567\n");
    // Present but not used, because a disk with a serial comes first.
    escrever(fs.dir.path() + "/machine-id", "abc123\n");
    // loop0 and dm-0 have serials too, but they are not physical disks and must not be listed.
    EXPECT_EQ(THDDSerial::discos(), (QStringList{"sda", "sdb"}));
    EXPECT_EQ(GetSerialMaquina().toStdString(), "WD-WCC4E1234567");
    // Cached: a change on disk is not seen until the cache is reset.
    escrever(fs.dir.path() + "/sys/block/sda/device/serial", "outro");
    EXPECT_EQ(GetSerialMaquina().toStdString(), "WD-WCC4E1234567");

    THDDSerial hdd;
    // Driver is an index from 0 into the list of disks, so 1 is sdb. An index past the end gives
    // an empty serial and no error.
    hdd.Driver = 1;
    EXPECT_EQ(hdd.Serial().toStdString(), "SEGUNDO");
    hdd.Driver = 5;
    EXPECT_EQ(hdd.Serial().toStdString(), "");
}

TEST(MachineId, UdevSerialFirstAndMachineIdFallback)
{
    {
        FakeSys fs;
        // Both sources have a serial. The one in the udev record must win, and it is normalised
        // the same way.
        fs.disco("nvme0n1", "259:0", "sysfs", "s4ev nj0");
        EXPECT_EQ(GetSerialMaquina().toStdString(), "S4EVNJ0");
    }
    {
        FakeSys fs;
        fs.disco("vda", "252:0", QByteArray());   // a disk without serial
        escrever(fs.dir.path() + "/machine-id", "0f1e2d3c4b5a69788796a5b4c3d2e1f0\n");
        EXPECT_EQ(GetSerialMaquina().toStdString(), "0F1E2D3C4B5A69788796A5B4C3D2E1F0");
    }
    {
        FakeSys fs;   // nothing at all: empty, and not cached
        EXPECT_EQ(GetSerialMaquina().toStdString(), "");
        escrever(fs.dir.path() + "/machine-id", "later\n");
        EXPECT_EQ(GetSerialMaquina().toStdString(), "LATER");
    }
}

// The id must not follow a disk that can be taken away: a stick's serial would change it, and the
// secrets kept under it would no longer open.
TEST(MachineId, OnlyTheFirstFixedDiskGivesTheId)
{
    struct Case {
        const char *nome;
        // Fills the empty tree with the disks of the case.
        std::function<void(FakeSys &)> montar;
        const char *id;
    };
    // Skipping and stopping are different rules. A removable or USB disk is passed over, but the
    // search ends at the first fixed disk. If that one has no serial, the id comes from the
    // machine-id file and not from the next disk, so the last case gives ABC123 and not SEGUNDO.
    const Case cases[] = {
        {"removível antes do disco fixo",
         [](FakeSys &fs) {
             fs.disco("sda", "8:0", "PENDRIVE");
             escrever(fs.dir.path() + "/sys/block/sda/removable", "1\n");
             fs.disco("sdb", "8:16", "DISCOFIXO");
             escrever(fs.dir.path() + "/sys/block/sdb/removable", "0\n");
         },
         "DISCOFIXO"},
        {"disco USB que não se diz removível",
         [](FakeSys &fs) {
             // As sysfs links it: block/sda -> ../devices/.../usb1/.../block/sda
             const QString real = fs.dir.path() + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/block/sda";
             escrever(real + "/dev", "8:0\n");
             escrever(real + "/device/serial", "EXTERNO");
             // The disk says it is not removable, so the usb1 in the path behind the link is what
             // marks it as external. The link has to be resolved to see it.
             escrever(real + "/removable", "0\n");
             QDir().mkpath(fs.dir.path() + "/sys/block");
             ASSERT_TRUE(QFile::link(real, fs.dir.path() + "/sys/block/sda"));
             fs.disco("sdb", "8:16", "INTERNO");
         },
         "INTERNO"},
        {"disco principal sem serial e um pendrive",
         [](FakeSys &fs) {
             fs.disco("sda", "8:0", QByteArray());
             fs.disco("sdb", "8:16", "PENDRIVE");
             escrever(fs.dir.path() + "/sys/block/sdb/removable", "1\n");
             escrever(fs.dir.path() + "/machine-id", "abc123\n");
         },
         "ABC123"},
        {"disco principal sem serial e outro disco fixo",
         [](FakeSys &fs) {
             fs.disco("nvme0n1", "259:0", QByteArray());
             fs.disco("sdb", "8:16", "SEGUNDO");
             escrever(fs.dir.path() + "/machine-id", "abc123\n");
         },
         "ABC123"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        // Made anew in each turn, so every case starts with an empty tree and no cached id.
        FakeSys fs;
        c.montar(fs);
        EXPECT_EQ(GetSerialMaquina().toStdString(), c.id);
    }
}

TEST(MachineId, SystemNameFromOsRelease)
{
    QTemporaryDir d;
    escrever(d.path() + "/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    THDDSerial::setOsReleaseFile(d.path() + "/os-release");
    THDDSerial hdd;
    // PRETTY_NAME is taken, not NAME, and its quotes are dropped.
    EXPECT_EQ(hdd.Windows().toStdString(), "Debian GNU/Linux 12 (bookworm)");
    THDDSerial::setOsReleaseFile(d.path() + "/nao-existe");
    EXPECT_EQ(hdd.Windows().toStdString(), "");
    THDDSerial::setOsReleaseFile({});
    EXPECT_FALSE(hdd.Arquitetura().isEmpty());
}

TEST(VersionInfo, OwnFileOnlyAndComparison)
{
    const QString exe = QCoreApplication::applicationFilePath();
    // The test program carries version data of its own. Another file such as /bin/sh, an empty
    // path or an unknown key gives an empty text, not an error.
    EXPECT_FALSE(GetFileVersion(exe).isEmpty());
    EXPECT_EQ(GetVersionCOD(exe).toStdString(), "QXRT5");
    EXPECT_EQ(GetVersionInfoValue("NaoExiste", exe).toStdString(), "");
    EXPECT_EQ(GetFileVersion("/bin/sh").toStdString(), "");
    EXPECT_EQ(GetFileVersion("").toStdString(), "");

    // r is 0 for equal, 1 when a is newer and 2 when b is.
    struct Caso { const char *a, *b; int r; };
    // Parts compare as numbers: 17 is above 9, though as text it would sort before it.
    const Caso casos[] = {
        {"5.0.4.17", "5.0.4.9", 1}, {"5.0.1.10", "5.0.4.15", 2}, {"5.0.4.17", "5.0.4.17", 0},
        {"5.0.4.17", "5.0.4.017", 2},   // differ as text, equal as numbers
        {"6", "5.9.9.9", 1},            {"5.0.4.1.9", "5.0.4.1.2", 0},   // a fifth part is ignored
    };
    for (const Caso &c : casos) EXPECT_EQ(CompararVersao(c.a, c.b), c.r) << c.a << " " << c.b;
    EXPECT_THROW(CompararVersao("5.0.4", "5.0.4.1"), EMavoError);
    EXPECT_THROW(CompararVersao("5.0.x", "5.0.1"), EMavoError);
}

TEST(ErrorLog, AppendsPerDayAndShowsOneCausePerLine)
{
    TTestHome home;
    // The last day of a month, so the next day changes the month in the file name as well.
    TManualClock clock(QDateTime(QDate(2024, 5, 31), QTime(8, 1, 2)));
    Clock::install(&clock);
    const QString dia1 = home.path() + "/Log/ErrosMavo PDV 5.0 2024_05_31.txt";
    GravarLogErro("primeiro", false);
    // The step is in milliseconds, so the second entry gets 08:01:03.
    clock.advance(1000);
    GravarLogErro("segundo", false);
    EXPECT_EQ(ArquivoLogErro().toStdString(), dia1.toStdString());
    EXPECT_EQ(linhas(dia1), (QStringList{"08:01:02  primeiro", "08:01:03  segundo"}));

    clock.set(QDateTime(QDate(2024, 6, 1), QTime(0, 0, 5)));
    {
        TScriptedUser user;
        // In the box each colon between causes is followed by a carriage return, while the log
        // keeps the message on one line.
        user.expectMessage("TVenda.Gravar:\r TContas.Lancar:\r falhou");
        GravarLogErro("TVenda.Gravar: TContas.Lancar: falhou", true);
        ASSERT_FALSE(user.seen().isEmpty());
        EXPECT_EQ(user.seen().first().caption.toStdString(), "");
        EXPECT_EQ(user.seen().first().flags, 48);
    }
    EXPECT_EQ(linhas(home.path() + "/Log/ErrosMavo PDV 5.0 2024_06_01.txt"),
              (QStringList{"00:00:05  TVenda.Gravar: TContas.Lancar: falhou"}));
    // The new day opened a file of its own and left this one with its two entries.
    EXPECT_EQ(linhas(dia1).size(), 2);

    // A log that cannot be written: the box still shows, then the error is raised.
    QFile::remove(home.path() + "/Log/ErrosMavo PDV 5.0 2024_06_01.txt");
    QDir().mkpath(home.path() + "/Log/ErrosMavo PDV 5.0 2024_06_01.txt");   // a folder in the file's place
    {
        TScriptedUser user;
        user.expectMessage("perdido");
        EXPECT_THROW(GravarLogErro("perdido", true), EMavoError);
        EXPECT_TRUE(user.allConsumed());
    }
    // Takes out the local clock before it is destroyed.
    Clock::install(nullptr);
}

TEST(FileUtils, DigestSearchAndBase64)
{
    QTemporaryDir d;
    escrever(d.path() + "/abc.txt", "abc");
    // The known MD5 of abc. An empty file has a digest of its own, while a missing file is an
    // error.
    EXPECT_EQ(MD5Arquivo(d.path() + "/abc.txt").toStdString(), "900150983cd24fb0d6963f7d28e17f72");
    escrever(d.path() + "/vazio.txt", "");
    EXPECT_EQ(MD5Arquivo(d.path() + "/vazio.txt").toStdString(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_THROW(MD5Arquivo(d.path() + "/nao.txt"), EMavoError);

    escrever(d.path() + "/a/mysqldump", "1");
    escrever(d.path() + "/b/c/mysqldump", "2");
    escrever(d.path() + "/b/outro", "3");
    // A linked folder that points back up would loop; it is never entered.
    QFile::link(d.path(), d.path() + "/b/volta");
    // The folders a and b/c both hold a match and the one under b/c must be returned, so the
    // search may not simply stop at the first in name order.
    EXPECT_EQ(BuscarArquivo(d.path(), "mysqldump", true).toStdString(), (d.path() + "/b/c/mysqldump").toStdString());
    // Without the subfolder search only the given folder is looked at, and it holds no such file
    // itself.
    EXPECT_EQ(BuscarArquivo(d.path(), "mysqldump", false).toStdString(), "");
    EXPECT_EQ(BuscarArquivo(d.path() + "/a", "mysqldump", false).toStdString(), (d.path() + "/a/mysqldump").toStdString());
    // The name must match in case as well.
    EXPECT_EQ(BuscarArquivo(d.path(), "MYSQLDUMP", true).toStdString(), "");

    auto s = Base64ToStream("aGVsbG8=");
    ASSERT_TRUE(s);
    // The stream is handed over at its start, so a caller can read it without seeking.
    EXPECT_EQ(s->pos(), 0);
    EXPECT_EQ(s->readAll(), QByteArray("hello"));
    // Line breaks inside the data are accepted, as long Base64 text is often wrapped.
    auto quebrado = Base64ToStream("aGVs\r\nbG8=");
    ASSERT_TRUE(quebrado);
    EXPECT_EQ(quebrado->readAll(), QByteArray("hello"));
    EXPECT_FALSE(Base64ToStream("não é base64!"));
    // Qt's default decoding skips foreign characters, so this would quietly decode as hello. A
    // null result is wanted instead.
    EXPECT_FALSE(Base64ToStream("aGV*bG8="));
    LiberarMemoria();
}
