#pragma once
// The three DANFE components the emitter keeps for the run, as this folder sees them: the A4
// report of an NF-e, the NFC-e report on a system printer and the NFC-e on an ESC/POS receipt
// printer. The print folder implements them over its own DANFE base, which shares the NF-e
// interface with them (hence the virtual base); the program registers their creators at start-up,
// and a kind nobody registered is simply not created (the emitter then prints nothing with it).
#include "core/Currency.h"
#include "nfe/DANFE.h"
#include <QString>
#include <functional>
#include <memory>

class TFxPosPrinter;

// How the NFC-e layouts print the approximate taxes.
enum TfisTributos { trbNenhum, trbNormal, trbSeparadamente };

class TFxNFeDANFeRL : public virtual IFxNFeDANFe {
public:
    QString Sistema;   // maker's name, printed at the foot
    QString Site;      // maker's web address
    QString Logo;      // a picture file, or empty for none
};

// What both NFC-e layouts take from the emitter: set once, at creation, but the change.
class IFxNFeDANFCe : public virtual IFxNFeDANFe {
public:
    virtual void setImprimeTributos(TfisTributos tributos) = 0;
    virtual void setImprimeLogoLateral(bool lateral) = 0;
    virtual void setImprimeQRCodeLateral(bool lateral) = 0;
    virtual void setSistema(const QString &sistema) = 0;   // maker's name and address, at the foot
    // Set before each print: the change given on the note's sale, printed when the note carries
    // none (the emitter's, from the note's movement).
    virtual void setvTroco(const Currency &troco) = 0;
};

class TFxNFeDANFCeFortes : public virtual IFxNFeDANFCe {
public:
    virtual void setLarguraBobina(int pixels) = 0;   // report pixels, 96 per inch
    virtual void setMostraPreview(bool mostrar) = 0;
    // Set before each print.
    virtual void setImpressora(const QString &impressora) = 0;   // the system printer's name
    virtual void setLogo(const QString &logo) = 0;               // a picture file, or empty for none
};

class TFxNFeDANFeESCPOS : public virtual IFxNFeDANFCe {
public:
    // Borrowed for one print, never kept past the driver's life: lend it through
    // TPosPrinterEmprestada. None unlinks it; a print without one is refused.
    virtual void setPosPrinter(TFxPosPrinter *impressora) = 0;
};

// Lends a printer to the DANFE for the guard's lifetime: set on construction, cleared on
// destruction, so the link never outlives a printer freed after the print.
class TPosPrinterEmprestada {
public:
    TPosPrinterEmprestada(TFxNFeDANFeESCPOS &danfe, TFxPosPrinter &impressora) : m_danfe(danfe) { m_danfe.setPosPrinter(&impressora); }
    ~TPosPrinterEmprestada() { m_danfe.setPosPrinter(nullptr); }
    TPosPrinterEmprestada(const TPosPrinterEmprestada &) = delete;
    TPosPrinterEmprestada &operator=(const TPosPrinterEmprestada &) = delete;

private:
    TFxNFeDANFeESCPOS &m_danfe;
};

namespace DANFEs {
using CriadorRL = std::function<std::unique_ptr<TFxNFeDANFeRL>()>;
using CriadorFortes = std::function<std::unique_ptr<TFxNFeDANFCeFortes>()>;
using CriadorESCPOS = std::function<std::unique_ptr<TFxNFeDANFeESCPOS>()>;
// An empty creator removes the kind.
void RegistrarRL(CriadorRL criador);
void RegistrarFortes(CriadorFortes criador);
void RegistrarESCPOS(CriadorESCPOS criador);
// None when no creator is registered.
std::unique_ptr<TFxNFeDANFeRL> CriarRL();
std::unique_ptr<TFxNFeDANFCeFortes> CriarFortes();
std::unique_ptr<TFxNFeDANFeESCPOS> CriarESCPOS();
}
