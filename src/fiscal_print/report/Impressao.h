#pragma once
#include "fiscal_print/report/Relatorio.h"

#include <functional>

class QPrinter;

// A job on a spooler printer or in the preview. The printer is made by the spooler seam
// (`SpoolerProvider`), the dialogs by the seam below: tests install their own, since a real dialog
// offscreen would wait for ever.
namespace fimp::rel {

class IDialogosImpressao {
public:
    virtual ~IDialogosImpressao() = default;
    // The print dialog on `impressora`; false when the operator gave up.
    virtual bool escolherImpressora(QPrinter &impressora) = 0;
    // The modal preview; `desenhar` paints the job on the printer it is handed (the preview's
    // pages, or the printer the operator prints to from there).
    virtual void visualizar(QPrinter &impressora, const std::function<void(QPrinter &)> &desenhar) = 0;
};

namespace DialogosImpressao {
IDialogosImpressao &instance();
void install(IDialogosImpressao *d);   // nullptr: back to Qt's dialogs; the caller keeps ownership
}

// Prints the job on its first report's printer (the spooler's default when none is named), with
// its copies and duplex off, after the print dialog when asked. False with the reason when there
// is no printer or the job could not be started; false without a reason when the operator gave up
// in the dialog.
bool Imprimir(const TComposicao &job, QString *erro = nullptr);
// The modal preview of the job, printable from there on the same printer.
void Visualizar(const TComposicao &job);
// The job as PDF through the save filter, its progress shown when the filter asks.
bool SalvarPDF(const TComposicao &job, const TFiltroPDF &filtro, QString *erro = nullptr);

} // namespace fimp::rel
