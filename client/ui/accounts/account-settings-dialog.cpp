/*
 * Lets the user give an account a new server address. onSubmitBtnClicked checks the input, has the
 * daemon move the libraries, then replaces the account in the store; if that last step fails it
 * asks the daemon to move the libraries back. Refused input and failed steps show a warning and
 * leave the dialog open with the text as typed. Cancel and success both end in leave, which closes
 * the page.
 */
#include "client/ui/accounts/account-settings-dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/daemon-link/rpc-client.h"
#include "client/ui/gui-wait-watch.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"

// The user name is shown for information and cannot be edited; it stands in when the account has
// no display email.
AccountSettingsDialog::AccountSettingsDialog(const WindowServices &services, const Account &account, QWidget *parent)
    : QDialog(parent), mServices(services), mAccount(account)
{
    buildForm();
    setWindowTitle(tr("Account Settings"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    mServerAddr->setText(mAccount.serverUrl.toString());
    mUsername->setText(mAccount.displayEmail().isEmpty() ? mAccount.username : mAccount.displayEmail());
    mUsername->setEnabled(false);
    connect(mCancelBtn, &QPushButton::clicked, this, [this] { leave(false); });
    connect(mOkBtn, &QPushButton::clicked, this, &AccountSettingsDialog::onSubmitBtnClicked);
}

void AccountSettingsDialog::buildForm()
{
    setObjectName(QStringLiteral("AccountSettingsDialog"));
    resize(480, 500);
    setStyleSheet(QStringLiteral("QPushButton {\n\tmin-height: 40px;\n\tborder-radius: 22px;\n}"));
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("container"));
    outer->addWidget(container);
    auto *body = new QVBoxLayout(container);
    body->setSpacing(12);
    body->setContentsMargins(32, 24, 32, 32);
    // The page names itself and says when it is needed: an account's
    // address changes only when its server has moved.
    auto *title = new QLabel(tr("Account Settings"), container);
    title->setObjectName(QStringLiteral("mTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto *explanation = new QLabel(tr("When the server of this account has moved to a new address, enter the "
                                      "new address here. The account and the libraries synced from it follow "
                                      "the server there."),
                                   container);
    explanation->setObjectName(QStringLiteral("mExplanation"));
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignCenter);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    mServerAddr = new QLineEdit(container);
    mServerAddr->setObjectName(QStringLiteral("mServerAddr"));
    mUsername = new QLineEdit(container);
    mUsername->setObjectName(QStringLiteral("mUsername"));
    auto *serverLabel = new QLabel(tr("Server Address"), container);
    serverLabel->setObjectName(QStringLiteral("label"));
    auto *emailLabel = new QLabel(tr("Email"), container);
    emailLabel->setObjectName(QStringLiteral("label_2"));
    // The labels name their fields for screen readers.
    serverLabel->setBuddy(mServerAddr);
    emailLabel->setBuddy(mUsername);
    grid->addWidget(serverLabel, 0, 0);
    grid->addWidget(mServerAddr, 0, 1);
    grid->addWidget(emailLabel, 1, 0);
    grid->addWidget(mUsername, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    mCancelBtn = new QPushButton(tr("Cancel"), container);
    mCancelBtn->setObjectName(QStringLiteral("mCancelBtn"));
    mOkBtn = new QPushButton(tr("OK"), container);
    mOkBtn->setObjectName(QStringLiteral("mOkBtn"));
    // Pressing Enter in a field submits the form.
    mOkBtn->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(mCancelBtn);
    buttons->addWidget(mOkBtn);
    buttons->addStretch();
    body->addWidget(title);
    body->addWidget(explanation);
    body->addSpacing(16);
    body->addLayout(grid);
    body->addSpacing(32);
    body->addLayout(buttons);
    body->addStretch();
}

// Without a prompt service the warning is dropped, but callers still refuse the input or stop.
void AccountSettingsDialog::showWarning(const QString &text)
{
    if (mServices.prompts)
        mServices.prompts->warning(text, this);
}

// The prefix test is case-sensitive and comes before the URL test, because a bare host name can
// parse as a valid relative URL. Spaces around the address are ignored here and, in the same way,
// by onSubmitBtnClicked.
bool AccountSettingsDialog::validateInputs()
{
    const QString text = mServerAddr->text().trimmed();
    if (text.isEmpty()) {
        showWarning(tr("Please enter the server address"));
        return false;
    }
    if ((!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"))) ||
        !QUrl(text, QUrl::StrictMode).isValid()) {
        showWarning(tr("%1 is not a valid server address").arg(text));
        return false;
    }
    return true;
}

void AccountSettingsDialog::onSubmitBtnClicked()
{
    if (!validateInputs())
        return;
    const QString text = mServerAddr->text().trimmed();
    // The constructor filled the field from this same string, so an untouched address skips the
    // daemon and the store and goes straight to the success message.
    if (text != mAccount.serverUrl.toString()) {
        QUrl oldRoot = mAccount.serverUrl;
        // The daemon is given server roots: an address ending in host/cloud is passed as host/.
        // The account itself keeps the full address, path included.
        oldRoot.setPath(QStringLiteral("/"));
        QUrl newRoot(text);
        newRoot.setPath(QStringLiteral("/"));
        // The daemon first: when it cannot move the libraries, the account
        // keeps its address and nothing else changes.
        DrovikRpcClient *rpc = mServices.rpcClient();
        QString error = tr("Unknown error");
        // Starting at -1 with a general error text lets a missing RPC client take the same failure
        // path as a refusal by the daemon.
        int result = -1;
        if (rpc) {
            // The inner braces limit the watch to this one blocking call, so it is gone before a
            // warning waits for the user.
            GuiWaitWatch watch("move the libraries of an account");
            result = rpc->updateReposServerHost(oldRoot, newRoot.toString(), &error);
        }
        if (result < 0) {
            showWarning(tr("Failed to save the changes: %1").arg(error));
            return;
        }
        // Work on a copy: replaceAccount needs the old account as well as the new one, and the way
        // back needs the old address.
        Account changed = mAccount;
        changed.serverUrl = QUrl(text);
        AccountManager *store = mServices.accounts;
        if (!store || store->replaceAccount(mAccount, changed) < 0) {
            // Put the libraries back where the account still points.
            if (rpc) {
                GuiWaitWatch watch("move the libraries of an account back");
                // The same call with the roots swapped. Its result is not looked at; the user is
                // told of the failed save below.
                rpc->updateReposServerHost(newRoot, oldRoot.toString(), nullptr);
            }
            showWarning(tr("Failed to save account information"));
            return;
        }
    }
    if (mServices.prompts)
        mServices.prompts->message(tr("Successfully updated current account information"), this);
    leave(true);
}

// The page is taken from the main window, if there is one, before the dialog finishes. confirm is
// emitted ahead of accept, so directly connected listeners run before the dialog's own accepted
// signal; on cancel it is not sent.
void AccountSettingsDialog::leave(bool saved)
{
    if (MainWindow *window = mServices.window())
        window->popWidget(this);
    if (saved) {
        emit confirm();
        accept();
    } else {
        reject();
    }
}
