/*
 * Lends out the clock in use: the one installed, or the real system clock while the atomic pointer
 * is null.
 */
#include "core/Clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>

namespace {

class SystemClock : public IClock {
public:
    SystemClock() { m_timer.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // Zero or less returns at once; a negative ms cast to ulong would become a huge wait.
    void sleep(int ms) override { if (ms > 0) QThread::msleep(ulong(ms)); }
    qint64 elapsedMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

SystemClock g_system;
std::atomic<IClock *> g_clock{nullptr};

} // namespace

namespace Clock {
IClock &instance()
{
    IClock *c = g_clock.load();
    return c ? *c : g_system;
}
void install(IClock *clock) { g_clock.store(clock); }
}
