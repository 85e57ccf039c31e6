/*
 * Finds out whether a library's root folder is writable by asking for the listing of "/" and
 * reading the read-only flag that comes with it. The answer comes at once from the cache or later
 * through the notifier; both ways store the result and then close the dialog.
 */
#include "client/ui/repos/root-perm-check.h"

#include <QTimer>

#include "client/filebrowser/data-manager.h"

CheckRepoRootDirPermDialog::CheckRepoRootDirPermDialog(const Account &account, const ServerRepo &repo,
                                                       const QString &localPath, DataManager *data,
                                                       QWidget *parent)
    : QProgressDialog(parent), mAccount(account), mRepo(repo), mLocalPath(localPath), mData(data)
{
    setWindowModality(Qt::WindowModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setLabelText(tr("Checking Permission"));
    mNotify = new DataManagerNotify(repo.id, data);
    connect(mNotify, &DataManagerNotify::getDirentsSuccess, this,
            [this](bool readonly, const QList<DrovDirent> &) { onGetDirentsSuccess(readonly); });
    connect(mNotify, &DataManagerNotify::getDirentsFailed, this,
            &CheckRepoRootDirPermDialog::onGetDirentsFailed);
    setValue(minimum());
    // From the event loop: the creator connects finished(int) first.
    QTimer::singleShot(0, this, &CheckRepoRootDirPermDialog::checkPerm);
}

CheckRepoRootDirPermDialog::~CheckRepoRootDirPermDialog()
{
    delete mNotify;
}

void CheckRepoRootDirPermDialog::checkPerm()
{
    DataManager *data = mData;
    if (!data) {
        onGetDirentsFailed();
        return;
    }
    QList<DrovDirent> dirents;
    // Starts as true, so a cache hit that left the flag untouched would count as no permission.
    bool readonly = true;
    if (data->getDirentsFromCache(mRepo.id, QStringLiteral("/"), &dirents, &readonly)) {
        onGetDirentsSuccess(readonly);
        return;
    }
    data->getDirents(mRepo.id, QStringLiteral("/"));
}

void CheckRepoRootDirPermDialog::onGetDirentsSuccess(bool readonly)
{
    // Set before accept(), which emits finished(int) at once. Both outcomes accept, so the result
    // code does not tell them apart and the receiver must read hasPermission().
    mHasPermission = !readonly;
    setValue(maximum());
    accept();
}

void CheckRepoRootDirPermDialog::onGetDirentsFailed()
{
    mHasPermission = false;
    setValue(maximum());
    accept();
}
