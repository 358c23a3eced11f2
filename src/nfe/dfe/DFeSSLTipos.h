#pragma once
#include "fiscal_xml/Signature.h"   // TSSLDgst
#include <QString>

// The choices of the security facade: which certificate, transport and signature back-ends it
// runs, which TLS version it asks for and how digests come back.

enum TSSLCryptLib { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum TSSLHttpLib { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum TSSLXmlSignLib { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
enum TSSLLib { libNone, libOpenSSL, libCapicom, libCapicomSoap, libWinCrypt, libCustom };
enum TSSLTipoCertificado { tpcDesconhecido, tpcA1, tpcA3 };
enum TSSLHashOutput { outHexa, outBase64, outBinary };
enum TSSLStoreLocation { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };
enum TSSLType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_TLSv1_3, LT_SSHv2 };

// The enumerators' own names, as error texts show them ("dgstRMD160", "LT_SSLv3").
QString NomeDgst(TSSLDgst d);
QString NomeSSLType(TSSLType t);
QString NomeSSLCryptLib(TSSLCryptLib l);
QString NomeSSLHttpLib(TSSLHttpLib l);
QString NomeSSLXmlSignLib(TSSLXmlSignLib l);
