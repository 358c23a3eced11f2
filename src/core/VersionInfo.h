#pragma once
#include <QString>

// Version information of the program's own file, from the build's constants ("FileVersion",
// "ProductVersion", "COD", "ProductName", "FileDescription"). Any other file, an unknown key,
// or an error gives the empty text.
QString GetVersionInfoValue(const QString &chave, const QString &arquivo);
QString GetFileVersion(const QString &arquivo);
QString GetVersionCOD(const QString &arquivo);
// The program's own file (what the callers pass as the executable's name).
QString ExecutavelPrograma();

// 0 equal, 1 a newer, 2 b newer. At most four dotted parts count. A differing part that is
// no number raises EMavoError.
int CompararVersao(const QString &a, const QString &b);
