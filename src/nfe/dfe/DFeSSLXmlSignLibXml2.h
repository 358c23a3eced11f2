#pragma once
#include "nfe/dfe/DFeSSLClasses.h"

// The XML signer over libxml2: an enveloped XML-DSig signature (Canonical XML 1.0, the digest of the
// facade's SSLDgst, RSA by the crypt back-end) as the last child of `docElement`, replacing one that
// was there; and validation against an XSD. Outside text never reads a file or the network (see
// XmlSeguro.h); line breaks are removed before the digest is taken, so the result is one line.
class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
public:
    explicit TDFeSSLXmlSignLibXml2(TDFeSSL &ssl);

    QString NomeClasse() const override { return QStringLiteral("TDFeSSLXmlSignLibXml2"); }
    QByteArray Assinar(const QByteArray &conteudoXML, const QString &docElement, const QString &infElement,
                       const QString &signatureNode, const QString &selectionNamespaces, const QString &idSignature,
                       const QString &idAttr) override;
    bool Validar(const QByteArray &conteudoXML, const QString &arqSchema, QString &msgErro) override;
};
