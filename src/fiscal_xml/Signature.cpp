/*
 * Writes, templates and inspects the XML-DSig Signature block of a fiscal document. GerarXML
 * writes a block from values the object already holds, while MontarModeloAssinatura builds the
 * same structure with digest, signature and certificate left blank for signing. ExtrairURI returns
 * the bare Id and MontarModeloAssinatura puts the "#" in front of it, whereas a TSignature must
 * hold its URI with the "#" already there.
 */
#include "fiscal_xml/Signature.h"
#include "fiscal_xml/FxDFeException.h"

// Leaves Gerador as it is; GerarXML empties the writer's output itself.
void TSignature::Clear()
{
    URI.clear();
    DigestValue.clear();
    SignatureValue.clear();
    X509Certificate.clear();
}

// The copy constructor and operator= both go through here, so a text field added to the class must
// also be added here, or copies lose it.
void TSignature::Assign(const TSignature &origem)
{
    if (&origem == this)
        return;
    URI = origem.URI;
    DigestValue = origem.DigestValue;
    SignatureValue = origem.SignatureValue;
    X509Certificate = origem.X509Certificate;
}

// The algorithm URIs are fixed to RSA-SHA1 and SHA-1, so DigestValue and SignatureValue must come
// from a signing that used them; nothing is computed here.
bool TSignature::GerarXML()
{
    const QString ns = QLatin1String(Dsig::Namespace);
    const QString c14n = QLatin1String(Dsig::C14N);
    Gerador.ArquivoFormatoXML.clear();
    Gerador.Opcoes.TagVaziaNoFormatoResumido = false;
    Gerador.IgnorarTagIdentacao = QStringLiteral("|Reference URI=|SignatureMethod|Transform Algorithm=\"http://www.w3.org/TR|/Transforms|/Reference|");

    // A name ending in "/" is an element without content and a name starting with "/" closes an
    // open group, so the calls must stay paired and in this order, which XML-DSig prescribes.
    Gerador.wGrupo(QStringLiteral("Signature xmlns=\"%1\"").arg(ns), QStringLiteral("XS01"));
    Gerador.wGrupo(QStringLiteral("SignedInfo"), QStringLiteral("XS02"));
    Gerador.wGrupo(QStringLiteral("CanonicalizationMethod Algorithm=\"%1\"/").arg(c14n), QStringLiteral("XS03"));
    Gerador.wGrupo(QStringLiteral("SignatureMethod Algorithm=\"%1\"/").arg(QLatin1String(Dsig::RsaSha1)), QStringLiteral("XS05"));
    Gerador.wGrupo(QStringLiteral("Reference URI=\"%1\"").arg(URI), QStringLiteral("XS07"));
    Gerador.wGrupo(QStringLiteral("Transforms"), QStringLiteral("XS10"));
    Gerador.wGrupo(QStringLiteral("Transform Algorithm=\"%1\"/").arg(QLatin1String(Dsig::Enveloped)), QStringLiteral("SX12"));
    Gerador.wGrupo(QStringLiteral("Transform Algorithm=\"%1\"/").arg(c14n), QStringLiteral("SX12"));
    Gerador.wGrupo(QStringLiteral("/Transforms"));
    Gerador.wGrupo(QStringLiteral("DigestMethod Algorithm=\"%1\"/").arg(QLatin1String(Dsig::Sha1)), QStringLiteral("XS15"));
    Gerador.wCampo(tcStr, QStringLiteral("XS17"), QStringLiteral("DigestValue"), 0, 999, 1, DigestValue,
                   QStringLiteral("Digest Value"), false);
    Gerador.wGrupo(QStringLiteral("/Reference"));
    Gerador.wGrupo(QStringLiteral("/SignedInfo"));
    Gerador.wCampo(tcStr, QStringLiteral("XS18"), QStringLiteral("SignatureValue"), 0, 999, 1, SignatureValue,
                   QStringLiteral("Signature Value"), false);
    Gerador.wGrupo(QStringLiteral("KeyInfo"), QStringLiteral("XS19"));
    Gerador.wGrupo(QStringLiteral("X509Data"), QStringLiteral("XS20"));
    Gerador.wCampo(tcStr, QStringLiteral("XS21"), QStringLiteral("X509Certificate"), 0, 999, 1, X509Certificate,
                   QStringLiteral("X509 Certificate"), false);
    Gerador.wGrupo(QStringLiteral("/X509Data"));
    Gerador.wGrupo(QStringLiteral("/KeyInfo"));
    Gerador.wGrupo(QStringLiteral("/Signature"));
    return Gerador.ListaDeAlertas.isEmpty();
}

QString MontarModeloAssinatura(const QString &id, bool incluirCertificado, const QString &idSignature, TSSLDgst digest)
{
    // Any digest other than SHA-256 and SHA-512 ends up as SHA-1, dgstMD5 included. Both URIs
    // change together so that they name the same hash.
    const char *metodo = Dsig::RsaSha1;
    const char *resumo = Dsig::Sha1;
    if (digest == dgstSHA256) {
        metodo = Dsig::RsaSha256;
        resumo = Dsig::Sha256;
    } else if (digest == dgstSHA512) {
        metodo = Dsig::RsaSha512;
        resumo = Dsig::Sha512;
    }
    // An id of "NFe35" gives "#NFe35"; an empty id gives an empty URI, which in XML-DSig refers to
    // the whole document.
    const QString uri = id.isEmpty() ? QString() : QLatin1Char('#') + id;
    // idSignature is pasted right after the closing quote of xmlns, so it must be a complete
    // attribute with its own leading space.
    QString s = QStringLiteral("<Signature xmlns=\"%1\"").arg(QLatin1String(Dsig::Namespace)) + idSignature + QLatin1Char('>');
    s += QStringLiteral("<SignedInfo>");
    s += QStringLiteral("<CanonicalizationMethod Algorithm=\"%1\" />").arg(QLatin1String(Dsig::C14N));
    s += QStringLiteral("<SignatureMethod Algorithm=\"%1\" />").arg(QLatin1String(metodo));
    s += QStringLiteral("<Reference URI=\"%1\">").arg(uri);
    s += QStringLiteral("<Transforms>");
    s += QStringLiteral("<Transform Algorithm=\"%1\" />").arg(QLatin1String(Dsig::Enveloped));
    s += QStringLiteral("<Transform Algorithm=\"%1\" />").arg(QLatin1String(Dsig::C14N));
    s += QStringLiteral("</Transforms>");
    s += QStringLiteral("<DigestMethod Algorithm=\"%1\" />").arg(QLatin1String(resumo));
    s += QStringLiteral("<DigestValue></DigestValue>");
    s += QStringLiteral("</Reference></SignedInfo>");
    s += QStringLiteral("<SignatureValue></SignatureValue>");
    s += QStringLiteral("<KeyInfo>");
    if (incluirCertificado)
        s += QStringLiteral("<X509Data><X509Certificate></X509Certificate></X509Data>");
    s += QStringLiteral("</KeyInfo></Signature>");
    return s;
}

QString ExtrairURI(const QString &xml, const QString &elemento, const QString &atributo)
{
    const QString nome = atributo.isEmpty() ? QStringLiteral("Id") : atributo;
    qsizetype ini = 0;
    if (!elemento.isEmpty()) {
        ini = xml.indexOf(QLatin1Char('<') + elemento);
        if (ini < 0)
            return QString();
    }
    const qsizetype p = xml.indexOf(nome + QLatin1Char('='), ini);
    if (p < 0)
        return QString();
    // For the text Id="N1", p is 0, a1 is 3 and a2 is 6, so mid(4, 2) gives N1. Starting at p + 2
    // also works for longer attribute names, because no quote stands before the "=".
    const qsizetype a1 = xml.indexOf(QLatin1Char('"'), p + 2);
    if (a1 < 0)
        throw EFxDFeException(QStringLiteral("Não encontrei inicio do URI: aspas inicial"));
    const qsizetype a2 = xml.indexOf(QLatin1Char('"'), a1 + 1);
    if (a2 < 0)
        throw EFxDFeException(QStringLiteral("Não encontrei inicio do URI: aspas final"));
    return xml.mid(a1 + 1, a2 - a1 - 1);
}

// Looks for the opening of the tag, so an empty template from MontarModeloAssinatura counts too.
bool XmlEstaAssinado(const QString &xml)
{
    return xml.contains(QLatin1String("<signature"), Qt::CaseInsensitive);
}
