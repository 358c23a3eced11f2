/*
 * Keeps an RSA key and self-signed certificate in the state folder and uses them to sign plain
 * text and XML. Both signing methods first call garantirChaves, then read the key back from disk,
 * so the folder is the only state that lasts between calls. For a document, an empty Signature
 * template is spliced into the text, the result is parsed, and the digest and then the signature
 * value are filled into the tree. The digest must be in place before SignedInfo is canonicalised,
 * because the signature covers it. Failures come back as an empty result with a message in erro.
 */
#include "SatSimAssinatura.h"
#include "SatSimUtil.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace satsim {

namespace {

// These deleters let unique_ptr call the matching C release function, so the early returns below
// free what was loaded without cleanup code of their own.
struct LiberaPkey { void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); } };
struct LiberaX509 { void operator()(X509 *p) const { X509_free(p); } };
struct LiberaDoc { void operator()(xmlDoc *p) const { xmlFreeDoc(p); } };
using Pkey = std::unique_ptr<EVP_PKEY, LiberaPkey>;
using Cert = std::unique_ptr<X509, LiberaX509>;
using Doc = std::unique_ptr<xmlDoc, LiberaDoc>;

std::string pem(const std::string &pasta, const char *nome) { return pasta + "/" + nome; }

// Gives null both when key.pem can't be opened and when it holds no readable private key;
// garantirChaves treats the two cases alike and makes a new pair.
Pkey lerChave(const std::string &pasta)
{
    FILE *f = std::fopen(pem(pasta, "key.pem").c_str(), "r");
    if (!f)
        return nullptr;
    Pkey k(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    return k;
}

Cert lerCertificado(const std::string &pasta)
{
    FILE *f = std::fopen(pem(pasta, "cert.pem").c_str(), "r");
    if (!f)
        return nullptr;
    Cert c(PEM_read_X509(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    return c;
}

// Canonical XML 1.0 of one element and what lies under it.
struct TSubarvore {
    xmlNode *raiz;
};

// Visibility callback for xmlC14NExecute: climbs the parent links from the node and answers 1 if
// it meets the chosen root. A namespace node is really an xmlNs, which has no parent link in the
// place xmlNode has one, so the climb must start from `pai`, the element it is being output for.
// That also lets SignedInfo show the xmlns it inherits from Signature.
int dentroDaSubarvore(void *dados, xmlNode *no, xmlNode *pai)
{
    const TSubarvore *s = static_cast<const TSubarvore *>(dados);
    xmlNode *n = (no == nullptr || no->type == XML_NAMESPACE_DECL) ? pai : no;
    for (; n; n = n->parent)
        if (n == s->raiz)
            return 1;
    return 0;
}

std::string canonico(xmlDoc *doc, xmlNode *raiz)
{
    TSubarvore s{raiz};
    xmlBuffer *buf = xmlBufferCreate();
    xmlOutputBuffer *out = xmlOutputBufferCreateBuffer(buf, nullptr);
    // The 0 leaves comments out of the canonical form. A negative result means failure, and the
    // function then returns an empty string.
    const int n = xmlC14NExecute(doc, dentroDaSubarvore, &s, XML_C14N_1_0, nullptr, 0, out);
    // Closing flushes pending output into `buf` but does not free it, so it has to come before the
    // content is read and `buf` is released separately.
    xmlOutputBufferClose(out);
    std::string r;
    if (n >= 0)
        r.assign(reinterpret_cast<const char *>(xmlBufferContent(buf)), size_t(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return r;
}

// Looks only at direct children and accepts a null `pai`, so lookups can be chained and the end
// result tested once.
xmlNode *filho(xmlNode *pai, const char *nome)
{
    for (xmlNode *n = pai ? pai->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(n->name), nome) == 0)
            return n;
    return nullptr;
}

// Returns the 32 raw digest bytes, not hex; the caller encodes them in base64.
std::string sha256(const std::string &bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char *>(md), n);
}

// RSA-SHA256 signature as raw bytes, or an empty string if one of the steps fails. The first Final
// call, with a null buffer, only reports the greatest size; the second writes the signature and
// sets the real length, to which the string is then cut.
std::string assinar(EVP_PKEY *chave, const std::string &bytes)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    std::string r;
    size_t n = 0;
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, chave) == 1
        && EVP_DigestSignUpdate(ctx, bytes.data(), bytes.size()) == 1
        && EVP_DigestSignFinal(ctx, nullptr, &n) == 1) {
        r.resize(n);
        if (EVP_DigestSignFinal(ctx, reinterpret_cast<unsigned char *>(r.data()), &n) == 1)
            r.resize(n);
        else
            r.clear();
    }
    EVP_MD_CTX_free(ctx);
    return r;
}

} // namespace

bool TAssinador::garantirChaves(std::string &erro)
{
    // Both files must be readable. If either is not, both are replaced, since a certificate
    // carries the public half of one particular key.
    if (lerChave(m_pasta) && lerCertificado(m_pasta))
        return true;
    Pkey chave(EVP_RSA_gen(2048));
    Cert cert(X509_new());
    if (!chave || !cert) {
        erro = "falha ao gerar a chave do equipamento";
        return false;
    }
    // X.509 versions are counted from zero, so 2 means version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Validity begins a day before now, so a checker whose clock runs a few hours late does not
    // find the certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 5L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), chave.get());
    // `nome` points into the certificate and is not freed here; the entries added through it
    // change the subject directly.
    X509_NAME *nome = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("BR"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Equipamento SAT simulado"), -1, -1, 0);
    // Issuer equal to subject makes the certificate self-signed. This and the other fields must be
    // set before X509_sign, whose signature covers them.
    X509_set_issuer_name(cert.get(), nome);
    if (X509_sign(cert.get(), chave.get(), EVP_sha256()) <= 0) {
        erro = "falha ao assinar o certificado do equipamento";
        return false;
    }
    FILE *fk = std::fopen(pem(m_pasta, "key.pem").c_str(), "w");
    FILE *fc = std::fopen(pem(m_pasta, "cert.pem").c_str(), "w");
    const bool ok = fk && fc && PEM_write_PrivateKey(fk, chave.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1
                    && PEM_write_X509(fc, cert.get()) == 1;
    if (fk)
        std::fclose(fk);
    if (fc)
        std::fclose(fc);
    if (!ok)
        erro = "falha ao gravar a chave do equipamento em " + m_pasta;
    return ok;
}

std::string TAssinador::assinarTexto(const std::string &texto, std::string &erro)
{
    if (!garantirChaves(erro))
        return {};
    Pkey chave = lerChave(m_pasta);
    const std::string s = chave ? assinar(chave.get(), texto) : std::string();
    if (s.empty())
        erro = "falha ao assinar";
    return base64(s);
}

// Expects the root element to close at the end of `xml` and infCFe to carry `id` as its Id; `id`
// goes into the Reference URI without escaping.
std::string TAssinador::assinarDocumento(const std::string &xml, const std::string &id, std::string &erro)
{
    if (!garantirChaves(erro))
        return {};
    Pkey chave = lerChave(m_pasta);
    Cert cert = lerCertificado(m_pasta);
    if (!chave || !cert) {
        erro = "chave do equipamento ilegível";
        return {};
    }
    // With a null `der`, i2d_X509 allocates the buffer itself, so it must be released with
    // OPENSSL_free.
    unsigned char *der = nullptr;
    const int nDer = i2d_X509(cert.get(), &der);
    const std::string certB64 = base64(std::string(reinterpret_cast<const char *>(der), size_t(nDer > 0 ? nDer : 0)));
    OPENSSL_free(der);

    const std::string modelo =
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
        "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
        "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
        "<Reference URI=\"#" + id + "\"><Transforms>"
        "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
        "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
        "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue></DigestValue>"
        "</Reference></SignedInfo><SignatureValue></SignatureValue><KeyInfo><X509Data><X509Certificate>"
        + certB64 + "</X509Certificate></X509Data></KeyInfo></Signature>";
    // The last "</" opens the root's closing tag, so in <CFe><infCFe>...</infCFe></CFe> the
    // Signature lands between </infCFe> and </CFe>. As a sibling of infCFe it stays out of the
    // digested subtree.
    const size_t fim = xml.rfind("</");
    if (fim == std::string::npos) {
        erro = "documento sem elemento raiz";
        return {};
    }
    const std::string texto = xml.substr(0, fim) + modelo + xml.substr(fim);

    Doc doc(xmlReadMemory(texto.data(), int(texto.size()), nullptr, "UTF-8", XML_PARSE_NONET));
    xmlNode *raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    xmlNode *inf = filho(raiz, "infCFe");
    xmlNode *sig = filho(raiz, "Signature");
    xmlNode *si = filho(sig, "SignedInfo");
    xmlNode *dv = filho(filho(si, "Reference"), "DigestValue");
    xmlNode *sv = filho(sig, "SignatureValue");
    if (!inf || !si || !dv || !sv) {
        erro = "documento a assinar mal formado";
        return {};
    }
    // Whitespace between elements is part of the canonical form, so an indented document is
    // digested with its line breaks and blanks.
    const std::string digest = base64(sha256(canonico(doc.get(), inf)));
    xmlNodeSetContent(dv, reinterpret_cast<const xmlChar *>(digest.c_str()));
    const std::string valor = assinar(chave.get(), canonico(doc.get(), si));
    if (valor.empty()) {
        erro = "falha ao assinar o CF-e";
        return {};
    }
    // SignatureValue lies outside SignedInfo, so filling it in does not disturb what was just
    // signed.
    xmlNodeSetContent(sv, reinterpret_cast<const xmlChar *>(base64(valor).c_str()));

    // written out in UTF-8, not as character references
    if (!doc->encoding)
        doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>("UTF-8"));
    // Dumping the root node instead of the document leaves out the XML declaration. Format 0 adds
    // no indentation, which would alter the content of infCFe after its digest was taken.
    xmlBuffer *buf = xmlBufferCreate();
    xmlNodeDump(buf, doc.get(), raiz, 0, 0);
    std::string r(reinterpret_cast<const char *>(xmlBufferContent(buf)), size_t(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return r;
}

} // namespace satsim
