#pragma once
// The local check of the rules by which the state tax authority would reject a note, run before
// it is signed and sent, so the operator sees every problem at once instead of one rejection per
// round trip. Each failed rule adds its rejection code and text, in the authority's order.
//
// Reads only the note, the three settings below and Clock::now() (taken once); it changes
// nothing and never raises: a malformed value answers invalid and becomes its rejection.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/NFe.h"

#include <QString>

// What the check needs of the component's configuration.
struct TConfigRegrasNegocios {
    int UFCodigo = 0;                        // WebServices.UFCodigo
    TfisTipoAmbiente Ambiente = taProducao;  // WebServices.Ambiente
    TfisTipoEmissao FormaEmissao = teNormal; // Geral.FormaEmissao
};

// The messages of the failed rules, each followed by CR LF; empty when every rule passed.
QString ListarRejeicoesRegrasNegocios(const fis::TNFe &nfe, const TConfigRegrasNegocios &config);

// True when no rule failed, and `ErroRegrasdeNegocios` empty; otherwise the heading with the
// note's number, CR LF and the list.
bool ValidarRegrasdeNegocios(const fis::TNFe &nfe, const TConfigRegrasNegocios &config,
                             QString &ErroRegrasdeNegocios);
