#pragma once
#include <QDateTime>
#include <functional>

// Time as the program sees it. Tests install a clock of their own so that waits
// and time stamps never depend on the real time.
class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
    // Blocks (or, in tests, just advances time) for ms milliseconds.
    virtual void sleep(int ms) = 0;
    // Milliseconds since an arbitrary start, for time-outs.
    virtual qint64 elapsedMs() const = 0;
};

namespace Clock {
IClock &instance();
void install(IClock *clock);   // nullptr brings back the system clock; the caller keeps ownership
inline QDateTime now() { return instance().now(); }
inline QDate today() { return instance().now().date(); }
inline QTime time() { return instance().now().time(); }
inline void sleep(int ms) { instance().sleep(ms); }
inline qint64 elapsedMs() { return instance().elapsedMs(); }
}

// A clock that stands still until told to move; sleep() moves it.
class TManualClock : public IClock {
public:
    explicit TManualClock(const QDateTime &start) : m_now(start) {}
    QDateTime now() const override { return m_now; }
    void sleep(int ms) override { advance(ms); }
    qint64 elapsedMs() const override { return m_elapsed; }
    void advance(int ms) { m_now = m_now.addMSecs(ms); m_elapsed += ms; if (onAdvance) onAdvance(ms); }
    void set(const QDateTime &t) { m_now = t; }
    std::function<void(int)> onAdvance;   // lets a test react while code under test "waits"

private:
    QDateTime m_now;
    qint64 m_elapsed = 0;
};
