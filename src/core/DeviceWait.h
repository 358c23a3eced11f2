#pragma once

// Waits on devices (receipt printers and the like) run on the program's one thread. While one
// runs, windows keep painting but take no user input, and timers that use the shared database
// connection must skip their run: they check DeviceWait::active().
namespace DeviceWait {
bool active();

// Marks a device wait for its lifetime (nests).
class TDeviceWaitGuard {
public:
    TDeviceWaitGuard();
    ~TDeviceWaitGuard();
    TDeviceWaitGuard(const TDeviceWaitGuard &) = delete;
    TDeviceWaitGuard &operator=(const TDeviceWaitGuard &) = delete;
};

// Lets pending paint and socket events run (no user input) when called on the GUI thread.
void pump();

// Waits ms milliseconds on the program clock (core/Clock.h) while pumping; a test clock makes it instant.
void sleep(int ms);
}
