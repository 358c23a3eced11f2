#pragma once
#include <QByteArray>
#include <QString>

// Windows-1252, the 8-bit code page of the fiscal files, the card clients' exchanges and the
// Windows INI files, the same on every machine (never the machine's locale).

// Unmappable characters become "?".
QByteArray TextoParaCP1252(const QString &texto);
// Bytes without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control of the byte.
QString CP1252ParaTexto(const QByteArray &bytes);
// The character of one byte, as CP1252ParaTexto reads it.
char32_t UnicodeDoByteCP1252(unsigned char b);
// True when the character can be written in Windows-1252.
bool CaractereEmCP1252(char32_t c);
