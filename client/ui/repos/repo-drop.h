#pragma once
// Drop of one local file onto a library row: into the library's local
// folder when it is synced here (a copy on a pool thread, replacing an
// existing file atomically after the user agreed), else an upload into the
// library's root folder with a progress dialog. Whether it is synced here
// is what the tree last read off the GUI thread: a drop never waits for the
// daemon.
#include <QObject>

#include "client/api/server-repo.h"
#include "client/daemon-link/local-repo.h"

class AccountManager;
class FileUploadTask;
class QMimeData;
class QWidget;
class UserPrompts;

class RepoDrop : public QObject
{
    Q_OBJECT
public:
    // view: parent of the questions and the upload's progress; accounts
    // (the current one uploads) and prompts outlive it.
    RepoDrop(QWidget *view, AccountManager *accounts, UserPrompts &prompts);

    // One URL, a local regular file.
    static bool acceptsMimeData(const QMimeData *data);

    // local: the library's record as last read (invalid when not synced
    // here); known: whether that read is current (the daemon answers).
    void dropFile(const ServerRepo &repo, const LocalRepo &local, bool known, const QString &localPath);

signals:
    // A copy ended; error is empty on success (tests wait for it).
    void copyFinished(const QString &target, const QString &error);

public slots:
    void copyFileFailed(const QString &error);

private slots:
    void uploadFileFinished(bool success);

private:
    void copyInto(const QString &worktree, const QString &localPath);
    void uploadFileStart(FileUploadTask *task);

    QWidget *mView;
    AccountManager *mAccounts;
    UserPrompts &mPrompts;
};
