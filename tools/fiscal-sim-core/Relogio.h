#pragma once
// The stand-ins' "now": the machine's clock, or a fixed instant from --now / FISCAL_SIM_NOW
// (ISO 8601 with offset), so tests never depend on real time. Times are written at Brasília's
// offset, -03:00.

#include <QDateTime>
#include <QString>

namespace fsim {

class Relogio {
public:
    // Empty text keeps the machine's clock; false when the text is no ISO date-time.
    bool fixar(const QString &iso);
    QDateTime agora() const;
    // "yyyy-MM-ddTHH:mm:ss-03:00", shifted by skewMinutes
    QString dh(int skewMinutes = 0) const;
    static QString dh(const QDateTime &t);

private:
    QDateTime m_fixo;
};

} // namespace fsim
