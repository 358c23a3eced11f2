#pragma once
#include <QString>

namespace fis {

// Whether a text is one well-formed XML document without a DOCTYPE, checked by libxml2's event
// parser: no tree is built, no DTD read, no entity expanded, nothing fetched. Blanks before the
// document are not held against it; the encoding its declaration names is ignored (the text is
// already decoded).
// Empty when the text passes; otherwise the reason in Portuguese: a text that ends early names
// the elements it leaves open, innermost first; damage elsewhere gives its line and column; a text
// beyond libxml2's default limit of 10.000.000 bytes is refused as too large.
QString ProblemaNoXml(const QString &texto);

} // namespace fis
