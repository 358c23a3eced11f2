#pragma once
#include "nfe/dfe/DFeSSLClasses.h"

// The HTTPS transport over Qt Network, used for every transport choice but httpNone. One request per
// Execute; its wait is a device wait (DeviceWait): a local event loop, so the window keeps painting,
// bounded by the facade's TimeOut over connect, send and receive together. Only https addresses are
// taken (anything else raises before a byte is sent), and the server is always verified: the
// system's trusted roots plus the facade's ArquivoCAs, host name and validity; no TLS error is ever
// ignored. With UseCertificateHTTP the crypt back-end's identity is the client certificate.
class TDFeHttpQt : public TDFeSSLHttpClass {
public:
    using TDFeSSLHttpClass::TDFeSSLHttpClass;
    QString NomeClasse() const override { return QStringLiteral("TDFeHttpQt"); }
    QString LastErrorDesc() const override { return m_erro; }
    void Execute() override;

private:
    QString m_erro;
};
