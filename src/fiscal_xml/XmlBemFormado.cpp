#include "fiscal_xml/XmlBemFormado.h"

#include "core/Conversion.h"

#include <QByteArray>
#include <QStringList>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <mutex>
#include <vector>

namespace fis {

namespace {

struct TEstado {
    xmlParserCtxtPtr ctxt = nullptr;
    // Open elements; the names belong to the parser's dictionary, which lives as long as it.
    std::vector<const xmlChar *> abertos;
    bool doctype = false;
    bool erro = false;
    int codigo = 0;
    int linha = 0;
    int coluna = 0;
    QString nome1, nome2;
    QStringList abertosNoErro;   // innermost first
};

TEstado &estado(void *ctx) { return *static_cast<TEstado *>(ctx); }

// libxml2's default limit on a text node and on the parser's look-ahead (XML_MAX_TEXT_LENGTH).
constexpr qsizetype kLimiteBytes = XML_MAX_TEXT_LENGTH;
constexpr qsizetype kPedaco = 64 * 1024;

QString milhares(qsizetype n) { return CurrencyToTextFmt(Currency(static_cast<long long>(n)), TFloatFormat::ffNumber, 0); }

void inicio(void *ctx, const xmlChar *nome, const xmlChar *, const xmlChar *, int, const xmlChar **, int, int,
            const xmlChar **)
{
    estado(ctx).abertos.push_back(nome);
}

void fim(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *)
{
    TEstado &e = estado(ctx);
    if (!e.abertos.empty())
        e.abertos.pop_back();
}

// Any DOCTYPE, with or without an internal subset: the parse stops before a declaration is read.
void doctype(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *)
{
    TEstado &e = estado(ctx);
    e.doctype = true;
    xmlStopParser(e.ctxt);
}

void erro(void *ctx, xmlErrorPtr err)
{
    TEstado &e = estado(ctx);
    // only the first error that breaks well-formedness (namespace errors and warnings do not)
    if (e.erro || e.doctype || err == nullptr || err->level != XML_ERR_FATAL)
        return;
    e.erro = true;
    e.codigo = err->code;
    e.linha = err->line;
    e.coluna = err->int2;
    e.nome1 = QString::fromUtf8(err->str1 ? err->str1 : "");
    e.nome2 = QString::fromUtf8(err->str2 ? err->str2 : "");
    for (auto i = e.abertos.rbegin(); i != e.abertos.rend(); ++i)
        e.abertosNoErro << QString::fromUtf8(reinterpret_cast<const char *>(*i));
}

QString tags(const QStringList &nomes)
{
    QStringList r;
    for (const QString &n : nomes)
        r << QLatin1Char('<') + n + QLatin1Char('>');
    return r.join(QStringLiteral(", "));
}

QString motivo(const TEstado &e)
{
    switch (e.codigo) {
    case XML_ERR_TAG_NAME_MISMATCH:
        return QStringLiteral("a tag de fim </%1> não fecha <%2>").arg(e.nome2, e.nome1);
    case XML_ERR_UNDECLARED_ENTITY:
        return QStringLiteral("referência à entidade não declarada &%1;").arg(e.nome1);
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
        return QStringLiteral("caractere que o XML não admite");
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT:
        return QStringLiteral("conteúdo depois do fim do documento");
    case XML_ERR_ATTRIBUTE_REDEFINED:
        return QStringLiteral("atributo repetido %1").arg(e.nome1);
    default:
        return QStringLiteral("marcação mal formada");
    }
}

} // namespace

QString ProblemaNoXml(const QString &texto)
{
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { xmlInitParser(); });

    qsizetype ini = 0;
    while (ini < texto.size() && (texto[ini].isSpace() || texto[ini] == QChar(0xFEFF)))
        ++ini;
    const QByteArray bytes = QStringView(texto).mid(ini).toUtf8();
    if (bytes.isEmpty())
        return QStringLiteral("O texto está vazio: não há documento XML.");

    // libxml2's default limits stay (no XML_PARSE_HUGE): beyond them a text is refused as what it
    // is, too large, rather than reported damaged at a line it does not have.
    if (bytes.size() > kLimiteBytes)
        return QStringLiteral("Documento XML muito grande: %1 bytes, acima do limite de %2 bytes.")
            .arg(milhares(bytes.size()), milhares(kLimiteBytes));

    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = inicio;
    sax.endElementNs = fim;
    sax.internalSubset = doctype;
    sax.serror = erro;
    TEstado e;
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, &e, nullptr, 0, "documento.xml");
    if (ctxt == nullptr)
        return QStringLiteral("Não foi possível verificar o XML (memória insuficiente).");
    e.ctxt = ctxt;
    // The text is already decoded: the declaration's encoding is not applied again; no DTD is
    // loaded and no entity substituted (neither option is set), and nothing is fetched.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
    // The text first without its end, then the end: an error that only the end brings means the
    // text stops short, and the elements still open are what it lacks. It goes in pieces, as the
    // push parser's look-ahead limit expects.
    bool noFim = false;
    for (qsizetype feito = 0; feito < bytes.size() && !e.erro && !e.doctype; feito += kPedaco)
        xmlParseChunk(ctxt, bytes.constData() + feito, int(qMin<qsizetype>(kPedaco, bytes.size() - feito)), 0);
    if (!e.erro && !e.doctype) {
        xmlParseChunk(ctxt, nullptr, 0, 1);
        noFim = true;
    }
    const bool bemFormado = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);

    if (e.doctype)
        return QStringLiteral("O documento traz uma declaração DOCTYPE, que documentos fiscais não admitem.");
    if (!e.erro && bemFormado)
        return QString();
    if (noFim) {
        if (e.codigo == XML_ERR_DOCUMENT_EMPTY)
            return QStringLiteral("O texto não contém um documento XML.");
        if (!e.abertosNoErro.isEmpty())
            return QStringLiteral("XML incompleto: o texto acaba sem fechar %1.").arg(tags(e.abertosNoErro));
        return QStringLiteral("XML incompleto: o texto acaba no meio de uma marcação.");
    }
    QString onde;
    if (!e.abertosNoErro.isEmpty())
        onde = QStringLiteral(" dentro de ") + tags(e.abertosNoErro);
    return QStringLiteral("XML danificado na linha %1, coluna %2%3: %4.")
        .arg(e.linha)
        .arg(e.coluna)
        .arg(onde, motivo(e));
}

} // namespace fis
