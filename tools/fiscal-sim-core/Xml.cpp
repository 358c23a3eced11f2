/*
 * Wraps libxml2 for reading, searching and writing small XML messages. parse() installs the loader
 * that limits external files, refuses empty input and document types, and hands the tree to an
 * XmlDoc that frees it. The search helpers return pointers into that tree, valid only while the
 * XmlDoc lives, and accept null nodes, so calls can be chained without tests in between. The
 * loader and its allowed folder are shared by the whole process, the folder under a mutex.
 */
#include "Xml.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>

namespace fsim {
namespace {

QMutex g_loaderMutex;
QString g_schemaFolder;
xmlExternalEntityLoader g_defaultLoader = nullptr;

// Every external resource goes through here: only schema files under the allowed folder load.
xmlParserInputPtr restrictedLoader(const char *url, const char *id, xmlParserCtxtPtr ctxt)
{
    QString folder;
    {
        // The folder is copied so that the mutex is released before any file is touched.
        QMutexLocker l(&g_loaderMutex);
        folder = g_schemaFolder;
    }
    if (url && !folder.isEmpty()) {
        QString path = QString::fromUtf8(url);
        if (path.startsWith("file://")) path = QUrl(path).toLocalFile();
        const QString canon = QFileInfo(path).canonicalFilePath();
        const QString base = QFileInfo(folder).canonicalFilePath();
        // Both paths are canonical, so ".." and symbolic links are resolved before the comparison.
        // The added "/" keeps a sibling out: with base /a/xsd, the file /a/xsd2/t.xsd does not
        // match. A file that does not exist has an empty canonical path and is refused.
        if (!canon.isEmpty() && !base.isEmpty() && canon.startsWith(base + "/") && g_defaultLoader)
            return g_defaultLoader(QFile::encodeName(canon).constData(), id, ctxt);
    }
    return nullptr;
}

struct LoaderInstall {
    LoaderInstall()
    {
        xmlInitParser();
        // The library's loader must be saved before it is replaced. Running this twice would save
        // restrictedLoader as the default, and it would then call itself without end.
        g_defaultLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(restrictedLoader);
    }
};

void ensureLoader()
{
    // A static local is initialised once even when several threads arrive together, which gives
    // the single installation that LoaderInstall needs.
    static LoaderInstall once;
    (void)once;
}

bool hasDoctype(const QByteArray &b)
{
    // Case-insensitive search; a DOCTYPE may only stand before the root, but refusing it anywhere is safe.
    return b.toUpper().contains("<!DOCTYPE") || b.contains("<!ENTITY");
}

} // namespace

std::unique_ptr<XmlDoc> XmlDoc::parse(const QByteArray &bytes, QString *erro)
{
    ensureLoader();
    auto fail = [&](const QString &m) {
        if (erro) *erro = m;
        return std::unique_ptr<XmlDoc>();
    };
    // Both refusals come before libxml2 sees the bytes, so no entity is ever declared or expanded.
    if (bytes.trimmed().isEmpty()) return fail("documento vazio");
    if (hasDoctype(bytes)) return fail("DOCTYPE nao permitido");
    // Network access is off, and the parser prints nothing; the reason is fetched from
    // xmlGetLastError() instead.
    const int opts = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr d = xmlReadMemory(bytes.constData(), int(bytes.size()), "mensagem.xml", "UTF-8", opts);
    if (!d) {
        const xmlError *e = xmlGetLastError();
        return fail(e && e->message ? QString::fromUtf8(e->message).trimmed() : QString("XML mal formado"));
    }
    if (d->intSubset || d->extSubset || !xmlDocGetRootElement(d)) {
        xmlFreeDoc(d);
        return fail("DOCTYPE nao permitido");
    }
    // From here the XmlDoc owns the tree. The failure paths above have to free it themselves.
    return std::unique_ptr<XmlDoc>(new XmlDoc(d));
}

XmlDoc::~XmlDoc() { xmlFreeDoc(m_doc); }

xmlNodePtr XmlDoc::root() const { return xmlDocGetRootElement(m_doc); }

QByteArray XmlDoc::serialize() const
{
    xmlChar *buf = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(m_doc, &buf, &size, "UTF-8");
    QByteArray out(reinterpret_cast<const char *>(buf), size);
    xmlFree(buf);
    return out;
}

QString localName(xmlNodePtr n)
{
    return n && n->name ? QString::fromUtf8(reinterpret_cast<const char *>(n->name)) : QString();
}

bool is(xmlNodePtr n, const char *local)
{
    // Compares the local name only: a prefixed <ds:Signature> matches "Signature" whatever its
    // namespace. Code that cares about the namespace has to ask nsOf() too. The type test comes
    // first because text and comment nodes also sit among the children.
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST local) == 0;
}

xmlNodePtr child(xmlNodePtr parent, const char *local)
{
    for (xmlNodePtr c = parent ? parent->children : nullptr; c; c = c->next)
        if (is(c, local)) return c;
    return nullptr;
}

QList<xmlNodePtr> children(xmlNodePtr parent, const char *local)
{
    QList<xmlNodePtr> out;
    for (xmlNodePtr c = parent ? parent->children : nullptr; c; c = c->next)
        if (is(c, local)) out << c;
    return out;
}

// Searches depth first, in document order, below the starting node but not the node itself. A
// match deep in an early branch therefore wins over a shallower one in a later branch; use child()
// when only direct children should count.
xmlNodePtr find(xmlNodePtr from, const char *local)
{
    for (xmlNodePtr c = from ? from->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (is(c, local)) return c;
        if (xmlNodePtr f = find(c, local)) return f;
    }
    return nullptr;
}

QList<xmlNodePtr> findAll(xmlNodePtr from, const char *local)
{
    QList<xmlNodePtr> out;
    for (xmlNodePtr c = from ? from->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (is(c, local)) out << c;
        // The search also goes inside an element that matched, so nested elements of the same name
        // are all listed, the outer before the inner.
        out << findAll(c, local);
    }
    return out;
}

QString text(xmlNodePtr n)
{
    if (!n) return {};
    // Joins the text of all descendants, not just the node's own. libxml2 allocates the result, so
    // it is copied and then freed.
    xmlChar *c = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(c));
    xmlFree(c);
    return s;
}

QString childText(xmlNodePtr parent, const char *local) { return text(child(parent, local)).trimmed(); }

QString attr(xmlNodePtr n, const char *name)
{
    if (!n) return {};
    // A missing attribute comes back as null and becomes an empty string, so callers cannot tell
    // it from an empty one.
    xmlChar *v = xmlGetProp(n, BAD_CAST name);
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return s;
}

QString nsOf(xmlNodePtr n)
{
    return n && n->ns && n->ns->href ? QString::fromUtf8(reinterpret_cast<const char *>(n->ns->href)) : QString();
}

QByteArray outer(xmlDocPtr d, xmlNodePtr n)
{
    xmlBufferPtr b = xmlBufferCreate();
    // Level and format are both 0, so no indentation is added; extra whitespace would change the
    // content of a signed element.
    xmlNodeDump(b, d, n, 0, 0);
    QByteArray out(reinterpret_cast<const char *>(xmlBufferContent(b)), xmlBufferLength(b));
    xmlBufferFree(b);
    return out;
}

// An element cut out of its document loses a namespace declared on an ancestor, so the declaration
// is put back into its start tag as text.
QByteArray standalone(xmlNodePtr n)
{
    QByteArray out = outer(n->doc, n);
    if (n->ns && n->ns->href) {
        bool declarado = false;
        for (xmlNsPtr d = n->nsDef; d; d = d->next)
            if (d == n->ns) declarado = true;
        // Added only when the element lacks it, since the same xmlns attribute twice would not be
        // well formed.
        if (!declarado) {
            const QByteArray prefixo = n->ns->prefix ? QByteArray(":") + reinterpret_cast<const char *>(n->ns->prefix) : "";
            // The position is right after the tag name: <NFe gives 1 + 0 + 3 = 4, and
            // <ds:Signature gives 1 + 3 + 9 = 13, where the 3 is the prefix and its colon.
            const qsizetype pos = out.indexOf('<') + 1 + (n->ns->prefix ? xmlStrlen(n->ns->prefix) + 1 : 0) + xmlStrlen(n->name);
            out.insert(pos, " xmlns" + prefixo + "=\"" + esc(QString::fromUtf8(reinterpret_cast<const char *>(n->ns->href))) + "\"");
        }
    }
    return out;
}

QByteArray esc(const QString &s)
{
    QByteArray out;
    // Going byte by byte is sound because UTF-8 writes other characters with bytes above 127,
    // which never equal these four. The apostrophe is left alone, so attribute values must stand
    // in double quotes.
    for (const char c : s.toUtf8()) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

QByteArray el(const char *name, const QString &value)
{
    // Only the value is escaped; the name goes in as it is and must be a valid tag name.
    return QByteArray("<") + name + ">" + esc(value) + "</" + name + ">";
}

void allowSchemaFolder(const QString &folder)
{
    // Installs the loader even if nothing has been parsed yet, so that schema parsing is already
    // covered. An empty folder makes the loader refuse everything.
    ensureLoader();
    QMutexLocker l(&g_loaderMutex);
    g_schemaFolder = folder;
}

} // namespace fsim
