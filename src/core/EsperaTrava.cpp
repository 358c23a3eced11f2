#include "core/EsperaTrava.h"

#include "core/Clock.h"
#include "core/DeviceWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>

namespace EsperaTrava {

bool Executar(QSqlQuery &q, int segundos)
{
    // A window's thread waits as a device does, on the program clock; a thread without windows
    // (a station of a benchmark or a test) simply sleeps, on the machine's clock, while the other
    // station really holds the row.
    const QCoreApplication *app = QCoreApplication::instance();
    const bool janela = app && QThread::currentThread() == app->thread();
    QElapsedTimer real;
    real.start();
    const qint64 inicio = Clock::elapsedMs();
    const qint64 limite = qint64(std::max(0, segundos)) * 1000;
    for (int n = 0;; ++n) {
        if (q.exec()) return true;
        const qint64 passou = janela ? Clock::elapsedMs() - inicio : real.elapsed();
        if (q.lastError().nativeErrorCode() != QLatin1String("1205") || passou >= limite) return false;
        // 1, 2, 4 ... then 32 ms between tries: a row held for a few round trips is had at once.
        const int pausa = int(std::min<qint64>(1 << std::min(n, 5), std::max<qint64>(1, limite - passou)));
        if (janela) DeviceWait::sleep(pausa);
        else QThread::msleep(ulong(pausa));
    }
}

} // namespace EsperaTrava
