#pragma once
#include <QString>
#include <stdexcept>

// Base of the program's own errors: the text is kept as QString (Portuguese, UTF-8).
class EMavoError : public std::runtime_error {
public:
    explicit EMavoError(const QString &msg) : std::runtime_error(msg.toStdString()), m_msg(msg) {}
    const QString &message() const { return m_msg; }
    virtual QString className() const { return QStringLiteral("Exception"); }

private:
    QString m_msg;
};

// An invalid argument.
class EParamError : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EParamError"); }
};

// A missing or invalid record or setting value.
class EPropertyError : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EPropertyError"); }
};

// An error that the default error report passes over silently.
class EAbortError : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EAbort"); }
};

// Error chains: "Classe.Operacao" + "\r" (or ": ") + the caught text.
namespace ErrorChain {
inline QString wrap(const QString &where, const QString &caught) { return where + QLatin1Char('\r') + caught; }
inline QString wrapColon(const QString &where, const QString &caught) { return where + QStringLiteral(": ") + caught; }
}
