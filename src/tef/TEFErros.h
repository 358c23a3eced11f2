#pragma once
#include "core/ClassErrors.h"

// Errors of the card-payment component: loading the client library, the line and backup files,
// configuration and operation, and the register (receipt printing) events.
class EFxTEFErro : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EFxTEFErro"); }
};

class EFxTEFArquivo : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EFxTEFArquivo"); }
};

class EFxTEFDErro : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EFxTEFDErro"); }
};

class EFxTEFDECF : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EFxTEFDECF"); }
};
