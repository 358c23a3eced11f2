#pragma once
#include "fiscal_print/FxSATExtratoReportClass.h"

namespace fimp {

namespace rel { class TRelatorio; }

// The CF-e extract (sale or cancellation) as a band report on a narrow roll: printed on a
// spooler queue (after the print dialog when MostraSetup), shown in the modal preview, or saved
// as PDF or HTML under PathPDF by Filtro. The report is built for one print and dropped after it.
// Errors of the report, the printer or the save come back as EMavoError.
class TFxSATExtratoFortes : public ::TFxSATExtratoFortes, public TFxSATExtratoReportClass {
public:
    TFxSATExtratoFortes();

    void ImprimirExtrato(fiscfe::TCFe *cfe = nullptr) override;
    void ImprimirExtratoCancelamento(fiscfe::TCFe *cfe = nullptr, fiscfecanc::TCFeCanc *cfeCanc = nullptr) override;
    void setCasasQuantidade(int casas, const QString &mascara) override { CasasDecimais.setQuantidade(casas, mascara); }
    void setCasasValorUnitario(int casas, const QString &mascara) override { CasasDecimais.setValorUnitario(casas, mascara); }

    // The SAT interface sets these on its side of the extract.
    using ::TFxSATExtratoFortes::Sistema;
    using ::TFxSATExtratoFortes::Site;
    using ::TFxSATExtratoFortes::MostraPreview;
    using ::TFxSATExtratoFortes::MostraSetup;
    using ::TFxSATExtratoFortes::Impressora;
    using ::TFxSATExtratoFortes::Logo;
    using ::TFxSATExtratoFortes::LarguraBobina;   // report pixels, 96 per inch
    using ::TFxSATExtratoFortes::LogoAutoSize;

private:
    void ExecutarRelatorio();
    // The report of the documents taken for this print.
    void MontarRelatorio(rel::TRelatorio &r);
    // "CFe-" or "CFeCan-" and the key's groups of four joined by "_".
    QString TituloRelatorio() const;
};

} // namespace fimp
