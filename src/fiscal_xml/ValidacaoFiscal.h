#pragma once
#include <QString>

// States (UF) and the checks of the identifiers the fiscal writers test before writing.
// Every check answers true (valid) or false and never raises.

QString UFDoCodigo(int codigo);          // 90 and 91 -> "DF"; "" for an invalid code
int CodigoDaUF(const QString &uf);       // 0 for "EX" and for an unknown abbreviation
bool ValidarCodigoUF(int codigo);        // the 27 codes, 90 and 91
bool ValidarSiglaUF(const QString &uf);  // the 27 abbreviations and "EX", upper case only

// Empty, or one digit repeated (the 14 zeros padded into a missing document), is invalid.
bool ValidarCNPJ(const QString &cnpj);
bool ValidarCPF(const QString &cpf);
bool ValidarCNPJouCPF(const QString &documento);   // CNPJ with more than 11 digits, else CPF
// Empty is invalid; "ISENTO" is valid for every UF; otherwise the state's rule.
bool ValidarIE(const QString &ie, const QString &uf);
// Check digit of GTIN-8/12/13/14; 978/979 book codes (13 digits beginning with 9) are accepted.
bool ValidarGTIN(const QString &gtin);
// The GS1 prefix of the code is an assigned one.
bool ValidarPrefixoGTIN(const QString &gtin);

bool ValidarNumerico(const QString &texto);   // not empty, digits only
bool ValidarAAMM(const QString &aamm);        // 4 digits, month 01..12
bool ValidarCodigoMunicipio(int codigo);
int ValidarCodigoPais(int codigo);            // 1 valid; 0 or -1 otherwise
bool ValidarItemListaServico(int codigo);
bool ValidarISUF(const QString &isuf);
bool ValidarModeloNFReferenciada(int modelo, double versaoLayout);
// The checks with "current YY" take the year from Clock::now().
bool ValidarNumeroDIComDigito(const QString &numero);
bool ValidarNumeroDIAno(const QString &numero);
bool ValidarNumeroRE(const QString &numero);
bool ValidarNumeroDrawback(const QString &numero);
bool ValidarNumeroRECOPI(const QString &numero);
bool ValidarCodigoNVE(const QString &nve);
