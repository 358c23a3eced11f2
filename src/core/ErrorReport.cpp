/*
 * Turns a caught exception into a message box, and lets handlers run without an exception escaping
 * them. guard passes what it catches to show, which takes the words from textOf.
 */
#include "core/ErrorReport.h"

#include "core/ClassErrors.h"
#include "core/Mensagens.h"

#include <QCoreApplication>

namespace ErrorReport {

QString textOf(std::exception_ptr error)
{
    try {
        // A null pointer throws nothing and falls through to the empty text below.
        if (error) std::rethrow_exception(error);
    } catch (const EMavoError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
    return {};
}

void show(std::exception_ptr error)
{
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const EAbortError &) {
        // An abort ends silently, yet guard still returns false for it.
        return;
    } catch (...) {
    }
    try {
        MsgBox(textOf(error), QCoreApplication::applicationName(), 16, true);
    } catch (...) {
        // Nothing more can be done from the error report itself.
    }
}

bool guard(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        show(std::current_exception());
        return false;
    }
}

} // namespace ErrorReport
