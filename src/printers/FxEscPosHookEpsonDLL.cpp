/*
 * Passes print data to the Epson library but holds back status and identification requests.
 * WriteData stores the code of such a request, and the next ReadData builds the reply from the
 * library's own readers. Each request therefore needs its read before another of the same kind,
 * which would replace it, and a pending status is answered before a pending identification. The
 * open, close, send and serial-number functions report success as 1.
 */
#include "printers/FxEscPosHookEpsonDLL.h"

#include "core/AppPaths.h"
#include "core/PlatformSettings.h"

#include <QFileInfo>

namespace {
QString g_arquivo;
}

QString TEpsonUSBPrinter::ArquivoBiblioteca()
{
    return g_arquivo.isEmpty() ? PlatformSettings::libraryFile(QStringLiteral("BibliotecaEpsonUSB"), QStringLiteral("libInterfaceEpsonNF.so")) : g_arquivo;
}
void TEpsonUSBPrinter::setArquivoBiblioteca(const QString &arquivo) { g_arquivo = arquivo; }
bool TEpsonUSBPrinter::CanInitilize() { return QFileInfo::exists(ArquivoBiblioteca()); }

TEpsonUSBPrinter::TEpsonUSBPrinter()
{
    PrinterName = QStringLiteral("EPSON");
    LibName = ArquivoBiblioteca();
}

TEpsonUSBPrinter::~TEpsonUSBPrinter()
{
    // Close can raise during Shutdown, and an exception must not leave a destructor.
    try {
        Shutdown();
    } catch (...) {
    }
}

void TEpsonUSBPrinter::CarregarFuncoes()
{
    // Each bind raises when its function is missing, so a library without even LeMICR, which is
    // only bound here, cannot be initialised.
    fIniciaPorta = reinterpret_cast<int (*)(const char *)>(bind("IniciaPorta"));
    fFechaPorta = reinterpret_cast<int (*)()>(bind("FechaPorta"));
    fComandoTX = reinterpret_cast<int (*)(const char *, int)>(bind("ComandoTX"));
    fLeStatus = reinterpret_cast<int (*)()>(bind("Le_Status"));
    fLeStatusSlip = reinterpret_cast<int (*)(char *)>(bind("Le_Status_Slip"));
    fLeStatusGaveta = reinterpret_cast<int (*)()>(bind("Le_Status_Gaveta"));
    fLeModelo = reinterpret_cast<int (*)(char *)>(bind("LeModelo"));
    fLeNumeroSerie = reinterpret_cast<int (*)(char *)>(bind("LeNumeroSerie"));
    fLeMICR = bind("LeMICR");
}

void TEpsonUSBPrinter::DescarregarBiblioteca()
{
    fIniciaPorta = nullptr;
    fFechaPorta = nullptr;
    fComandoTX = nullptr;
    fLeStatus = nullptr;
    fLeStatusSlip = nullptr;
    fLeStatusGaveta = nullptr;
    fLeModelo = nullptr;
    fLeNumeroSerie = nullptr;
    fLeMICR = nullptr;
    TFxPosPrinterHook::DescarregarBiblioteca();
}

void TEpsonUSBPrinter::Init()
{
    TFxPosPrinterHook::Init();
    // Pending requests and the cached model are dropped, even when the base Init returned early
    // because the hook was already initialised.
    FStatusToRead = 0;
    FInfoToRead = ' ';
    FModelo.clear();
}

void TEpsonUSBPrinter::Open(const QString &porta)
{
    if (fpConnected) return;
    TFxPosPrinterHook::Open(porta);
    const QString p = fpPort;
    // The temporary Latin-1 array lives until the whole condition is evaluated, so the pointer is
    // valid during the call.
    if (fIniciaPorta(p.toLatin1().constData()) != 1) {
        fpConnected = false;
        fpPort.clear();
        throw EMavoError(QStringLiteral("Erro ao Abrir porta %1 da impressora %2").arg(p, PrinterName));
    }
}

void TEpsonUSBPrinter::Close()
{
    if (!fpConnected) return;
    const QString p = fpPort;
    // A function that is not bound counts as a successful close.
    const int r = fFechaPorta ? fFechaPorta() : 1;
    TFxPosPrinterHook::Close();
    if (r != 1) throw EMavoError(QStringLiteral("Erro ao Fechar a porta %1 da impressora %2").arg(p, PrinterName));
}

void TEpsonUSBPrinter::WriteData(const QByteArray &data)
{
    VerificarConectada();
    // This is the DLE EOT n status request. For 10 04 02 the value 2 is stored and nothing is
    // sent; without a third byte no status is pending.
    if (data.startsWith("\x10\x04")) {
        FStatusToRead = data.size() > 2 ? quint8(data.at(2)) : 0;
        return;
    }
    if (data.startsWith("\x1D\x49")) {
        FInfoToRead = data.size() > 2 ? data.at(2) : ' ';
        return;
    }
    if (data.startsWith("\x1C\x62")) {
        // ReadData has no case for 'b', so the reply to this request is empty.
        FInfoToRead = 'b';
        return;
    }
    if (fComandoTX(data.constData(), int(data.size())) != 1)
        throw EMavoError(QStringLiteral("Erro ao Enviar Dados para porta %1 da impressora %2").arg(fpPort, PrinterName));
}

QString TEpsonUSBPrinter::modelo()
{
    if (FModelo.isEmpty()) {
        // One byte more than 32 and all zero, so an answer of up to 32 characters stays
        // terminated. An empty answer is not cached and is asked for again.
        char buf[33] = {};
        fLeModelo(buf);
        FModelo = QString::fromLatin1(buf).trimmed();
    }
    return FModelo;
}

QByteArray TEpsonUSBPrinter::ReadData(int, int)
{
    VerificarConectada();
    QByteArray r;
    if (FStatusToRead != 0) {
        int v = 0;
        switch (FStatusToRead) {
        case 1:
            if (fLeStatusGaveta() == 2) v |= 0x04;
            break;
        // The library's return code becomes one reply bit: 9 gives 0x04, and a code not listed
        // gives 0.
        case 2: {
            const int s = fLeStatus();
            if (s == 0) v |= 0x40;
            else if (s == 9) v |= 0x04;
            else if (s == 32) v |= 0x20;
            break;
        }
        case 4: {
            const int s = fLeStatus();
            if (s == 5) v |= 0x04;
            else if (s == 32) v |= 0x40;
            break;
        }
        case 5: {
            char buf[5] = {};
            fLeStatusSlip(buf);
            // These two bits are set in each slip reply. The characters "100" give 0x06, then
            // 0x08, 0x20 and 0x40 are added, making 0x6E; "011" leaves 0x06.
            v |= 0x06;
            if (buf[0] == '1') v |= 0x08;
            if (buf[1] != '1') v |= 0x20;
            if (buf[2] != '1') v |= 0x40;
            break;
        }
        // An unknown status number still yields one zero byte, not an empty reply.
        default: break;
        }
        r = QByteArray(1, char(v));
        FStatusToRead = 0;
        return r;
    }
    switch (FInfoToRead) {
    case '2': r = QByteArray(1, char(modelo().contains("H6000") ? 10 : 2)); break;
    case 'A': r = "A"; break;
    case 'B': r = "_EPSON"; break;
    case 'C': r = modelo().toLatin1(); break;
    case 'D': {
        char buf[33] = {};
        // When the serial number cannot be read, the reply stays empty.
        if (fLeNumeroSerie(buf) == 1) r = QString::fromLatin1(buf).trimmed().toLatin1();
        break;
    }
    default: break;
    }
    // A request is answered once; another read without a new request returns nothing.
    FInfoToRead = ' ';
    return r;
}
