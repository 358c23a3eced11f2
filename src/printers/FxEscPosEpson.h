/*
 * Declares the builders of ESC/POS command bytes, one method for each kind of command, plus the
 * status and identification reads. The printer families derive from TFxEscPosEpson and override
 * only what they replace, so a change to an Epson method also reaches each family that does not
 * override it. TFxEscEpsonP2 stands apart: it derives straight from TFxPosPrinterClass and
 * inherits none of the Epson methods.
 */
#pragma once
#include "printers/FxPosPrinterClass.h"

// ESC/POS as the Epson printers speak it, and the families that differ from it in a few commands.
class TFxEscPosEpson : public TFxPosPrinterClass {
public:
    explicit TFxEscPosEpson(IFxPosPrinterContext *owner);

    QByteArray ComandoFonte(TFxPosTipoFonte tipo, bool ligar) override;
    QByteArray ComandoCodBarras(const QString &tag, const QByteArray &codigo) override;
    QByteArray ComandoQrCode(const QByteArray &codigo) override;
    QByteArray ComandoPaginaCodigo(TFxPosPaginaCodigo pagina) override;
    // C++ takes a default argument from the static type of the call, so an override with another
    // default would be ignored through a base pointer.
    QByteArray ComandoGaveta(int numGaveta = 1) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoConfiguraModoPagina() override;
    QByteArray ComandoPosicionaModoPagina(QPoint p) override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray &raster, int width, int height) override;
    // TFxPosPrinter::LerStatusImpressora passes an empty status and tries again while
    // stErroLeitura is set, so a failed read has to be reported with that flag.
    void LerStatus(TFxPosPrinterStatus &status) override;
    // TFxPosPrinter splits the answer at CR LF and looks for lines such as "Guilhotina=1", so an
    // override must keep that name=value form.
    QString LerInfo() override;
    virtual void VerificarKeyCodes();

    QString FInfo;   // the last identification answer

protected:
    // The 1B 21 n byte of the styles in fonte; italic as its own bit when italicoNoByte.
    QByteArray fonteComposta(TFxPosFonte fonte, bool italicoNoByte);
    QByteArray qrEpson(char prefixo, const QByteArray &codigo, bool comModelo);
    static QString semSublinhadoInicial(const QString &s);
};

class TFxEscDiebold : public TFxEscPosEpson {
public:
    explicit TFxEscDiebold(IFxPosPrinterContext *owner);
    QByteArray ComandoCodBarras(const QString &tag, const QByteArray &codigo) override;
    QByteArray ComandoQrCode(const QByteArray &codigo) override;
    QByteArray ComandoLogo() override;
    QString LerInfo() override;
};

class TFxEscCustomPos : public TFxEscPosEpson {
public:
    explicit TFxEscCustomPos(IFxPosPrinterContext *owner);
    QByteArray ComandoFonte(TFxPosTipoFonte tipo, bool ligar) override;
    QByteArray ComandoQrCode(const QByteArray &codigo) override;
    QByteArray ComandoConfiguraModoPagina() override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray &raster, int width, int height) override;
    void VerificarKeyCodes() override;
    QString LerInfo() override;
};

// Only the raster image is built differently by a method here; barcodes, QR codes, status and
// identification run the Epson code.
class TFxEscPosStar : public TFxEscPosEpson {
public:
    explicit TFxEscPosStar(IFxPosPrinterContext *owner);
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray &raster, int width, int height) override;
};

class TFxEscZJiang : public TFxEscPosEpson {
public:
    explicit TFxEscZJiang(IFxPosPrinterContext *owner);
    QByteArray ComandoQrCode(const QByteArray &codigo) override;
    void VerificarKeyCodes() override;
};

// With no method overridden, this family can differ from Epson only through what its constructor
// sets.
class TFxEscGPrinter : public TFxEscPosEpson {
public:
    explicit TFxEscGPrinter(IFxPosPrinterContext *owner);
};

class TFxEscDatecs : public TFxEscPosEpson {
public:
    explicit TFxEscDatecs(IFxPosPrinterContext *owner);
    QByteArray ComandoQrCode(const QByteArray &codigo) override;
    void VerificarKeyCodes() override;
    QString LerInfo() override;
};

// ESC/P2 dot-matrix printers: text styles only.
class TFxEscEpsonP2 : public TFxPosPrinterClass {
public:
    explicit TFxEscEpsonP2(IFxPosPrinterContext *owner);
};
