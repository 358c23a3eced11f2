#pragma once
// The validator windows' keys: Enter presses OK, Escape presses Cancelar (both guarded).
#include "core/ErrorReport.h"

#include <QKeyEvent>
#include <functional>

namespace vfpe {
// True when the key was one of the two and was handled.
inline bool teclaOkCancelar(QKeyEvent *e, const std::function<void()> &ok, const std::function<void()> &cancelar)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        ErrorReport::guard(ok);
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        ErrorReport::guard(cancelar);
        return true;
    }
    return false;
}
}
