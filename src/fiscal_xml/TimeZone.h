#pragma once
#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>

// The one time-zone setting of the fiscal layer and the zone offsets per state.

enum TTimeZoneModoDeteccao { tzSistema, tzTabelaUF, tzManual };

class TTimeZoneConf {
public:
    TTimeZoneConf() = default;
    TTimeZoneConf(const TTimeZoneConf &o) { Assign(o); }
    TTimeZoneConf &operator=(const TTimeZoneConf &o) { Assign(o); return *this; }

    TTimeZoneModoDeteccao ModoDeteccao() const;
    QString TimeZoneStr() const;
    // Another mode than tzManual clears TimeZoneStr; entering tzManual with none takes the system's.
    void setModoDeteccao(TTimeZoneModoDeteccao modo);
    // Kept only in tzManual; a blank value takes the system's; raises EFxDFeException on a bad
    // offset (the previous value stays).
    void setTimeZoneStr(const QString &tz);
    void Assign(const TTimeZoneConf &origem);

private:
    mutable std::mutex m_mutex;   // every access is locked: the instance is shared by the program
    TTimeZoneModoDeteccao m_modo = tzSistema;
    QString m_tz;
};

// The program's single instance; created on first use, thread-safe.
TTimeZoneConf &ObterTimeZoneConf();

// Offset text ("-03:00") for the state at the moment, by the mode of ObterTimeZoneConf().
QString FusoHorarioUF(const QString &uf, const QDateTime &dataHora);
// The offset a date-time carries ("-04:00": Qt::OffsetFromUTC or a zone), empty for a wall-clock
// one (Qt::UTC, Qt::LocalTime), which takes FusoHorarioUF instead.
QString FusoDaDataHora(const QDateTime &dataHora);
// The offset to write after a date-time: its own when it carries one (read from a document, so
// the same instant and text come back), else the state's by the configured mode.
QString FusoParaEscrita(const QString &uf, const QDateTime &dataHora);
// The machine's current offset from UTC as "-03:00".
QString FusoHorarioSistema();
// Summer time of the years the table covers (none from the 2019/2020 season on).
bool HorarioDeVeraoUF(const QString &uf, const QDateTime &dataHora);

// The machine's current offset from UTC in minutes (east positive). Tests install their own.
using TProvedorFusoSistema = std::function<int()>;
void DefinirProvedorFusoSistema(TProvedorFusoSistema provedor);   // empty: the machine's own
