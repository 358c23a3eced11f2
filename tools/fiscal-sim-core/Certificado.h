#pragma once
// What the stand-ins read from a certificate: the ICP-Brasil CNPJ (otherName 2.16.76.1.3.3 of the
// subject alternative names, else the digits after ":" in the common name), subject and serial;
// and the test signing identity loaded from a PKCS#12 file or PEM files.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <openssl/types.h>

namespace fsim {

struct CertInfo {
    QString cnpj;       // 14 digits, or empty
    QString subject;    // one line, RFC 2253 order
    QString serial;     // upper-case hex
};

CertInfo certInfo(const QByteArray &der);
CertInfo certInfo(X509 *cert);

// A key and certificate taken from a PKCS#12 file; owns both.
class Identidade {
public:
    Identidade() = default;
    ~Identidade();
    Identidade(const Identidade &) = delete;
    Identidade &operator=(const Identidade &) = delete;
    bool load(const QString &p12Path, const QByteArray &password, QString *erro);
    // An unencrypted PEM key and its PEM certificate.
    bool loadPem(const QString &certPath, const QString &keyPath, QString *erro);
    EVP_PKEY *key() const { return m_key; }
    X509 *cert() const { return m_cert; }

private:
    EVP_PKEY *m_key = nullptr;
    X509 *m_cert = nullptr;
};

// The certificate authorities the authority trusts for the shop's certificates, read from PEM
// files, and its judgement of a signing certificate on the stand-in's clock.
class Confianca {
public:
    Confianca() = default;   // trusts nothing
    ~Confianca();
    Confianca(const Confianca &) = delete;
    Confianca &operator=(const Confianca &) = delete;
    // Adds every certificate of the PEM file; false, with *erro, when it holds none.
    bool carregar(const QString &pemPath, QString *erro);
    // 0 when the certificate is valid at `agora` and chains to a trusted authority; 291 when
    // `agora` lies outside its validity, 293 when no trusted chain is found (or it is unreadable).
    int julgar(const QByteArray &certDer, const QDateTime &agora) const;

private:
    QList<X509 *> m_cas;
};

} // namespace fsim
