/*
 * Reads folder settings from an XML configuration file and changes one value in it, using libxml2.
 * Both public operations load the file through one helper, which either returns a document with a
 * root element or raises EMavoError. They look only at the root's direct children, and the first
 * element of a name counts. Reading turns the texts into folder paths and a date pattern; writing
 * changes the tree in memory and then replaces the file.
 */
#include "settings/ImportacaoUniNfe.h"
#include "core/ClassErrors.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace {
// Lets unique_ptr release the document on every exit, exceptions included. The nodes are freed
// with it, so an xmlNode pointer must not outlive the owner.
struct FreeDoc {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
}

QString FormatoDataUniNfe(const QString &diretorioSalvarComo)
{
    // Replaced text is not scanned again and "yyyy" holds no M or D, so the steps do not disturb
    // each other: "AMD" becomes "yyyyMD", "yyyymmD", then "yyyymmdd". Separators stay, and an
    // empty text stays empty.
    QString f = diretorioSalvarComo;
    f.replace(QStringLiteral("A"), QStringLiteral("yyyy"), Qt::CaseInsensitive);
    f.replace(QStringLiteral("M"), QStringLiteral("mm"), Qt::CaseInsensitive);
    f.replace(QStringLiteral("D"), QStringLiteral("dd"), Qt::CaseInsensitive);
    return f.toLower();
}

namespace {
// The file as a document, read with network access, DTDs and entity substitution off.
std::unique_ptr<xmlDoc, FreeDoc> lerDocumento(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EMavoError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(arquivo, f.errorString()));
    const QByteArray dados = f.readAll();
    // No XML_PARSE_NOENT / DTDLOAD: entities stay unexpanded and no outside file or address is read.
    std::unique_ptr<xmlDoc, FreeDoc> doc(xmlReadMemory(dados.constData(), int(dados.size()), nullptr, nullptr,
                                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // The parser's own messages are switched off above, so a null document is the sign of failure.
    // Testing the root as well lets callers use it without a check.
    if (!doc || !xmlDocGetRootElement(doc.get())) throw EMavoError(QStringLiteral("O arquivo %1 não é um XML válido.").arg(arquivo));
    return doc;
}
}

void GravarTpEmisUniNfe(const QString &arquivo, const QString &tpEmis)
{
    std::unique_ptr<xmlDoc, FreeDoc> doc = lerDocumento(arquivo);
    xmlNode *raiz = xmlDocGetRootElement(doc.get());
    xmlNode *alvo = nullptr;
    for (xmlNode *n = raiz->children; n && !alvo; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST "tpEmis")) alvo = n;
    const QByteArray valor = tpEmis.toUtf8();
    // The new element goes after the root's existing children and, with no namespace given, takes
    // the root's.
    if (!alvo) alvo = xmlNewChild(raiz, nullptr, BAD_CAST "tpEmis", nullptr);
    // xmlNodeSetContent would read "&" as the start of an entity, so it only empties the element;
    // xmlNodeAddContent then takes the value as plain text.
    xmlNodeSetContent(alvo, nullptr);
    xmlNodeAddContent(alvo, BAD_CAST valor.constData());
    xmlChar *texto = nullptr;
    int tamanho = 0;
    xmlDocDumpMemoryEnc(doc.get(), &texto, &tamanho, "UTF-8");
    // QByteArray makes its own copy, so the buffer allocated by libxml2 can be freed straight
    // after.
    const QByteArray saida(reinterpret_cast<const char *>(texto), tamanho);
    xmlFree(texto);
    // Written beside it and moved over it: a failed write leaves the old file whole.
    QSaveFile f(arquivo);
    // The order matters: commit is reached only after a complete write, and it does the replacing,
    // so its result counts too.
    if (!f.open(QIODevice::WriteOnly) || f.write(saida) != saida.size() || !f.commit())
        throw EMavoError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(arquivo, f.errorString()));
}

TPastasUniNfe LerConfigUniNfe(const QString &arquivo)
{
    std::unique_ptr<xmlDoc, FreeDoc> doc = lerDocumento(arquivo);
    xmlNode *raiz = xmlDocGetRootElement(doc.get());
    QHash<QString, QString> textos;
    for (xmlNode *n = raiz->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const QString nome = QString::fromUtf8(reinterpret_cast<const char *>(n->name));
        if (textos.contains(nome)) continue;   // the first of a name counts
        // Returns a newly allocated string that includes the text of nested elements, and it has
        // to be freed on each pass.
        xmlChar *t = xmlNodeGetContent(n);
        textos.insert(nome, QString::fromUtf8(reinterpret_cast<const char *>(t)));
        xmlFree(t);
    }
    const QString enviado = textos.value(QStringLiteral("PastaXmlEnviado"));
    TPastasUniNfe p;
    // With "C:/nfe" as PastaXmlEnviado this gives "C:/nfe/EmProcessamento/". Sent and archived
    // files share one folder, "Autorizados".
    p.aguardando = enviado + QStringLiteral("/EmProcessamento/");
    p.arquivadas = enviado + QStringLiteral("/Autorizados/");
    p.enviar = textos.value(QStringLiteral("PastaXmlEnvio")) + QLatin1Char('/');
    p.enviadas = enviado + QStringLiteral("/Autorizados/");
    p.retorno = textos.value(QStringLiteral("PastaXmlRetorno")) + QLatin1Char('/');
    p.recusadas = textos.value(QStringLiteral("PastaXmlErro")) + QLatin1Char('/');
    p.formatoSubPastas = FormatoDataUniNfe(textos.value(QStringLiteral("diretorioSalvarComo")));
    return p;
}
