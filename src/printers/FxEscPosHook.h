#pragma once
#include "printers/FxDevice.h"

#include <QLibrary>
#include <functional>
#include <memory>

// Errors of a hook that is not set up or not connected, or of a library function that is missing.
class EFxPosPrinterHook : public EPosPrinterException {
public:
    using EPosPrinterException::EPosPrinterException;
    QString className() const override { return QStringLiteral("EFxPosPrinterHook"); }
};

// Stands between the printer component's device and a maker's USB library: the device opens,
// closes, sends and reads through it.
class TFxPosPrinterHook : public IFxDeviceHook {
public:
    TFxPosPrinterHook();
    ~TFxPosPrinterHook() override;

    bool Initialized() const { return GetInitialized(); }
    bool Connected() const { return GetConnected(); }
    QString PrinterName = QStringLiteral("NONE");
    QString LibName;
    TFxPosPrinterModelo PosPrinterModel = ppEscPosEpson;
    virtual QString ClassName() const { return QStringLiteral("TFxPosPrinterHook"); }
    virtual QString BrandName() const { return QStringLiteral("NONE"); }

    virtual bool GetInitialized() const { return fpInitialized; }
    virtual bool GetConnected() const { return fpConnected; }
    virtual void VerificarInicializada();
    virtual void VerificarConectada();
    virtual void CarregarFuncoes() {}
    virtual void DescarregarBiblioteca();
    virtual void Init();
    virtual void Shutdown();
    void Open(const QString &porta) override;
    void Close() override;
    void WriteData(const QByteArray &data) override;
    QByteArray ReadData(int numBytes, int timeOutMs) override;

protected:
    // Loads the library (once) and looks the function up; a missing one raises.
    void *bind(const char *funcao);
    bool fpInitialized = false;
    bool fpConnected = false;
    QString fpPort;
    QLibrary m_lib;
};

// The registered hook classes, in registration order (the Elgin hook first, then Epson).
struct TFxHookClasse {
    QString className;
    QString brand;
    std::function<bool()> canInitialize;
    std::function<std::unique_ptr<TFxPosPrinterHook>()> create;
};
void RegisterPrinterHook(const TFxHookClasse &classe);   // ignored when already registered
QList<TFxHookClasse> &PrinterHooks();

// Picks the hook for a "DLL" or "DLL:<brand>" port: the brand after ":", else the first registered
// class whose library is present; reuses `atual` when it is of that brand; initialises a new one.
std::unique_ptr<TFxPosPrinterHook> EscolherPrinterHook(const QString &porta, std::unique_ptr<TFxPosPrinterHook> atual);
