#pragma once
#include "printers/FxEscPosHook.h"

// Epson USB printers through the maker's library (our build loads libInterfaceEpsonNF.so from the
// data folder). The library cannot answer ESC/POS questions, so the hook keeps the question and
// answers it itself from the library's status and identity readers.
class TEpsonUSBPrinter : public TFxPosPrinterHook {
public:
    TEpsonUSBPrinter();
    ~TEpsonUSBPrinter() override;
    QString ClassName() const override { return QStringLiteral("TEpsonUSBPrinter"); }
    QString BrandName() const override { return Brand(); }
    void CarregarFuncoes() override;
    void DescarregarBiblioteca() override;
    void Init() override;
    void Open(const QString &porta) override;
    void Close() override;
    void WriteData(const QByteArray &data) override;
    QByteArray ReadData(int numBytes, int timeOutMs) override;

    static bool CanInitilize();
    static QString Brand() { return QStringLiteral("EPSON"); }
    static QString ArquivoBiblioteca();
    static void setArquivoBiblioteca(const QString &arquivo);

private:
    QString modelo();
    int FStatusToRead = 0;
    char FInfoToRead = ' ';
    QString FModelo;
    int (*fIniciaPorta)(const char *) = nullptr;
    int (*fFechaPorta)() = nullptr;
    int (*fComandoTX)(const char *, int) = nullptr;
    int (*fLeStatus)() = nullptr;
    int (*fLeStatusSlip)(char *) = nullptr;
    int (*fLeStatusGaveta)() = nullptr;
    int (*fLeModelo)(char *) = nullptr;
    int (*fLeNumeroSerie)(char *) = nullptr;
    void *fLeMICR = nullptr;
};
