#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

typedef struct _xmlDoc xmlDoc;

// Parsing of outside XML that never reads a file or the network: no DTD is loaded, no entity is
// substituted, and a document with a DOCTYPE is refused outright. Schemas may open only files inside
// their own folder. Both rest on a process-wide external-entity loader, installed on first use, which
// refuses everything during these parses and leaves other callers' loads to the previous loader.
namespace dfe {

struct TXmlDocFree {
    void operator()(xmlDoc *d) const;
};
using TXmlDoc = std::unique_ptr<xmlDoc, TXmlDocFree>;

// The parsed document, or null for malformed XML or a DOCTYPE.
TXmlDoc LerXmlSeguro(const QByteArray &xml);

// While alive on this thread, the external-entity loader opens only files under `pasta`.
class TPastaPermitida {
public:
    explicit TPastaPermitida(const QString &pasta);
    ~TPastaPermitida();
    TPastaPermitida(const TPastaPermitida &) = delete;
    TPastaPermitida &operator=(const TPastaPermitida &) = delete;

private:
    QString m_anterior;
    bool m_ativaAntes;
};

void InicializarLibXml2();

} // namespace dfe
