#pragma once
#include <QString>

// Where the NF-e 4.00 schemas are read at run time. The program installs its own copy into the
// data folder's "Schemas" at start; NFE_XSD_DIR, when set, points validation elsewhere.
namespace fis {
QString PastaSchemasInstalados();   // <data folder>/Schemas
QString PastaSchemasNFe();          // NFE_XSD_DIR, else PastaSchemasInstalados()
}
