#pragma once
// Small helpers shared by the NF-e writer's files.
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/ConversaoNFe.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/Municipios.h"
#include "fiscal_xml/TimeZone.h"
#include "fiscal_xml/ValidacaoFiscal.h"

#include <QString>

namespace fis {

inline QString SomenteDigitos(const QString &s)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r.append(c);
    return r;
}

// Escapes & < > (and the double quote when asked) for text copied raw into the XML.
inline QString EscaparTextoXML(const QString &s, bool aspas)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': r += QStringLiteral("&amp;"); break;
        case '<': r += QStringLiteral("&lt;"); break;
        case '>': r += QStringLiteral("&gt;"); break;
        case '"':
            if (aspas)
                r += QStringLiteral("&quot;");
            else
                r += c;
            break;
        default: r += c;
        }
    }
    return r;
}

// The GTIN check as a message: empty when the code is valid.
inline QString MensagemGTIN(const QString &gtin)
{
    return ValidarGTIN(gtin) ? QString() : QStringLiteral("Código GTIN inválido");
}

} // namespace fis
