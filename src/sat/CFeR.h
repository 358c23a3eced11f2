#pragma once
// Fills a CF-e from its XML (the authorised CF-e the device returns, or stored files), in either
// form the writer produces. Tolerant: elements are looked up by name and an absent one reads as
// empty. It raises only for an item number that is not an integer and for impossible dates,
// leaving the document filled up to that point.
#include "fiscal_xml/Leitor.h"

namespace fiscfe {

class TCFe;
class TDetCollectionItem;

class TCFeR {
public:
    explicit TCFeR(TCFe &AOwner) : CFe(AOwner) {}
    TCFeR(const TCFeR &) = delete;
    TCFeR &operator=(const TCFeR &) = delete;

    TLeitor Leitor;   // its Arquivo is the text to read (decoded, without declaration)
    TCFe &CFe;

    bool LerXml();

private:
    void LerItem(TDetCollectionItem &item);
    QChar m_aspas = QLatin1Char('"');
};

} // namespace fiscfe
