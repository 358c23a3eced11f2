#pragma once
// XML as the stand-ins read it: libxml2 without network, DTD loading or entity substitution; a
// document type declaration is refused before parsing, so no input makes a stand-in open a file
// or a connection. Helpers look elements up by local name, whatever the prefix.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include <libxml/tree.h>

namespace fsim {

class XmlDoc {
public:
    // Null with the reason in *erro when the bytes are not well-formed UTF-8 XML or carry a DOCTYPE.
    static std::unique_ptr<XmlDoc> parse(const QByteArray &bytes, QString *erro = nullptr);
    ~XmlDoc();
    XmlDoc(const XmlDoc &) = delete;
    XmlDoc &operator=(const XmlDoc &) = delete;

    xmlDocPtr doc() const { return m_doc; }
    xmlNodePtr root() const;
    // The whole document again, with an XML declaration.
    QByteArray serialize() const;

private:
    explicit XmlDoc(xmlDocPtr d) : m_doc(d) {}
    xmlDocPtr m_doc;
};

QString localName(xmlNodePtr n);
bool is(xmlNodePtr n, const char *local);
xmlNodePtr child(xmlNodePtr parent, const char *local);
QList<xmlNodePtr> children(xmlNodePtr parent, const char *local);
// First element of that local name among the descendants (depth first), or null.
xmlNodePtr find(xmlNodePtr from, const char *local);
QList<xmlNodePtr> findAll(xmlNodePtr from, const char *local);
QString text(xmlNodePtr n);
QString childText(xmlNodePtr parent, const char *local);
QString attr(xmlNodePtr n, const char *name);
QString nsOf(xmlNodePtr n);
// The element and its content as the document holds it, without declaration.
QByteArray outer(xmlDocPtr d, xmlNodePtr n);
// The element as a document of its own: its namespace declared on it when an ancestor declared it.
QByteArray standalone(xmlNodePtr n);

// Text escaped for element content and attribute values.
QByteArray esc(const QString &s);
// <name>escaped text</name>
QByteArray el(const char *name, const QString &value);

// Only files under this folder may be read by the schema validator (xs:include, xs:import).
void allowSchemaFolder(const QString &folder);

} // namespace fsim
