#pragma once
// What the web-service messages and the event messages share: the NF-e namespace and the way a
// reply reader turns any failure into a false result.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Leitor.h"
#include <QDateTime>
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

// Fields of the group last extracted, by kind.
inline QString texto(TLeitor &l, const QString &tag) { return l.rCampo(tcStr, tag).toString(); }
inline int inteiro(TLeitor &l, const QString &tag) { return l.rCampo(tcInt, tag).toInt(); }
inline QDateTime dataHora(TLeitor &l, const QString &tag) { return l.rCampo(tcDatHor, tag).toDateTime(); }
inline TfisTipoAmbiente ambiente(TLeitor &l)
{
    bool ok = false;
    return StrToTipoAmbiente(ok, texto(l, QStringLiteral("tpAmb")));
}

// The status fields every reply begins with.
template <class R>
void lerStatus(TLeitor &l, R &r)
{
    r.tpAmb = ambiente(l);
    r.verAplic = texto(l, QStringLiteral("verAplic"));
    r.cStat = inteiro(l, QStringLiteral("cStat"));
    r.xMotivo = texto(l, QStringLiteral("xMotivo"));
    r.cUF = inteiro(l, QStringLiteral("cUF"));
}

// The fields of a note's protocol (infProt) but its key, whose element the caller names.
template <class P>
void lerProtocolo(TLeitor &l, P &p)
{
    p.tpAmb = ambiente(l);
    p.verAplic = texto(l, QStringLiteral("verAplic"));
    p.dhRecbto = dataHora(l, QStringLiteral("dhRecbto"));
    p.nProt = texto(l, QStringLiteral("nProt"));
    p.digVal = texto(l, QStringLiteral("digVal"));
    p.cStat = inteiro(l, QStringLiteral("cStat"));
    p.xMotivo = texto(l, QStringLiteral("xMotivo"));
    p.cMsg = inteiro(l, QStringLiteral("cMsg"));
    p.xMsg = texto(l, QStringLiteral("xMsg"));
}

} // namespace nfemsg
