#pragma once
#include <QByteArray>
#include <QString>

// The one rule by which fiscal XML is kept and filed: UTF-8 bytes behind a UTF-8 declaration.
namespace nfexml {

// "encoding" and, after it, "utf-8" within the first 50 characters, ignoring case.
bool DeclaradoUTF8(const QByteArray &xml);

// A declared text as it is; otherwise the text (UTF-8 when `ehUTF8`, else UTF-8 when its bytes
// are valid UTF-8 and Windows-1252 when not) behind the UTF-8 declaration, which replaces any
// other declaration it had, so there is never a second one.
QByteArray ComDeclaracaoUTF8(const QByteArray &xml, bool ehUTF8);

// Accented letters written as HTML entities ("&ccedil;", "&atilde;" ...) are no XML: they become
// their characters; the XML entities stay.
QString DecodificarEntidadesAcentos(QString texto);

}
