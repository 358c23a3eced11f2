#pragma once

// Field kinds of the fiscal XML writer and reader, in their fixed order.
enum TfisTipoCampo {
    tcStr, tcInt, tcDat, tcDatHor, tcEsp, tcDe2, tcDe3, tcDe4, tcDe6, tcDe8, tcDe10, tcHor,
    tcDatCFe, tcHorCFe, tcDatVcto, tcDatHorCFe, tcBoolStr, tcStrOrig, tcNumStr
};

// Which output of the writer a file gets.
enum TfisFormatoGravacao { fgXML, fgTXT };
