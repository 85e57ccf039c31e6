#pragma once
// Whether the user may write into the root folder of a library the server
// lists read-only: reads the listing of "/" (from the cache when fresh) and
// reports through finished(int). Shows itself only when the check takes
// long. A failed listing counts as no permission.
#include <QProgressDialog>

#include "client/api/account.h"
#include "client/api/api-error.h"
#include "client/api/server-repo.h"
#include "client/api/dirent.h"

class DataManager;
class DataManagerNotify;

class CheckRepoRootDirPermDialog : public QProgressDialog
{
    Q_OBJECT
public:
    // data: the listing's source; without it there is no permission.
    CheckRepoRootDirPermDialog(const Account &account, const ServerRepo &repo, const QString &localPath,
                               DataManager *data, QWidget *parent = nullptr);
    ~CheckRepoRootDirPermDialog() override;

    bool hasPermission() const { return mHasPermission; }
    const ServerRepo &repo() const { return mRepo; }
    const QString &localPath() const { return mLocalPath; }

public slots:
    void checkPerm();
    void onGetDirentsSuccess(bool readonly);
    void onGetDirentsFailed();

private:
    Account mAccount;
    ServerRepo mRepo;
    QString mLocalPath;
    bool mHasPermission = false;
    DataManager *mData;
    DataManagerNotify *mNotify;
};
