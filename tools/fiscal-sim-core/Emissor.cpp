/*
 * Turns a note's text into the signed form that goes to the authority. prepararNota isolates the
 * NFe element and signs it; for model 65 it then passes the signed text to infNFeSupl, which
 * builds the QR code block to be spliced in ahead of the signature.
 */
#include "Emissor.h"

#include "Chave.h"
#include "Xml.h"
#include "XmlDsig.h"

#include <QCryptographicHash>

namespace fsim {

QByteArray infNFeSupl(const QByteArray &nfeAssinada, const DadosQrCode &qr)
{
    auto doc = XmlDoc::parse(nfeAssinada);
    if (!doc) return {};
    xmlNodePtr inf = find(doc->root(), "infNFe");
    xmlNodePtr ide = child(inf, "ide");
    const QString chave = Chave::of(attr(inf, "Id")).digitos;
    const QString tpAmb = childText(ide, "tpAmb");
    const QString id = QString::number(qr.idCsc.toInt());
    QString p;
    if (childText(ide, "tpEmis") == "9") {
        // The day is cut out of the ISO date by position: 2025-03-17T10:00:00-03:00 gives 17.
        const QString dia = childText(ide, "dhEmi").mid(8, 2);
        const QString vNF = childText(child(child(inf, "total"), "ICMSTot"), "vNF");
        // Hex of the characters of the Base64 text, not of the digest bytes it encodes.
        const QByteArray digVal = text(find(doc->root(), "DigestValue")).toLatin1().toHex();
        p = chave + "|2|" + tpAmb + "|" + dia + "|" + vNF + "|" + QString::fromLatin1(digVal) + "|" + id;
    } else {
        p = chave + "|2|" + tpAmb + "|" + id;
    }
    const QByteArray hash = QCryptographicHash::hash((p + qr.csc).toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
    return "<infNFeSupl><qrCode><![CDATA[" + qr.urlQrCode.toUtf8() + "?p=" + p.toUtf8() + "|" + hash + "]]></qrCode>" +
           el("urlChave", qr.urlChave) + "</infNFeSupl>";
}

QByteArray prepararNota(const QByteArray &xml, EVP_PKEY *chave, X509 *cert, const DadosQrCode &qr, QString *erro)
{
    auto doc = XmlDoc::parse(xml, erro);
    if (!doc) return {};
    xmlNodePtr nfe = is(doc->root(), "NFe") ? doc->root() : find(doc->root(), "NFe");
    if (!nfe || !child(nfe, "infNFe")) {
        if (erro) *erro = "Arquivo nao contem uma NF-e (elemento NFe/infNFe)";
        return {};
    }
    // A block already in the note would otherwise end up beside the new one.
    for (xmlNodePtr s : children(nfe, "infNFeSupl")) {
        xmlUnlinkNode(s);
        xmlFreeNode(s);
    }
    const bool nfce = childText(child(child(nfe, "infNFe"), "ide"), "mod") == "65";
    // Signing comes first because the offline QR code needs the DigestValue. The block added
    // afterwards is a sibling of infNFe, the element signed, so the digest still holds.
    QByteArray assinada = signXml(standalone(nfe), "infNFe", chave, cert, SignatureAlg::RsaSha1, erro);
    if (assinada.isEmpty()) return {};
    if (nfce) assinada.insert(assinada.indexOf("<Signature"), infNFeSupl(assinada, qr));
    return assinada;
}

} // namespace fsim
