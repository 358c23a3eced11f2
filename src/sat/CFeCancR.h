#pragma once
// Fills a cancellation CF-e from its XML; always clears the document first. Raises only for an
// impossible date or time, leaving the document partly filled.
#include "fiscal_xml/Leitor.h"

namespace fiscfecanc {

class TCFeCanc;

class TCFeCancR {
public:
    explicit TCFeCancR(TCFeCanc &AOwner) : CFeCanc(AOwner) {}
    TCFeCancR(const TCFeCancR &) = delete;
    TCFeCancR &operator=(const TCFeCancR &) = delete;

    TLeitor Leitor;
    TCFeCanc &CFeCanc;

    bool LerXml();
};

} // namespace fiscfecanc
