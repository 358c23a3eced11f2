#pragma once
// Certificates made on the spot with OpenSSL, for what the test PKI does not hold: dates of
// another century and ICP-Brasil other names of odd shapes.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace dfetest {
struct TOutroNome {
    QString oid;
    QByteArray valor;
    int tipo;   // V_ASN1_OCTET_STRING, V_ASN1_UTF8STRING, V_ASN1_INTEGER...
};
// A self-signed RSA certificate with CN `cn`, notAfter `validade` ("991231235959Z" as UTCTime,
// "20991231235959Z" as GeneralizedTime) and those other names, as PKCS#12 with password "1234".
QByteArray pfxSintetico(const QString &cn, const QString &validade, const QList<TOutroNome> &outros);
}
