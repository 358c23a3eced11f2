#pragma once
#include "fiscal_xml/TimeZone.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

class TConexao;

// The moments of the program's own notes, events and receipts. The station's clock may run in
// another zone than the shop's (a server in UTC): the setting NFe/ModoFusoHorario names the rule,
// 0 the machine's clock, 1 the state's table. The movement keeps the machine's time; whatever
// writes, keys or prints a moment of a note takes it through DataHoraNaRegra, so that 12:15:56Z is
// 09:15:56-03:00 (never 12:15:56-03:00) and its key's year and month are those of that date.

// The rule the shop's settings name. Read where a document is begun (the sale's access key, the
// emitter's configuration, which every road of the emitter then uses), by this one routine.
// Raises as GetConfig does.
TTimeZoneConf FusoDasNotas(TConexao &conexao);

// The instant as the rule writes it for the state: unchanged under tzSistema (the machine's
// clock), else the same instant at the state's table (or the manual) offset.
QDateTime DataHoraNaRegra(const TTimeZoneConf &conf, const QString &uf, const QDateTime &instante);

// A movement's date and time, stored at the program clock's offset, as the rule writes them.
QDateTime DataHoraDoMovimento(const TTimeZoneConf &conf, const QString &uf, const QDate &data, const QTime &hora);
