#pragma once
// The printed CF-e extract as the SAT layer sees it. The printing itself is built above this
// folder (the receipt layouts); it links itself to a SAT component and prints the component's
// CF-e or cancellation when given none. The program registers the two kinds at start-up;
// a kind nobody registered is simply not created.
#include <QString>
#include <functional>
#include <memory>

class TFxSAT;
class TFxPosPrinter;
namespace fiscfe { class TCFe; }
namespace fiscfecanc { class TCFeCanc; }

class TFxSATExtratoClass {
public:
    virtual ~TFxSATExtratoClass();
    TFxSATExtratoClass(const TFxSATExtratoClass &) = delete;
    TFxSATExtratoClass &operator=(const TFxSATExtratoClass &) = delete;

    // The linked SAT component (none: unlinked). Linking sets the component's Extrato back to
    // this extract and unlinks the previous one; destroying either side unlinks both.
    TFxSAT *FxSAT() const { return m_sat; }
    void SetFxSAT(TFxSAT *sat);

    // With none: the linked component's CFe (and CFeCanc).
    virtual void ImprimirExtrato(fiscfe::TCFe *cfe = nullptr) = 0;
    virtual void ImprimirExtratoCancelamento(fiscfe::TCFe *cfe = nullptr, fiscfecanc::TCFeCanc *cfeCanc = nullptr) = 0;
    // Decimal places of quantities, and their pattern.
    virtual void setCasasQuantidade(int casas, const QString &mascara) = 0;
    // Decimal places of unit prices, and their pattern.
    virtual void setCasasValorUnitario(int casas, const QString &mascara) = 0;

    QString Sistema;                // software house's name printed on the extract
    QString Site;                   // and its web address
    bool ImprimeLogoLateral = false;
    bool ImprimeQRCodeLateral = true;
    QString MsgAppQRCode;           // text printed beside the QR code
    bool ImprimeQRCode = true;
    bool ImprimeEmUmaLinha = false;

protected:
    TFxSATExtratoClass() = default;

private:
    friend class TFxSAT;
    TFxSAT *m_sat = nullptr;
};

// The extract on an ESC/POS receipt printer; PosPrinter is set before each print and is borrowed.
class TFxSATExtratoESCPOS : public TFxSATExtratoClass {
public:
    TFxPosPrinter *PosPrinter = nullptr;
};

// The extract as a report on a system printer.
class TFxSATExtratoFortes : public TFxSATExtratoClass {
public:
    bool MostraPreview = false;
    bool MostraSetup = true;
    int LarguraBobina = 275;
    QString Impressora;   // the printer's name, set before each print
    bool LogoAutoSize = false;
    QString Logo;         // a picture file, or empty for none
};

namespace SatExtratos {
using CriadorESCPOS = std::function<std::unique_ptr<TFxSATExtratoESCPOS>()>;
using CriadorFortes = std::function<std::unique_ptr<TFxSATExtratoFortes>()>;
void RegistrarESCPOS(CriadorESCPOS criador);
void RegistrarFortes(CriadorFortes criador);
// None when no creator is registered.
std::unique_ptr<TFxSATExtratoESCPOS> CriarESCPOS();
std::unique_ptr<TFxSATExtratoFortes> CriarFortes();
}
