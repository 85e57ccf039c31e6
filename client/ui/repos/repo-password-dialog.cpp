/*
 * Asks for a library's password and closes with success only once the request that carries it has
 * succeeded. OK reads the field, refuses blank input, locks the inputs and sends one request;
 * success accepts the dialog, while failure shows a message and unlocks the inputs for another
 * try. Cancel and the title bar's close button reject it. mPassword holds the text of the latest
 * attempt, so it stands for a confirmed password only after accept.
 */
#include "client/ui/repos/repo-password-dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/api/requests-repos.h"
#include "client/utils/style/theme.h"
#include "client/utils/user-prompts.h"
#include "client/widgets/frameless.h"
#include "client/widgets/password-edit.h"
#include "client/widgets/title-widget.h"

SetRepoPasswordDialog::SetRepoPasswordDialog(const ServerRepo &repo, const Account &account,
                                             UserPrompts &prompts, QWidget *parent)
    : QDialog(parent), mRepo(repo), mAccount(account), mPrompts(prompts)
{
    setObjectName(QStringLiteral("SetRepoPasswordDialog"));
    resize(480, 280);
    setWindowTitle(tr("Please provide the library password"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *title = new TitleWidget(this, false, false);
    title->setObjectName(QStringLiteral("titlewidget"));
    title->setFixedHeight(56);
    connect(title, &TitleWidget::closeClicked, this, &QDialog::reject);

    auto *container = new QWidget;
    container->setObjectName(QStringLiteral("container"));
    // The sheet is built inside the function, so each run takes the theme's current colour.
    followTheme(container, [container] {
        container->setStyleSheet(themedStyleSheet(QStringLiteral(
            "QPushButton { min-height: 40px; border-radius: 22px; }"
            "QLabel#mErrorText { color: <DetailNotDisplayableColor>; } QLabel { margin-left: 8px; }")));
    });
    mHintText = new QLabel(tr("This directory is password protected"));
    mHintText->setTextFormat(Qt::PlainText);
    // Like every password field of the client: the eye shows what was typed.
    auto *field = new PasswordEdit;
    field->setPlaceholderText(tr("Password"));
    field->setAccessibleName(tr("Password"));
    // Asks input methods not to store, predict or capitalize what is typed here.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData
                               | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    mPasswordEdit = field;
    mHintText->setBuddy(mPasswordEdit);
    mErrorText = new QLabel;
    // The style sheet above finds the label by this name to colour it.
    mErrorText->setObjectName(QStringLiteral("mErrorText"));
    mErrorText->setTextFormat(Qt::PlainText);
    auto *fields = new QVBoxLayout;
    fields->setSpacing(16);
    fields->setContentsMargins(16, 8, 16, 0);
    fields->addStretch();
    fields->addWidget(mHintText);
    fields->addWidget(mPasswordEdit);
    fields->addWidget(mErrorText);

    // Named as the other dialogs' text buttons, whose look they take.
    mCancel = new QPushButton(tr("Cancel"));
    mCancel->setObjectName(QStringLiteral("mCancelBtn"));
    mOk = new QPushButton(tr("OK"));
    mOk->setObjectName(QStringLiteral("mOkBtn"));
    connect(mCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(mOk, &QPushButton::clicked, this, &SetRepoPasswordDialog::onOkBtnClicked);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->setContentsMargins(16, 16, 16, 16);
    buttons->addStretch();
    buttons->addWidget(mCancel);
    buttons->addWidget(mOk);
    buttons->addStretch();

    auto *inner = new QVBoxLayout(container);
    inner->setContentsMargins(0, 0, 0, 0);
    // Adding these layouts to container's own layout gives the widgets made without a parent their
    // owner; they are then deleted with the dialog.
    inner->addLayout(fields);
    inner->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(2, 0, 2, 16);
    layout->addWidget(title);
    layout->addWidget(container);
    // The password is what the user came to type: the field has the focus
    // when the dialog opens, not the title bar's close button before it.
    mPasswordEdit->setFocus();
    // Only a button already in the dialog becomes its default: made
    // default before, the first button after the focus would take it.
    mOk->setDefault(true);
    applyRoundedWindowMask(this);
}

// The title bar's close button is not locked, so it can still reject the dialog while a request
// runs.
void SetRepoPasswordDialog::setInputsEnabled(bool enabled)
{
    mOk->setEnabled(enabled);
    mCancel->setEnabled(enabled);
    mPasswordEdit->setEnabled(enabled);
}

void SetRepoPasswordDialog::onOkBtnClicked()
{
    mErrorText->clear();
    mPassword = mPasswordEdit->text();
    // Trimming serves this test only: three spaces are refused, but " a " is sent with its spaces.
    if (mPassword.trimmed().isEmpty()) {
        mPrompts.warning(tr("Please enter the password"), this);
        return;
    }
    // Locked until the answer arrives, so that a second click cannot replace a running request.
    setInputsEnabled(false);
    // The request of a failed attempt is still held here and is dropped before the pointer is
    // overwritten.
    if (mRequest)
        mRequest->deleteLater();
    mRequest = new SetRepoPasswordRequest(mAccount, mRepo.id, mPassword);
    // As a child, the request goes with the dialog if that is destroyed first.
    mRequest->setParent(this);
    connect(mRequest, &SetRepoPasswordRequest::success, this, &QDialog::accept);
    connect(mRequest, &SetRepoPasswordRequest::failed, this, &SetRepoPasswordDialog::requestFailed);
    mRequest->send();
}

void SetRepoPasswordDialog::requestFailed(const ApiError &error)
{
    // Code 400 is read as a wrong password; any other failure ends in the general message.
    mErrorText->setText(error.httpErrorCode() == 400 ? tr("Incorrect password")
                                                     : tr("Unknown error"));
    // Without this the user could neither correct the password nor press Cancel after a failure.
    setInputsEnabled(true);
}
