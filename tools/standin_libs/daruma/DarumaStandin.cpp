// Stand-in of the Daruma printer library: the entry points the program calls, a journal of every
// call (text blocks in hex, byte for byte) and per entry point the result scripted (default 1).
// The port is read from PortaComunicacao of "DarumaFrameWork.xml" in $MAVOPDV_HOME (or the file
// named by MAVO_STANDIN_DARUMA_XML).
#include "StandinLib.h"

#include <cstring>
#include <string>

namespace {
std::string lerPorta()
{
    std::string arq = standin::env("MAVO_STANDIN_DARUMA_XML");
    if (arq.empty()) arq = standin::env("MAVOPDV_HOME") + "/DarumaFrameWork.xml";
    FILE *fp = std::fopen(arq.c_str(), "rb");
    if (!fp) return "";
    std::string xml;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) xml.append(buf, n);
    std::fclose(fp);
    const size_t a = xml.find("<PortaComunicacao>");
    const size_t b = xml.find("</PortaComunicacao>");
    if (a == std::string::npos || b == std::string::npos || b < a) return "";
    return xml.substr(a + 18, b - a - 18);
}
}

STANDIN_EXPORT int eBuscarPortaVelocidade_DUAL_DarumaFramework()
{
    standin::journal("eBuscarPortaVelocidade_DUAL_DarumaFramework(" + lerPorta() + ")");
    return standin::scriptInt("eBuscarPortaVelocidade_DUAL_DarumaFramework", 1);
}

STANDIN_EXPORT int iImprimirTexto_DUAL_DarumaFramework(const char *texto, int tamanho)
{
    standin::journal("iImprimirTexto_DUAL_DarumaFramework(" + standin::hex(texto, std::strlen(texto)) + "," +
                     std::to_string(tamanho) + ")");
    return standin::scriptInt("iImprimirTexto_DUAL_DarumaFramework", 1);
}

STANDIN_EXPORT int iEnviarBMP_DUAL_DarumaFramework(const char *arquivo)
{
    standin::journal(std::string("iEnviarBMP_DUAL_DarumaFramework(") + arquivo + ")");
    return standin::scriptInt("iEnviarBMP_DUAL_DarumaFramework", 1);
}

STANDIN_EXPORT int iAcionarGaveta_DUAL_DarumaFramework()
{
    standin::journal("iAcionarGaveta_DUAL_DarumaFramework()");
    return standin::scriptInt("iAcionarGaveta_DUAL_DarumaFramework", 1);
}

#ifndef DARUMA_SEM_LEITURAX
STANDIN_EXPORT int iLeituraX_ECF_Daruma()
{
    standin::journal("iLeituraX_ECF_Daruma()");
    return 1;
}
#endif
