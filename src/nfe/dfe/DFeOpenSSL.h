#pragma once
#include "nfe/dfe/DFeSSLClasses.h"

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

// Certificate and hashing back-end over OpenSSL: the certificate and its private key come from
// the facade's PKCS#12 bytes; digests and RSA signatures are computed here. A certificate given
// only by serial number or a selection is refused.
class TDFeOpenSSL : public TDFeSSLCryptClass {
public:
    explicit TDFeOpenSSL(TDFeSSL &ssl);
    ~TDFeOpenSSL() override;

    QString NomeClasse() const override { return QStringLiteral("TDFeOpenSSL"); }
    void CarregarCertificadoDeDadosPFX() override;
    void DescarregarCertificado() override;
    void Clear() override;
    QByteArray CalcHash(QIODevice *stream, TSSLDgst digest, bool assina) override;

    X509 *Certificado() const { return m_cert; }
    // The library's version as "03.00.00.0B0" (hex digits of its number in four parts).
    QString VersaoOpenSSL();

protected:
    X509 *m_cert = nullptr;
    EVP_PKEY *m_chave = nullptr;

private:
    QString m_versao;
};

namespace dfe {
// Fills `dados` from a certificate: serial, SHA-1 thumbprint, subject and issuer printed with ", "
// and " + " (characters below 256 as Latin-1), the holder's CNPJ or CPF (common name, else the
// ICP-Brasil other names of the alternative names), the end of validity in local time, the DER in Base64.
void LerDadosX509(X509 *cert, TDadosCertificado &dados);
// The digest's OpenSSL name ("sha1", "rmd160"...).
QString NomeDigestOpenSSL(TSSLDgst d);
// Digest of a stream read from its start in blocks, or its RSA PKCS#1 v1.5 signature with `chave`.
QByteArray DigestOuAssinatura(QIODevice *stream, TSSLDgst digest, EVP_PKEY *chave);
}
