/*
 * Both actions make the QR image first and return false when the link is empty or the image is
 * null, before any dialog opens or the clipboard changes.
 */
#include "client/ui/sharing/link-qr.h"

#include <QApplication>
#include <QClipboard>
#include <QPixmap>

#include "client/qr/qr-image.h"
#include "client/widgets/frameless.h"
#include "client/widgets/qr-dialog.h"

bool showLinkQr(const QString &link, QWidget *parent)
{
    const QImage image = link.isEmpty() ? QImage() : qrCodeImage(link);
    if (image.isNull())
        return false;
    // A child of the window it came from: it opens above it, never behind it.
    QRDialog dialog(parent);
    dialog.setQRImage(image);
    applyRoundedWindowMask(&dialog);
    // Blocks until the dialog closes, so a local object is enough.
    dialog.exec();
    return true;
}

bool copyLinkQr(const QString &link)
{
    const QImage image = link.isEmpty() ? QImage() : qrCodeImage(link);
    if (image.isNull())
        return false;
    QApplication::clipboard()->setPixmap(QPixmap::fromImage(image), QClipboard::Clipboard);
    return true;
}
