#pragma once
#include <QImage>
#include <QString>

namespace fimp {

// The bytes a QR code carries: the text's UTF-8, with or without the byte-order mark
// (EF BB BF) in front.
enum TQRCodeEncoding { qrUTF8NoBOM, qrUTF8BOM };

// Paints the QR code of `texto` one pixel per module, with a quiet zone of one module, black on
// white, into `destino` (as many columns and rows as the code has modules); the layout scales it
// to its frame. A text the encoder cannot take (empty, too long) leaves `destino` a null image.
void DesenharQRCode(const QString &texto, QImage &destino, TQRCodeEncoding encoding);

} // namespace fimp
