#pragma once
// The service-address table (sections model_authority_environment, versioned service keys, Usar)
// pointing at this stand-in, for tests to hand the program as its table of addresses: NF-e sections
// at /ws/..., NFC-e sections at /ws-nfce/....

#include <QString>

// base1: "https://127.0.0.1:port", base2: the 127.0.0.2 address (the shared RS authority's sections).
bool escreverIni(const QString &arquivo, const QString &base1, const QString &base2);
