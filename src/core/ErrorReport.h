#pragma once
#include <QString>
#include <exception>
#include <functional>

// The one place where an error escaping a menu command, timer or button handler ends up:
// it is shown in an error box with its text (the silent-abort error shows nothing), and never
// crosses the event loop.
namespace ErrorReport {
// The text an error box shows for the caught error.
QString textOf(std::exception_ptr error);
// Shows the error (caption: the application's title, error icon); EAbortError is passed over.
void show(std::exception_ptr error);
// Runs a handler body; any error it raises is shown. True when it ran without error.
bool guard(const std::function<void()> &handler);
// Wraps a handler so that every call is guarded (for connect()).
inline std::function<void()> guarded(std::function<void()> handler)
{
    return [h = std::move(handler)] { guard(h); };
}
}
