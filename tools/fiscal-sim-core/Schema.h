#pragma once
// Validation against the published XSD files of a folder; parsed schemas are kept by file name.
// Only files inside that folder are ever read.

#include "Xml.h"

#include <QHash>
#include <QString>

#include <libxml/xmlschemas.h>

namespace fsim {

class Schemas {
public:
    explicit Schemas(QString pasta = {});
    ~Schemas();
    Schemas(const Schemas &) = delete;
    Schemas &operator=(const Schemas &) = delete;

    bool ativo() const { return !m_pasta.isEmpty(); }
    // Validates the element as a document of its own against pasta/arquivo.
    bool validar(xmlDocPtr d, xmlNodePtr element, const QString &arquivo, QString *erro);
    // The same, counting only what fails outside the element's children named `partes` (the notes
    // of a batch, each judged on its own); null `partes` counts everything.
    bool validarMoldura(xmlNodePtr element, const QString &arquivo, const char *partes, QString *erro);

private:
    xmlSchemaPtr schema(const QString &arquivo, QString *erro);
    QString m_pasta;
    QHash<QString, xmlSchemaPtr> m_cache;
};

} // namespace fsim
