/*
 * Checks a dragged item and then carries out the drop, either as a copy into the library's local
 * folder or as an upload. dropFile() chooses between them from the record it is given and does
 * nothing but warn when that record is not current. The copy runs on a pool thread and reports
 * back through the GUI thread's event queue. The upload reports through its task's finished
 * signal, which can lead to a password question and a new attempt.
 */
#include "client/ui/repos/repo-drop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QWidget>

#include "client/api/account-manager.h"
#include "client/filebrowser/file-upload-task.h"
#include "client/services/repo-service.h"
#include "client/ui/file-browser/progress-dialog.h"
#include "client/ui/repos/local-file-copy.h"
#include "client/ui/repos/repo-password-dialog.h"
#include "client/utils/user-prompts.h"

RepoDrop::RepoDrop(QWidget *view, AccountManager *accounts, UserPrompts &prompts)
    : QObject(view), mView(view), mAccounts(accounts), mPrompts(prompts)
{
}

bool RepoDrop::acceptsMimeData(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return false;
    const QUrl url = data->urls().first();
    // The scheme is tested first, so the disk is only looked at for local URLs. isFile() turns
    // folders away but accepts a link to a file.
    return url.scheme() == QLatin1String("file") && QFileInfo(url.toLocalFile()).isFile();
}

void RepoDrop::dropFile(const ServerRepo &repo, const LocalRepo &local, bool known, const QString &localPath)
{
    // Has to come before the look at local: an invalid record means "not synced here" only if the
    // read behind it is current.
    if (!known) {
        // Not knowing whether it is synced here, neither copy nor upload.
        mPrompts.warning(tr("The sync service is not answering. Please try again."));
        return;
    }
    if (local.isValid()) {
        copyInto(local.worktree, localPath);
        return;
    }
    const Account account = mAccounts ? mAccounts->currentAccount() : Account();
    uploadFileStart(new FileUploadTask(account, repo.id, QStringLiteral("/"), localPath, QString(),
                                       QFileInfo(localPath).fileName(), true, true));
}

void RepoDrop::copyInto(const QString &worktree, const QString &localPath)
{
    const QString name = QFileInfo(localPath).fileName();
    const QString target = QDir(worktree).absoluteFilePath(name);
    // Compares the locations of the files, not their names. Dropping /lib/a.txt onto the library
    // in /lib is refused, while /lib/sub/a.txt is another file and leads to the overwrite question
    // if /lib/a.txt exists.
    if (QFileInfo(target) == QFileInfo(localPath)) {
        mPrompts.warning(tr("Unable to overwrite file \"%1\" with itself").arg(name));
        return;
    }
    // Asked before the pool thread starts, since dialogs may only be used on the GUI thread.
    if (QFileInfo::exists(target)
        && !mPrompts.yesOrNo(tr("Are you sure to overwrite the file \"%1\"").arg(name)))
        return;
    QPointer<RepoDrop> self(this);
    // Everything is captured by value because this method returns while the copy still runs. The
    // worker only passes self along and never dereferences it; the copy finishes even if the
    // handler is destroyed.
    QThreadPool::globalInstance()->start([self, localPath, target] {
        const QString error = copyFileReplacing(localPath, target);
        // Back on the GUI thread; the drop handler may be gone by then.
        QMetaObject::invokeMethod(qApp, [self, target, error] {
            if (!self)
                return;
            if (!error.isEmpty())
                self->copyFileFailed(error);
            emit self->copyFinished(target, error);
        }, Qt::QueuedConnection);
    });
}

void RepoDrop::copyFileFailed(const QString &error)
{
    mPrompts.warning(QObject::tr("copy failed") + QStringLiteral(": ") + error);
}

void RepoDrop::uploadFileStart(FileUploadTask *task)
{
    // Connected before start() at the end, so that even an immediate failure reaches the slot.
    // Retries come through here too and get a progress dialog of their own.
    connect(task, &FileNetworkTask::finished, this, &RepoDrop::uploadFileFinished);
    auto *dialog = new FileBrowserProgressDialog(task, mView);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // Placed after show(), when the dialog has its real size. move() takes screen coordinates for
    // a window, hence mapToGlobal(): with the centre at x 500 and a width of 400, the left edge
    // lands at 300.
    const QPoint centre = mView->mapToGlobal(mView->rect().center());
    dialog->move(centre.x() - dialog->width() / 2, centre.y() - dialog->height() / 2);
    dialog->raise();
    dialog->activateWindow();
    task->start();
}

void RepoDrop::uploadFileFinished(bool success)
{
    auto *task = qobject_cast<FileUploadTask *>(sender());
    // A cancelled upload ends silently, as the user stopped it.
    if (!task || success || task->error() == FileNetworkTask::TaskCanceled)
        return;
    // Looked up by the task's own id, since this handler does not remember which library a drop
    // was for.
    const ServerRepo repo = RepoService::instance()->getRepo(task->repoId());
    if (repo.encrypted && task->httpErrorCode() == 400) {
        // The server lacks the library's password: ask, then upload again.
        SetRepoPasswordDialog dialog(repo, task->account(), mPrompts, mView);
        // The new task is a copy of the failed one. If it fails in the same way, it ends up in
        // this slot again and the password is asked for once more; rejecting the dialog ends the
        // attempts without a further warning.
        if (dialog.exec() == QDialog::Accepted)
            uploadFileStart(new FileUploadTask(*task));
        return;
    }
    mPrompts.warning(tr("Failed to upload file: %1").arg(task->errorString()), mView);
}
