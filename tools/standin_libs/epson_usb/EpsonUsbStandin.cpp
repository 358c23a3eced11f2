// Stand-in of the Epson USB printer library: port, raw send, and the status and identity readers,
// whose answers come from the script (Le_Status, Le_Status_Slip, Le_Status_Gaveta, LeModelo,
// LeNumeroSerie; "LeNumeroSerie=falha" makes that call fail).
#include "StandinLib.h"

#include <cstring>
#include <string>

namespace {
// One port for the whole process: the entry points take no handle and share this link and g_open.
standin::Link g_link;
bool g_open = false;

// Writes all cap bytes, since strncpy fills the rest with zeros; dst must therefore hold cap bytes
// even for a short text.
void copiar(char *dst, const std::string &s, size_t cap)
{
    std::strncpy(dst, s.c_str(), cap - 1);
    dst[cap - 1] = '\0';
}
}

STANDIN_EXPORT int IniciaPorta(const char *porta)
{
    standin::journal(std::string("IniciaPorta(") + (porta ? porta : "") + ")");
    const int r = standin::scriptInt("IniciaPorta", 1);
    // Success is 1 here, so any other scripted result returns before a connection is tried.
    if (r != 1) return r;
    if (!g_link.open()) return 0;
    g_open = true;
    return 1;
}

STANDIN_EXPORT int FechaPorta()
{
    standin::journal("FechaPorta()");
    g_link.close();
    g_open = false;
    return standin::scriptInt("FechaPorta", 1);
}

STANDIN_EXPORT int ComandoTX(const char *dados, int tamanho)
{
    standin::journal("ComandoTX(" + standin::hex(dados, size_t(tamanho)) + ")");
    // The call is journalled before this check, so a send on a closed port still leaves its line.
    if (!g_open) return 0;
    const int r = standin::scriptInt("ComandoTX", 1);
    // A scripted failure sends nothing.
    if (r != 1) return r;
    return g_link.write(dados, size_t(tamanho)) ? 1 : 0;
}

STANDIN_EXPORT int Le_Status()
{
    standin::journal("Le_Status()");
    return standin::scriptInt("Le_Status", 24);
}

STANDIN_EXPORT int Le_Status_Slip(char *buf)
{
    standin::journal("Le_Status_Slip()");
    // The text has its own key, apart from the result's; a cap of 4 leaves three characters, which
    // "011" fills exactly.
    copiar(buf, standin::script("Le_Status_Slip_Texto", "011"), 4);
    return standin::scriptInt("Le_Status_Slip", 1);
}

STANDIN_EXPORT int Le_Status_Gaveta()
{
    standin::journal("Le_Status_Gaveta()");
    return standin::scriptInt("Le_Status_Gaveta", 0);
}

STANDIN_EXPORT int LeModelo(char *buf)
{
    standin::journal("LeModelo()");
    copiar(buf, standin::script("LeModelo", "TM-T20  "), 32);
    return 1;
}

STANDIN_EXPORT int LeNumeroSerie(char *buf)
{
    standin::journal("LeNumeroSerie()");
    const std::string s = standin::script("LeNumeroSerie", "EPS0001");
    // The caller's buffer stays untouched on this failure.
    if (s == "falha") return 0;
    copiar(buf, s, 32);
    return 1;
}

STANDIN_EXPORT int LeMICR(char *buf)
{
    standin::journal("LeMICR()");
    copiar(buf, "", 2);
    // Fixed result: the script is not consulted.
    return 0;
}
