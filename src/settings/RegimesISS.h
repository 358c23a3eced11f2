#pragma once
#include <QString>
#include <QStringList>

// The ISS regimes a municipality's service notes know, as combo items "[code] description";
// municipalities with their own lists are told by their IBGE code (text; one that is not a
// number gets the base list).
QStringList RegimesISS(const QString &codCidade);
