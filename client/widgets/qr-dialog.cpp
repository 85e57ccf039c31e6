/*
 * Builds a small dialog by hand around a label whose pixmap is both the code on show and the
 * source for copying. Text is encoded by setText and handed to setQRImage; a ready image can go to
 * setQRImage directly. The copy button and a right click both end in copyToClipboard, but only the
 * button raises the toast.
 */
#include "client/widgets/qr-dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "client/qr/qr-image.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/widgets/copy-button.h"
#include "client/widgets/frameless.h"
#include "client/widgets/popup.h"
#include "client/widgets/widget-resources.h"

QRDialog::QRDialog(QWidget* parent) : QDialog(parent)
{
    ensureWidgetResources();
    buildForm();
    styleCopyButton(mCopyBtn);
    mCopyBtn->setToolTip(tr("Copy the QR code to the clipboard"));
    connect(mCopyBtn, &QPushButton::clicked, this, &QRDialog::copyWithToast);
    mPopup = new PopUp(this);
}

QRDialog::~QRDialog()
{
    // Deleting it here also drops its connection to this dialog's destroyed signal, so no
    // deleteLater follows.
    delete mPopup;  // a top-level window without a Qt parent
}

void QRDialog::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("QRDialog"));
    resize(256, 272);
    setWindowTitle(tr("QR code"));

    mCloseButton = new QPushButton(this);
    mCloseButton->setObjectName(QStringLiteral("closeButton"));
    mCloseButton->setGeometry(220, 10, 24, 24);
    mCloseButton->setMinimumSize(24, 24);
    mCloseButton->setIconSize(QSize(12, 12));
    styleCloseButton(mCloseButton);
    connect(mCloseButton, &QPushButton::clicked, this, &QDialog::reject);

    mLabel = new QLabel(this);
    mLabel->setObjectName(QStringLiteral("label"));
    // Centred by numbers: 48 + 160 + 48 gives the dialog's width of 256.
    mLabel->setGeometry(48, 40, 160, 160);

    mCopyBtn = new QPushButton(this);
    mCopyBtn->setObjectName(QStringLiteral("copyBtn"));
    mCopyBtn->setGeometry(113, 220, 32, 32);
}

void QRDialog::setQRImage(const QImage& image)
{
    mLabel->setPixmap(QPixmap::fromImage(image));
}

bool QRDialog::setText(const QString& text)
{
    const QImage image = qrCodeImage(text);
    if (image.isNull())
        return false;
    setQRImage(image);
    return true;
}

void QRDialog::copyToClipboard()
{
    QApplication::clipboard()->setImage(mLabel->pixmap().toImage(), QClipboard::Clipboard);
}

void QRDialog::copyWithToast()
{
    copyToClipboard();
    // The text goes in before show(): it sets the toast's size, which show() needs to centre it.
    mPopup->setPopupText(tr("The QR code has been copied to the clipboard"));
    mPopup->show();
}

void QRDialog::mousePressEvent(QMouseEvent* event)
{
    // Presses on the QR label arrive here too, since a plain QLabel passes them to its parent.
    if (event->button() == Qt::RightButton)
        copyToClipboard();
}
