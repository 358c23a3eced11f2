#include "fiscal_print/QRCodeImagem.h"

#include <QByteArray>
#include <memory>
#include <qrencode.h>

namespace fimp {

void DesenharQRCode(const QString &texto, QImage &destino, TQRCodeEncoding encoding)
{
    QByteArray dados = texto.toUtf8();
    if (encoding == qrUTF8BOM)
        dados.prepend("\xEF\xBB\xBF");
    destino = QImage();
    if (dados.isEmpty())
        return;
    // 8-bit mode over the bytes as they are, so the mark is part of the data; level L, the
    // encoder's usual default.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
        QRcode_encodeData(int(dados.size()), reinterpret_cast<const unsigned char *>(dados.constData()), 0, QR_ECLEVEL_L),
        &QRcode_free);
    if (!qr)
        return;
    const int modulos = qr->width;
    const int lado = modulos + 2;
    QImage img(lado, lado, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < modulos; ++y)
        for (int x = 0; x < modulos; ++x)
            if (qr->data[y * modulos + x] & 1)
                img.setPixel(x + 1, y + 1, qRgb(0, 0, 0));
    destino = img;
}

} // namespace fimp
