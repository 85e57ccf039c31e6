/*
 * Finds, makes and closes the browser windows through one list of plain pointers, dialogs_.
 * openOrActivateDialog adds a window, and the window's own aboutToClose and destroyed signals take
 * it out again. setServices comes first: it supplies what the windows are made from and the
 * account manager whose signals run the closing slots.
 */
#include "client/ui/file-browser/file-browser-manager.h"

#include "client/api/account-manager.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/window-services.h"
#include "client/utils/process-utils.h"

FileBrowserManager *FileBrowserManager::instance()
{
    static FileBrowserManager manager;
    return &manager;
}

FileBrowserManager::FileBrowserManager() = default;

void FileBrowserManager::setServices(const WindowServices *services)
{
    if (services == services_)
        return;
    // The windows keep the services they were made with.
    closeAllDialogs();
    services_ = services;
    // Reads services_, so it runs after the assignment.
    connectAccounts();
}

const WindowServices &FileBrowserManager::services() const
{
    // Static because a reference is returned; callers test its members for null, as currentAccount
    // does.
    static const WindowServices none;
    return services_ ? *services_ : none;
}

Account FileBrowserManager::currentAccount() const
{
    return services().accounts ? services().accounts->currentAccount() : Account();
}

void FileBrowserManager::connectAccounts()
{
    // Disconnects by stored handle, since services_ already names the new services and no longer
    // leads to the old account manager.
    for (const QMetaObject::Connection &connection : std::as_const(account_connections_))
        disconnect(connection);
    account_connections_.clear();
    AccountManager *accounts = services().accounts;
    if (!accounts)
        return;
    account_connections_ = {
        connect(accounts, &AccountManager::accountAboutToRelogin, this, &FileBrowserManager::closeAllDialogByAccount),
        connect(accounts, &AccountManager::beforeAccountSwitched, this, &FileBrowserManager::closeAllDialogs),
    };
}

QString FileBrowserManager::normalizedPath(const QString &path)
{
    // An empty path gets its slash from the first test, which the second then finds, so the result
    // is "/" and not "//".
    QString normalized = path;
    if (!normalized.startsWith(QLatin1Char('/')))
        normalized.prepend(QLatin1Char('/'));
    if (!normalized.endsWith(QLatin1Char('/')))
        normalized.append(QLatin1Char('/'));
    return normalized;
}

FileBrowserDialog *FileBrowserManager::getDialog(const Account &account, const QString &repoId) const
{
    for (FileBrowserDialog *dialog : dialogs_)
        if (dialog->controller()->account() == account && dialog->controller()->repo().id == repoId)
            return dialog;
    return nullptr;
}

// An open window keeps the repo and repoDummy it was made with; only the path can move it.
FileBrowserDialog *FileBrowserManager::openOrActivateDialog(const Account &account, const ServerRepo &repo,
                                                            const QString &path, bool repoDummy)
{
    FileBrowserDialog *dialog = getDialog(account, repo.id);
    const QString normalized = normalizedPath(path);
    if (!dialog) {
        if (!services_ || !services_->dataManager || !services_->prompts) {
            qWarning("[FileBrowser] no window opens before the application has handed its services over");
            return nullptr;
        }
        dialog = new FileBrowserDialog(*services_, account, repo, normalized, nullptr, repoDummy);
        const QRect screen = screenGeometry(0);
        // The window has no parent, so closing is what frees it.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        // Centres the window, after show() so that rect() has the shown size. On a 1920x1080
        // screen at the origin, an 800x600 window goes to (959,539) - (399,299) = (560,240).
        dialog->move(screen.center() - dialog->rect().center());
        dialog->setMinimumSize(FileBrowserDialog::kMinWidth, FileBrowserDialog::kMinHeight);
        dialogs_.append(dialog);
        // Leaving the list before deletion keeps getDialog from returning a window that is already
        // closing.
        connect(dialog, &FileBrowserDialog::aboutToClose, this, &FileBrowserManager::onAboutToClose);
        // A window closed while hidden never says it is about to close.
        connect(dialog, &QObject::destroyed, this, [this, dialog] { dialogs_.removeAll(dialog); });
    } else if (!path.isEmpty() && !dialog->controller()->listsLibraries()) {
        // The test is on the caller's path, as the normalized one is never empty: "" only raises
        // the window, "docs" moves it to "/docs/".
        dialog->controller()->enterPath(normalized);
    }
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void FileBrowserManager::closeAllDialogByAccount(const Account &account)
{
    // Collected first, because close() can change dialogs_ through onAboutToClose during the loop.
    QList<FileBrowserDialog *> closing;
    for (FileBrowserDialog *dialog : dialogs_)
        if (dialog->controller()->account() == account)
            closing.append(dialog);
    for (FileBrowserDialog *dialog : closing)
        dialog->close();
}

void FileBrowserManager::closeAllDialogs()
{
    // A copy for the same reason: closing takes windows out of dialogs_.
    const QList<FileBrowserDialog *> closing = dialogs_;
    for (FileBrowserDialog *dialog : closing)
        dialog->close();
}

void FileBrowserManager::onAboutToClose()
{
    // Works only when run by a window's signal; called directly, sender() is null and nothing
    // happens. On destroyed this cast would fail, as only the QObject part is left, hence the
    // captured pointer there.
    if (auto *dialog = qobject_cast<FileBrowserDialog *>(sender()))
        dialogs_.removeAll(dialog);
}
