#pragma once
#include <QString>

class TConexao;

// Settings of the top-up client, group "Regarga" of the settings table (the data module's
// connection): the provider's host ("HostRecarga"), the CA file curl trusts for it ("CARecarga",
// empty for the system's roots) and curl's maximum time in seconds ("TempoLimiteRecarga", 30).
// The key the stored credentials are enciphered with is an installation value ("ChaveRecarga").
namespace topup {
QString UrlRecarga(TConexao &conexao);   // https://<host>:4443/integracao_xml.php
QString CARecarga();
double TempoLimiteRecarga();
int ChaveCredenciais();
inline constexpr int kAlfabetoCredenciais = 4;   // holds both cases
}
