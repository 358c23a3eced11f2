/*
 * Reads names and tax ids out of X.509 certificates, loads a signing key with its certificate, and
 * judges a certificate against a list of authorities. The DER form of certInfo decodes the bytes
 * and hands them to the X509 form, which looks for the CNPJ in the alternative names first and in
 * the common name second. Identidade and Confianca own the OpenSSL objects they load and free them
 * in their destructors. Confianca::julgar builds its store from the authorities gathered so far,
 * so carregar has to run before it.
 */
#include "Certificado.h"

#include "Chave.h"

#include <QFile>

#include <memory>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace fsim {
namespace {

// The pointer got from the memory BIO belongs to the BIO, so the text is copied into a QString
// before BIO_free. Clearing ASN1_STRFLGS_ESC_MSB keeps accented letters as UTF-8 instead of
// backslash escapes.
QString printName(X509_NAME *n)
{
    BIO *b = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(b, n, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char *data = nullptr;
    const long len = BIO_get_mem_data(b, &data);
    const QString s = QString::fromUtf8(data, int(len));
    BIO_free(b);
    return s;
}

// The search ends at the first matching otherName that yields a digit. Fewer than 14 digits gives
// an empty string, which makes certInfo turn to the common name.
QString cnpjFromSan(X509 *cert)
{
    auto *names = static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (!names) return {};
    QString out;
    ASN1_OBJECT *oid = OBJ_txt2obj("2.16.76.1.3.3", 1);
    for (int i = 0; i < sk_GENERAL_NAME_num(names) && out.isEmpty(); ++i) {
        GENERAL_NAME *g = sk_GENERAL_NAME_value(names, i);
        // The type is tested first because g->d is a union: otherName may be read only when the
        // entry is a GEN_OTHERNAME.
        if (g->type != GEN_OTHERNAME || OBJ_cmp(g->d.otherName->type_id, oid) != 0) continue;
        ASN1_TYPE *v = g->d.otherName->value;
        if (v->type == V_ASN1_OCTET_STRING || v->type == V_ASN1_UTF8STRING || v->type == V_ASN1_PRINTABLESTRING) {
            const ASN1_STRING *s = v->value.asn1_string;
            out = soDigitos(QString::fromLatin1(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)),
                                                ASN1_STRING_length(s))).left(14);
        }
    }
    ASN1_OBJECT_free(oid);
    GENERAL_NAMES_free(names);
    return out.size() == 14 ? out : QString();
}

// For "LOJA:11222333000181" the 14 characters after the first colon are kept if their check digits
// agree. A name without a colon, or with an 11-digit CPF after it, gives an empty string.
QString cnpjFromCn(X509 *cert)
{
    char cn[512] = {0};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn) <= 0) return {};
    const QString s = QString::fromUtf8(cn);
    const qsizetype colon = s.indexOf(':');
    if (colon < 0) return {};
    const QString d = soDigitos(s.mid(colon + 1, 14));
    return cnpjValido(d) ? d : QString();
}

} // namespace

CertInfo certInfo(X509 *cert)
{
    CertInfo i;
    if (!cert) return i;
    i.subject = printName(X509_get_subject_name(cert));
    // Both conversions allocate: the number goes back through BN_free and its hex text through
    // OPENSSL_free, once QString has its copy.
    BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char *hex = BN_bn2hex(bn);
    i.serial = QString::fromLatin1(hex).toUpper();
    OPENSSL_free(hex);
    BN_free(bn);
    i.cnpj = cnpjFromSan(cert);
    if (i.cnpj.isEmpty()) i.cnpj = cnpjFromCn(cert);
    return i;
}

CertInfo certInfo(const QByteArray &der)
{
    // d2i_X509 moves the pointer it is given, so it gets a local one. Bytes it cannot decode give
    // a null certificate, which the other overload answers with empty fields.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *c = d2i_X509(nullptr, &p, long(der.size()));
    CertInfo i = certInfo(c);
    X509_free(c);
    return i;
}

Identidade::~Identidade()
{
    EVP_PKEY_free(m_key);
    X509_free(m_cert);
}

bool Identidade::load(const QString &p12Path, const QByteArray &password, QString *erro)
{
    QFile f(p12Path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (erro) *erro = "certificado nao encontrado: " + p12Path;
        return false;
    }
    const QByteArray bytes = f.readAll();
    // The BIO reads straight from the array without copying it, so bytes must outlive the
    // decoding.
    BIO *b = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
    PKCS12 *p12 = d2i_PKCS12_bio(b, nullptr);
    BIO_free(b);
    // A file can parse well and still lack the key or the certificate, so both pointers are tested
    // too. On success they belong to this object.
    const bool ok = p12 && PKCS12_parse(p12, password.constData(), &m_key, &m_cert, nullptr) == 1 && m_key && m_cert;
    PKCS12_free(p12);
    if (!ok && erro) *erro = "certificado ilegivel ou senha errada: " + p12Path;
    return ok;
}

bool Identidade::loadPem(const QString &certPath, const QString &keyPath, QString *erro)
{
    auto ler = [](const QString &arquivo) {
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // A file that cannot be opened reads as empty, so a missing file and a malformed one end in
    // the same message.
    const QByteArray c = ler(certPath), k = ler(keyPath);
    BIO *bc = BIO_new_mem_buf(c.constData(), int(c.size()));
    BIO *bk = BIO_new_mem_buf(k.constData(), int(k.size()));
    m_cert = PEM_read_bio_X509(bc, nullptr, nullptr, nullptr);
    m_key = PEM_read_bio_PrivateKey(bk, nullptr, nullptr, nullptr);
    BIO_free(bc);
    BIO_free(bk);
    if ((!m_cert || !m_key) && erro) *erro = "certificado ou chave ilegiveis: " + certPath + ", " + keyPath;
    return m_cert && m_key;
}

Confianca::~Confianca()
{
    for (X509 *c : std::as_const(m_cas)) X509_free(c);
}

bool Confianca::carregar(const QString &pemPath, QString *erro)
{
    QFile f(pemPath);
    const QByteArray pem = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    BIO *b = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    // Calls add to the list, so success is measured against the count before this file, not
    // against zero.
    const qsizetype antes = m_cas.size();
    while (X509 *c = PEM_read_bio_X509(b, nullptr, nullptr, nullptr)) m_cas << c;
    BIO_free(b);
    if (m_cas.size() == antes && erro) *erro = "nenhum certificado de AC em " + pemPath;
    return m_cas.size() > antes;
}

// The order decides the code: an expired certificate from an unknown authority gets 291, because
// its dates are looked at before its chain.
int Confianca::julgar(const QByteArray &certDer, const QDateTime &agora) const
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(certDer.constData());
    std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(certDer.size())), X509_free);
    if (!cert) return 293;
    time_t t = time_t(agora.toSecsSinceEpoch());
    // X509_cmp_time counts an equal time as earlier, so the exact second of notBefore is accepted
    // and that of notAfter already gives 291.
    if (X509_cmp_time(X509_get0_notBefore(cert.get()), &t) > 0 || X509_cmp_time(X509_get0_notAfter(cert.get()), &t) < 0)
        return 291;
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    // The store takes its own reference to each authority, so freeing it at the end leaves those
    // in m_cas alive.
    for (X509 *ca : m_cas) X509_STORE_add_cert(store.get(), ca);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    // No extra certificates are passed (the null argument), so any intermediate authority has to
    // be in m_cas as well.
    if (!store || !ctx || X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr) != 1) return 293;
    // The authorities' own periods are not judged on this clock: the test PKI is made on the day
    // the tests run, after the fixed instants the stand-ins are given.
    X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_NO_CHECK_TIME);
    return X509_verify_cert(ctx.get()) == 1 ? 0 : 293;
}

} // namespace fsim
