#pragma once
// Opens one item of a library that is not synced here: the folder listing
// on the server tells whether it is a folder (opened in the cloud file
// browser) or a file (opened from the local file cache, downloaded there
// first when the cached copy is missing or outdated). An encrypted library
// whose password the server lacks asks for it and tries again.
//
// The library service makes one helper per item, with the asking widget as
// its parent; a helper without a parent deletes itself when done.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "client/api/account.h"
#include "client/api/server-repo.h"
#include "client/services/service-hooks.h"

class UserPrompts;

class FileDownloadHelper : public QObject
{
    Q_OBJECT
public:
    // path: the item's path in the library, beginning with "/". The prompts
    // tell of a missing item or a failed download.
    FileDownloadHelper(const Account &account, const ServerRepo &repo, const QString &path, QWidget *parent,
                       UserPrompts &prompts);
    ~FileDownloadHelper() override;

    void start();

    // Opens a local file or folder with its default application (a program
    // is only shown in the file manager).
    static void openFile(const QString &path, UserPrompts &prompts);
    // The warning for an item that is not where it should be.
    static void warnMissing(const QString &path, UserPrompts &prompts);

public slots:
    // The listing's answer no longer arrives.
    void onCancel();

private:
    void onListed(bool ok, const QList<CloudEntry> &entries);
    void openListedItem(bool ok, const QList<CloudEntry> &entries);
    void downloadFile(const QString &fileId);

    UserPrompts &mPrompts;
    Account mAccount;
    ServerRepo mRepo;
    QString mPath;
    QString mFileName;
    QPointer<QWidget> mParentWidget;
    QPointer<QObject> mListing;
};
