/*
 * Checks XML elements against XSD files, parsing each schema once and keeping it in a cache that
 * the object owns. validar() is validarMoldura() with no parts set aside. During a check libxml2
 * reports each error to falha(), which asks daParte() whether it lies within a part that is judged
 * separately, and the verdict combines that with the library's return code.
 */
#include "Schema.h"

#include <QFile>
#include <QFileInfo>

namespace fsim {
namespace {

void collect(void *ctx, const char *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    auto *s = static_cast<QString *>(ctx);
    if (s->size() < 2000) *s += QString::fromUtf8(buf);
}

} // namespace

Schemas::Schemas(QString pasta) : m_pasta(std::move(pasta))
{
    // Must come before the first schema is parsed, because the loader refuses files until a folder
    // is allowed. The folder is one per process: a later object with another folder replaces it.
    if (!m_pasta.isEmpty()) allowSchemaFolder(m_pasta);
}

Schemas::~Schemas()
{
    for (xmlSchemaPtr s : std::as_const(m_cache)) xmlSchemaFree(s);
}

xmlSchemaPtr Schemas::schema(const QString &arquivo, QString *erro)
{
    // Only successes are cached, so a file that was missing or unreadable is tried again on the
    // next call.
    if (xmlSchemaPtr s = m_cache.value(arquivo)) return s;
    const QString path = m_pasta + "/" + arquivo;
    if (!QFileInfo::exists(path)) {
        if (erro) *erro = "schema ausente: " + path;
        return nullptr;
    }
    QString msg;
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(QFile::encodeName(path).constData());
    xmlSchemaSetParserErrors(pc, collect, collect, &msg);
    xmlSchemaPtr s = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    if (!s) {
        if (erro) *erro = "schema ilegivel: " + msg.trimmed();
        return nullptr;
    }
    m_cache.insert(arquivo, s);
    return s;
}

bool Schemas::validar(xmlDocPtr d, xmlNodePtr element, const QString &arquivo, QString *erro)
{
    (void)d;
    return validarMoldura(element, arquivo, nullptr, erro);
}

namespace {

struct Falhas {
    const char *partes;       // errors under the root's children of this name do not count
    xmlNodePtr raiz;
    QString msg;
    bool falhou = false;
};

// A part's own errors are those inside it, or on it but about its content: a part standing where
// the message does not expect one is the message's fault.
bool daParte(const Falhas &f, xmlErrorPtr e)
{
    const xmlNodePtr no = static_cast<xmlNodePtr>(e->node);
    // Climbs from the failing node to the ancestor directly under the root. An error deep inside a
    // part ends with n different from no and is set aside; an error with no node skips the loop
    // and counts.
    for (xmlNodePtr n = no; n; n = n->parent) {
        if (n->parent != f.raiz || n->type != XML_ELEMENT_NODE || !is(n, f.partes)) continue;
        return n != no || !QString::fromUtf8(e->message ? e->message : "").contains("not expected");
    }
    return false;
}

void falha(void *ctx, xmlErrorPtr e)
{
    auto *f = static_cast<Falhas *>(ctx);
    if (f->partes && daParte(*f, e)) return;
    f->falhou = true;
    if (f->msg.size() < 2000 && e->message) f->msg += QString::fromUtf8(e->message);
}

} // namespace

bool Schemas::validarMoldura(xmlNodePtr element, const QString &arquivo, const char *partes, QString *erro)
{
    xmlSchemaPtr s = schema(arquivo, erro);
    if (!s) return false;
    QString msg;
    // The element is parsed again as its own document, so that it becomes the root the schema
    // expects. Falhas must hold this copy's root, since the reported nodes belong to the copy.
    const auto copy = XmlDoc::parse(standalone(element), &msg);
    if (!copy) {
        if (erro) *erro = msg;
        return false;
    }
    Falhas f{partes, copy->root(), {}};
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(s);
    xmlSchemaSetValidStructuredErrors(vc, falha, &f);
    const int rc = xmlSchemaValidateDoc(vc, copy->doc());
    xmlSchemaFreeValidCtxt(vc);
    // A positive code means that errors were found, which is still a pass if all of them lay in
    // parts. A negative code is an internal failure and never passes, even with no message.
    const bool ok = rc == 0 || (rc > 0 && !f.falhou);
    if (!ok && erro) *erro = f.msg.trimmed().isEmpty() ? QString("invalido") : f.msg.trimmed();
    return ok;
}

} // namespace fsim
