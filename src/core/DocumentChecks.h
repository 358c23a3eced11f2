#pragma once
#include <QString>

// Validity checks of Brazilian documents and codes. They never raise.
bool CNPJValido(const QString &cnpj);                 // empty is invalid
bool CPFValido(const QString &cpf);                   // empty is invalid
bool IEValida(const QString &ie, const QString &uf);  // empty passes; rule of the given state
bool EmailValido(const QString &email, bool permitirVazio = false);
// GTIN-8/12/13/14 check digit; a 13-character code beginning with "9" is refused.
bool GTINValido(const QString &codigo, bool permitirVazio = false);
