/*
 * Signs XML documents and validates them against a schema with libxml2. Signing first normalises
 * the text, then parses it, removes an earlier signature and takes the canonical bytes of the
 * signed element. A signature template is then added to the tree and filled in a fixed order:
 * digest, signature over SignedInfo, certificate. The tree is finally written back as text on one
 * line. Hashing, the key and the certificate come from the facade, while the helpers here handle
 * the tree and throw when a step fails. Validation instead reports the failures it detects through
 * a message and a false result.
 */
#include "nfe/dfe/DFeSSLXmlSignLibXml2.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/Signature.h"
#include "nfe/dfe/DFeSSL.h"
#include "nfe/dfe/XmlSeguro.h"
#include <QFileInfo>
#include <libxml/c14n.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>

namespace {

using dfe::TXmlDoc;

const QString kFalhaParse = QStringLiteral("Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
const QByteArray kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// These deleters let unique_ptr release the schema objects on each early return of Validar.
struct SchemaParserFree { void operator()(xmlSchemaParserCtxtPtr p) const { xmlSchemaFreeParserCtxt(p); } };
struct SchemaFree { void operator()(xmlSchemaPtr s) const { xmlSchemaFree(s); } };
struct SchemaValidFree { void operator()(xmlSchemaValidCtxtPtr v) const { xmlSchemaFreeValidCtxt(v); } };

// Looks at the first 50 bytes only, which is enough for the usual declaration of 38 characters,
// and ignores case. "utf-8" counts only when it follows "encoding".
bool declaraUTF8(const QByteArray &xml)
{
    const QByteArray inicio = xml.left(50).toLower();
    const int enc = inicio.indexOf("encoding");
    return enc >= 0 && inicio.indexOf("utf-8", enc) >= 0;
}

// Cuts from "<?xml" through the next "?>" and keeps what stands before it. A declaration that is
// never closed leaves the text unchanged.
QByteArray semDeclaracao(const QByteArray &xml)
{
    const int de = xml.indexOf("<?xml");
    if (de < 0)
        return xml;
    const int ate = xml.indexOf("?>", de);
    return ate < 0 ? xml : xml.left(de) + xml.mid(ate + 2);
}

// Breaks inside text content go too, without a space in their place: "a", a line feed and "b"
// become "ab".
QByteArray semQuebras(QByteArray xml)
{
    xml.replace('\r', QByteArray()).replace('\n', QByteArray());
    return xml;
}

// libxml2 keeps the prefix apart from the node name, so "ds:Signature" has to be searched as
// "Signature".
QByteArray nomeLocal(const QString &nome)
{
    const int dp = nome.lastIndexOf(QLatin1Char(':'));
    return (dp < 0 ? nome : nome.mid(dp + 1)).toUtf8();
}

// Accepts a null node. A null ns matches whatever the namespace; otherwise an element without a
// namespace does not match.
bool eh(xmlNodePtr n, const QByteArray &local, const char *ns)
{
    return n && n->type == XML_ELEMENT_NODE && local == reinterpret_cast<const char *>(n->name) &&
           (!ns || (n->ns && qstrcmp(reinterpret_cast<const char *>(n->ns->href), ns) == 0));
}

// Depth-first in document order, the node itself first.
xmlNodePtr procurar(xmlNodePtr no, const QByteArray &local, const char *ns = nullptr)
{
    if (!no)
        return nullptr;
    if (eh(no, local, ns))
        return no;
    for (xmlNodePtr f = no->children; f; f = f->next)
        if (xmlNodePtr achado = procurar(f, local, ns))
            return achado;
    return nullptr;
}

bool ehAssinatura(xmlNodePtr n) { return eh(n, "Signature", Dsig::Namespace); }

QByteArray c14n(xmlDocPtr doc)
{
    xmlChar *saida = nullptr;
    // A null node set means the whole document, and the 0 leaves comments out of the result.
    const int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &saida);
    QByteArray r;
    if (n > 0 && saida)
        r = QByteArray(reinterpret_cast<const char *>(saida), n);
    xmlFree(saida);
    if (r.isEmpty())
        throw EFxDFeException(QStringLiteral("Erro ao aplicar transformação C14N"));
    return r;
}

// The canonical form of an element as a document of its own: the source root's namespace
// declarations go onto the copy (an inherited default namespace stays that way).
QByteArray formaCanonica(xmlDocPtr doc, xmlNodePtr elemento)
{
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (!raiz)
        throw EFxDFeException(QStringLiteral("Erro: Falha ao localizar o nó Raiz"));
    // No element, or the root itself, means the whole document, which already carries its own
    // namespace declarations.
    if (!elemento || elemento == raiz)
        return c14n(doc);
    TXmlDoc novo(xmlNewDoc(BAD_CAST "1.0"));
    xmlNodePtr copia = novo ? xmlDocCopyNode(elemento, novo.get(), 1) : nullptr;
    if (!copia)
        throw EFxDFeException(QStringLiteral("Erro ao selecionar os elementos do XML."));
    xmlDocSetRootElement(novo.get(), copia);
    // Inclusive canonicalisation writes the namespaces in scope onto the top element, so those
    // inherited from the root must be present on the copy or a verifier would compute another
    // digest. A prefix, or default namespace, that the copy already declares keeps its own value.
    for (xmlNsPtr ns = raiz->nsDef; ns; ns = ns->next) {
        bool declarado = false;
        for (xmlNsPtr c = copia->nsDef; c && !declarado; c = c->next)
            declarado = (c->prefix == nullptr && ns->prefix == nullptr) ||
                        (c->prefix && ns->prefix && xmlStrEqual(c->prefix, ns->prefix));
        if (!declarado)
            xmlNewNs(copia, ns->href, ns->prefix);
    }
    return c14n(novo.get());
}

// The signature that belongs to the signed element: after it among its siblings (from the last
// backwards), else following it, else the root's last child.
xmlNodePtr assinaturaExistente(xmlNodePtr raiz, const QByteArray &infElement)
{
    xmlNodePtr inf = procurar(raiz, infElement);
    if (inf && inf->parent) {
        for (xmlNodePtr n = inf->parent->last; n && n != inf; n = n->prev)
            if (ehAssinatura(n))
                return n;
        for (xmlNodePtr n = inf->next; n; n = n->next)
            if (ehAssinatura(n))
                return n;
    }
    return ehAssinatura(raiz->last) ? raiz->last : nullptr;
}

void preencher(xmlNodePtr assinatura, const char *nome, const QByteArray &valor)
{
    xmlNodePtr n = procurar(assinatura, nome, Dsig::Namespace);
    if (!n)
        throw EFxDFeException(QStringLiteral("Node %1 não encontrado").arg(QLatin1String(nome)));
    // xmlNodeSetContent replaces the old content and expects markup characters to be escaped
    // already; the Base64 values passed here contain none.
    xmlNodeSetContent(n, reinterpret_cast<const xmlChar *>(valor.constData()));
}

QByteArray gravar(xmlDocPtr doc)
{
    xmlBufferPtr buf = xmlBufferCreate();
    // XML_SAVE_NO_EMPTY writes an empty element as a start and end tag instead of the short form.
    xmlSaveCtxtPtr ctx = buf ? xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_EMPTY) : nullptr;
    QByteArray r;
    if (ctx) {
        const bool ok = xmlSaveDoc(ctx, doc) >= 0;
        // Closing flushes the pending output into the buffer, so the content must not be read
        // earlier.
        xmlSaveClose(ctx);
        if (ok)
            r = QByteArray(reinterpret_cast<const char *>(xmlBufferContent(buf)), xmlBufferLength(buf));
    }
    if (buf)
        xmlBufferFree(buf);
    if (r.isEmpty())
        throw EFxDFeException(QStringLiteral("Erro ao gravar o XML assinado"));
    return r;
}

QString erroDeSchema(const xmlError *e)
{
    if (!e || !e->message)
        return QStringLiteral("Erro indefinido, ao validar o Documento com o Schema");
    // libxml2 ends its messages with a line break, hence the trim: code 1845 with the text "x"
    // gives "1845 - x".
    return QString::number(e->code) + QStringLiteral(" - ") + QString::fromUtf8(e->message).trimmed();
}

// Each error overwrites the one before, so the last one reported is what the caller sees; warnings
// are skipped.
void guardarErro(void *destino, xmlErrorPtr e)
{
    auto *ultimo = static_cast<QString *>(destino);
    if (e && e->level >= XML_ERR_ERROR)
        *ultimo = erroDeSchema(e);
}

// Installing this keeps libxml2 from printing schema parse errors to its default output.
void ignorarErro(void *, xmlErrorPtr) {}

} // namespace

TDFeSSLXmlSignLibXml2::TDFeSSLXmlSignLibXml2(TDFeSSL &ssl) : TDFeSSLXmlSignClass(ssl) {}

QByteArray TDFeSSLXmlSignLibXml2::Assinar(const QByteArray &conteudoXML, const QString &docElement,
                                          const QString &infElement, const QString &, const QString &,
                                          const QString &idSignature, const QString &idAttr)
{
    dfe::InicializarLibXml2();
    // DERBase64 is read near the end of signing, so the certificate must be loaded by then.
    m_ssl.CarregarCertificadoSeNecessario();
    // Line breaks go before the digest is taken, so the one-line result keeps a valid signature.
    QByteArray xml = semQuebras(conteudoXML);
    const bool utf8 = declaraUTF8(xml);
    // A declaration naming another encoding is replaced, but the bytes are not converted: they
    // must already be UTF-8. The flag is kept so that a declaration added here is taken off the
    // result again.
    if (!utf8)
        xml = kDeclaracao + semDeclaracao(xml);
    const QString id = ExtrairURI(QString::fromUtf8(xml), docElement, idAttr);

    TXmlDoc doc = dfe::LerXmlSeguro(xml);
    xmlNodePtr raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!raiz)
        throw EFxDFeException(kFalhaParse);
    // The old signature must go before the canonical form is taken, otherwise it would be digested
    // when the whole document is signed. Freeing a node does not detach it, so it is unlinked
    // first.
    if (xmlNodePtr velha = assinaturaExistente(raiz, nomeLocal(infElement))) {
        xmlUnlinkNode(velha);
        xmlFreeNode(velha);
    }

    xmlNodePtr assinado = nullptr;
    if (!id.isEmpty()) {
        assinado = procurar(raiz, nomeLocal(infElement));
        if (!assinado)
            throw EFxDFeException(QStringLiteral("Erro: Falha ao localizar o nó de Assinatura"));
    }
    // Taken before the new signature is attached, so the signature is not part of its own digest,
    // as the enveloped form requires.
    const QByteArray canonico = formaCanonica(doc.get(), assinado);

    const QByteArray modelo =
        "<a>" + MontarModeloAssinatura(id, true, idSignature, m_ssl.SSLDgst()).toUtf8() + "</a>";
    TXmlDoc docModelo = dfe::LerXmlSeguro(modelo);
    xmlNodePtr modeloRaiz = docModelo ? xmlDocGetRootElement(docModelo.get()) : nullptr;
    xmlNodePtr alvo = procurar(raiz, nomeLocal(docElement));
    if (!modeloRaiz || !modeloRaiz->children || !alvo)
        throw EFxDFeException(QStringLiteral("Nenhum elemento encontrado"));
    // The copy is made for the target document because docModelo frees its own nodes when it goes
    // out of scope.
    xmlNodePtr assinatura = xmlDocCopyNode(modeloRaiz->children, doc.get(), 1);
    if (!assinatura || !xmlAddChild(alvo, assinatura)) {
        // A copy that could not be attached has no owner yet, so it is freed here; xmlFreeNode
        // accepts null.
        xmlFreeNode(assinatura);
        throw EFxDFeException(QStringLiteral("Nenhum elemento encontrado"));
    }

    // DigestValue lies inside SignedInfo, so it must be filled before SignedInfo is canonicalised
    // and signed. SignatureValue and X509Certificate lie outside it and can follow without
    // changing what was signed.
    preencher(assinatura, "DigestValue", m_ssl.CalcHash(canonico, m_ssl.SSLDgst(), outBase64));
    xmlNodePtr signedInfo = procurar(assinatura, "SignedInfo", Dsig::Namespace);
    if (!signedInfo)
        throw EFxDFeException(QStringLiteral("Node SignedInfo não encontrado"));
    const QByteArray canonicoInfo = formaCanonica(doc.get(), signedInfo);
    preencher(assinatura, "SignatureValue", m_ssl.CalcHash(canonicoInfo, m_ssl.SSLDgst(), outBase64, true));
    preencher(assinatura, "X509Certificate", m_ssl.DadosCertificado().DERBase64.toLatin1());

    QByteArray saida = gravar(doc.get());
    if (!utf8)
        saida = semDeclaracao(saida);
    // The serialiser adds line breaks after the declaration and after the root; they go here.
    return semQuebras(saida);
}

bool TDFeSSLXmlSignLibXml2::Validar(const QByteArray &conteudoXML, const QString &arqSchema, QString &msgErro)
{
    msgErro.clear();
    dfe::InicializarLibXml2();
    TXmlDoc doc = dfe::LerXmlSeguro(conteudoXML);
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        msgErro = kFalhaParse;
        return false;
    }
    // The schema's includes and imports come only from its own folder.
    dfe::TPastaPermitida pasta(QFileInfo(arqSchema).absolutePath());
    std::unique_ptr<xmlSchemaParserCtxt, SchemaParserFree> parser(
        xmlSchemaNewParserCtxt(QFileInfo(arqSchema).absoluteFilePath().toUtf8().constData()));
    if (!parser) {
        msgErro = QStringLiteral("Error: não foi possivel criar um contexto de validação para o Schema");
        return false;
    }
    xmlSchemaSetParserStructuredErrors(parser.get(), ignorarErro, nullptr);
    std::unique_ptr<xmlSchema, SchemaFree> schema(xmlSchemaParse(parser.get()));
    if (!schema) {
        msgErro = QStringLiteral("Erro: Schema inválido");
        return false;
    }
    // Declared after the schema it refers to, so it is destroyed first.
    std::unique_ptr<xmlSchemaValidCtxt, SchemaValidFree> validador(xmlSchemaNewValidCtxt(schema.get()));
    if (!validador) {
        msgErro = QStringLiteral("Erro: Não foi possivel criar um contexto para o Schema");
        return false;
    }
    QString ultimo;
    xmlSchemaSetValidStructuredErrors(validador.get(), guardarErro, &ultimo);
    // Zero means valid. A positive result is a validation error and a negative one an internal
    // failure, which may reach the fallback text if no error was reported.
    if (xmlSchemaValidateDoc(validador.get(), doc.get()) == 0)
        return true;
    msgErro = ultimo.isEmpty() ? erroDeSchema(nullptr) : ultimo;
    return false;
}
