/*
 * Builds one window with two modes, chosen once in the constructor by whether a link was given.
 * The row builders create the widgets of both modes and mark those of the create mode, which the
 * constructor then shows or hides. Generating a link checks the days, hands a request to
 * mCreateRequest and disables the button; both result slots let the request go and enable the
 * button again. mLink holds the plain link, while the field may show it with a suffix, and copying
 * takes what the field shows.
 */
#include "client/ui/sharing/shared-link-dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/api/api-error.h"
#include "client/api/requests-links.h"
#include "client/ui/sharing/link-dialog-frame.h"
#include "client/utils/user-prompts.h"
#include "client/widgets/popup.h"

namespace {

// Widgets of the create mode, found again by name when the mode is set.
const char kCreateOnly[] = "createOnly";

// Sets a dynamic property. A widget without it reads as false in the constructor's loop and keeps
// its visibility.
void markCreateOnly(QWidget *widget)
{
    widget->setProperty(kCreateOnly, true);
}

} // namespace

SharedLinkDialog::SharedLinkDialog(UserPrompts &prompts, const QString &link, const QString &repoId,
                                   const QString &path, const Account &account)
    : QDialog(nullptr), mPrompts(prompts), mLink(link), mRepoId(repoId), mPath(path), mAccount(account)
{
    QVBoxLayout *layout = linkdialog::setupFrame(this, tr("Share Link"), tr("Download Link"));
    setMinimumWidth(400);
    // Both builders must run before the loop below, which finds only widgets that already exist as
    // children of the dialog.
    createOptionRows(layout);
    createLinkRows(layout);

    // Show mode for a given link, create mode without one.
    const bool showMode = !mLink.isEmpty();
    for (QWidget *widget : findChildren<QWidget *>())
        if (widget->property(kCreateOnly).toBool())
            widget->setVisible(!showMode);
    // The check box works the other way round from the marked widgets: it shows only when a link
    // was given.
    mDirectDownload->setVisible(showMode);
}

SharedLinkDialog::~SharedLinkDialog() = default;

void SharedLinkDialog::createOptionRows(QLayout *layout)
{
    auto *passwordLabel = new QLabel(tr("Password"), this);
    markCreateOnly(passwordLabel);
    layout->addWidget(passwordLabel);

    auto *row = new QHBoxLayout;
    auto *showPassword = new QCheckBox(tr("Show password"), this);
    markCreateOnly(showPassword);
    connect(showPassword, &QCheckBox::stateChanged, this, &SharedLinkDialog::slotShowPasswordCheckBoxClicked);
    mPasswordEditor = new QLineEdit(this);
    mPasswordEditor->setEchoMode(QLineEdit::Password);
    markCreateOnly(mPasswordEditor);
    row->addWidget(showPassword);
    row->addWidget(mPasswordEditor);
    // addLayout belongs to QBoxLayout, not QLayout. The cast is unchecked, so callers must pass a
    // box layout, as the constructor does.
    static_cast<QBoxLayout *>(layout)->addLayout(row);

    auto *expireLabel = new QLabel(tr("Expire days"), this);
    markCreateOnly(expireLabel);
    layout->addWidget(expireLabel);
    mExpireDaysEditor = new QLineEdit(this);
    // Whole days only, and never zero or less: the server takes them as a
    // lifetime.
    mExpireDaysEditor->setValidator(new QIntValidator(1, 36500, mExpireDaysEditor));
    markCreateOnly(mExpireDaysEditor);
    layout->addWidget(mExpireDaysEditor);
}

void SharedLinkDialog::createLinkRows(QLayout *layout)
{
    auto *box = static_cast<QBoxLayout *>(layout);
    box->addWidget(new QLabel(tr("Share link:"), this));

    auto *linkRow = new QHBoxLayout;
    // In create mode mLink is still empty here; onCreateSharedLinkSuccess fills the field later.
    mEditor = linkdialog::linkField(mLink, this);
    QPushButton *copy = linkdialog::copyButton(tr("Copy to clipboard"), this);
    connect(copy, &QPushButton::clicked, this, &SharedLinkDialog::onCopyText);
    linkRow->addWidget(mEditor);
    linkRow->addWidget(copy);
    box->addLayout(linkRow);

    auto *actionRow = new QHBoxLayout;
    mDirectDownload = new QCheckBox(tr("Direct Download"), this);
    connect(mDirectDownload, &QCheckBox::stateChanged, this, &SharedLinkDialog::onDownloadStateChanged);
    mGenerateButton = new QPushButton(tr("Generate link"), this);
    markCreateOnly(mGenerateButton);
    connect(mGenerateButton, &QPushButton::clicked, this, &SharedLinkDialog::slotGenSharedLink);
    actionRow->addWidget(mDirectDownload);
    actionRow->addWidget(linkdialog::spacer(this));
    actionRow->addWidget(linkdialog::spacer(this));
    actionRow->addWidget(mGenerateButton);
    box->addLayout(actionRow);
}

// The message has no parent and is a window of its own, so the connection to destroyed removes it
// together with the dialog.
void SharedLinkDialog::onCopyText()
{
    auto *toast = new PopUp(nullptr);
    connect(this, &QObject::destroyed, toast, &QObject::deleteLater);
    toast->setPopupText(tr("The shared link is copied to the clipboard"));
    toast->show();
    // Takes the field's text and not mLink, so a ticked Direct Download is part of what is copied.
    QApplication::clipboard()->setText(mEditor->text(), QClipboard::Clipboard);
}

// Starts from the plain mLink each time, so ticking the box again and again never adds the suffix
// twice.
void SharedLinkDialog::onDownloadStateChanged(int state)
{
    mEditor->setText(state == Qt::Checked ? mLink + QStringLiteral("?dl=1") : mLink);
}

void SharedLinkDialog::slotShowPasswordCheckBoxClicked(int state)
{
    mPasswordEditor->setEchoMode(state == Qt::Checked ? QLineEdit::Normal : QLineEdit::Password);
}

void SharedLinkDialog::slotGenSharedLink()
{
    // A click while a request is running does nothing, so one dialog creates one link at a time.
    if (!mAccount.isValid() || mCreateRequest.running())
        return;
    const QString days = mExpireDaysEditor->text().trimmed();
    // The validator still lets a 0 be typed as an unfinished number, so the range is tested again
    // here. An empty field passes and goes to the request as empty text.
    if (!days.isEmpty() && days.toInt() < 1) {
        mPrompts.warning(tr("The expire days must be at least 1"), this);
        return;
    }
    auto *request = new CreateSharedLinkRequest(mAccount, mRepoId, mPath, mPasswordEditor->text(), days, false,
                                                true, false);
    // The holder has the request before it is sent, so the result slots find it there.
    mCreateRequest.reset(request);
    connect(request, &CreateSharedLinkRequest::success, this,
            [this](const QString &link, const QString &) { onCreateSharedLinkSuccess(link); });
    connect(request, &CreateSharedLinkRequest::failed, this, &SharedLinkDialog::onCreateSharedLinkFailed);
    mGenerateButton->setEnabled(false);
    request->send();
}

// mLink changes together with the field, because onDownloadStateChanged rebuilds the field from
// mLink.
void SharedLinkDialog::onCreateSharedLinkSuccess(const QString &link)
{
    mCreateRequest.reset();
    mGenerateButton->setEnabled(true);
    mLink = link;
    mEditor->setText(link);
}

void SharedLinkDialog::onCreateSharedLinkFailed(const ApiError &error)
{
    // The message is copied before reset() lets the request go. The server's own words come first;
    // the general error text is used only when there are none.
    const QString serverMessage = mCreateRequest.get() ? mCreateRequest.get()->errorMsg() : QString();
    mCreateRequest.reset();
    mGenerateButton->setEnabled(true);
    const QString reason = serverMessage.isEmpty() ? error.toString() : serverMessage;
    mPrompts.warning(tr("Failed to generate share link: %1").arg(reason));
}

void SharedLinkDialog::paintEvent(QPaintEvent *event)
{
    // The frame is painted first, so what the base class draws lies over it.
    linkdialog::paintFrame(this);
    QDialog::paintEvent(event);
}
