#include "settings/ImportacaoUniNfe.h"
#include "core/ClassErrors.h"

#include <QFile>
#include <QHash>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace {
struct FreeDoc {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
}

QString FormatoDataUniNfe(const QString &diretorioSalvarComo)
{
    QString f = diretorioSalvarComo;
    f.replace(QStringLiteral("A"), QStringLiteral("yyyy"), Qt::CaseInsensitive);
    f.replace(QStringLiteral("M"), QStringLiteral("mm"), Qt::CaseInsensitive);
    f.replace(QStringLiteral("D"), QStringLiteral("dd"), Qt::CaseInsensitive);
    return f.toLower();
}

TPastasUniNfe LerConfigUniNfe(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EMavoError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(arquivo, f.errorString()));
    const QByteArray dados = f.readAll();
    // No XML_PARSE_NOENT / DTDLOAD: entities stay unexpanded and no outside file or address is read.
    std::unique_ptr<xmlDoc, FreeDoc> doc(xmlReadMemory(dados.constData(), int(dados.size()), nullptr, nullptr,
                                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNode *raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!raiz) throw EMavoError(QStringLiteral("O arquivo %1 não é um XML válido.").arg(arquivo));
    QHash<QString, QString> textos;
    for (xmlNode *n = raiz->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const QString nome = QString::fromUtf8(reinterpret_cast<const char *>(n->name));
        if (textos.contains(nome)) continue;   // the first of a name counts
        xmlChar *t = xmlNodeGetContent(n);
        textos.insert(nome, QString::fromUtf8(reinterpret_cast<const char *>(t)));
        xmlFree(t);
    }
    const QString enviado = textos.value(QStringLiteral("PastaXmlEnviado"));
    TPastasUniNfe p;
    p.aguardando = enviado + QStringLiteral("/EmProcessamento/");
    p.arquivadas = enviado + QStringLiteral("/Autorizados/");
    p.enviar = textos.value(QStringLiteral("PastaXmlEnvio")) + QLatin1Char('/');
    p.enviadas = enviado + QStringLiteral("/Autorizados/");
    p.retorno = textos.value(QStringLiteral("PastaXmlRetorno")) + QLatin1Char('/');
    p.recusadas = textos.value(QStringLiteral("PastaXmlErro")) + QLatin1Char('/');
    p.formatoSubPastas = FormatoDataUniNfe(textos.value(QStringLiteral("diretorioSalvarComo")));
    return p;
}
