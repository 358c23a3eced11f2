/*
 * Declares a printer class whose start-up bytes depend on whether Configurar got through to the
 * device.
 */
#pragma once
#include "printers/FxPosPrinterClass.h"

// The Daruma non-fiscal printers.
class TFxEscDaruma : public TFxPosPrinterClass {
public:
    explicit TFxEscDaruma(IFxPosPrinterContext *owner);
    void Configurar() override;
    QByteArray ComandoInicializa() override;
    QByteArray ComandoCodBarras(const QString &tag, const QByteArray &codigo) override;
    QByteArray ComandoQrCode(const QByteArray &codigo) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoGaveta(int numGaveta = 1) override;
    void LerStatus(TFxPosPrinterStatus &status) override;
    QString LerInfo() override;

    // 1B C6 + 30 "X", the column byte c, 9 "X".
    static QByteArray ComandoConfiguracao(char c);
    // Set once Configurar has sent the configuration; while it is false, ComandoInicializa puts a
    // default one in front.
    bool FConfigurado = false;
};
