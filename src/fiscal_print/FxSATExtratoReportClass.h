#pragma once
#include "fiscal_print/FxSATExtratoClass.h"

namespace fimp {

// What the band-report CF-e extracts share beyond the extract base: the blank space closing the
// extract and the logo box. The roll width and the logo's auto-size are the SAT layer's switches
// (`LarguraBobina`, `LogoAutoSize` of its report extract), set by the leaf.
class TFxSATExtratoReportClass : public TFxSATExtratoClass {
public:
    int EspacoFinal = 0;      // report pixels of blank space closed by a dotted rule
    int LogoWidth = 77;       // the logo box, report pixels
    int LogoHeigth = 50;
    bool LogoStretch = false;
    bool LogoCenter = true;
    bool LogoVisible = true;

protected:
    explicit TFxSATExtratoReportClass(::TFxSATExtratoClass &sat) : TFxSATExtratoClass(sat)
    {
        MargemInferior = 4;
        MargemSuperior = 2;
        MargemEsquerda = 2;
        MargemDireita = 2;
    }
};

} // namespace fimp
