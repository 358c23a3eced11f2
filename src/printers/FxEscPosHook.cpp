/*
 * Keeps the life cycle common to the maker-library hooks and the registry from which one is
 * chosen. Init binds the library functions, Open needs an initialised hook and records the port,
 * and Close and Shutdown undo those steps in reverse. The base moves no bytes itself; derived
 * hooks call these methods for the state and add the library calls. EscolherPrinterHook turns a
 * port name into a hook on which Init has already run.
 */
#include "printers/FxEscPosHook.h"

#include "printers/FxEscPosHookElginDLL.h"
#include "printers/FxEscPosHookEpsonDLL.h"

TFxPosPrinterHook::TFxPosPrinterHook() = default;

TFxPosPrinterHook::~TFxPosPrinterHook()
{
    if (m_lib.isLoaded()) m_lib.unload();
}

void TFxPosPrinterHook::VerificarInicializada()
{
    // The virtual getter is asked rather than the flag, because the Elgin hook answers from its
    // printer object.
    if (!GetInitialized()) throw EFxPosPrinterHook(QStringLiteral("%1 não foi inicializada").arg(ClassName()));
}

void TFxPosPrinterHook::VerificarConectada()
{
    if (!GetConnected()) throw EFxPosPrinterHook(QStringLiteral("Não conectado a impressora %1").arg(PrinterName));
}

void TFxPosPrinterHook::DescarregarBiblioteca()
{
    if (m_lib.isLoaded()) m_lib.unload();
}

void TFxPosPrinterHook::Init()
{
    if (fpInitialized) return;
    CarregarFuncoes();
    // Set only after every function is bound: when bind raises, the hook stays uninitialised and a
    // later Init tries again.
    fpInitialized = true;
    fpConnected = false;
    fpPort.clear();
}

void TFxPosPrinterHook::Shutdown()
{
    if (!fpInitialized) return;
    // Closing comes first because a derived Close calls into the library, which must still be
    // loaded.
    Close();
    DescarregarBiblioteca();
    fpInitialized = false;
}

void TFxPosPrinterHook::Open(const QString &porta)
{
    if (fpConnected) return;
    VerificarInicializada();
    const QString p3 = porta.left(3).toUpper();
    // Any port that begins with USB or DLL in either case becomes plain "USB", so "DLL:EPSON"
    // opens as "USB"; another name is passed on unchanged.
    fpPort = (p3 == "USB" || p3 == "DLL") ? QStringLiteral("USB") : porta;
    fpConnected = true;
}

void TFxPosPrinterHook::Close()
{
    if (!fpConnected) return;
    fpPort.clear();
    fpConnected = false;
}

void TFxPosPrinterHook::WriteData(const QByteArray &) { VerificarConectada(); }

QByteArray TFxPosPrinterHook::ReadData(int, int)
{
    VerificarConectada();
    return {};
}

void *TFxPosPrinterHook::bind(const char *funcao)
{
    if (!m_lib.isLoaded()) {
        m_lib.setFileName(LibName);
        m_lib.load();
    }
    // A library that did not load and a function it lacks end in the same exception, since both
    // leave f null.
    void *f = m_lib.isLoaded() ? reinterpret_cast<void *>(m_lib.resolve(funcao)) : nullptr;
    if (!f)
        throw EFxPosPrinterHook(QStringLiteral("Erro ao carregar a função: %1 na Biblioteca: %2").arg(QLatin1String(funcao), LibName));
    return f;
}

QList<TFxHookClasse> &PrinterHooks()
{
    // Built on first use, so a registration made during static initialisation of another file
    // still finds a complete list.
    static QList<TFxHookClasse> lista = [] {
        QList<TFxHookClasse> l;
        l << TFxHookClasse{"TElginUSBPrinter", TElginUSBPrinter::Brand(), &TElginUSBPrinter::CanInitilize,
                           [] { return std::unique_ptr<TFxPosPrinterHook>(new TElginUSBPrinter); }};
        l << TFxHookClasse{"TEpsonUSBPrinter", TEpsonUSBPrinter::Brand(), &TEpsonUSBPrinter::CanInitilize,
                           [] { return std::unique_ptr<TFxPosPrinterHook>(new TEpsonUSBPrinter); }};
        return l;
    }();
    return lista;
}

void RegisterPrinterHook(const TFxHookClasse &classe)
{
    // Only className decides. A second class of the same brand is added, but EscolherPrinterHook
    // takes the first entry with that brand.
    for (const TFxHookClasse &c : PrinterHooks())
        if (c.className == classe.className) return;
    PrinterHooks() << classe;
}

std::unique_ptr<TFxPosPrinterHook> EscolherPrinterHook(const QString &porta, std::unique_ptr<TFxPosPrinterHook> atual)
{
    const int dp = porta.indexOf(':');
    // "DLL: epson" gives "EPSON", while "DLL" and "DLL:" give an empty brand and start the search
    // below.
    QString marca = dp >= 0 ? porta.mid(dp + 1).trimmed().toUpper() : QString();
    if (marca.isEmpty()) {
        for (const TFxHookClasse &c : PrinterHooks()) {
            if (c.canInitialize()) {
                marca = c.brand;
                break;
            }
        }
        if (marca.isEmpty()) throw EPosPrinterException(QStringLiteral("Nenhuma biblioteca de modo USB encontrada"));
    }
    if (atual && atual->BrandName() == marca) return atual;
    // The old hook is destroyed before the new one is created, so two maker libraries are not held
    // at once.
    atual.reset();
    for (const TFxHookClasse &c : PrinterHooks()) {
        if (c.brand == marca) {
            auto h = c.create();
            h->Init();
            return h;
        }
    }
    throw EPosPrinterException(QStringLiteral("Marca %1, não tem suporte em modo USB").arg(marca));
}
