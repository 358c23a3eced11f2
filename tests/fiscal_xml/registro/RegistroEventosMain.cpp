#include "fiscal_xml/Conversao.h"
#include <cstdio>

// References only the generic registry: the "NFe" reader must be found all the same.
int main()
{
    bool ok = false;
    const TfisTpEvento t = StrToTpEventoDFe(ok, QStringLiteral("110111"), QStringLiteral("nfe"));
    if (!ok || t != teCancelamento) {
        std::fprintf(stderr, "leitor de eventos NFe ausente: ok=%d tipo=%d\n", int(ok), int(t));
        return 1;
    }
    bool ok2 = true;
    const TfisTpEvento u = StrToTpEventoDFe(ok2, QStringLiteral("110111"), QStringLiteral("CTe"));
    if (ok2 || u != teNaoMapeado) {
        std::fprintf(stderr, "tipo sem leitor deveria dar teNaoMapeado\n");
        return 1;
    }
    return 0;
}
