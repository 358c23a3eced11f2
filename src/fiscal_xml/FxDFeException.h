#pragma once
#include "core/ClassErrors.h"

// The error class of the fiscal-document layer. Both constructors keep the text unchanged.
class EFxDFeException : public EMavoError {
public:
    explicit EFxDFeException(const QString &msg) : EMavoError(msg) {}
    static EFxDFeException Create(const QString &msg) { return EFxDFeException(msg); }
    static EFxDFeException CreateDef(const QString &msg) { return EFxDFeException(msg); }
    QString className() const override { return QStringLiteral("EFxDFeException"); }
};

// Signing was asked for but no private key is available.
class EFxDFeExceptionNoPrivateKey : public EFxDFeException {
public:
    using EFxDFeException::EFxDFeException;
    QString className() const override { return QStringLiteral("EFxDFeExceptionNoPrivateKey"); }
};
