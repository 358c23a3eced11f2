/*
 * Picks the folder holding the XSD schemas: an environment variable wins unless it is unset or
 * empty.
 */
#include "fiscal_xml/SchemasNFe.h"
#include "core/AppPaths.h"

#include <QDir>

namespace fis {

QString PastaSchemasInstalados() { return AppPaths::file(QStringLiteral("Schemas")); }

QString PastaSchemasNFe()
{
    const QString d = qEnvironmentVariable("NFE_XSD_DIR");
    return d.isEmpty() ? PastaSchemasInstalados() : QDir::cleanPath(d);
}

} // namespace fis
