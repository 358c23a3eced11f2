#pragma once
#include "fiscal_xml/TimeZone.h"

// The instant as a zone rule writes it for the state: unchanged under tzSistema (the machine's
// clock), else the same instant at the state's table (or the manual) offset, so that 12:15:56Z
// is written 09:15:56-03:00 and never 12:15:56-03:00. The program's new notes and events take
// their moments through it; a moment read from a document keeps its own offset.
QDateTime DataHoraNaRegra(const TTimeZoneConf &conf, const QString &uf, const QDateTime &instante);
