#pragma once
// Drop of one local file onto a library row: into the library's local
// folder when it is synced here (a copy on a pool thread, replacing an
// existing file atomically after the user agreed), else an upload into the
// library's root folder with a progress dialog.
#include <QObject>

#include "client/api/server-repo.h"

class FileUploadTask;
class QMimeData;
class QWidget;

class RepoDrop : public QObject
{
    Q_OBJECT
public:
    // view: parent of the questions and the upload's progress.
    explicit RepoDrop(QWidget *view);

    // One URL, a local regular file.
    static bool acceptsMimeData(const QMimeData *data);

    void dropFile(const ServerRepo &repo, const QString &localPath);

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
};
