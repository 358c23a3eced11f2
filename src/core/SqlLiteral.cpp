/*
 * Builds SQL text literals in a single pass, one character at a time, so a backslash added by one
 * escape is not escaped again.
 */
#include "core/SqlLiteral.h"

namespace SqlLiteral {

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\'': out += QLatin1String("''"); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case 0: out += QLatin1String("\\0"); break;
        default: out += c;
        }
    }
    return out;
}

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + escaped(text) + QLatin1Char('\'');
}

}
