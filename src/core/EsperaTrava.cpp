#include "core/EsperaTrava.h"

#include "core/DeviceWait.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>

namespace {
std::atomic<int> g_fatia{1};
}

namespace EsperaTrava {

QString Fatia(const QString &outras)
{
    return QStringLiteral("SET STATEMENT innodb_lock_wait_timeout = %1%2 FOR ")
        .arg(g_fatia.load())
        .arg(outras.isEmpty() ? QString() : QStringLiteral(", ") + outras);
}

void SetFatiaSegundos(int segundos) { g_fatia = segundos < 1 ? 1 : segundos; }

namespace {
bool esperar(QSqlQuery &q, const QString *texto, int segundos)
{
    // Timers that use the connection skip while the window paints between slices.
    DeviceWait::TDeviceWaitGuard espera;
    QElapsedTimer real;
    real.start();
    const qint64 limite = qint64(segundos < 0 ? 0 : segundos) * 1000;
    for (;;) {
        QElapsedTimer fatia;
        fatia.start();
        if (texto ? q.exec(*texto) : q.exec()) return true;
        if (q.lastError().nativeErrorCode() != QLatin1String("1205") || real.elapsed() >= limite) return false;
        DeviceWait::pump();
        // A slice the server ended at once (a statement written without Fatia() on a session
        // that does not wait) is not tried again in a tight loop.
        if (fatia.elapsed() < 100) QThread::msleep(20);
    }
}
}

bool Executar(QSqlQuery &q, int segundos) { return esperar(q, nullptr, segundos); }

bool Executar(QSqlQuery &q, const QString &texto, int segundos) { return esperar(q, &texto, segundos); }

} // namespace EsperaTrava
