#pragma once
#include "sale/VendaFormaPgtoDto.h"

#include <memory>

class TConexao;

// Reads the shop's payment types (`tipo_pg`) into payment lines for the closing dialog and
// for plan sales. The caller holds the new list and its lines.
class TFormaPgtoBlo {
public:
    explicit TFormaPgtoBlo(TConexao *conector) : fConector(conector) {}

    // One line per type ordered by code: the NFC-e kind from tPag (1 when not a number),
    // TEF for the card and voucher kinds 3, 4 and 10 to 13.
    std::shared_ptr<TListaFormaPgto> GetListaFormaPgto() const;

private:
    TConexao *fConector;
};
