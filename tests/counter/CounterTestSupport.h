#pragma once
#include "core/ClassErrors.h"

#include <QString>
#include <functional>

// The text of the program error a call raises; "<sem erro>" when it raises none.
inline QString erroDe(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EMavoError &e) {
        return e.message();
    }
    return QStringLiteral("<sem erro>");
}
