#pragma once
// Writes a cancellation CF-e: the request (true: chCanc, ide with CNPJ, signAC and numeroCaixa,
// empty emit and total) or the full cancellation (false). The text begins with the UTF-8
// declaration; checks become alerts and never stop the writing.
#include "fiscal_xml/Gerador.h"
#include "sat/CFeW.h"

namespace fiscfecanc {

class TCFeCanc;

class TCFeCancW {
public:
    explicit TCFeCancW(TCFeCanc &AOwner);
    TCFeCancW(const TCFeCancW &) = delete;
    TCFeCancW &operator=(const TCFeCancW &) = delete;

    TCFeCanc &CFeCanc;
    TGerador Gerador;
    fiscfe::TGeradorOpcoes Opcoes;

    bool GerarXml(bool ApenasTagsAplicacao);
};

} // namespace fiscfecanc
