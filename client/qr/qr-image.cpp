#include "client/qr/qr-image.h"

#include "client/qr/qr-code-encoder.h"

namespace {
constexpr int kLevelM = 1;
constexpr int kBlack = 0;
constexpr int kWhite = 1;
} // namespace

QImage qrSymbolImage(const QRCodeEncoder& encoder)
{
    const int size = encoder.symbolSize;
    QImage image(size, size, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(kWhite);
    for (int x = 0; x < size; x++) {
        for (int y = 0; y < size; y++) {
            if (encoder.modules[x][y])
                image.setPixel(x, y, kBlack);
        }
    }
    return image;
}

QImage qrCodeImage(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QRCodeEncoder encoder;
    // UTF-8 byte pairs can pass for Shift JIS; Kanji mode would garble them.
    if (utf8.isEmpty()
        || !encoder.encode(kLevelM, 0, true, -1, utf8.constData(), int(utf8.size()), /*allowKanji=*/false))
        return QImage();
    return qrSymbolImage(encoder).scaled(kQRImageSide, kQRImageSide, Qt::IgnoreAspectRatio,
                                          Qt::FastTransformation);
}
