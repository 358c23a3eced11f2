#pragma once
// What the CF-e and the cancellation CF-e share: how their bytes become text and back, file
// loading and saving, and the writing rules both writers follow.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Gerador.h"
#include "fiscal_xml/Signature.h"

#include <QByteArray>
#include <QString>

namespace fiscfe {

// Text to read of the given bytes: a text declaring UTF-8 in its first 50 characters is decoded
// as UTF-8 (an empty result falls back to the other reading) and loses its declaration; other
// bytes are read as UTF-8 when valid, else Windows-1252.
QString TextoParaLeitura(const QByteArray &bytes);
// UTF-8 bytes with the UTF-8 declaration in front, unless the first 50 characters already declare it.
QByteArray BytesComDeclaracaoUTF8(const QString &texto);
// The file as lines joined by CR LF (after the last one too), as UTF-8 bytes. Raises on file errors.
QByteArray LerArquivoXML(const QString &arquivo);
// Writes the bytes as the file's whole content; empty bytes leave an existing file alone.
// Raises EFxDFeException when the file cannot be written (no folder is created).
void GravarArquivoXML(const QString &arquivo, const QByteArray &bytes);

// An attribute value written inside a group tag: & < > and " escaped, nothing else changed.
QString EscaparAtributo(const QString &valor);

// The IE element: its digits alone; a short IE raises no size alert.
void EscreverIE(TGerador &g, const QString &ie, const QString &id = QStringLiteral("C12"));

// Whether the signature block is written under the tag policy.
bool DeveAssinar(TfisTagAssinatura politica, const TSignature &s);
// Points the block at infCFe ("#CFe" + the digits of the key) and appends it after infCFe.
void EscreverAssinatura(TGerador &g, TSignature &s, const QString &idInfCFe, bool identar);

// Tax-authority remarks: the alert past 10, then one obsFisco group each, its xCampo the
// trimmed attribute (alerts past 20 characters and when empty) holding xTexto.
struct TObservacao {
    QString xCampo, xTexto;
};
void EscreverObservacoes(TGerador &g, const QList<TObservacao> &obs, const QString &idGrupo,
                         const QString &idCampo, const QString &idTexto);

} // namespace fiscfe
