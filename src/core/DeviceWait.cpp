/*
 * Counts the device waits in progress, so active() can answer for nested ones, and sleeps in short
 * steps with pending events handled between them.
 */
#include "core/DeviceWait.h"

#include "core/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>

namespace {
std::atomic<int> g_depth{0};
}

namespace DeviceWait {

bool active() { return g_depth.load() > 0; }

TDeviceWaitGuard::TDeviceWaitGuard() { ++g_depth; }
TDeviceWaitGuard::~TDeviceWaitGuard() { --g_depth; }

void pump()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void sleep(int ms)
{
    if (ms <= 0) return;
    TDeviceWaitGuard guard;
    const qint64 start = Clock::elapsedMs();
    while (Clock::elapsedMs() - start < ms) {
        pump();
        const qint64 before = Clock::elapsedMs();
        // A step is at most 10 ms and is cut to what remains: of 25 ms with 20 gone, 5.
        const int step = int(qMin<qint64>(10, ms - (before - start)));
        Clock::sleep(step);
        if (Clock::elapsedMs() == before) break;   // a clock that does not move: never spin
    }
}
}
