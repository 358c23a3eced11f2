#include "FakePosContext.h"
#include "PrinterTestSupport.h"
#include "StandinClient.h"
#include "core/Clock.h"
#include "core/DeviceWait.h"
#include "printers/FxDevice.h"
#include "printers/FxPosPrinter.h"
#include "printers/FxEscPosHookElginDLL.h"
#include "printers/FxEscPosHookEpsonDLL.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace PrinterTest;

// A manual clock for the test's lifetime.
struct ClockScope {
    // As a member, the clock exists before the constructor installs it and until after the
    // destructor has removed it, so the global pointer does not outlive it.
    TManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(10, 0))};
    ClockScope() { Clock::install(&clock); }
    ~ClockScope() { Clock::install(nullptr); }
};

// Runs f and returns the message of the EMavoError it throws, or an empty string when it throws
// nothing. Other exception types pass through and fail the test.
QString erroDeDevice(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EMavoError &e) {
        return e.message();
    }
    return {};
}

TEST(Device, BytesReachTheStandinAndAnswersComeBack)
{
    ClockScope clock;
    struct Row { const char *name; QString modo; QString prefixo; };
    const std::vector<Row> rows = {
        {"tcp", "tcp", ""},
        {"serial pty", "pty", ""},
        {"device file", "pty", "USB:"},
    };
    // The cut command ends in a zero byte, so its length must be given; built from a plain C
    // string it would lose that byte.
    const QByteArray job = QByteArray("\x1B\x40Linha 1\nLinha 2\n", 17) + QByteArray("\x1D\x56\x00", 3);
    for (const Row &r : rows) {
        TStandinPrinterProcess p(standinProgram(), "epson", r.modo, {"--model", "TM-T20"});
        ASSERT_TRUE(p.started()) << r.name << p.erro().toStdString();
        TFxDevice d;
        d.setPorta(r.prefixo + p.porta());
        d.ParamsString = "BAUD=38400 HANDSHAKE=DTR/DSR";
        d.Ativar();
        EXPECT_TRUE(d.PodeLer()) << r.name;
        d.EnviaString(job);
        // Drops anything already received, so that the next read can't take old bytes for the
        // model name.
        d.LimpaBufferEntrada();
        d.EnviaString(QByteArray("\x1D\x49\x43", 3));
        // The reply ends at a zero byte, which LeAte uses as its stop and leaves out of the
        // result.
        EXPECT_EQ(d.LeAte('\0', 2000), QByteArray("TM-T20")) << r.name;
        d.EnviaString(QByteArray("\x10\x04\x01", 3));
        // 0x16 has bits 1, 2 and 4 set; bit 3, which marks an offline printer, is clear.
        EXPECT_EQ(d.LeString(2000, 1).toHex(), QByteArray("16")) << r.name;
        d.Desativar();
        p.sync();
        EXPECT_TRUE(p.capture().startsWith(job)) << r.name;
        const auto linhas = p.events("line");
        ASSERT_EQ(linhas.size(), 2) << r.name;
        EXPECT_EQ(linhas[1].value("text").toString(), "Linha 2");
        EXPECT_EQ(p.events("cut").size(), 1) << r.name;
    }
}

TEST(Device, CaptureFileIsWriteOnlyAndAppends)
{
    TTestHome home;
    // The file already holds text before the port opens, so the final comparison shows that
    // opening it does not truncate.
    const QString arq = home.file("cupom.prn");
    writeFile(arq, "antes|");
    TFxDevice d;
    d.setPorta("FILE:" + arq);
    EXPECT_EQ(d.TipoPorta(), ptArquivo);
    EXPECT_FALSE(d.PodeLer());
    d.Ativar();
    d.EnviaString("abc\x1B\x40");
    // A capture file has nobody to answer, so a read gives an empty result and no error.
    EXPECT_TRUE(d.LeString(500, 1).isEmpty());
    d.Desativar();
    EXPECT_EQ(readFile(arq), QByteArray("antes|abc\x1B\x40"));
}

TEST(Device, UnansweredQuestionComesBackEmptyOnTheInjectedClock)
{
    ClockScope clock;
    TStandinPrinterProcess p(standinProgram(), "epson", "tcp", {"--state", "silent"});
    ASSERT_TRUE(p.started());
    TFxDevice d;
    d.setPorta(p.porta());
    d.Ativar();
    d.EnviaString(QByteArray("\x10\x04\x01", 3));
    // Time is taken from the manual clock. The wait itself has to move it, so an increase of at
    // least 500 shows that the whole time-out was used up there.
    const qint64 antes = clock.clock.elapsedMs();
    EXPECT_TRUE(d.LeString(500, 1).isEmpty());
    EXPECT_GE(clock.clock.elapsedMs() - antes, 500);
    EXPECT_TRUE(d.LeAte('\0', 300).isEmpty());
}

TEST(Device, PortErrorsNameThePort)
{
    ClockScope clock;
    TTestHome home;
    quint16 livre;
    {
        TStandinPrinterProcess p(standinProgram(), "epson");
        ASSERT_TRUE(p.started());
        // The port name has the form TCP:host:number, so field 2, counting from 0, is the number.
        livre = quint16(p.porta().section(':', 2).toInt());
        ASSERT_TRUE(p.comando("refuse"));
        TFxDevice d;
        d.setPorta(p.porta());
        EXPECT_EQ(erroDeDevice([&] { d.Ativar(); }), "Não foi possível abrir a porta " + p.porta() + ": conexão recusada");
    }
    // Although named inicio, this is the complete message: it is compared for equality. Each row
    // fails for a different reason, and the port is quoted as it was given, prefix included.
    struct Row { QString porta; QString inicio; };
    const std::vector<Row> rows = {
        {"COM0", "Não foi possível abrir a porta COM0: nome de porta desconhecido"},
        {"FILE:" + home.file("nao/existe/cupom.prn"),
         "Não foi possível abrir a porta FILE:" + home.file("nao/existe/cupom.prn") + ": não foi possível criar o arquivo"},
        {"USB:" + home.file("lp9"), "Não foi possível abrir a porta USB:" + home.file("lp9") + ": dispositivo ou arquivo não encontrado"},
        {home.file("ttyNada").prepend("SERIAL:"), "Não foi possível abrir a porta SERIAL:" + home.file("ttyNada") + ": dispositivo não encontrado"},
        {"TCP:127.0.0.1:99999", "Não foi possível abrir a porta TCP:127.0.0.1:99999: porta de rede inválida"},
    };
    for (const Row &r : rows) {
        TFxDevice d;
        d.setPorta(r.porta);
        EXPECT_EQ(erroDeDevice([&] { d.Ativar(); }).toStdString(), r.inicio.toStdString()) << r.porta.toStdString();
    }
    // Sending without Ativar to a port that nobody serves must raise an error. Just its presence
    // is checked, not its text.
    TFxDevice fechado;
    fechado.setPorta("TCP:127.0.0.1:" + QString::number(livre));
    EXPECT_FALSE(erroDeDevice([&] { fechado.EnviaString("x"); }).isEmpty());
}

TEST(Device, PortNamesAndKinds)
{
    // COM and LPT numbers count from 1 and device files from 0, so com10 gives ttyS9 and LPT2
    // gives lp1. COM0 would fall below the first device and has no kind. A bare address has none
    // either: TCP needs its prefix. Ports without a file, such as TCP and DLL, give an empty path.
    struct Row { const char *porta; TFxPortaTipo tipo; const char *caminho; };
    const std::vector<Row> rows = {
        {"COM1", ptSerial, "/dev/ttyS0"},    {"com10", ptSerial, "/dev/ttyS9"},
        {"/dev/ttyUSB0", ptSerial, "/dev/ttyUSB0"}, {"TCP:10.0.0.5", ptTCP, ""},
        {"USB", ptUSB, "/dev/usb/lp0"},      {"LPT2", ptParalela, "/dev/lp1"},
        {"FILE:/tmp/x", ptArquivo, "/tmp/x"}, {"DLL:ELGIN", ptHook, ""},
        {"COM0", ptNenhuma, ""},             {"192.168.0.50", ptNenhuma, ""},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(TFxDevice::TipoDaPorta(r.porta), r.tipo) << r.porta;
        EXPECT_EQ(TFxDevice::CaminhoDaPorta(r.porta), QString(r.caminho)) << r.porta;
    }
}

TEST(Device, UsbIdentificationFromSysfs)
{
    TTestHome home;
    const QString root = home.file("sys");
    // Builds the part of sysfs that the lookup walks. class/tty/ttyACM0/device links to
    // devices/usb1/ttyACM0/iface, and the vendor and product files sit one level above that
    // target, so the link has to be followed before going up. The values end in a line feed, as
    // the kernel writes them.
    auto dispositivo = [&](const QString &classe, const QString &nome, const QString &vid, const QString &pid) {
        const QString dev = root + "/devices/usb1/" + nome;
        QDir().mkpath(dev + "/iface");
        writeFile(dev + "/idVendor", vid.toLatin1() + "\n");
        writeFile(dev + "/idProduct", pid.toLatin1() + "\n");
        QDir().mkpath(root + "/class/" + classe + "/" + nome);
        QFile::link(dev + "/iface", root + "/class/" + classe + "/" + nome + "/device");
    };
    dispositivo("tty", "ttyACM0", "0dd4", "0200");
    dispositivo("usbmisc", "lp0", "04b8", "0e15");
    dispositivo("tty", "ttyACM1", "1234", "0001");
    dispositivo("tty", "ttyACM2", "0b1b", "0003");
    // The table covers three cases: a receipt printer with a model, one without, and a label
    // printer. 1234:0001 is left out on purpose of the check for an unlisted device.
    writeFile(home.file("usb.txt"), "# tabela\n0dd4:0200 recibo ppEscBematech\n04b8:0e15 recibo\n0b1b:0003 etiqueta\n");
    TFxDevice::setUSBSysfsRoot(root);
    TFxDevice::setUSBTabela(home.file("usb.txt"));
    // temModelo tells a model taken from the table apart from the ppTexto that modelo holds when
    // the table names none.
    struct Row { const char *porta; TFxUSBInfo::Tipo tipo; bool temModelo; TFxPosPrinterModelo modelo; };
    const std::vector<Row> rows = {
        {"/dev/ttyACM0", TFxUSBInfo::ImpressoraRecibo, true, ppEscBematech},
        {"USB", TFxUSBInfo::ImpressoraRecibo, false, ppTexto},
        {"/dev/ttyACM1", TFxUSBInfo::Nenhum, false, ppTexto},
        {"/dev/ttyACM2", TFxUSBInfo::ImpressoraEtiqueta, false, ppTexto},
        {"/dev/ttyS3", TFxUSBInfo::Nenhum, false, ppTexto},
        {"TCP:127.0.0.1:9100", TFxUSBInfo::Nenhum, false, ppTexto},
    };
    for (const Row &r : rows) {
        // The port is not opened: identification works from the port name alone, so these device
        // files need not exist. USB stands for /dev/usb/lp0 and is therefore found as lp0 under
        // usbmisc.
        TFxDevice d;
        d.setPorta(r.porta);
        const TFxUSBInfo info = d.IdentificarUSB();
        EXPECT_EQ(info.tipo, r.tipo) << r.porta;
        EXPECT_EQ(info.temModelo, r.temModelo) << r.porta;
        EXPECT_EQ(info.modelo, r.modelo) << r.porta;
    }
    // Both settings are static and would otherwise still point into this test's home when the next
    // test runs.
    TFxDevice::setUSBSysfsRoot({});
    TFxDevice::setUSBTabela({});
}

TEST(Device, StandinStatusAnswersFollowItsState)
{
    ClockScope clock;
    TStandinPrinterProcess p(standinProgram(), "epson");
    ASSERT_TRUE(p.started());
    // bit is the position, from 0, that must be set in the one-byte answer to pergunta. For
    // paper_out it is 5, so an answer of 0x32 would pass and 0x12 would not.
    struct Row { const char *estado; QByteArray pergunta; int bit; };
    const std::vector<Row> rows = {
        {"paper_out", QByteArray("\x10\x04\x02", 3), 5},
        {"offline", QByteArray("\x10\x04\x01", 3), 3},
        {"cover_open", QByteArray("\x10\x04\x02", 3), 2},
    };
    for (const Row &r : rows) {
        // Going back to ok first keeps the state of the previous row from adding its bits to this
        // one.
        ASSERT_TRUE(p.setState("ok"));
        ASSERT_TRUE(p.setState(r.estado));
        TFxDevice d;
        d.setPorta(p.porta());
        d.Ativar();
        d.EnviaString(r.pergunta);
        const QByteArray a = d.LeString(2000, 1);
        // Stops the test on an empty answer, since the next line reads the first byte.
        ASSERT_EQ(a.size(), 1) << r.estado;
        EXPECT_TRUE((quint8(a.at(0)) >> r.bit) & 1) << r.estado;
        d.Desativar();
    }
}

// ---------------------------------------------------------------- hooks

struct HookEnv {
    TTestHome home;
    // The libraries copied into the home decide which brands can load. With danificada another
    // library is copied under the Elgin file name: it can be opened, but PrtPrinterCreatorW is not
    // found in it.
    HookEnv(bool elgin, bool epson, bool danificada = false)
    {
        if (elgin) QFile::copy(standinLib(danificada ? "DarumaFrameWork" : "HprtPrinter"), home.file("libHprtPrinter.so"));
        if (epson) QFile::copy(standinLib("InterfaceEpsonNF"), home.file("libInterfaceEpsonNF.so"));
        qputenv("MAVO_STANDIN_JOURNAL", home.file("journal.txt").toLocal8Bit());
        qputenv("MAVO_STANDIN_SCRIPT", home.file("script.txt").toLocal8Bit());
        qputenv("MAVO_STANDIN_CAPTURE", home.file("capture.bin").toLocal8Bit());
        // Starts without a printer behind the library. A test that wants one must set the variable
        // after building this object.
        qunsetenv("MAVO_STANDIN_PRINTER");
    }
    ~HookEnv()
    {
        for (const char *v : {"MAVO_STANDIN_JOURNAL", "MAVO_STANDIN_SCRIPT", "MAVO_STANDIN_CAPTURE", "MAVO_STANDIN_PRINTER"})
            qunsetenv(v);
    }
    QString journal() const { return QString::fromLatin1(readFile(home.file("journal.txt"))); }
    // Replaces the whole script, so results set earlier no longer apply. It can be called between
    // two library calls: the next call already follows the new text.
    void script(const QByteArray &s) { writeFile(home.file("script.txt"), s); }
};

TEST(Hook, ChoiceAndErrors)
{
    // In each row either marca or erro is filled, and an empty erro selects the success branch.
    struct Row { const char *name; bool elgin, epson, danificada; QString porta; QString marca; QString erro; };
    const std::vector<Row> rows = {
        {"as duas: Elgin primeiro", true, true, false, "DLL", "ELGIN", ""},
        {"só Epson", false, true, false, "DLL", "EPSON", ""},
        {"marca escolhida", true, true, false, "DLL: epson ", "EPSON", ""},
        {"nenhuma", false, false, false, "DLL", "", "Nenhuma biblioteca de modo USB encontrada"},
        {"sem suporte", true, true, false, "DLL:BEMATECH", "", "Marca BEMATECH, não tem suporte em modo USB"},
        {"função ausente", true, false, false, "DLL:ELGIN", "", "Erro ao carregar a função: PrtPrinterCreatorW na Biblioteca: "},
    };
    for (const Row &r : rows) {
        // One side must be a std::string; two plain C strings would be compared by address.
        HookEnv env(r.elgin, r.epson, r.name == std::string("função ausente"));
        std::unique_ptr<TFxPosPrinterHook> h;
        const QString erro = erroDeDevice([&] { h = EscolherPrinterHook(r.porta, nullptr); });
        if (r.erro.isEmpty()) {
            ASSERT_TRUE(h) << r.name << erro.toStdString();
            EXPECT_EQ(h->BrandName(), r.marca) << r.name;
            EXPECT_TRUE(h->Initialized()) << r.name;
            // The raw pointer is noted before h is moved into the next call, which may return the
            // same object or a new one.
            TFxPosPrinterHook *antes = h.get();
            h = EscolherPrinterHook("DLL:" + r.marca, std::move(h));
            EXPECT_EQ(h.get(), antes) << r.name;   // same brand: kept
        } else {
            // Checked by its start because the message about a missing function goes on after the
            // last colon.
            EXPECT_TRUE(erro.startsWith(r.erro)) << r.name << " : " << erro.toStdString();
        }
    }
}

TEST(Hook, ElginAndEpsonCalls)
{
    {
        // Both libraries are present, so these errors come from the order of calls: Init, then
        // Open, then WriteData.
        HookEnv env(true, true);
        TElginUSBPrinter elgin;
        EXPECT_EQ(erroDeDevice([&] { elgin.WriteData("x"); }), "Não conectado a impressora ELGIN");
        TEpsonUSBPrinter epson;
        EXPECT_EQ(erroDeDevice([&] { epson.WriteData("x"); }), "Não conectado a impressora EPSON");
        EXPECT_EQ(erroDeDevice([&] { epson.Open("USB"); }), "TEpsonUSBPrinter não foi inicializada");
    }
    {
        HookEnv env(true, false);
        // For the Elgin library a result other than 0 is a failure, and the 7 must show up in the
        // message. The object stays uninitialized and can be given Init again once the script
        // changes.
        env.script("PrtPrinterCreatorW=7\n");
        TElginUSBPrinter elgin;
        EXPECT_EQ(erroDeDevice([&] { elgin.Init(); }), "Erro ao criar instância do Objeto da impressora ELGIN: 7");
        EXPECT_FALSE(elgin.Initialized());
        env.script("PrtPortOpenW=3\n");
        elgin.Init();
        EXPECT_EQ(erroDeDevice([&] { elgin.Open("DLL:ELGIN"); }), "Erro ao Abrir porta USB da impressora ELGIN");
        EXPECT_FALSE(elgin.Connected());
        // The same object recovers from the failed Open without another Init.
        env.script("");
        elgin.Open("DLL:ELGIN");
        elgin.WriteData("\x1B\x40ok");
        elgin.Close();
        EXPECT_TRUE(env.journal().contains("PrtPrinterCreatorW(i7)"));
        // The library is given plain USB, not the DLL:ELGIN port name the program uses.
        EXPECT_TRUE(env.journal().contains("PrtPortOpenW(USB)"));
        EXPECT_EQ(readFile(env.home.file("capture.bin")), QByteArray("\x1B\x40ok"));
    }
    {
        HookEnv env(false, true);
        // The space after the model name is deliberate: the expected answer has none. The last
        // entry makes the serial number fail, for which an empty answer is expected and not an
        // error.
        env.script("LeModelo=TM-H6000IV \nLe_Status=32\nLe_Status_Gaveta=2\nLeNumeroSerie=falha\n");
        auto h = EscolherPrinterHook("DLL:EPSON", nullptr);
        h->Open("DLL:EPSON");
        EXPECT_TRUE(env.journal().contains("IniciaPorta(USB)"));
        struct Q { QByteArray pergunta; QByteArray resposta; };
        const std::vector<Q> perguntas = {
            {QByteArray("\x1D\x49\x43", 3), "TM-H6000IV"},
            {QByteArray("\x1D\x49\x32", 3), QByteArray(1, 10)},
            {QByteArray("\x1D\x49\x42", 3), "_EPSON"},
            {QByteArray("\x1D\x49\x41", 3), "A"},
            {QByteArray("\x1D\x49\x44", 3), ""},
            {QByteArray("\x1C\x62", 2), ""},
            {QByteArray("\x10\x04\x02", 3), QByteArray(1, 0x20)},
            {QByteArray("\x10\x04\x01", 3), QByteArray(1, 0x04)},
            {QByteArray("\x10\x04\x04", 3), QByteArray(1, 0x40)},
        };
        for (const Q &q : perguntas) {
            h->WriteData(q.pergunta);
            // Compared as hex because several answers are control bytes.
            EXPECT_EQ(h->ReadData(1, 500).toHex(), q.resposta.toHex()) << q.pergunta.toHex().constData();
            EXPECT_TRUE(h->ReadData(1, 500).isEmpty());   // the question is forgotten
        }
        // None of the questions above reached the printer as data; the plain text that follows
        // does.
        EXPECT_FALSE(env.journal().contains("ComandoTX"));
        h->WriteData("texto");
        EXPECT_TRUE(env.journal().contains("ComandoTX(74 65 78 74 6F)"));
        // Here 0 means failure, the reverse of the Elgin library, where 0 is success.
        env.script("ComandoTX=0\n");
        EXPECT_EQ(erroDeDevice([&] { h->WriteData("x"); }), "Erro ao Enviar Dados para porta USB da impressora EPSON");
        env.script("FechaPorta=0\n");
        EXPECT_EQ(erroDeDevice([&] { h->Close(); }), "Erro ao Fechar a porta USB da impressora EPSON");
        // Even a Close that reports an error leaves the hook disconnected.
        EXPECT_FALSE(h->Connected());
    }
}

TEST(Hook, SlipStatusThroughEpsonLibrary)
{
    HookEnv env(false, true);
    env.script("Le_Status_Slip_Texto=101\n");
    // With no brand in the port name, the single library present is chosen.
    auto h = EscolherPrinterHook("DLL", nullptr);
    h->Open("DLL");
    h->WriteData(QByteArray("\x10\x04\x05", 3));
    EXPECT_EQ(h->ReadData(1, 500).toHex(), QByteArray("2e"));   // bits 1, 2, 3 and 5
}

TEST(Standin, HandWrittenEpsonFileDecodes)
{
    TTestHome home;
    QByteArray bytes;
    bytes += QByteArray::fromHex("1B40");                 // init
    bytes += QByteArray::fromHex("1B6101") + "Titulo" + '\n';
    // Bold is switched off in the middle of the line, yet the line event is expected as bold: one
    // bold part is enough.
    bytes += QByteArray::fromHex("1B2108") + "Negrito" + QByteArray::fromHex("1B2100") + " normal\n";
    bytes += QByteArray::fromHex("1B7402") + QByteArray::fromHex("87") + "\n";   // CP850 "ç"
    // fromHex skips the spaces, which just separate commands. Height is 0x50, or 80 dots, and 0C
    // announces the 12 digits that follow.
    bytes += QByteArray::fromHex("1D7702 1D6850 1D4802 1D6B43 0C") + "789123456789";
    // The first byte after 28 6B is the low half of the length of what follows. In the storing
    // command it is 05: three bytes, 31 50 30, plus the two of AB. Changing the text means
    // changing that count.
    bytes += QByteArray::fromHex("1D286B0400314132 00 1D286B0300314305 1D286B0300314531 1D286B0500315030") + "AB"
             + QByteArray::fromHex("1D286B0300315130");
    // Pulse times 0x32 and 0xC8 come back as the plain numbers 50 and 200. The lone 1F at the end
    // belongs to no command and must be reported, not dropped.
    bytes += QByteArray::fromHex("1B7000 32C8 1D5601 1D5600 1F");
    writeFile(home.file("job.bin"), bytes);
    QProcess proc;
    proc.start(standinProgram(), {"--dialect", "epson", "--decode", home.file("job.bin"), "--events", home.file("ev.jsonl")});
    ASSERT_TRUE(proc.waitForFinished(10000));
    QStringList tipos;
    QList<QJsonObject> evs;
    // The file ends in a line feed, so the split leaves an empty last piece that is not JSON.
    for (const QByteArray &l : readFile(home.file("ev.jsonl")).split('\n'))
        if (!l.isEmpty()) evs << QJsonDocument::fromJson(l).object();
    for (const QJsonObject &e : evs) tipos << e.value("type").toString();
    EXPECT_EQ(tipos, QStringList({"init", "line", "line", "codepage", "line", "barcode", "qr", "drawer", "cut", "cut", "unknown"}));
    // The comparison of kinds above lets the test go on after a failure; this one stops it before
    // an index up to 10 is used.
    ASSERT_EQ(evs.size(), 11);
    EXPECT_EQ(evs[1].value("align").toString(), "center");
    EXPECT_EQ(evs[2].value("text").toString(), "Negrito normal");
    EXPECT_TRUE(evs[2].value("bold").toBool());
    EXPECT_EQ(evs[4].value("text").toString(), QString::fromUtf8("ç"));
    EXPECT_EQ(evs[5].value("symbology").toString(), "EAN13");
    EXPECT_EQ(evs[5].value("data").toString(), "789123456789");
    EXPECT_EQ(evs[5].value("height").toInt(), 0x50);
    EXPECT_TRUE(evs[5].value("hri").toBool());
    EXPECT_EQ(evs[6].value("data").toString(), "AB");
    EXPECT_EQ(evs[6].value("module").toInt(), 5);
    EXPECT_EQ(evs[6].value("level").toString(), "M");
    EXPECT_EQ(evs[7].value("on").toInt(), 50);
    EXPECT_EQ(evs[7].value("off").toInt(), 200);
    EXPECT_TRUE(evs[8].value("partial").toBool());
    EXPECT_FALSE(evs[9].value("partial").toBool());
    EXPECT_EQ(evs[10].value("hex").toString(), "1F");
}

} // namespace

namespace {

TEST(Device, DroppedConnectionAndSlowReader)
{
    ClockScope clock;
    TStandinPrinterProcess p(standinProgram(), "epson");
    ASSERT_TRUE(p.started());
    // A slow reader still gets every byte.
    ASSERT_TRUE(p.comando("slow"));
    QByteArray grande;
    for (int i = 0; i < 200; ++i) grande += "linha " + QByteArray::number(i) + "\n";
    {
        TFxDevice d;
        d.setPorta(p.porta());
        d.Ativar();
        d.EnviaString(grande);
        d.Desativar();
    }
    // Back to normal speed before the sync, so that the remaining bytes are taken quickly.
    ASSERT_TRUE(p.comando("fast"));
    p.sync();
    EXPECT_EQ(p.capture(), grande);
    EXPECT_EQ(p.events("line").size(), 200);
    // A printer that drops the connection: the next send fails, it is never taken as printed.
    ASSERT_TRUE(p.comando("drop 3"));
    TFxDevice d;
    d.setPorta(p.porta());
    d.Ativar();
    d.EnviaString("ABCDEF");
    EXPECT_TRUE(d.LeString(200, 1).isEmpty());
    // TCP can accept a write locally after the other side has closed, so one send need not fail.
    // The loop repeats until the loss is noticed, and the exception ends it.
    EXPECT_EQ(erroDeDevice([&] { for (int i = 0; i < 50; ++i) d.EnviaString(QByteArray(64, 'x')); }),
              "Conexão perdida com a impressora na porta " + p.porta());
}

TEST(Device, WaitsAreMarkedForTheKeepAliveTimers)
{
    ClockScope clock;
    QList<bool> marcado;
    // Each step of the manual clock notes whether a device wait is marked at that moment, which
    // covers waits inside LeString as well as the direct sleep.
    clock.clock.onAdvance = [&](int) { marcado << DeviceWait::active(); };
    TStandinPrinterProcess p(standinProgram(), "epson", "tcp", {"--state", "silent"});
    ASSERT_TRUE(p.started());
    TFxDevice d;
    d.setPorta(p.porta());
    d.Ativar();
    d.LeString(100, 1);
    DeviceWait::sleep(30);
    // An empty list would pass the next check without proving anything.
    ASSERT_FALSE(marcado.isEmpty());
    EXPECT_FALSE(marcado.contains(false));
    EXPECT_FALSE(DeviceWait::active());
}

TEST(Hook, ElginLibraryReachesTheStandinPrinter)
{
    ClockScope clock;
    TStandinPrinterProcess p(standinProgram(), "epson", "tcp", {"--state", "paper_out"});
    ASSERT_TRUE(p.started());
    HookEnv env(true, false);
    // Cuts the four characters TCP: and leaves host and number. This has to come after env is
    // built, because its constructor clears the variable.
    qputenv("MAVO_STANDIN_PRINTER", p.porta().mid(4).toLatin1());
    TFxPosPrinter pos;
    pos.setPorta("DLL:ELGIN");
    pos.Ativar();
    EXPECT_EQ(pos.Hook()->BrandName(), "ELGIN");
    EXPECT_TRUE(pos.LerStatusImpressora().has(stSemPapel));
    ASSERT_TRUE(p.setState("ok"));
    pos.Imprimir("via biblioteca\n");
    pos.Desativar();
    p.sync();
    ASSERT_EQ(p.events("line").size(), 1);
    EXPECT_EQ(p.events("line")[0].value("text").toString(), "via biblioteca");
    // Registering a class twice keeps one entry.
    const int n = int(PrinterHooks().size());
    // The order matters as well as the size: the first entry is the brand preferred when the port
    // is just DLL and both libraries are there.
    RegisterPrinterHook(PrinterHooks().first());
    EXPECT_EQ(PrinterHooks().size(), n);
    EXPECT_EQ(PrinterHooks().first().brand, "ELGIN");
}

} // namespace
