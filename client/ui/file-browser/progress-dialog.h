#pragma once
// The progress of one upload or download started from the cloud browser:
// a bar, the file's name and a cancel button; for uploads it asks whether
// to retry, skip or abort a file that failed. It closes itself when the
// task ends: accepted on success, rejected otherwise. It does not own the
// task.
#include <QPointer>
#include <QProgressDialog>
#include <functional>

#include "client/filebrowser/file-network-task.h"

class QLabel;
class QPushButton;
class RoundedProgressBar;

class FileBrowserProgressDialog : public QProgressDialog
{
    Q_OBJECT
public:
    enum ActionOnFailure {
        Retry = 0,
        Skip = 1,
        Abort = 2,
    };

    FileBrowserProgressDialog(FileNetworkTask *task, QWidget *parent = nullptr);

    // Tests answer the failure question without a box.
    void setFailureAnswerForTests(std::function<ActionOnFailure(const QString &msg, bool single_file)> answer)
    {
        mAnswer = std::move(answer);
    }

public slots:
    void cancel();
    void onProgressUpdate(qint64 processed_bytes, qint64 total_bytes);
    void onCurrentNameUpdate(QString current_name);
    void onTaskFinished(bool success);
    void initTaskInfo();
    void onOneFileUploadFailed(const QString &filename, bool single_file);
    ActionOnFailure retryOrSkipOrAbort(const QString &msg, bool single_file);

protected:
    // Our layout places the parts; QProgressDialog's own placement is off.
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void initWidgets();
    void applyTheme();

    QPointer<FileNetworkTask> mTask;
    QLabel *mLabel = nullptr;
    RoundedProgressBar *mBar = nullptr;
    QPushButton *mCancelButton = nullptr;
    bool mDone = false;
    FileNetworkTask::TaskType mType;
    bool mTaskCanceled = false;
    std::function<ActionOnFailure(const QString &, bool)> mAnswer;
};
