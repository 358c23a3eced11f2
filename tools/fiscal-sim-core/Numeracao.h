#pragma once
// The numbers of an issuer's series as the authority keeps them: the notes registered under them
// (authorised or denied) and the ranges voided, so one number is never spent twice.

#include "Estado.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace fsim {

// Registered notes of the issuer (14-digit CNPJ), model and series numbered within [ini, fin].
QList<QJsonObject> notasNaFaixa(const Estado &estado, const QString &cnpj, int mod, int serie, qint64 ini, qint64 fin);

// A voided range of the issuer's model and series that shares a number with [ini, fin], if any.
std::optional<QJsonObject> faixaInutilizada(const Estado &estado, const QString &cnpj, int mod, int serie, qint64 ini,
                                            qint64 fin);

} // namespace fsim
