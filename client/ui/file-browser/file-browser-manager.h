#pragma once
// Keeps at most one browser window per account and library: everything that
// opens the cloud file browser goes through openOrActivateDialog, which
// raises an existing window instead of opening a second. Windows of an
// account that logs in again, or all windows when the current account
// changes, are closed; fresh server information of the account is no
// change (the windows take it, see FileBrowserController::takeServerInfo).
//
// Its windows are made with the application's services, which the applet
// hands over here when it is made and takes back (closing the windows) when
// it goes; without them no window opens.
#include <QList>
#include <QObject>

#include "client/api/account.h"
#include "client/api/server-repo.h"

class FileBrowserDialog;
struct WindowServices;

class FileBrowserManager : public QObject
{
    Q_OBJECT
public:
    static FileBrowserManager *instance();

    // Not owned; null takes them back.
    void setServices(const WindowServices *services);
    // Empty ones while none are set.
    const WindowServices &services() const;
    // The account the windows open for ("" while no services are set).
    Account currentAccount() const;

    // The library list: an empty library, the path "/" and repoDummy true.
    // Null while no services are set.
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

    const WindowServices *services_ = nullptr;
    QList<QMetaObject::Connection> account_connections_;
    QList<FileBrowserDialog *> dialogs_;
};
