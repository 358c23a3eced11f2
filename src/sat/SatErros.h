/*
 * Exception types of the SAT layer; a handler for ESat also catches ESatIndRegra, which className
 * tells apart.
 */
#pragma once
#include "core/ClassErrors.h"

// Errors of the program's SAT layer.
class ESat : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("ESat"); }
};

class ESatIndRegra : public ESat {
public:
    using ESat::ESat;
    QString className() const override { return QStringLiteral("ESatIndRegra"); }
};
