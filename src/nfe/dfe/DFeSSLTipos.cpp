/*
 * Turns the facade's enumeration values into their names for messages, by using the value as an
 * index into a fixed table. Each table must list the names in the order of its enumeration,
 * without gaps.
 */
#include "nfe/dfe/DFeSSLTipos.h"
#include <array>

namespace {
template <std::size_t N>
QString nome(const std::array<const char *, N> &nomes, int v)
{
    // The sign is tested before the cast, which would turn a negative value into a huge index. A
    // value outside the table comes back as digits: 9 with four names gives "9".
    return v >= 0 && std::size_t(v) < N ? QString::fromLatin1(nomes[std::size_t(v)]) : QString::number(v);
}
}

QString NomeDgst(TSSLDgst d)
{
    static const std::array<const char *, 8> n{"dgstMD2", "dgstMD4", "dgstMD5", "dgstRMD160",
                                               "dgstSHA", "dgstSHA1", "dgstSHA256", "dgstSHA512"};
    return nome(n, d);
}

QString NomeSSLType(TSSLType t)
{
    static const std::array<const char *, 8> n{"LT_all",     "LT_SSLv2",   "LT_SSLv3",   "LT_TLSv1",
                                               "LT_TLSv1_1", "LT_TLSv1_2", "LT_TLSv1_3", "LT_SSHv2"};
    return nome(n, t);
}

QString NomeSSLCryptLib(TSSLCryptLib l)
{
    static const std::array<const char *, 4> n{"cryNone", "cryOpenSSL", "cryCapicom", "cryWinCrypt"};
    return nome(n, l);
}

QString NomeSSLHttpLib(TSSLHttpLib l)
{
    static const std::array<const char *, 5> n{"httpNone", "httpWinINet", "httpWinHttp", "httpOpenSSL", "httpIndy"};
    return nome(n, l);
}

QString NomeSSLXmlSignLib(TSSLXmlSignLib l)
{
    static const std::array<const char *, 5> n{"xsNone", "xsXmlSec", "xsMsXml", "xsMsXmlCapicom", "xsLibXml2"};
    return nome(n, l);
}
