/*
 * Parses XML in memory and controls which files libxml2 may open meanwhile. The hook carregador
 * decides from two thread-local values, which LerXmlSeguro and TPastaPermitida set and put back on
 * leaving, so other threads are not affected.
 */
#include "nfe/dfe/XmlSeguro.h"
#include <QFileInfo>
#include <QUrl>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <mutex>

namespace {

thread_local bool t_ativo = false;   // inside one of this file's parses
thread_local QString t_pasta;         // the only folder files may come from; "" for none
xmlExternalEntityLoader g_anterior = nullptr;

// Outside a guarded parse the earlier loader decides. Inside one, the name must resolve to an
// existing file below t_pasta; a null answer refuses it.
xmlParserInputPtr carregador(const char *url, const char *id, xmlParserCtxtPtr ctxt)
{
    if (!t_ativo)
        return g_anterior ? g_anterior(url, id, ctxt) : nullptr;
    if (!url || t_pasta.isEmpty())
        return nullptr;
    QString caminho = QString::fromUtf8(url);
    if (caminho.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        caminho = QUrl(caminho).toLocalFile();
    else if (caminho.contains(QLatin1String("://")))
        return nullptr;
    // The canonical path has links and ".." resolved before the comparison. The added slash keeps
    // "/a/xsd2/t.xsd" from passing for folder "/a/xsd".
    const QString real = QFileInfo(caminho).canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(t_pasta + QLatin1Char('/')))
        return nullptr;
    return xmlNewInputFromFile(ctxt, real.toUtf8().constData());
}

// A DOCTYPE stops the parse before its declarations are read.
void recusarDoctype(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *)
{
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    ctxt->wellFormed = 0;
    xmlStopParser(ctxt);
}

// Must be created before the thread's values change, since it copies them at construction; its
// destructor restores them on each way out.
struct TGuarda {
    bool ativo = t_ativo;
    QString pasta = t_pasta;
    ~TGuarda()
    {
        t_ativo = ativo;
        t_pasta = pasta;
    }
};

} // namespace

namespace dfe {

void TXmlDocFree::operator()(xmlDoc *d) const { xmlFreeDoc(d); }

void InicializarLibXml2()
{
    static std::once_flag uma;
    std::call_once(uma, [] {
        xmlInitParser();
        // Fetched before the hook is installed, and once only: otherwise g_anterior could be
        // carregador itself, which would then call itself without end.
        g_anterior = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(carregador);
    });
}

TXmlDoc LerXmlSeguro(const QByteArray &xml)
{
    InicializarLibXml2();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return {};
    ctxt->sax->internalSubset = recusarDoctype;
    TGuarda guarda;
    t_ativo = true;
    t_pasta.clear();
    TXmlDoc doc(xmlCtxtReadMemory(ctxt, xml.constData(), int(xml.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // Read before the context is freed. The document is not part of the context and lives on in
    // doc, which frees it if refused.
    const bool inteiro = ctxt->wellFormed && ctxt->errNo != XML_ERR_USER_STOP;
    xmlFreeParserCtxt(ctxt);
    if (!inteiro || (doc && (doc->intSubset || doc->extSubset)))
        return {};
    return doc;
}

// The initialisers save the old values before the body replaces them, so nested objects must end
// in reverse order. A folder that does not exist gives an empty path, and then no file opens.
TPastaPermitida::TPastaPermitida(const QString &pasta) : m_anterior(t_pasta), m_ativaAntes(t_ativo)
{
    InicializarLibXml2();
    t_ativo = true;
    t_pasta = QFileInfo(pasta).canonicalFilePath();
}

TPastaPermitida::~TPastaPermitida()
{
    t_ativo = m_ativaAntes;
    t_pasta = m_anterior;
}

} // namespace dfe
