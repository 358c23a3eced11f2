/*
 * Reads the certificate and private key out of PKCS#12 data and computes digests and signatures
 * with OpenSSL. Loading fills the two raw pointers that TDFeOpenSSL owns, then LerDadosX509 copies
 * the certificate's details into the plain data record. CalcHash loads on demand when it must
 * sign, and passes the stream to DigestOuAssinatura, which signs or merely hashes depending on
 * whether it gets a key. Failures of OpenSSL in loading, hashing and signing become exceptions,
 * after the thread's error queue has been emptied so that stale entries do not mislead later
 * calls.
 */
#include "nfe/dfe/DFeOpenSSL.h"
#include "fiscal_xml/FxDFeException.h"
#include "nfe/dfe/DFeSSL.h"
#include <QIODevice>
#include <memory>
#include <mutex>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// These deleters let unique_ptr release each OpenSSL object with its own free function on every
// way out, exceptions included.
struct BioFree { void operator()(BIO *b) const { BIO_free_all(b); } };
struct P12Free { void operator()(PKCS12 *p) const { PKCS12_free(p); } };
struct MdCtxFree { void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); } };
struct MdFree { void operator()(EVP_MD *m) const { EVP_MD_free(m); } };
struct NamesFree { void operator()(GENERAL_NAMES *g) const { GENERAL_NAMES_free(g); } };

// Certificate files exported by other programs still use the older PKCS#12 ciphers (RC2, 3DES
// key derivation), which OpenSSL 3 keeps in its legacy provider; the default provider stays.
void carregarProvedores()
{
    static std::once_flag uma;
    std::call_once(uma, [] {
        // The final 1 keeps the automatic loading of the default provider, which an explicit load
        // would otherwise switch off. A missing legacy module is tolerated: only files that need
        // its ciphers fail later.
        OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
        ERR_clear_error();
    });
}

QString hexa(const unsigned char *p, int n)
{
    return QByteArray(reinterpret_cast<const char *>(p), n).toHex().toUpper();
}

// Gives the name in the certificate's own order with short labels, such as "C=BR, O=ICP-Brasil".
// The length is not known beforehand, so the memory BIO is drained in blocks until a read returns
// nothing.
QString imprimirNome(X509_NAME *nome)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    X509_NAME_print_ex(bio.get(), nome, 0, XN_FLAG_SEP_CPLUS_SPC);
    QByteArray texto;
    char bloco[1024];
    int n;
    while ((n = BIO_read(bio.get(), bloco, sizeof bloco)) > 0)
        texto.append(bloco, n);
    // The print writes every character below 256 as one byte.
    return QString::fromLatin1(texto);
}

// Guards the union read in outroNome: only for string types is asn1_string the right member.
// BMPString is left out, as its two-byte characters would not survive fromLatin1.
bool textual(int tipo)
{
    switch (tipo) {
    case V_ASN1_OCTET_STRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_T61STRING:
    case V_ASN1_VISIBLESTRING:
        return true;
    default:
        return false;
    }
}

// The text of the first ICP-Brasil other name with that identifier, trimmed; "" when absent.
QString outroNome(GENERAL_NAMES *nomes, const char *oid)
{
    ASN1_OBJECT *procurado = OBJ_txt2obj(oid, 1);
    QString valor;
    for (int i = 0; nomes && i < sk_GENERAL_NAME_num(nomes); ++i) {
        const GENERAL_NAME *g = sk_GENERAL_NAME_value(nomes, i);
        // The type is tested first because d is a union, whose otherName member is valid only for
        // GEN_OTHERNAME.
        if (g->type != GEN_OTHERNAME || OBJ_cmp(g->d.otherName->type_id, procurado) != 0)
            continue;
        const ASN1_TYPE *v = g->d.otherName->value;
        if (!v || !textual(v->type))
            continue;
        const ASN1_STRING *s = v->value.asn1_string;
        valor = QString::fromLatin1(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s))
                    .trimmed();
        break;
    }
    ASN1_OBJECT_free(procurado);
    return valor;
}

QDateTime lerTempo(const ASN1_TIME *t)
{
    struct tm tm {};
    // A null time is caught first because ASN1_TIME_to_tm would answer it with the current time.
    // Years count from 1900 and months from 0, so December 2030 arrives as 130 and 11. Absent or
    // unreadable times give an invalid QDateTime.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) {
        ERR_clear_error();
        return QDateTime();
    }
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC)
        .toLocalTime();
}

} // namespace

namespace dfe {

void LerDadosX509(X509 *cert, TDadosCertificado &dados)
{
    dados.Clear();
    const ASN1_INTEGER *serie = X509_get_serialNumber(cert);
    dados.NumeroSerie = hexa(ASN1_STRING_get0_data(serie), ASN1_STRING_length(serie));
    unsigned char sha1[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(cert, EVP_sha1(), sha1, &n) == 1)
        dados.ThumbPrint = hexa(sha1, int(n));
    dados.setSubjectName(imprimirNome(X509_get_subject_name(cert)));
    // The alternative names are searched only when setting the subject name has left CNPJ empty.
    // The first identifier gives up to 14 characters. Failing that, the second holds, by the
    // ICP-Brasil layout, an eight-digit birth date followed by the CPF: "0101198011122233344"
    // yields "11122233344". CNPJ may therefore hold a person's 11 digits.
    if (dados.CNPJ.isEmpty()) {
        std::unique_ptr<GENERAL_NAMES, NamesFree> nomes(
            static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
        QString doc = outroNome(nomes.get(), "2.16.76.1.3.3").left(14);
        if (doc.isEmpty())
            doc = outroNome(nomes.get(), "2.16.76.1.3.1").mid(8, 11).trimmed();
        dados.CNPJ = doc;
    }
    dados.DataVenc = lerTempo(X509_get0_notAfter(cert));
    dados.setIssuerName(imprimirNome(X509_get_issuer_name(cert)));
    unsigned char *der = nullptr;
    // With a null der, i2d_X509 allocates the buffer itself, and it must go back through
    // OPENSSL_free.
    const int tam = i2d_X509(cert, &der);
    if (tam > 0) {
        dados.DERBase64 = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(der), tam).toBase64());
        OPENSSL_free(der);
    }
    ERR_clear_error();
}

// A name here does not promise that the algorithm is available; DigestOuAssinatura raises when no
// loaded provider offers it.
QString NomeDigestOpenSSL(TSSLDgst d)
{
    switch (d) {
    case dgstMD2: return QStringLiteral("md2");
    case dgstMD4: return QStringLiteral("md4");
    case dgstMD5: return QStringLiteral("md5");
    case dgstRMD160: return QStringLiteral("rmd160");
    case dgstSHA: return QStringLiteral("sha");
    case dgstSHA1: return QStringLiteral("sha1");
    case dgstSHA256: return QStringLiteral("sha256");
    case dgstSHA512: return QStringLiteral("sha512");
    }
    return QString();
}

// Returns raw bytes, the signature with a key and the digest without one. The stream must be
// seekable and of known size: it is rewound, read from the start and not put back where the caller
// had it.
QByteArray DigestOuAssinatura(QIODevice *stream, TSSLDgst digest, EVP_PKEY *chave)
{
    carregarProvedores();
    const QString nome = NomeDigestOpenSSL(digest);
    std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, nome.toLatin1().constData(), nullptr));
    if (!md) {
        ERR_clear_error();
        throw EFxDFeException(QStringLiteral("Erro ao carregar Digest: ") + nome);
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    bool ok = ctx && (chave ? EVP_DigestSignInit(ctx.get(), nullptr, md.get(), nullptr, chave)
                            : EVP_DigestInit_ex(ctx.get(), md.get(), nullptr)) == 1;
    stream->seek(0);
    QByteArray bloco(32768, Qt::Uninitialized);
    qint64 lidos = 0;
    const qint64 tamanho = stream->size();
    // Reads in blocks to keep memory flat: 70000 bytes go in as 32768, 32768 and 4464.
    while (ok && lidos < tamanho) {
        const qint64 n = stream->read(bloco.data(), bloco.size());
        if (n <= 0)
            break;
        lidos += n;
        ok = (chave ? EVP_DigestSignUpdate(ctx.get(), bloco.constData(), size_t(n))
                    : EVP_DigestUpdate(ctx.get(), bloco.constData(), size_t(n))) == 1;
    }
    QByteArray saida;
    if (ok && chave) {
        // The first call, without a buffer, only asks for the largest possible size. The second
        // writes the signature and sets its real length, which can be shorter, hence the second
        // resize.
        size_t tam = 0;
        ok = EVP_DigestSignFinal(ctx.get(), nullptr, &tam) == 1;
        if (ok) {
            saida.resize(qsizetype(tam));
            ok = EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char *>(saida.data()), &tam) == 1;
            saida.resize(qsizetype(tam));
        }
    } else if (ok) {
        unsigned char h[EVP_MAX_MD_SIZE];
        unsigned int tam = 0;
        ok = EVP_DigestFinal_ex(ctx.get(), h, &tam) == 1;
        saida = QByteArray(reinterpret_cast<const char *>(h), int(tam));
    }
    if (!ok) {
        ERR_clear_error();
        throw EFxDFeException(chave ? QStringLiteral("Erro ao assinar com a chave privada do certificado (") + nome + ")"
                                    : QStringLiteral("Erro ao calcular Digest: ") + nome);
    }
    return saida;
}

} // namespace dfe

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL &ssl) : TDFeSSLCryptClass(ssl) { Clear(); }

TDFeOpenSSL::~TDFeOpenSSL() { DescarregarCertificado(); }

void TDFeOpenSSL::Clear()
{
    TDFeSSLCryptClass::Clear();
    m_versao.clear();
}

// Both free functions accept null, and the pointers are nulled at once, so unloading twice, or
// unloading and then destroying, does no harm.
void TDFeOpenSSL::DescarregarCertificado()
{
    EVP_PKEY_free(m_chave);
    m_chave = nullptr;
    X509_free(m_cert);
    m_cert = nullptr;
    TDFeSSLCryptClass::DescarregarCertificado();
}

void TDFeOpenSSL::CarregarCertificadoDeDadosPFX()
{
    carregarProvedores();
    // The old pair goes first because PKCS12_parse overwrites both pointers, which would leak it.
    EVP_PKEY_free(m_chave);
    m_chave = nullptr;
    X509_free(m_cert);
    m_cert = nullptr;
    const QByteArray pfx = m_ssl.DadosPFX();
    // The BIO reads the bytes in place without copying them, so pfx must outlive it; being
    // declared earlier, it is destroyed later.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pfx.constData(), int(pfx.size())));
    std::unique_ptr<PKCS12, P12Free> p12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
    bool ok = false;
    if (p12) {
        QByteArray senha = m_ssl.Senha();
        // Parsing can succeed on a container without a certificate, so m_cert is tested too. A
        // missing key is let through and comes to light when CalcHash has to sign.
        ok = PKCS12_parse(p12.get(), senha.constData(), &m_chave, &m_cert, nullptr) == 1 && m_cert;
        senha.fill('\0');
    }
    ERR_clear_error();
    if (!ok) {
        EVP_PKEY_free(m_chave);
        m_chave = nullptr;
        X509_free(m_cert);
        m_cert = nullptr;
        throw EFxDFeException(QStringLiteral("Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada"));
    }
    dfe::LerDadosX509(m_cert, m_dados);
}

QByteArray TDFeOpenSSL::CalcHash(QIODevice *stream, TSSLDgst digest, bool assina)
{
    // A plain digest needs no certificate, so loading waits for the first signature. The same test
    // is repeated afterwards because a load can succeed and still bring no private key.
    if (assina && !m_chave)
        CarregarCertificado();
    if (assina && !m_chave)
        throw EFxDFeExceptionNoPrivateKey(QStringLiteral("O certificado não tem chave privada para assinar"));
    return dfe::DigestOuAssinatura(stream, digest, assina ? m_chave : nullptr);
}

QString TDFeOpenSSL::VersaoOpenSSL()
{
    if (m_versao.isEmpty()) {
        const unsigned long num = OpenSSL_version_num();
        if (num > 0) {
            const QString h = QStringLiteral("%1").arg(qulonglong(num), 9, 16, QLatin1Char('0')).toUpper();
            m_versao = h.mid(0, 2) + '.' + h.mid(2, 2) + '.' + h.mid(4, 2) + '.' + h.mid(6);
        } else {
            // Takes the second word of the version text, or an empty string when there is none.
            const QStringList partes = QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION)).split(' ');
            m_versao = partes.value(1);
        }
    }
    return m_versao;
}
