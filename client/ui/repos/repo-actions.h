#pragma once
// Carries out the library actions of a library tree: each request names its
// library (the row the menu, button or double click was used on), and the
// action touches that library only. Windows built by other areas are opened
// through repo-windows.h.
#include <QObject>
#include <QPointer>

#include "client/api/account.h"
#include "client/api/api-error.h"
#include "client/ui/repos/repo-action.h"

class DrovikRpcClient;
class RepoTreeView;
class UserPrompts;
struct WindowServices;

class RepoActions : public QObject
{
    Q_OBJECT
public:
    // Lives as long as view, which is the parent of its questions;
    // services outlive it.
    RepoActions(RepoTreeView *view, const WindowServices &services);

    // The web page of a library, on the account's own server; name and id
    // are percent-encoded path segments.
    static QString libraryWebPath(const ServerRepo &repo);

public slots:
    void run(RepoAction action, const RepoTarget &target);

private slots:
    void onUnshareSuccess();
    void onUnshareFailed(const ApiError &error);
    void onRemoveDirentSuccess(const QString &path, const QString &repoId);

private:
    void viewOnWeb(const ServerRepo &repo);
    // Opens the folder in the desktop's file manager, or says that none did.
    void openLocalFolder(const LocalRepo &local);
    void showSyncErrors();
    void deleteRepo(const ServerRepo &repo);
    void leaveShare(const ServerRepo &repo);
    void syncNow(const LocalRepo &local);
    void toggleAutoSync(const LocalRepo &local);
    void unsync(const LocalRepo &local);
    void unsyncLocalRepo(const LocalRepo &local);
    void resync(const LocalRepo &local);
    void setSyncInterval(const LocalRepo &local);
    void cancelDownload(const ServerRepo &repo);
    void fixMetadata(const LocalRepo &local, bool recheck);
    void askRestart();
    DrovikRpcClient *rpc() const;
    UserPrompts &prompts() const;
    Account currentAccount() const;

    RepoTreeView *mView;
    const WindowServices &mServices;
    // Libraries whose deletion this handler asked for.
    QStringList mDeleting;
};
