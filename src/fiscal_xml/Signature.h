#pragma once
#include "fiscal_xml/Gerador.h"
#include <QString>

// Digest choice of XML signatures (declared here, below the signing code that uses it).
enum TSSLDgst { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };

// The enveloped XML-DSig block of a fiscal document: reference URI and the three values signing produces.
class TSignature {
public:
    TSignature() = default;
    TSignature(const TSignature &o) { Assign(o); }
    TSignature &operator=(const TSignature &o) { Assign(o); return *this; }

    TGerador Gerador;          // its own writer
    QString URI;               // "#" + Id of the signed element
    QString DigestValue;
    QString SignatureValue;
    QString X509Certificate;

    void Clear();
    // Copies the four texts (the writer stays this block's own).
    void Assign(const TSignature &origem);
    // Writes the block into Gerador.ArquivoFormatoXML (emptied first); true when no alert was raised.
    bool GerarXML();
};

namespace Dsig {
inline constexpr const char *Namespace = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char *C14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr const char *Enveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr const char *RsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
inline constexpr const char *RsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
inline constexpr const char *RsaSha512 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
inline constexpr const char *Sha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
inline constexpr const char *Sha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr const char *Sha512 = "http://www.w3.org/2001/04/xmlenc#sha512";
}

// The empty signature template, on one line, to be filled by the signing library.
QString MontarModeloAssinatura(const QString &id, bool incluirCertificado, const QString &idSignature = QString(),
                               TSSLDgst digest = dgstSHA1);
// The Id (or `atributo`) value of the first `elemento`; "" when there is none. Raises EFxDFeException
// when its quotes are missing.
QString ExtrairURI(const QString &xml, const QString &elemento = QString(), const QString &atributo = QString());
// True when the text holds a Signature element (any letter case).
bool XmlEstaAssinado(const QString &xml);
