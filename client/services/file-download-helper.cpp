/*
 * Opens a library item in stages: the listing of its parent folder, then the cached copy, then a
 * download with progress. start() asks for the listing and onListed() hands the answer to
 * openListedItem(), which sends a folder to the cloud browser and a file to downloadFile(). A
 * cached and a downloaded copy both end in the static openFile(). Dialogs on the way can outlive
 * the helper, so a QPointer to it is checked before its members are used again.
 */
#include "client/services/file-download-helper.h"

#include <QFileInfo>

#include "client/services/local-item-opener.h"
#include "client/services/repo-service.h"
#include "client/utils/brand.h"
#include "client/utils/paths.h"
#include "client/utils/user-prompts.h"

namespace {

constexpr int kWrongPasswordStatus = 400;

// Qt's scale factors of this process must not reach the program that opens
// the file; they are put back afterwards.
class ScaleFactorsReset
{
public:
    ScaleFactorsReset() : mWasSet(qEnvironmentVariableIsSet(kName)), mOld(qgetenv(kName))
    {
        qputenv(kName, "1");
    }
    ~ScaleFactorsReset()
    {
        // qgetenv() gives an empty value both for an unset variable and for one set to nothing;
        // mWasSet tells them apart, so an unset one is removed again.
        if (mWasSet)
            qputenv(kName, mOld);
        else
            qunsetenv(kName);
    }

private:
    static constexpr const char *kName = "QT_SCREEN_SCALE_FACTORS";
    bool mWasSet;
    QByteArray mOld;
};

} // namespace

FileDownloadHelper::FileDownloadHelper(const Account &account, const ServerRepo &repo, const QString &path,
                                       QWidget *parent, UserPrompts &prompts)
    : mPrompts(prompts), mAccount(account), mRepo(repo), mPath(path), mFileName(QFileInfo(path).fileName()),
      mParentWidget(parent)
{
}

FileDownloadHelper::~FileDownloadHelper()
{
    // As a child mListing would go with the QObject base, but only after this class's members;
    // deleting it here ends the listing while they still exist.
    onCancel();
}

void FileDownloadHelper::start()
{
    // Nothing here clears mListing when the answer comes, so a second start() does nothing until
    // onCancel() has run.
    if (mListing)
        return;
    mListing = new QObject(this);
    serviceHooks().cloudFiles->listFolder(mAccount, mRepo.id, getParentPath(mPath), mListing,
                                          [this](bool ok, const QList<CloudEntry> &entries) { onListed(ok, entries); });
}

void FileDownloadHelper::onCancel()
{
    delete mListing;
}

void FileDownloadHelper::onListed(bool ok, const QList<CloudEntry> &entries)
{
    // self is tested before parent() below, which would otherwise be called on a destroyed helper.
    const QPointer<FileDownloadHelper> self(this);
    openListedItem(ok, entries);
    // A helper without a parent would live for ever; its work is done.
    if (self && !parent())
        deleteLater();
}

void FileDownloadHelper::openListedItem(bool ok, const QList<CloudEntry> &entries)
{
    // Without a listing neither the kind nor the id is known: the item is taken for a file and
    // goes on with an empty id.
    if (!ok) {
        downloadFile(QString());
        return;
    }
    for (const CloudEntry &entry : entries) {
        if (entry.name != mFileName)
            continue;
        if (entry.isDir)
            RepoService::instance()->openFolder(mRepo.id, mPath);
        else
            downloadFile(entry.id);
        return;
    }
    mPrompts.warning(tr("File \"%1\" doesn't exist in \"%2\"").arg(mFileName, QFileInfo(mPath).path()), mParentWidget);
}

void FileDownloadHelper::downloadFile(const QString &fileId)
{
    CloudFiles *files = serviceHooks().cloudFiles;
    const QString cached = files->usableCachedFile(mRepo.id, mPath, fileId);
    if (!cached.isEmpty()) {
        openFile(cached, mPrompts);
        return;
    }
    // The dialogs below run event loops, in which the parent widget, and
    // this helper with it, may go away.
    const QPointer<FileDownloadHelper> self(this);
    for (;;) {
        if (files->downloadRunning(mRepo.id, mPath))
            return;
        const CloudFiles::DownloadOutcome outcome = files->downloadWithProgress(mAccount, mRepo, mPath, mParentWidget);
        if (!self)
            return;
        switch (outcome.result) {
        case CloudFiles::DownloadResult::Done: {
            const QString local = files->cacheFilePath(mRepo.id, mPath);
            if (!local.isEmpty() && QFileInfo::exists(local))
                openFile(local, mPrompts);
            return;
        }
        case CloudFiles::DownloadResult::Canceled:
            return;
        case CloudFiles::DownloadResult::Failed:
            // Status 400 leads to the password question only for an encrypted library; for a plain
            // one it ends in the general warning below.
            if (mRepo.encrypted && outcome.httpStatus == kWrongPasswordStatus) {
                // The dialog runs first and self is tested after it. continue acts on the for
                // loop, not the switch, so the download starts over with the new password.
                if (serviceHooks().cloudDialogs->askLibraryPassword(mRepo, mParentWidget) && self)
                    continue;
                return;
            }
            mPrompts.warning(tr("Unable to download item \"%1\"").arg(mPath), mParentWidget);
            return;
        }
    }
}

void FileDownloadHelper::warnMissing(const QString &path, UserPrompts &prompts)
{
    const QFileInfo info(path);
    prompts.warning(tr("File \"%1\" doesn't exist in \"%2\"").arg(info.fileName(), info.path()));
}

void FileDownloadHelper::openFile(const QString &path, UserPrompts &prompts)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        warnMissing(path, prompts);
        return;
    }
    bool opened;
    {
        // The block ends before the warning below, so the environment is restored before a dialog
        // can hold this function up.
        ScaleFactorsReset reset;
        opened = openOnDesktop(path, serviceHooks().desktop);
    }
    if (!opened)
        prompts.warning(tr("%1 couldn't find an application to open file %2").arg(brandName(), info.fileName()));
}
