// A QR code drawn for a layout decodes, by an outside reader, to the very bytes it was made of.
#include "fiscal_print/QRCodeImagem.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fimp;

namespace {

// The bytes zbarimg reads from the image, enlarged as a layout would print it.
QByteArray decodificar(const QImage &img, const QString &nome)
{
    QTemporaryDir dir;
    const QString arq = dir.filePath(nome);
    const QImage grande = img.scaled(img.width() * 8, img.height() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_TRUE(grande.save(arq, "PNG"));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    img.save(&png, "PNG");
    TestEnv::keepDocument(QStringLiteral("fiscal_print"), nome, png.data());
    QProcess p;
    p.start(QStringLiteral(MAVOPDV_ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), arq});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

} // namespace

TEST(QRCodeImagem, DecodificaNosMesmosBytes)
{
    const QString url = QStringLiteral(
        "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240311222333000181650010000012341102030400|2|2|1|"
        "0123456789ABCDEF0123456789ABCDEF01234567");
    const QString acentos = QStringLiteral("Consulta pela chave de acesso em São Paulo — ação nº 1");
    struct Caso {
        const char *nome;
        QString texto;
        TQRCodeEncoding encoding;
        QByteArray bytes;
    } casos[] = {
        {"qrcode-url-utf8.png", url, qrUTF8NoBOM, url.toUtf8()},
        {"qrcode-acentos-utf8.png", acentos, qrUTF8NoBOM, acentos.toUtf8()},
        {"qrcode-acentos-utf8-bom.png", acentos, qrUTF8BOM, QByteArray("\xEF\xBB\xBF") + acentos.toUtf8()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QImage img;
        DesenharQRCode(c.texto, img, c.encoding);
        ASSERT_FALSE(img.isNull());
        // one pixel a module, a module of quiet zone round a code of 21 + 4k modules
        EXPECT_EQ(img.width(), img.height());
        EXPECT_EQ((img.width() - 2 - 21) % 4, 0);
        for (int k = 0; k < img.width(); ++k) {
            EXPECT_EQ(img.pixel(k, 0), qRgb(255, 255, 255));
            EXPECT_EQ(img.pixel(0, k), qRgb(255, 255, 255));
        }
        EXPECT_EQ(img.pixel(1, 1), qRgb(0, 0, 0));   // corner of a finder pattern
        QByteArray lido = decodificar(img, QString::fromLatin1(c.nome));
        if (lido.endsWith('\n'))
            lido.chop(1);
        EXPECT_EQ(lido, c.bytes);
    }

    QImage vazio(5, 5, QImage::Format_RGB32);
    DesenharQRCode(QString(), vazio, qrUTF8NoBOM);
    EXPECT_TRUE(vazio.isNull());
}
