#pragma once
// What the web-service messages and the event messages share: the NF-e namespace and the way a
// reply reader turns any failure into a false result.
#include <QString>

namespace nfemsg {

inline const QString &NamespaceNFe()
{
    static const QString ns = QStringLiteral("http://www.portalfiscal.inf.br/nfe");
    return ns;
}

// The namespace as the text that goes into a start tag: xmlns="…".
inline QString AtributoNamespaceNFe()
{
    return QStringLiteral("xmlns=\"") + NamespaceNFe() + QLatin1Char('"');
}

inline QString Digitos(const QString &s)
{
    QString r;
    for (QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r += c;
    return r;
}

// Runs a reader's body; any exception (an impossible date, a bad level) reads as false. Readers
// never raise to their callers.
template <class F>
bool semExcecao(F &&ler)
{
    try {
        return ler();
    } catch (...) {
        return false;
    }
}

} // namespace nfemsg
