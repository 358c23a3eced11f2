#pragma once
#include <QString>

// Whether a tax situation code (CST/CSOSN) carries the tax field of the given kind (0 to 28),
// for the operation letter (exactly "E" for entries) and the flag.
bool CSTPermiteCampo(int cst, int tipoCampo, const QString &operacao, bool flag);
