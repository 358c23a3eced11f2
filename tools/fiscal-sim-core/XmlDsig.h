#pragma once
// Enveloped XML signatures as the tax authority checks and the emitter programs make them:
// Canonical XML 1.0 of the signed element (referenced by its Id), RSA-SHA1 or RSA-SHA256, the
// signer's certificate in KeyInfo. Written over libxml2's canonicaliser and OpenSSL.

#include "Xml.h"

#include <QByteArray>
#include <QString>

#include <openssl/types.h>

namespace fsim {

struct SignatureCheck {
    bool ok = false;
    QString erro;               // why it failed, for the journal
    QString digestValue;        // DigestValue as written (Base64)
    QByteArray certDer;         // the signer's certificate from KeyInfo
};

// Checks the Signature that sits beside (or in) the signed element, whose Reference names its Id.
SignatureCheck verifySignature(const XmlDoc &doc, xmlNodePtr signedElement);

enum class SignatureAlg { RsaSha1, RsaSha256 };

// Signs the first element named signedLocal in xml: any Signature in its parent is removed, a new
// one appended to the parent. Empty on failure, with *erro.
QByteArray signXml(const QByteArray &xml, const char *signedLocal, EVP_PKEY *key, X509 *cert,
                   SignatureAlg alg = SignatureAlg::RsaSha1, QString *erro = nullptr);

// Canonical XML 1.0 (without comments) of the element's subtree, leaving out the skipped subtree.
QByteArray canonical(xmlDocPtr d, xmlNodePtr element, xmlNodePtr skip = nullptr);

} // namespace fsim
