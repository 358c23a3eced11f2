/*
 * Wraps libxml2 so that replies can be walked with Qt strings. TXmlDocumento::ler parses the bytes
 * and owns the tree, raiz gives the entry node, and the TNoXml methods step down from there. A
 * TNoXml is only a borrowed pointer, so the document must stay alive while its nodes are used.
 */
#include "topup/XmlRecarga.h"
#include "core/ClassErrors.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace topup {

QString TNoXml::nome() const
{
    return m_no ? QString::fromUtf8(reinterpret_cast<const char *>(m_no->name)) : QString();
}

QString TNoXml::texto() const
{
    if (!m_no) return {};
    // Returns a newly allocated copy with the text of all descendants joined, so it has to be
    // released with xmlFree after the conversion.
    xmlChar *t = xmlNodeGetContent(m_no);
    const QString r = QString::fromUtf8(reinterpret_cast<const char *>(t));
    xmlFree(t);
    return r;
}

QList<TNoXml> TNoXml::filhos() const
{
    QList<TNoXml> l;
    if (!m_no) return l;
    for (xmlNode *n = m_no->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) l << TNoXml(n);
    return l;
}

TNoXml TNoXml::talvezFilho(const QString &nome) const
{
    if (!m_no) return {};
    const QByteArray n8 = nome.toUtf8();
    for (xmlNode *n = m_no->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && n8 == reinterpret_cast<const char *>(n->name)) return TNoXml(n);
    return {};
}

TNoXml TNoXml::filho(const QString &nome) const
{
    const TNoXml f = talvezFilho(nome);
    if (!f.existe()) throw EMavoError(QStringLiteral("Elemento \"%1\" não encontrado em \"%2\"").arg(nome, this->nome()));
    return f;
}

// Counts from 0 over element children only; text and comments between them do not shift the
// position. The list is rebuilt on each call, so loops do better with filhos.
TNoXml TNoXml::filho(int posicao) const
{
    const QList<TNoXml> l = filhos();
    if (posicao < 0 || posicao >= l.size())
        throw EMavoError(QStringLiteral("Elemento %1 não encontrado em \"%2\"").arg(posicao).arg(nome()));
    return l[posicao];
}

std::unique_ptr<TXmlDocumento> TXmlDocumento::ler(const QByteArray &dados)
{
    std::unique_ptr<TXmlDocumento> d(new TXmlDocumento);
    if (dados.trimmed().isEmpty()) return d;
    d->m_doc = xmlReadMemory(dados.constData(), int(dados.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS);
    if (!d->m_doc) {
        // The error record belongs to libxml2 and is replaced by later errors, so its message is
        // copied at once.
        const xmlError *e = xmlGetLastError();
        throw EMavoError(QStringLiteral("Resposta XML inconsistente: %1")
                             .arg(e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("documento inválido")));
    }
    return d;
}

TXmlDocumento::~TXmlDocumento()
{
    if (m_doc) xmlFreeDoc(m_doc);
}

TNoXml TXmlDocumento::raiz() const
{
    return TNoXml(m_doc ? xmlDocGetRootElement(m_doc) : nullptr);
}

}
