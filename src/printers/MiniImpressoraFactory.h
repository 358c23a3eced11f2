#pragma once
#include "printers/MiniImpressora.h"

#include <memory>

// Creates the receipt-printer driver the station's settings name (MiniImpressora.Fabricante);
// none for "Nenhuma" or an unknown kind. Errors: "TMiniImpressoraFactory.GetAMiniImpressora: " + cause.
class TMiniImpressoraFactory {
public:
    TMiniImpressoraFactory() = delete;
    static std::unique_ptr<AMiniImpressora> GetAMiniImpressora();
};
