#pragma once
#include "fiscal_xml/Conversao.h"
#include <QString>

class TFxNFe;
namespace fis {
class TNFe;
}

// The DANFE print component as the NF-e component drives it; the print folder implements it and
// the program registers the implementations. With no note given, the prints take the linked
// component's note list (or its event list). The link is kept both ways and cleared on either side's
// destruction.
class IFxNFeDANFe {
public:
    IFxNFeDANFe() = default;
    virtual ~IFxNFeDANFe();
    IFxNFeDANFe(const IFxNFeDANFe &) = delete;
    IFxNFeDANFe &operator=(const IFxNFeDANFe &) = delete;

    virtual void ImprimirDANFE(fis::TNFe *nfe = nullptr) = 0;
    virtual void ImprimirDANFECancelado(fis::TNFe *nfe = nullptr) = 0;
    // Writes the note's PDF; ArquivoPDF names it afterwards.
    virtual void ImprimirDANFEPDF(fis::TNFe *nfe = nullptr) = 0;
    virtual QString ArquivoPDF() const = 0;
    virtual void ImprimirEVENTO(fis::TNFe *nfe = nullptr) = 0;
    // The tpImp a new note takes.
    virtual TfisTipoImpressao TipoDANFE() const = 0;
    // Decimal places of quantities, and their pattern.
    virtual void setCasasQuantidade(int casas, const QString &mascara) = 0;
    // Decimal places of unit prices, and their pattern.
    virtual void setCasasValorUnitario(int casas, const QString &mascara) = 0;

    TFxNFe *FxNFe() const { return m_fxNFe; }
    // Also links the component back to this DANFE (and unlinks the previous one).
    void SetFxNFe(TFxNFe *fxNFe);

private:
    TFxNFe *m_fxNFe = nullptr;
};
