#pragma once
// The three DANFE components the emitter keeps for the run, as this folder sees them: the A4
// report of an NF-e, the NFC-e report on a system printer and the NFC-e on an ESC/POS receipt
// printer. The print folder implements them; the program registers their creators at start-up,
// and a kind nobody registered is simply not created (the emitter then prints nothing with it).
#include "nfe/DANFE.h"
#include <QString>
#include <functional>
#include <memory>

class TFxPosPrinter;

// How the NFC-e layouts print the approximate taxes.
enum TfisTributos { trbNenhum, trbNormal, trbSeparadamente };

class TFxNFeDANFeRL : public IFxNFeDANFe {
public:
    QString Sistema;   // maker's name, printed at the foot
    QString Site;      // maker's web address
    QString Logo;      // a picture file, or empty for none
};

class TFxNFeDANFCeFortes : public IFxNFeDANFe {
public:
    TfisTributos ImprimeTributos = trbNormal;
    int LarguraBobina = 275;
    bool MostraPreview = false;
    bool ImprimeLogoLateral = false;
    bool ImprimeQRCodeLateral = true;
    QString Sistema;
    QString Impressora;   // the system printer's name, set before each print
    QString Logo;
};

class TFxNFeDANFeESCPOS : public IFxNFeDANFe {
public:
    TfisTributos ImprimeTributos = trbNormal;
    bool ImprimeLogoLateral = false;
    bool ImprimeQRCodeLateral = true;
    QString Sistema;
    // Borrowed for one print: set before it, cleared after, never kept past the driver's life.
    TFxPosPrinter *PosPrinter = nullptr;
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
