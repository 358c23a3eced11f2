/*
 * Holds one program-wide certificate chooser and passes each request on to it, if one is
 * registered.
 */
#include "settings/SeletorCertificado.h"

namespace SeletorCertificado {
namespace {
Seletor &registrado()
{
    static Seletor s;
    return s;
}
}

void Registrar(Seletor seletor) { registrado() = std::move(seletor); }

TReturnString Selecionar(TConexao &conexao)
{
    if (!registrado()) return TReturnString();
    return registrado()(conexao);
}
}
