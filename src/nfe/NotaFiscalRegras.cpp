#include "nfe/NotasFiscais.h"

// The local rejection checks of a note; until they are in place every note passes.
bool NotaFiscal::ValidarRegrasdeNegocios()
{
    ErroRegrasdeNegocios.clear();
    return true;
}
