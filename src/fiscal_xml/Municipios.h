#pragma once
#include <QString>

// City lookup over the cache file "FxIBGE.txt" (UTF-8 lines "code;name;UF") in the given folder,
// or in the data folder when none is given. Each file is loaded once; a missing or unreadable
// file gives "" / 0 (and is tried again on the next call).
QString ObterNomeMunicipio(int codigoIBGE, const QString &pasta = QString());
int ObterCodigoMunicipio(const QString &nome, const QString &uf, const QString &pasta = QString());
