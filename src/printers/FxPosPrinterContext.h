#pragma once
#include "printers/PosPrinterTypes.h"

// What a command set sees of the component that owns it: the state it reads or sets, the
// question-and-answer step with the printer and a raw send. The component implements it;
// tests use a small in-memory one.
class IFxPosPrinterContext {
public:
    virtual ~IFxPosPrinterContext() = default;

    virtual TFxPosFonte FonteStatus() const = 0;
    virtual void setFonteStatus(TFxPosFonte f) = 0;
    virtual TFxPosTipoAlinhamento Alinhamento() const = 0;
    virtual quint8 EspacoEntreLinhas() const = 0;
    virtual TFxPosPaginaCodigo PaginaDeCodigo() const = 0;
    virtual int ColunasFonteNormal() const = 0;
    virtual void setColunasFonteNormal(int c) = 0;
    virtual TFxConfigBarras &ConfigBarras() = 0;
    virtual TFxConfigQRCode &ConfigQRCode() = 0;
    virtual TFxConfigLogo &ConfigLogo() = 0;
    virtual TFxConfigGaveta &ConfigGaveta() = 0;
    virtual TFxConfigModoPagina &ConfigModoPagina() = 0;
    virtual int TemCheque() = 0;

    // Empties the input, sends the question, waits 10 ms, then reads within timeOutMs either up to
    // the byte bytesToRead (waitForTerminator) or bytesToRead bytes (0: what arrives). A short or
    // empty answer is returned as it is; a failed port raises.
    virtual QByteArray TxRx(const QByteArray &cmd, quint8 bytesToRead, int timeOutMs, bool waitForTerminator) = 0;
    // Sends bytes straight to the device (no initialisation, no tags).
    virtual void EnviarStringDevice(const QByteArray &data) = 0;
    virtual void Ativar() = 0;
    virtual TFxPortaTipo TipoPorta() const = 0;
    // Drops the callback that may take over sending (the base Configurar does it).
    virtual void LimparOnEnviarStringDevice() = 0;
};
