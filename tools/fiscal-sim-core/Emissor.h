#pragma once
// What the emitter programs' stand-ins do to a note before the authority decides on it: the NFC-e's
// QR code (version 2) added after infNFe and the note signed with the emitter's certificate, any
// signature or QR code it carried replaced.

#include <QByteArray>
#include <QString>

#include <openssl/types.h>

namespace fsim {

struct DadosQrCode {
    QString idCsc = "1", csc;
    QString urlQrCode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode";
    QString urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
};

// <infNFeSupl> of a signed NFC-e: p = key|2|tpAmb|id (offline emission, tpEmis 9: key|2|tpAmb|day|
// vNF|hex of DigestValue|id), then "|" and the SHA-1 (upper-case hex) of p followed by the CSC.
QByteArray infNFeSupl(const QByteArray &nfeAssinada, const DadosQrCode &qr);

// The NFe element of the text as a document of its own, signed (model 65 with its QR code);
// empty with *erro when it holds no NFe/infNFe or signing fails.
QByteArray prepararNota(const QByteArray &xml, EVP_PKEY *chave, X509 *cert, const DadosQrCode &qr, QString *erro);

} // namespace fsim
