#pragma once

// The settings window's certificate choice through the NF-e emitter's dialog.
void RegistrarSeletorCertificadoNFe();
