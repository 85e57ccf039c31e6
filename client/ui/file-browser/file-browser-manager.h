#pragma once
// Keeps at most one browser window per account and library: everything that
// opens the cloud file browser goes through openOrActivateDialog, which
// raises an existing window instead of opening a second. Windows of an
// account that logs in again, or all windows when the current account
// changes, are closed.
#include <QList>
#include <QObject>

#include "client/api/account.h"
#include "client/api/server-repo.h"

class FileBrowserDialog;

class FileBrowserManager : public QObject
{
    Q_OBJECT
public:
    static FileBrowserManager *instance();

    // The library list: an empty library, the path "/" and repoDummy true.
    FileBrowserDialog *openOrActivateDialog(const Account &account, const ServerRepo &repo, const QString &path,
                                            bool repoDummy = false);
    FileBrowserDialog *getDialog(const Account &account, const QString &repoId) const;
    const QList<FileBrowserDialog *> &dialogs() const { return dialogs_; }

    // "docs" -> "/docs/", "" -> "/".
    static QString normalizedPath(const QString &path);

public slots:
    void closeAllDialogByAccount(const Account &account);
    void onAboutToClose();
    void closeAllDialogs();

private:
    FileBrowserManager();
    void connectAccounts();

    QList<FileBrowserDialog *> dialogs_;
    bool accounts_connected_ = false;
};
