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
    if (!m_pasta.isEmpty()) allowSchemaFolder(m_pasta);
}

Schemas::~Schemas()
{
    for (xmlSchemaPtr s : std::as_const(m_cache)) xmlSchemaFree(s);
}

bool Schemas::validar(xmlDocPtr d, xmlNodePtr element, const QString &arquivo, QString *erro)
{
    QString msg;
    xmlSchemaPtr schema = m_cache.value(arquivo);
    if (!schema) {
        const QString path = m_pasta + "/" + arquivo;
        if (!QFileInfo::exists(path)) {
            if (erro) *erro = "schema ausente: " + path;
            return false;
        }
        xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(QFile::encodeName(path).constData());
        xmlSchemaSetParserErrors(pc, collect, collect, &msg);
        schema = xmlSchemaParse(pc);
        xmlSchemaFreeParserCtxt(pc);
        if (!schema) {
            if (erro) *erro = "schema ilegivel: " + msg.trimmed();
            return false;
        }
        m_cache.insert(arquivo, schema);
    }
    (void)d;
    const auto copy = XmlDoc::parse(standalone(element), &msg);
    if (!copy) {
        if (erro) *erro = msg;
        return false;
    }
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidErrors(vc, collect, collect, &msg);
    const int rc = xmlSchemaValidateDoc(vc, copy->doc());
    xmlSchemaFreeValidCtxt(vc);
    if (rc != 0 && erro) *erro = msg.trimmed().isEmpty() ? QString("invalido") : msg.trimmed();
    return rc == 0;
}

} // namespace fsim
