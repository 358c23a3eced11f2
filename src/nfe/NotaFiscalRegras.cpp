#include "nfe/ConfiguracoesNFe.h"
#include "nfe/NotasFiscais.h"
#include "nfe/RegrasNegocios.h"

// The local rejection checks of the note, under the state, environment and emission form the
// component is configured for.
bool NotaFiscal::ValidarRegrasdeNegocios()
{
    TConfiguracoesNFe &c = conf();
    const TConfigRegrasNegocios cfg{c.WebServices().UFCodigo(), c.WebServices().Ambiente, c.Geral().FormaEmissao};
    return ::ValidarRegrasdeNegocios(m_nfe, cfg, ErroRegrasdeNegocios);
}
