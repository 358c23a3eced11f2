#pragma once
#include "core/Windows1252.h"
#include "fiscal_xml/FisVariant.h"
#include <QByteArray>
#include <QDateTime>
#include <QString>

// Text helpers of the fiscal XML layer. All text in memory is UTF-8 / QString; the 8-bit code
// page of the fiscal files is Windows-1252 on every machine (core/Windows1252.h).

// Text ready to stand between XML tags: accents removed (when asked) and other non-ASCII
// characters blanked, characters outside Windows-1252 as "?", & < > " ' escaped, runs of blanks
// collapsed (when asked), line breaks replaced by `quebraLinha` (removed when it is empty), trimmed.
QString PrepararTextoXML(bool retirarEspacos, const QString &texto, bool retirarAcentos,
                         const QString &quebraLinha = QString(), bool substituirQuebrasLinha = true);
// XML field text back to plain text: a CDATA section unwrapped, or the entities and character
// references decoded in one pass; trimmed. Never fails.
QString DecodificarTextoXML(const QString &texto);
// The trimmed number; with `ajustar`, a numeric 1- or 2-digit number padded to 3 digits.
QString AjustarNumeroEndereco(bool ajustar, const QString &numero);
// The rightmost `largura` characters of `largura` zeros followed by n.
QString IntToStrZeros(qint64 n, int largura);
// YYYY-MM-DDThh:nn:ss, no zone; the zero date (invalid QDateTime) gives 1899-12-30T00:00:00.
QString DataHoraParaXML(const QDateTime &dataHora);
TFisVariant IfThenVariant(bool condicao, const TFisVariant &valor1, const TFisVariant &valor2);
// True when `tag` begins with one non-empty item of the "|"-separated list.
bool TagConstaNaLista(const QString &tag, const QString &lista);
// 1-based position of `sub` in `texto` at or after `inicio`; 0 when none.
int PosicaoAPartirDe(const QString &sub, const QString &texto, int inicio = 1);
// `<?xml version="1.0" encoding="UTF-8"?>` in front of a text that has no declaration.
QString InserirDeclaracaoXML(const QString &xml);
// Base64 of the SHA-1 of CSRT + access key, taken over their Windows-1252 bytes (28 characters).
QString CalcularHashCSRT(const QString &csrt, const QString &chave);

// Bytes of a fiscal file or message as text: a byte-order mark (UTF-8, UTF-16) selects the
// encoding; without one, UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString DecodificarBytes(const QByteArray &bytes);
