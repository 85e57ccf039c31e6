#pragma once
// QR code images of links, as the share and QR dialogs show and copy them.
#include <QImage>
#include <QString>

class QRCodeEncoder;

// Side of the image that the dialogs show and copy, in pixels.
constexpr int kQRImageSide = 160;

// One pixel per module, black on white, no quiet zone (a one-bit image).
QImage qrSymbolImage(const QRCodeEncoder& encoder);

// The text's UTF-8 bytes at level M, smallest version, best mask, scaled to
// 160 x 160 without smoothing; a null image when the text does not fit.
QImage qrCodeImage(const QString& text);
