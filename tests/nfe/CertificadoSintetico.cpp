/*
 * Builds a throwaway RSA key and a certificate in memory and returns both packed as PKCS#12 bytes.
 * Names, dates, key and the optional other names go into the certificate first and the signature
 * comes last, because it covers them all. The OpenSSL objects are freed by hand, and the result is
 * copied before its buffer goes.
 */
#include "CertificadoSintetico.h"
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace dfetest {

QByteArray pfxSintetico(const QString &cn, const QString &validade, const QList<TOutroNome> &outros)
{
    EVP_PKEY *chave = EVP_RSA_gen(2048);
    X509 *cert = X509_new();
    // X.509 counts versions from zero, so 2 means v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 0x1234);
    ASN1_TIME *inicio = ASN1_TIME_new();
    // The start date takes the form of the end date: "991231235959Z" has 13 characters and gets a
    // two-digit year, "20991231235959Z" has 15 and gets four.
    ASN1_TIME_set_string(inicio, validade.size() == 13 ? "900101000000Z" : "19900101000000Z");
    X509_set1_notBefore(cert, inicio);
    ASN1_TIME *fim = ASN1_TIME_new();
    ASN1_TIME_set_string(fim, validade.toLatin1().constData());
    X509_set1_notAfter(cert, fim);
    X509_NAME *nome = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.toUtf8().constData()),
                               -1, -1, 0);
    X509_set_issuer_name(cert, nome);
    X509_set_pubkey(cert, chave);
    if (!outros.isEmpty()) {
        GENERAL_NAMES *nomes = GENERAL_NAMES_new();
        for (const TOutroNome &o : outros) {
            ASN1_TYPE *valor = ASN1_TYPE_new();
            if (o.tipo == V_ASN1_INTEGER) {
                ASN1_INTEGER *i = ASN1_INTEGER_new();
                ASN1_INTEGER_set(i, o.valor.toLong());
                ASN1_TYPE_set(valor, V_ASN1_INTEGER, i);
            } else {
                ASN1_STRING *s = ASN1_STRING_type_new(o.tipo);
                ASN1_STRING_set(s, o.valor.constData(), int(o.valor.size()));
                ASN1_TYPE_set(valor, o.tipo, s);
            }
            GENERAL_NAME *g = GENERAL_NAME_new();
            // Ownership moves upwards: valor goes to g here and g to nomes on the push, so
            // GENERAL_NAMES_free releases the whole tree.
            GENERAL_NAME_set0_othername(g, OBJ_txt2obj(o.oid.toLatin1().constData(), 1), valor);
            sk_GENERAL_NAME_push(nomes, g);
        }
        X509_add1_ext_i2d(cert, NID_subject_alt_name, nomes, 0, X509V3_ADD_DEFAULT);
        GENERAL_NAMES_free(nomes);
    }
    X509_sign(cert, chave, EVP_sha256());
    PKCS12 *p12 = PKCS12_create("1234", "sintetico", chave, cert, nullptr, 0, 0, 0, 0, 0);
    unsigned char *der = nullptr;
    const int tam = i2d_PKCS12(p12, &der);
    QByteArray r(reinterpret_cast<const char *>(der), tam);
    OPENSSL_free(der);
    PKCS12_free(p12);
    ASN1_TIME_free(inicio);
    ASN1_TIME_free(fim);
    X509_free(cert);
    EVP_PKEY_free(chave);
    return r;
}

} // namespace dfetest
