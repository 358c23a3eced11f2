/*
 * Checks the printer drivers from the factory down to the bytes on the port, in the cases where
 * something outside the job decides the result. Modem lines are replaced by a scripted object, so
 * DTR and DSR can be driven although a pseudo-terminal has none. Other tests use a made-up USB
 * tree, a device that refuses writes and a settings file that can't be written. The Epson image
 * test builds the expected command bytes by hand and needs no port. The fixture installs the
 * shared replacements before each test and removes them afterwards.
 */
#include "FakePosContext.h"
#include "PrinterFixture.h"
#include "StandinClient.h"
#include "printers/DarumaDLL.h"
#include "printers/FxDevice.h"
#include "printers/FxEscPosEpson.h"
#include "printers/FxPosPrinter.h"
#include "printers/MiniImpressoraFactory.h"

#include <QDir>
#include <QFileInfo>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace PrinterTest;

// Modem lines by script: DSR answers the n-th question (from 1) as `dsr` says.
struct TLinhasDeTeste : IFxLinhasModem {
    bool disponiveis = true;
    std::function<bool(int)> dsr = [](int) { return true; };
    // Keeps the whole history of SetDTR calls, so a list holding a single true means raised once
    // and not lowered since.
    QList<bool> dtr;
    // Counted up before the script is asked, which is why the first question has number 1.
    int perguntas = 0;
    bool Disponiveis() override { return disponiveis; }
    void SetDTR(bool ligado) override { dtr << ligado; }
    bool DSR() override { return dsr(++perguntas); }
};

class DriverPathsTest : public PrinterFixture {
protected:
    TLinhasDeTeste linhas;
    void SetUp() override
    {
        PrinterFixture::SetUp();
        // The device layer is handed a pointer to a member of this fixture, so TearDown has to
        // take it away before the object is gone.
        TFxDevice::setLinhasModem(&linhas);
    }
    void TearDown() override
    {
        TFxDevice::setLinhasModem(nullptr);
        // Reset here and not in the test itself, so that a test stopped by a failed ASSERT leaves
        // nothing behind.
        TFxDevice::setUSBSysfsRoot({});
        TFxDevice::setUSBTabela({});
        PrinterFixture::TearDown();
    }
};

// Drops, for its lifetime, the power to write whatever a file's mode says, so that a read-only
// file stays read-only for a test run as root.
class TSemIgnorarPermissoes {
public:
    TSemIgnorarPermissoes()
    {
        m_ok = syscall(SYS_capget, &m_cab, m_antes) == 0;
        if (!m_ok) return;
        // Version 3 of the capability interface uses two 32-bit words per set. CAP_DAC_OVERRIDE is
        // number 1, so it lives in the first word. The original words stay in m_antes for the
        // destructor.
        __user_cap_data_struct d[2] = {m_antes[0], m_antes[1]};
        // Clears the effective bit alone. The permitted one stays, which is what allows the
        // destructor to raise it again. Without root the bit is already clear and this changes
        // nothing.
        d[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_ok = syscall(SYS_capset, &m_cab, d) == 0;
    }
    ~TSemIgnorarPermissoes()
    {
        if (m_ok) syscall(SYS_capset, &m_cab, m_antes);
    }
    bool ok() const { return m_ok; }

private:
    // Process id 0 means the calling thread, so code running in other threads is not affected.
    __user_cap_header_struct m_cab{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_antes[2] = {};
    bool m_ok = false;
};

} // namespace

// The drivers that ask for DTR/DSR raise DTR when they open the port and send only while the
// printer holds DSR up; a printer that never does ends the job with a time-out.
TEST_F(DriverPathsTest, DtrDsrHandshakeOfTheSerialDrivers)
{
    const struct { const char *name; TImpressoras kind; } drivers[] = {
        {"epson", impEpsonPOS}, {"elgin", impElginPOS}, {"tanca", impTancaPOS}};
    for (const auto &drv : drivers) {
        SCOPED_TRACE(drv.name);
        TStandinPrinterProcess s(standinProgram(), "epson", "pty");
        ASSERT_TRUE(s.started()) << s.erro().toStdString();
        mini().SetFabricante(drv.kind);
        mini().SetPorta(s.porta());
        // Restores the counters and the DSR script that the previous driver's second half left
        // answering false.
        linhas = {};
        auto d = TMiniImpressoraFactory::GetAMiniImpressora();
        ASSERT_TRUE(d);
        // Checked before any text is printed: the factory has already opened the port by the time
        // it returns.
        EXPECT_EQ(linhas.dtr, QList<bool>{true});
        d->AddTexto("COM DSR", nullptr);
        EXPECT_TRUE(d->Imprimir(true));
        EXPECT_GE(linhas.perguntas, 1);
        s.sync();
        EXPECT_TRUE(s.textLines().join('\n').contains("COM DSR"));

        // DSR falls and stays down: nothing more is sent, the job ends on the program clock.
        const QByteArray antes = s.capture();
        linhas.dsr = [](int) { return false; };
        TFxPosPrinter *pos = d->GetFxPosPrinter();
        pos->Desativar();   // the port takes its write time-out when it opens
        pos->Device.TimeOutEscrita = 200;
        pos->Ativar();
        d->AddTexto("SEM DSR", nullptr);
        EXPECT_EQ(erroDe([&] { d->Imprimir(true); }), "Tempo esgotado aguardando a impressora na porta " + s.porta());
        s.sync();
        EXPECT_EQ(s.capture(), antes);
    }
}

TEST_F(DriverPathsTest, DsrIsAwaitedBeforeEachBlockAndAPortWithoutLinesSendsAtOnce)
{
    struct Caso {
        const char *name;
        bool disponiveis;
        std::function<bool(int)> dsr;
        bool tempoEsgotado;
        // enviados is the number of bytes that must have arrived, counting whole blocks sent
        // before a time-out.
        int enviados, perguntas;   // DSR questions; after a time-out, asked again until then
        QList<bool> dtr;
    };
    // The 600 bytes go out as blocks of 256, 256 and 88, hence three questions. In the first case
    // question 1 lets 256 bytes pass and the second block waits until the time-out. In the last
    // case DSR would answer false, so 600 bytes arriving shows it was not consulted.
    const Caso casos[] = {
        {"DSR up for the first block only", true, [](int n) { return n == 1; }, true, 256, 0, {true}},
        {"DSR up all along: one question per block of 256 bytes", true, [](int) { return true; }, false, 600, 3, {true}},
        {"no modem lines (a pseudo-terminal): nothing waited for", false, [](int) { return false; }, false, 600, 0, {}},
    };
    const QByteArray job(600, 'x');
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.name);
        TStandinPrinterProcess s(standinProgram(), "epson", "pty");
        ASSERT_TRUE(s.started()) << s.erro().toStdString();
        linhas = {};
        linhas.disponiveis = c.disponiveis;
        linhas.dsr = c.dsr;
        TFxDevice d;
        d.setPorta(s.porta());
        d.ParamsString = "BAUD=38400 HANDSHAKE=DTR/DSR";
        // Set before Ativar, because the port takes the value when it opens.
        d.TimeOutEscrita = 100;
        d.Ativar();
        EXPECT_EQ(erroDe([&] { d.EnviaString(job); }),
                  c.tempoEsgotado ? "Tempo esgotado aguardando a impressora na porta " + s.porta() : QString("<sem erro>"));
        d.Desativar();
        s.sync();
        EXPECT_EQ(s.capture(), QByteArray(c.enviados, 'x'));
        // After a time-out the count depends on how often DSR was polled. More than 2 means one
        // question for the first block, one for the second and at least one repeat.
        if (c.tempoEsgotado) EXPECT_GT(linhas.perguntas, 2);
        else EXPECT_EQ(linhas.perguntas, c.perguntas);
        EXPECT_EQ(linhas.dtr, c.dtr);
    }
}

// A USB printer known by its identification speaks the command set the table names, whatever
// the settings said.
TEST_F(DriverPathsTest, ActivationAdoptsTheCommandSetOfTheUsbIdentification)
{
    TStandinPrinterProcess s(standinProgram(), "bematech", "pty");
    ASSERT_TRUE(s.started()) << s.erro().toStdString();
    const QString root = home.file("sys");
    // The tree entry must carry the last part of the pseudo-terminal's path, which differs from
    // run to run, or the lookup would not find the device.
    const QString nome = QFileInfo(s.porta()).fileName();
    QDir().mkpath(root + "/devices/usb1/1-2/iface");
    writeFile(root + "/devices/usb1/1-2/idVendor", "0b1b\n");
    writeFile(root + "/devices/usb1/1-2/idProduct", "0007\n");
    QDir().mkpath(root + "/class/tty/" + nome);
    ASSERT_TRUE(QFile::link(root + "/devices/usb1/1-2/iface", root + "/class/tty/" + nome + "/device"));
    writeFile(home.file("usb.txt"), "# fabricante:produto tipo modelo\n0b1b:0007 recibo ppEscBematech\n");
    TFxDevice::setUSBSysfsRoot(root);
    TFxDevice::setUSBTabela(home.file("usb.txt"));
    TFxPosPrinter p;
    // Deliberately different from the table, so the Bematech model seen after Ativar can't come
    // from the settings.
    p.setModelo(ppEscPosEpson);
    p.setPorta(s.porta());
    p.Ativar();
    EXPECT_TRUE(p.Ativo());
    EXPECT_EQ(p.Modelo(), ppEscBematech);
    EXPECT_EQ(p.PosPrinter()->ModeloStr, "EscBematech");
    p.Imprimir("<n>USB</n>\n");
    p.Desativar();
    s.sync();
    // Stays false when the line is missing altogether, so the final check covers both arrival and
    // bold.
    bool negrito = false;
    for (const QJsonObject &l : s.events("line"))
        if (l.value("text").toString().trimmed() == "USB") negrito = l.value("bold").toBool();
    EXPECT_TRUE(negrito);
}

TEST(EpsonImage, GraphicsBufferSizesAndBands)
{
    TFakePosContext ctx;
    TFxEscPosEpson e(&ctx);
    // Low byte first: 70010 is 0x1117A and becomes 7A 11 01 00 in the four-byte form.
    auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    auto le32 = [&](int v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    const QByteArray imprime = hx("1D 28 4C 02 00 30 32");
    // The buffer block is 10 bytes and the raster: up to 65535 bytes a two-byte size, above a four-byte one.
    struct Caso { int largura, altura; QByteArray cabecalho; };
    // The sizes sit around the limit. 200 dots are 25 bytes a row, times 2621 is 65525, plus 10
    // gives 65535, the last that fits two bytes. 16 by 32763 dots gives 65526 plus 10, one too
    // many, and needs the four-byte form.
    const Caso casos[] = {
        {200, 2621, hx("1D 28 4C") + le16(65535)},
        {16, 32763, hx("1D 38 4C") + le32(65536)},
        {800, 700, hx("1D 38 4C") + le32(70010)},
    };
    ctx.logo.KeyCode2 = 32;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.altura);
        const QByteArray raster((c.largura + 7) / 8 * c.altura, char(0x5A));
        const QByteArray r = e.ComandoImprimirImagemRasterStr(raster, c.largura, c.altura);
        EXPECT_EQ(toHex(r.left(c.cabecalho.size())), toHex(c.cabecalho));
        EXPECT_EQ(toHex(r.mid(c.cabecalho.size(), 10)), toHex(hx("30 70 30 01 01 31") + le16(c.largura) + le16(c.altura)));
        EXPECT_EQ(r.mid(c.cabecalho.size() + 10, raster.size()), raster);
        // With start, middle and end checked, the exact length rules out extra bytes between them.
        EXPECT_EQ(r.size(), c.cabecalho.size() + 10 + raster.size() + imprime.size());
        EXPECT_TRUE(r.endsWith(imprime));
    }
    // KeyCode2 0: bands 24 dots high, the last one short, each column three bytes, top dot first.
    ctx.logo.KeyCode2 = 0;
    // Ten dots need two bytes per row, and 30 rows make one full band of 24 and one of 6, still
    // sent as three bytes per column.
    const int w = 10, h = 30, bpl = 2;
    QByteArray raster(bpl * h, '\0');
    // Sets one dot in the row-wise raster, leftmost dot in the highest bit. Dot (9, 23) lands in
    // byte 47 as 0x40.
    auto ponto = [&](int x, int y) { raster[y * bpl + x / 8] = char(quint8(raster[y * bpl + x / 8]) | (0x80 >> (x % 8))); };
    ponto(0, 0);
    ponto(9, 23);
    ponto(0, 24);
    ponto(1, 29);
    QByteArray banda1(w * 3, '\0'), banda2(w * 3, '\0');
    banda1[0] = char(0x80);          // x 0, dot 0
    banda1[9 * 3 + 2] = char(0x01);  // x 9, dot 23
    banda2[0] = char(0x80);          // x 0, dot 24
    // Row 29 is dot 5 of the second band, so the bit is 0x80 shifted right by 5.
    banda2[1 * 3] = char(0x04);      // x 1, dot 29
    // The line spacing is changed once before the first band and set back to the default after the
    // last; each band carries its own column count and line feed.
    const QByteArray esperado = hx("1B 33 10") + hx("1B 2A 21") + le16(w) + banda1 + hx("0A") + hx("1B 2A 21") + le16(w) +
                                banda2 + hx("0A") + hx("1B 32");
    EXPECT_EQ(toHex(e.ComandoImprimirImagemRasterStr(raster, w, h)), toHex(esperado));
}

TEST_F(DriverPathsTest, DrawerErrorsAreWrapped)
{
    // /dev/full takes the port open and refuses every byte, even for root.
    mini().SetFabricante(impEpsonPOS);
    mini().SetPorta("FILE:/dev/full");
    auto d = TMiniImpressoraFactory::GetAMiniImpressora();
    ASSERT_TRUE(d);
    const QString e = erroDe([&] { d->AbrirGaveta(); });
    EXPECT_TRUE(e.startsWith("PosPrinter: Erro em AbrirGaveta\r")) << e.toStdString();
    // The wrapping must keep the cause: the failing port is still named in the outer message.
    EXPECT_TRUE(e.contains("FILE:/dev/full")) << e.toStdString();
}

TEST_F(DriverPathsTest, ReadOnlyDarumaSettingsFileIsReportedAndKept)
{
    instalar("DarumaFrameWork", "libDarumaFrameWork.so");
    // The file names another port than the one chosen below, so the factory has to rewrite it and
    // meets the read-only mode.
    xmlDaruma("COM1");
    const QString xml = home.file("DarumaFrameWork.xml");
    const QByteArray antes = readFile(xml);
    ASSERT_TRUE(QFile::setPermissions(xml, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    mini().SetFabricante(impDarumaDLL);
    mini().SetPorta("192.168.0.50");
    // Created after the file has been prepared. Run as root without it, the write would succeed
    // despite the mode and no error would appear.
    TSemIgnorarPermissoes semRoot;
    ASSERT_TRUE(semRoot.ok());
    EXPECT_EQ(erroDe([] { TMiniImpressoraFactory::GetAMiniImpressora(); }),
              "TMiniImpressoraFactory.GetAMiniImpressora: Não foi possível gravar o arquivo " + xml);
    EXPECT_EQ(readFile(xml), antes);
}
