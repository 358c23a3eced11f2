/*
 * Declares the hook for Elgin printers, whose function pointers are filled by CarregarFuncoes and
 * nulled by DescarregarBiblioteca, while the printer object exists from Init to Shutdown.
 */
#pragma once
#include "printers/FxEscPosHook.h"

// Elgin USB printers through the maker's library (our build loads libHprtPrinter.so from the data folder).
class TElginUSBPrinter : public TFxPosPrinterHook {
public:
    TElginUSBPrinter();
    ~TElginUSBPrinter() override;
    QString ClassName() const override { return QStringLiteral("TElginUSBPrinter"); }
    QString BrandName() const override { return Brand(); }
    // Replaces the base flag as the test that Open makes: the hook is ready only once the library
    // has handed out an object.
    bool GetInitialized() const override { return FPrinter != nullptr; }
    void CarregarFuncoes() override;
    void DescarregarBiblioteca() override;
    void Init() override;
    void Shutdown() override;
    void Open(const QString &porta) override;
    void Close() override;
    void WriteData(const QByteArray &data) override;
    QByteArray ReadData(int numBytes, int timeOutMs) override;

    static bool CanInitilize();
    // Must stay in upper case, because the brand taken from the port is upper-cased before the
    // comparison.
    static QString Brand() { return QStringLiteral("ELGIN"); }
    // The library file; empty: "libHprtPrinter.so" in the data folder.
    static QString ArquivoBiblioteca();
    static void setArquivoBiblioteca(const QString &arquivo);

private:
    using FnCreator = int (*)(void **, const char16_t *);
    using FnPortOpen = int (*)(void *, const char16_t *);
    using FnPortClose = int (*)(void *);
    using FnDirectIO = int (*)(void *, const unsigned char *, unsigned, unsigned char *, unsigned, unsigned *);
    // Opaque to this program, which only passes it back to the library.
    void *FPrinter = nullptr;
    FnCreator fCreator = nullptr;
    FnPortOpen fPortOpen = nullptr;
    FnPortClose fPortClose = nullptr;
    FnDirectIO fDirectIO = nullptr;
};
