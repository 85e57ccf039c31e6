#include "client/ui/file-browser/file-browser-manager.h"

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/utils/process-utils.h"

FileBrowserManager *FileBrowserManager::instance()
{
    static FileBrowserManager manager;
    manager.connectAccounts();
    return &manager;
}

FileBrowserManager::FileBrowserManager() = default;

// Made once the applet exists: the manager may be asked for before (tests).
void FileBrowserManager::connectAccounts()
{
    if (accounts_connected_ || !gApplet)
        return;
    accounts_connected_ = true;
    AccountManager *accounts = gApplet->accountManager();
    connect(accounts, &AccountManager::accountAboutToRelogin, this, &FileBrowserManager::closeAllDialogByAccount);
    connect(accounts, &AccountManager::beforeAccountSwitched, this, &FileBrowserManager::closeAllDialogs);
    connect(accounts, &QObject::destroyed, this, [this] { accounts_connected_ = false; });
}

QString FileBrowserManager::normalizedPath(const QString &path)
{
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

FileBrowserDialog *FileBrowserManager::openOrActivateDialog(const Account &account, const ServerRepo &repo,
                                                            const QString &path, bool repoDummy)
{
    FileBrowserDialog *dialog = getDialog(account, repo.id);
    const QString normalized = normalizedPath(path);
    if (!dialog) {
        dialog = new FileBrowserDialog(account, repo, normalized, nullptr, repoDummy);
        const QRect screen = screenGeometry(0);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        dialog->move(screen.center() - dialog->rect().center());
        dialog->setMinimumSize(FileBrowserDialog::kMinWidth, FileBrowserDialog::kMinHeight);
        dialogs_.append(dialog);
        connect(dialog, &FileBrowserDialog::aboutToClose, this, &FileBrowserManager::onAboutToClose);
        // A window closed while hidden never says it is about to close.
        connect(dialog, &QObject::destroyed, this, [this, dialog] { dialogs_.removeAll(dialog); });
    } else if (!path.isEmpty() && !dialog->controller()->listsLibraries()) {
        dialog->controller()->enterPath(normalized);
    }
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void FileBrowserManager::closeAllDialogByAccount(const Account &account)
{
    QList<FileBrowserDialog *> closing;
    for (FileBrowserDialog *dialog : dialogs_)
        if (dialog->controller()->account() == account)
            closing.append(dialog);
    for (FileBrowserDialog *dialog : closing)
        dialog->close();
}

void FileBrowserManager::closeAllDialogs()
{
    const QList<FileBrowserDialog *> closing = dialogs_;
    for (FileBrowserDialog *dialog : closing)
        dialog->close();
}

void FileBrowserManager::onAboutToClose()
{
    if (auto *dialog = qobject_cast<FileBrowserDialog *>(sender()))
        dialogs_.removeAll(dialog);
}
