/*
 * Drives an Elgin USB printer through four functions looked up in the maker's library. Init
 * creates a printer object, and that object is the first argument of each later open, close, send
 * and read. The base class keeps the port and connection state, which this code rolls back when
 * the library refuses to open. The library reports success as 0; other results of create, open,
 * close and send are raised as exceptions.
 */
#include "printers/FxEscPosHookElginDLL.h"

#include "core/AppPaths.h"
#include "core/PlatformSettings.h"

#include <QFileInfo>

namespace {
// Shared by all instances and copied to LibName in the constructor, so a changed path affects only
// hooks created afterwards.
QString g_arquivo;
}

QString TElginUSBPrinter::ArquivoBiblioteca()
{
    return g_arquivo.isEmpty() ? PlatformSettings::libraryFile(QStringLiteral("BibliotecaElginUSB"), QStringLiteral("libHprtPrinter.so")) : g_arquivo;
}
void TElginUSBPrinter::setArquivoBiblioteca(const QString &arquivo) { g_arquivo = arquivo; }
// Tests only that the file exists; a file that does not load or lacks a function is noticed later,
// in Init.
bool TElginUSBPrinter::CanInitilize() { return QFileInfo::exists(ArquivoBiblioteca()); }

TElginUSBPrinter::TElginUSBPrinter()
{
    PrinterName = QStringLiteral("ELGIN");
    LibName = ArquivoBiblioteca();
}

TElginUSBPrinter::~TElginUSBPrinter()
{
    // Shutdown can raise through Close, and an exception must not leave a destructor. It runs here
    // because virtual calls no longer reach this class once the base destructor starts.
    try {
        Shutdown();
    } catch (...) {
    }
}

void TElginUSBPrinter::CarregarFuncoes()
{
    fCreator = reinterpret_cast<FnCreator>(bind("PrtPrinterCreatorW"));
    fPortOpen = reinterpret_cast<FnPortOpen>(bind("PrtPortOpenW"));
    fPortClose = reinterpret_cast<FnPortClose>(bind("PrtPortClose"));
    fDirectIO = reinterpret_cast<FnDirectIO>(bind("PrtDirectIO"));
}

void TElginUSBPrinter::DescarregarBiblioteca()
{
    fCreator = nullptr;
    fPortOpen = nullptr;
    fPortClose = nullptr;
    fDirectIO = nullptr;
    TFxPosPrinterHook::DescarregarBiblioteca();
}

void TElginUSBPrinter::Init()
{
    TFxPosPrinterHook::Init();
    // A repeated Init keeps the existing object instead of creating a second one.
    if (FPrinter) return;
    void *obj = nullptr;
    const int r = fCreator(&obj, u"i7");
    if (r != 0 || !obj) {
        // The base Init has already set the flag; clearing it lets a later Init bind the functions
        // again and repeat the creation.
        fpInitialized = false;
        throw EMavoError(QStringLiteral("Erro ao criar instância do Objeto da impressora ELGIN: %1").arg(r));
    }
    FPrinter = obj;
}

void TElginUSBPrinter::Shutdown()
{
    if (fpInitialized || FPrinter) {
        // The base Shutdown returns at once while the flag is false, so it is raised to have the
        // port closed and the library unloaded whenever the object exists.
        fpInitialized = true;
        TFxPosPrinterHook::Shutdown();
    }
    FPrinter = nullptr;
}

void TElginUSBPrinter::Open(const QString &porta)
{
    if (fpConnected) return;
    TFxPosPrinterHook::Open(porta);
    // A copy, because fpPort is cleared before the error message is built.
    const QString p = fpPort;
    const int r = fPortOpen(FPrinter, reinterpret_cast<const char16_t *>(p.utf16()));
    if (r != 0) {
        // The base Open has already marked the hook connected. Without this rollback a second Open
        // would return early and writes would go to a closed port.
        fpConnected = false;
        fpPort.clear();
        throw EMavoError(QStringLiteral("Erro ao Abrir porta %1 da impressora %2").arg(p, PrinterName));
    }
}

void TElginUSBPrinter::Close()
{
    if (!fpConnected) return;
    const QString p = fpPort;
    const int r = fPortClose ? fPortClose(FPrinter) : 0;
    // The state is cleared before a failure is raised, so the hook counts as closed either way.
    TFxPosPrinterHook::Close();
    if (r != 0) throw EMavoError(QStringLiteral("Erro ao Fechar a porta %1 da impressora %2").arg(p, PrinterName));
}

void TElginUSBPrinter::WriteData(const QByteArray &data)
{
    VerificarConectada();
    unsigned lidos = 0;
    // One library function serves both directions: here the read buffer is null with length 0, and
    // in ReadData the write buffer is.
    const int r = fDirectIO(FPrinter, reinterpret_cast<const unsigned char *>(data.constData()), unsigned(data.size()), nullptr, 0, &lidos);
    if (r != 0) throw EMavoError(QStringLiteral("Erro ao Enviar Dados para porta %1 da impressora %2").arg(fpPort, PrinterName));
}

QByteArray TElginUSBPrinter::ReadData(int, int)
{
    VerificarConectada();
    unsigned char buf[1024];
    unsigned lidos = 0;
    fDirectIO(FPrinter, nullptr, 0, buf, sizeof buf, &lidos);
    // The reported length is capped at the buffer, so 2000 would give 1024 bytes; a count left at
    // 0 gives an empty array.
    return QByteArray(reinterpret_cast<const char *>(buf), int(qMin<unsigned>(lidos, sizeof buf)));
}
