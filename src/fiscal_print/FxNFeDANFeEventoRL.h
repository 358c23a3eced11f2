#pragma once
#include "fiscal_print/report/Relatorio.h"

#include <QString>
#include <memory>

class TInfEventoCollectionItem;
namespace fis {
class TNFe;
}

namespace fimp {

class TFxNFeDANFeRL;

// The base of the A4 event forms: one NF-e event (cancellation, correction letter, manifestation,
// EPEC) as a sheet that is no fiscal document, with the note it refers to when that is loaded.
// A form lives for one print or one PDF; the class operations free it on every path and pass
// report, printer and PDF errors on as EMavoError.
class TfrlDANFeEventoRL {
public:
    virtual ~TfrlDANFeEventoRL() = default;
    TfrlDANFeEventoRL(const TfrlDANFeEventoRL &) = delete;
    TfrlDANFeEventoRL &operator=(const TfrlDANFeEventoRL &) = delete;

    // One job for the event; `nfe` may be none.
    static void Imprimir(TFxNFeDANFeRL &danfe, const TInfEventoCollectionItem &evento, const fis::TNFe *nfe);
    static void SalvarPDF(TFxNFeDANFeRL &danfe, const TInfEventoCollectionItem &evento, const fis::TNFe *nfe, const QString &arquivo);

    // "Evento - Nota fiscal nº 000.001.234": the note's number, else the one in the event's key.
    static QString TituloPDF(const TInfEventoCollectionItem &evento, const fis::TNFe *nfe);

    rel::TRelatorio RLEvento;   // A4
    rel::TFiltroPDF RLPDFFilter1;
    TFxNFeDANFeRL *fpDANFe = nullptr;
    const TInfEventoCollectionItem *fpEventoNFe = nullptr;
    const fis::TNFe *fpNFe = nullptr;

protected:
    TfrlDANFeEventoRL();
    // Builds the sheet for the fields above; run once before the report is laid out.
    virtual void Preparar() = 0;

private:
    static std::unique_ptr<TfrlDANFeEventoRL> Criar(TFxNFeDANFeRL &danfe, const TInfEventoCollectionItem &evento);
};

} // namespace fimp
