/*
 * Gives the current time, from the machine or from a fixed instant, where an invalid m_fixo means
 * that none is set.
 */
#include "Relogio.h"

#include <QTimeZone>

namespace fsim {

bool Relogio::fixar(const QString &iso)
{
    if (iso.isEmpty()) {
        m_fixo = {};
        return true;
    }
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
    // A bad text leaves the earlier setting untouched.
    if (!t.isValid()) return false;
    m_fixo = t;
    return true;
}

QDateTime Relogio::agora() const { return m_fixo.isValid() ? m_fixo : QDateTime::currentDateTimeUtc(); }

QString Relogio::dh(const QDateTime &t)
{
    // The time is converted before the literal offset is added, so 12:00 UTC becomes
    // 09:00:00-03:00.
    return t.toTimeZone(QTimeZone(-3 * 3600)).toString("yyyy-MM-ddTHH:mm:ss") + "-03:00";
}

QString Relogio::dh(int skewMinutes) const { return dh(agora().addSecs(qint64(skewMinutes) * 60)); }

} // namespace fsim
