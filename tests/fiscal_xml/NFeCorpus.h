#pragma once
// The corpus of complete, realistic 4.00 notes (and a few of older layouts) shared by the
// schema, round-trip and encoding tests.
#include "fiscal_xml/NFe.h"

#include <QString>
#include <functional>
#include <vector>

namespace nfeteste {

struct TNotaCorpus {
    QString nome;
    std::function<void(fis::TNFe &)> montar;
    QString idCSRT;   // non-empty: the writer gets IdCSRT 1 and this CSRT
};

// 4.00 notes that must validate against the official schemas.
const std::vector<TNotaCorpus> &corpus400();
// Notes of layouts 2.00, 3.00 and 3.10 for the round trip.
const std::vector<TNotaCorpus> &corpusAntigo();
// Placeholder Base64 signature values (the schema requires a Signature element).
void assinaturaFicticia(fis::TNFe &n);

} // namespace nfeteste
