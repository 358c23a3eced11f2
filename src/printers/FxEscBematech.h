/*
 * Declares two printer dialects as one chain: the first replaces most command builders of
 * TFxPosPrinterClass, and the second inherits from it and replaces just the drawer, QR code and
 * status parts.
 */
#pragma once
#include "printers/FxPosPrinterClass.h"

// The Bematech dialect, and the Elgin printers that speak it.
class TFxEscBematech : public TFxPosPrinterClass {
public:
    explicit TFxEscBematech(IFxPosPrinterContext *owner);
    QByteArray ComandoInicializa() override;
    QByteArray ComandoPaginaCodigo(TFxPosPaginaCodigo pagina) override;
    QByteArray ComandoCodBarras(const QString &tag, const QByteArray &codigo) override;
    QByteArray ComandoQrCode(const QByteArray &codigo) override;
    QByteArray ComandoGaveta(int numGaveta = 1) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray &raster, int width, int height) override;
    void LerStatus(TFxPosPrinterStatus &status) override;
    QString LerInfo() override;

protected:
    // Protected, so TFxEscElgin can reach it too.
    int tempoGaveta() const;
};

class TFxEscElgin : public TFxEscBematech {
public:
    explicit TFxEscElgin(IFxPosPrinterContext *owner);
    // The default binds to the caller's static type, so keep it equal in both classes.
    QByteArray ComandoGaveta(int numGaveta = 1) override;
    QByteArray ComandoQrCode(const QByteArray &codigo) override;
    void LerStatus(TFxPosPrinterStatus &status) override;
};
