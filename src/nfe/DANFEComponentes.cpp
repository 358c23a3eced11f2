/*
 * Keeps one replaceable creator per print kind and calls it on request, handing ownership of the
 * result to the caller.
 */
#include "nfe/DANFEComponentes.h"

namespace DANFEs {
namespace {
// A function-local static is built on first use, so registering during static initialisation works
// too.
CriadorRL &rl()
{
    static CriadorRL c;
    return c;
}
CriadorFortes &fortes()
{
    static CriadorFortes c;
    return c;
}
CriadorESCPOS &escpos()
{
    static CriadorESCPOS c;
    return c;
}
}

void RegistrarRL(CriadorRL criador) { rl() = std::move(criador); }
void RegistrarFortes(CriadorFortes criador) { fortes() = std::move(criador); }
void RegistrarESCPOS(CriadorESCPOS criador) { escpos() = std::move(criador); }

std::unique_ptr<TFxNFeDANFeRL> CriarRL() { return rl() ? rl()() : nullptr; }
std::unique_ptr<TFxNFeDANFCeFortes> CriarFortes() { return fortes() ? fortes()() : nullptr; }
std::unique_ptr<TFxNFeDANFeESCPOS> CriarESCPOS() { return escpos() ? escpos()() : nullptr; }
}
