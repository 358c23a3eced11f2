#pragma once
#include <QString>

// The settings-value cipher: each character is replaced by another of the same alphabet,
// shifted by the key and by its position. Alphabets are numbered from 1 (see SettingsCipher.cpp):
//   1 spare; 2 database name, user, password, port and every settings screen value (printable
//   ASCII and the Portuguese accented letters); 3 host names; 4 the top-up credentials;
//   5 to 8 the self-update request and answer (alphabet 5's positions name the choice).
int ChecksumTexto(const QString &texto);
// Raise EMavoError "Password Contem o caractere inválido (c)" / "... um caractere ..." for a
// character outside the alphabet, and EParamError for an alphabet number that does not exist.
QString Criptografar(const QString &texto, int chave, int alfabeto);
QString Descriptografar(const QString &texto, int chave, int alfabeto);
// The alphabet's text (empty for a number that does not exist).
QString AlfabetoCifra(int alfabeto);
// The settings key: ChecksumTexto of the program's COD. Computed, never stored.
int ChaveConfig();
