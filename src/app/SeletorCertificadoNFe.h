#pragma once

// The settings window's certificate choice through the NF-e emitter's dialog. Apart from
// Registro.cpp because the emitter's and the card client's headers both name a TTipoOperacao.
void RegistrarSeletorCertificadoNFe();
