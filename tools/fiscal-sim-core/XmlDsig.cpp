/*
 * Makes and checks XML signatures on libxml2 trees with OpenSSL keys. Both directions rest on
 * canonical(), which turns a subtree into the exact bytes that get hashed, and on a fixed order:
 * first the digest of the signed element, then the RSA signature over SignedInfo, which carries
 * that digest. Signing attaches the new block to the tree before canonicalising its SignedInfo, so
 * the namespaces in scope are the ones a verifier meets. Verification takes the public key from
 * the certificate inside the signature and does not judge who issued that certificate.
 */
#include "XmlDsig.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <libxml/c14n.h>
#include <libxml/xmlIO.h>

#include <memory>

namespace fsim {
namespace {

const char *kDsigNs = "http://www.w3.org/2000/09/xmldsig#";
const char *kC14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
const char *kC14nComments = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";
const char *kEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

// Tells visible() which nodes belong to the output: those under apex, less those under skip, which
// may be null.
struct Subset {
    xmlNodePtr apex;
    xmlNodePtr skip;
};

// Climbs the parent links, so top counts as within itself and a null n gives false.
bool within(xmlNodePtr n, xmlNodePtr top)
{
    for (; n; n = n->parent)
        if (n == top) return true;
    return false;
}

// Called by libxml2 for each candidate node. A namespace declaration is an xmlNs with no parent
// link, so its element comes from the parent argument; attributes are judged by their element too.
// Without this a skipped element's attributes could not be told from wanted ones.
int visible(void *user, xmlNodePtr node, xmlNodePtr parent)
{
    const auto *s = static_cast<const Subset *>(user);
    xmlNodePtr owner = node;
    if (node->type == XML_NAMESPACE_DECL || node->type == XML_ATTRIBUTE_NODE)
        owner = parent ? parent : node->parent;
    if (!within(owner, s->apex)) return 0;
    if (s->skip && within(owner, s->skip)) return 0;
    return 1;
}

// Null for any other URI, which verifySignature() reports as an unsupported algorithm.
const EVP_MD *digestOf(const QString &uri)
{
    if (uri == "http://www.w3.org/2000/09/xmldsig#sha1") return EVP_sha1();
    if (uri == "http://www.w3.org/2001/04/xmlenc#sha256") return EVP_sha256();
    return nullptr;
}

const EVP_MD *signatureDigestOf(const QString &uri)
{
    if (uri == "http://www.w3.org/2000/09/xmldsig#rsa-sha1") return EVP_sha1();
    if (uri == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256") return EVP_sha256();
    return nullptr;
}

// Raw bytes, 20 for SHA-1 and 32 for SHA-256; callers turn them into Base64 themselves.
QByteArray digest(const EVP_MD *md, const QByteArray &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.constData(), size_t(data.size()), out, &len, md, nullptr);
    return QByteArray(reinterpret_cast<const char *>(out), int(len));
}

// child() matches the local name alone, so the namespace is compared here and an element of the
// same name from another vocabulary gives null.
xmlNodePtr dsChild(xmlNodePtr parent, const char *local)
{
    xmlNodePtr c = child(parent, local);
    return c && nsOf(c) == kDsigNs ? c : nullptr;
}

// The Signature beside the element (its parent's child) or inside it, whose Reference names the Id.
xmlNodePtr signatureFor(xmlNodePtr signedElement, const QString &id)
{
    // The parent comes first, so a signature beside the element wins over one inside it.
    for (xmlNodePtr scope : {signedElement->parent, signedElement}) {
        if (!scope) continue;
        for (xmlNodePtr s : children(scope, "Signature")) {
            if (nsOf(s) != kDsigNs) continue;
            xmlNodePtr ref = dsChild(dsChild(s, "SignedInfo"), "Reference");
            // For Id "NFe35..." the Reference must read "#NFe35..."; a Signature that refers to
            // another element is passed over.
            if (ref && attr(ref, "URI") == "#" + id) return s;
        }
    }
    return nullptr;
}

} // namespace

// Inclusive canonicalisation: namespaces declared on ancestors are written on the apex, so the
// element must stay in its document while this runs. An empty result means that the buffer or the
// canonicaliser failed.
QByteArray canonical(xmlDocPtr d, xmlNodePtr element, xmlNodePtr skip)
{
    Subset s{element, skip};
    xmlOutputBufferPtr buf = xmlAllocOutputBuffer(nullptr);
    if (!buf) return {};
    QByteArray out;
    if (xmlC14NExecute(d, visible, &s, XML_C14N_1_0, nullptr, 0, buf) >= 0)
        out = QByteArray(reinterpret_cast<const char *>(xmlOutputBufferGetContent(buf)),
                         int(xmlOutputBufferGetSize(buf)));
    // Closing frees the buffer's memory, so the bytes have to be copied into out before this.
    xmlOutputBufferClose(buf);
    return out;
}

// Stops at the first check that fails and puts the reason in erro. digestValue and certDer are
// filled before the digest is compared, so a caller still has them when the digest or the
// signature does not match.
SignatureCheck verifySignature(const XmlDoc &doc, xmlNodePtr signedElement)
{
    SignatureCheck r;
    const QString id = attr(signedElement, "Id");
    if (id.isEmpty()) { r.erro = "elemento assinado sem Id"; return r; }
    xmlNodePtr sig = signatureFor(signedElement, id);
    if (!sig) { r.erro = "assinatura ausente"; return r; }
    xmlNodePtr si = dsChild(sig, "SignedInfo");
    xmlNodePtr ref = dsChild(si, "Reference");
    const QString c14nAlg = attr(dsChild(si, "CanonicalizationMethod"), "Algorithm");
    if (c14nAlg != kC14n && c14nAlg != kC14nComments) { r.erro = "canonicalizacao nao suportada: " + c14nAlg; return r; }
    // The transforms are only checked against the known ones, not run one by one: canonical() with
    // the signature as skip has the effect of both.
    for (xmlNodePtr t : children(dsChild(ref, "Transforms"), "Transform")) {
        const QString a = attr(t, "Algorithm");
        if (a != kEnveloped && a != kC14n && a != kC14nComments) { r.erro = "transformacao nao suportada: " + a; return r; }
    }
    const EVP_MD *md = digestOf(attr(dsChild(ref, "DigestMethod"), "Algorithm"));
    const EVP_MD *smd = signatureDigestOf(attr(dsChild(si, "SignatureMethod"), "Algorithm"));
    if (!md || !smd) { r.erro = "algoritmo nao suportado"; return r; }
    r.digestValue = text(dsChild(ref, "DigestValue")).trimmed();
    const QByteArray certB64 = text(find(dsChild(sig, "KeyInfo"), "X509Certificate")).toLatin1();
    // The certificate is often broken over several lines; simplified() folds each run of white
    // space into one blank and replace() drops the blanks.
    r.certDer = QByteArray::fromBase64(certB64.simplified().replace(' ', ""));

    // Passing sig matters when it lies inside the signed element; beside it, it is already outside
    // the apex.
    const QByteArray calc = digest(md, canonical(doc.doc(), signedElement, sig)).toBase64();
    if (calc != r.digestValue.toLatin1()) { r.erro = "DigestValue difere do calculado"; return r; }

    // d2i_X509 moves the pointer it is given, hence the separate p. No certificate in KeyInfo
    // means zero bytes, which ends in the error below.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(r.certDer.constData());
    std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(r.certDer.size())), X509_free);
    if (!cert) { r.erro = "certificado ausente ou ilegivel"; return r; }
    // A borrowed pointer: cert owns the key, so it must not be freed and is valid only while cert
    // lives.
    EVP_PKEY *pub = X509_get0_pubkey(cert.get());
    const QByteArray sigValue = QByteArray::fromBase64(text(dsChild(sig, "SignatureValue")).toLatin1().simplified().replace(' ', ""));
    const QByteArray signedInfo = canonical(doc.doc(), si);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // EVP_DigestVerify returns 0 for a mismatch and may return a negative value for an error, so
    // only 1 counts as success.
    const bool ok = pub && EVP_DigestVerifyInit(ctx.get(), nullptr, smd, nullptr, pub) == 1 &&
                    EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sigValue.constData()),
                                     size_t(sigValue.size()),
                                     reinterpret_cast<const unsigned char *>(signedInfo.constData()),
                                     size_t(signedInfo.size())) == 1;
    if (!ok) { r.erro = "SignatureValue nao confere"; return r; }
    r.ok = true;
    return r;
}

// Works on its own parse of xml and leaves key and cert to the caller. The signed element needs a
// parent element to receive the Signature, so a document's root cannot be signed.
QByteArray signXml(const QByteArray &xml, const char *signedLocal, EVP_PKEY *key, X509 *cert, SignatureAlg alg,
                   QString *erro)
{
    auto fail = [&](const QString &m) {
        if (erro) *erro = m;
        return QByteArray();
    };
    auto doc = XmlDoc::parse(xml, erro);
    if (!doc) return {};
    // find() looks only at descendants, so the root is tested apart; it is then refused below, its
    // parent being the document node.
    xmlNodePtr target = is(doc->root(), signedLocal) ? doc->root() : find(doc->root(), signedLocal);
    if (!target || !target->parent || target->parent->type != XML_ELEMENT_NODE)
        return fail(QString("elemento %1 ausente").arg(signedLocal));
    const QString id = attr(target, "Id");
    if (id.isEmpty()) return fail(QString("elemento %1 sem Id").arg(signedLocal));
    xmlNodePtr parent = target->parent;
    // children() has already returned its list, so unlinking nodes inside the loop does not
    // disturb it.
    for (xmlNodePtr s : children(parent, "Signature")) {
        xmlUnlinkNode(s);
        xmlFreeNode(s);
    }

    // One choice drives the digest, the signature and both URIs; a new algorithm needs all of
    // them, and the two lookup functions above, changed together.
    const EVP_MD *md = alg == SignatureAlg::RsaSha1 ? EVP_sha1() : EVP_sha256();
    const QByteArray digestUri = alg == SignatureAlg::RsaSha1 ? "http://www.w3.org/2000/09/xmldsig#sha1"
                                                              : "http://www.w3.org/2001/04/xmlenc#sha256";
    const QByteArray sigUri = alg == SignatureAlg::RsaSha1 ? "http://www.w3.org/2000/09/xmldsig#rsa-sha1"
                                                           : "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
    const QByteArray dv = digest(md, canonical(doc->doc(), target)).toBase64();
    unsigned char *der = nullptr;
    // OpenSSL allocates der here; it is released once its Base64 copy exists.
    const int derLen = i2d_X509(cert, &der);
    if (derLen <= 0) return fail("certificado invalido");
    const QByteArray certB64 = QByteArray(reinterpret_cast<const char *>(der), derLen).toBase64();
    OPENSSL_free(der);

    // Written without blanks between elements, because white space inside SignedInfo would become
    // part of the signed bytes.
    const QByteArray sigXml =
        QByteArray("<Signature xmlns=\"") + kDsigNs + "\"><SignedInfo><CanonicalizationMethod Algorithm=\"" + kC14n +
        "\"/><SignatureMethod Algorithm=\"" + sigUri + "\"/><Reference URI=\"#" + esc(id) +
        "\"><Transforms><Transform Algorithm=\"" + kEnveloped + "\"/><Transform Algorithm=\"" + kC14n +
        "\"/></Transforms><DigestMethod Algorithm=\"" + digestUri + "\"/><DigestValue>" + dv +
        "</DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue><KeyInfo><X509Data><X509Certificate>" +
        certB64 + "</X509Certificate></X509Data></KeyInfo></Signature>";
    auto frag = XmlDoc::parse(sigXml, erro);
    if (!frag) return {};
    // A deep copy owned by doc; frag still frees its own tree.
    xmlNodePtr sig = xmlDocCopyNode(frag->root(), doc->doc(), 1);
    xmlAddChild(parent, sig);

    // Has to follow xmlAddChild: prefixes declared on the ancestors become part of these bytes.
    const QByteArray si = canonical(doc->doc(), child(sig, "SignedInfo"));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t len = 0;
    // The call with a null output only asks for the largest size, 256 bytes for a 2048-bit RSA
    // key; the second call signs and sets the real length.
    if (EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(si.constData()),
                       size_t(si.size())) != 1)
        return fail("falha ao assinar");
    QByteArray value(int(len), '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(value.data()), &len,
                       reinterpret_cast<const unsigned char *>(si.constData()), size_t(si.size())) != 1)
        return fail("falha ao assinar");
    value.resize(int(len));
    // SignatureValue lies outside both the signed element and SignedInfo, so filling it last
    // changes no signed byte.
    xmlNodeSetContent(child(sig, "SignatureValue"), BAD_CAST value.toBase64().constData());
    return doc->serialize();
}

} // namespace fsim
