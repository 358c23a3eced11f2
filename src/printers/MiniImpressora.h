#pragma once
#include <QString>
#include <QStringList>

class TFxPosPrinter;

// The kinds of receipt printer a station may have (setting MiniImpressora.Fabricante).
enum TImpressoras {
    impDarumaDLL = 0, impBematechPOS, impSpooler, impNenhuma, impEpsonPOS, impDarumaPOS, impElginSpooler, impElginPOS,
    impTancaPOS
};
extern const char *const TImpressorasNomes[9];

enum TCodigoBarras { ean13 = 0, ean8, upc_a, code93, code39, codabar, msi, code11, pdf, code128, i2of5, s2of5, qrCode };
QString NomeCodigoBarras(TCodigoBarras t);   // "ean13", "upc_a", ...

enum TAlinhamento { AEsquerda = 0, Centralizado, ADireita };
enum TDensidade { Condensado = 0, Normal, Expandido };

// The look of one voucher line; the caller creates, reuses and frees it.
class TFonteMiniImpressora {
public:
    bool Negrito = false;
    bool Italico = false;
    bool Sublinhado = false;
    TAlinhamento Alinhamento = AEsquerda;
    TDensidade Densidade = Normal;
    bool DuplaAltura = false;
    bool FonteElite = false;
};

// The receipt printer every voucher goes to. A driver lives for one job: lines, barcodes, images
// and cuts go to its buffer, Imprimir prints, and the destructor releases the device.
class AMiniImpressora {
public:
    AMiniImpressora() = default;
    virtual ~AMiniImpressora() = default;
    AMiniImpressora(const AMiniImpressora &) = delete;
    AMiniImpressora &operator=(const AMiniImpressora &) = delete;

    virtual bool Imprimir(bool LimparBuffer) = 0;
    virtual void CarregarImagem(const QString &Arquivo) = 0;
    virtual void AddTexto(const QString &Texto, const TFonteMiniImpressora *Fonte) = 0;
    virtual void AddCodigoBarras(const QString &CodigoBarras, TCodigoBarras Tipo) = 0;
    virtual void AddCorte() = 0;
    virtual void AddImagem() = 0;
    virtual void LimparBuf() = 0;
    virtual void AbrirGaveta() = 0;

    bool LinhaALinha() const { return fLinhaALinha; }
    void setLinhaALinha(bool v) { fLinhaALinha = v; }
    bool Spooler() const { return fSpooler; }
    // The ESC/POS component of the tag-markup drivers; none for the others.
    TFxPosPrinter *GetFxPosPrinter() const { return FxPosPrinter; }
    const QStringList &Buffer() const { return lTexto; }

    // Lists for the settings screens; each a new list.
    static QStringList GetModeloImpressoras();
    static QStringList GetPortas(bool Serial);
    static QStringList GetBaud();
    static QStringList GetData();
    static QStringList GetImpressoras(TImpressoras Modelo);
    static QStringList GetImpressorasWindows();
    static int GetIndiceImpressora(const QString &Nome);

protected:
    // Turns a driver return code into an error with the driver's message.
    virtual void VerificarRetorno(qint16 Retorno) = 0;

    bool fLinhaALinha = false;
    QStringList lTexto;
    TFxPosPrinter *FxPosPrinter = nullptr;
    bool fSpooler = false;
};
