/*
 * Builds the modal question about a changed certificate and hands the answer back as the dialog's
 * result. The constructor lays the widgets out through buildForm, then fills the label with the
 * host and the MD5 fingerprints of the two certificates, and wires the buttons to accept and
 * reject. The label's height is measured twice, in the constructor and again in showEvent, because
 * the font can change between the two.
 */
#include "client/ui/certificates/ssl-confirm-dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSslCertificate>
#include <QVBoxLayout>

#include "client/utils/cert-helpers.h"

namespace {
constexpr int kHintWidth = 600;
} // namespace

SslConfirmDialog::SslConfirmDialog(const QUrl &url, const QSslCertificate &cert, const QSslCertificate &prevCert,
                                   QWidget *parent)
    : QDialog(parent), mUrl(url)
{
    // Comes first: the lines below write to the label and buttons that it creates.
    buildForm();
    setWindowTitle(tr("Untrusted Connection"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QString text = tr("%1 uses an invalid security certificate. The connection may be insecure. Do you want to "
                      "continue?")
                       .arg(mUrl.host(QUrl::FullyDecoded));
    const QString current = certificateFingerprint(cert, QCryptographicHash::Md5);
    const QString previous = certificateFingerprint(prevCert, QCryptographicHash::Md5);
    text += QStringLiteral("\n\n") + tr("Current RSA key fingerprint is %1").arg(current);
    // Without an earlier fingerprint the line is left out rather than shown with nothing after
    // "is".
    if (!previous.isEmpty())
        text += QStringLiteral("\n") + tr("Previous RSA key fingerprint is %1").arg(previous);
    mHint->setText(text);
    // Wide enough for a fingerprint on one line.
    mHint->setMinimumWidth(kHintWidth);
    fitHintHeight();

    // Enter must not let a changed certificate through.
    mYesBtn->setAutoDefault(false);
    // Buttons in a QDialog are auto-default, so a focused Yes would take Enter as a click. With
    // that switched off, Enter goes to No even while Yes has the focus; the space bar still
    // presses Yes.
    mNoBtn->setDefault(true);
    connect(mYesBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Escape and the title bar's close button also end in reject, so the caller sees them as No.
    connect(mNoBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void SslConfirmDialog::buildForm()
{
    setObjectName(QStringLiteral("SslConfirmDialog"));
    resize(400, 166);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    mHint = new QLabel(QStringLiteral("hint"), this);
    mHint->setObjectName(QStringLiteral("mHint"));
    mHint->setWordWrap(true);
    // A host name is plain text, never markup.
    mHint->setTextFormat(Qt::PlainText);
    mRememberChoiceCheckBox = new QCheckBox(tr("Remember my choice"), this);
    mRememberChoiceCheckBox->setObjectName(QStringLiteral("mRememberChoiceCheckBox"));
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    int left, top, right, bottom;
    // Reads the style's margins first so that the left and right ones survive while the vertical
    // ones become 0.
    buttons->getContentsMargins(&left, &top, &right, &bottom);
    buttons->setContentsMargins(left, 0, right, 0);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mYesBtn = new QPushButton(tr("Yes"), this);
    mYesBtn->setObjectName(QStringLiteral("mYesBtn"));
    mNoBtn = new QPushButton(tr("No"), this);
    mNoBtn->setObjectName(QStringLiteral("mNoBtn"));
    buttons->addWidget(mYesBtn);
    buttons->addWidget(mNoBtn);
    layout->addWidget(mHint);
    layout->addWidget(mRememberChoiceCheckBox);
    layout->addWidget(line);
    layout->addLayout(buttons);
    setTabOrder(mYesBtn, mRememberChoiceCheckBox);
    setTabOrder(mRememberChoiceCheckBox, mNoBtn);
}

// As high as the text needs in the font it is drawn in, which the style
// sheet sets when the dialog is polished at its first show: measured in
// the font before then, the last line was cut off.
void SslConfirmDialog::fitHintHeight()
{
    // A word-wrapped label has no fixed height. Its minimum width is this same 600, so a wider
    // dialog needs no more lines than were measured here.
    mHint->setMinimumHeight(mHint->heightForWidth(kHintWidth));
    adjustSize();
}

void SslConfirmDialog::showEvent(QShowEvent *event)
{
    fitHintHeight();
    QDialog::showEvent(event);
}

// Independent of the button pressed: the box can be ticked and the answer still be No, so the
// caller has to look at both.
bool SslConfirmDialog::rememberChoice() const
{
    return mRememberChoiceCheckBox->checkState() == Qt::Checked;
}

QString SslConfirmDialog::hintText() const
{
    return mHint->text();
}
