/*
 * Shows the progress of a task in a QProgressDialog whose label, bar, button and layout are
 * replaced by its own. The task's signals drive it: progress and name updates change bar and
 * label, a retry sets both back, and the end of the task closes the dialog. Canceling runs the
 * other way, from the dialog to the task or the transfer manager. The task is held in a QPointer
 * and the slots that use it test it first, since it may be gone before the dialog.
 */
#include "client/ui/file-browser/progress-dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/filebrowser/file-upload-task.h"
#include "client/filebrowser/transfer-manager.h"
#include "client/ui/file-browser/ask-for.h"
#include "client/ui/file-browser/rounded-progress-bar.h"
#include "client/utils/brand.h"
#include "client/utils/modal-exec.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/widgets/frameless.h"

namespace {

// The progress bar counts in int, so this is the largest maximum it can take; bigger totals are
// scaled down to it.
constexpr qint64 kIntMax = 2147483647;

// Light colours when the applet has not handed its colour manager over.
QString themed(const QString &sheet)
{
    const ColorManager *colors = themeColorManager();
    if (colors)
        return colors->applyColors(sheet);
    QString out = sheet;
    // The names in angle brackets have to match the ones used in applyTheme(); one without a
    // replacement here would stay in the sheet as it is.
    out.replace(QStringLiteral("<PrimaryBackgroundColor>"), QStringLiteral("#FFFFFF"));
    out.replace(QStringLiteral("<SecondaryBackgroundColor>"), QStringLiteral("#F1F3F4"));
    out.replace(QStringLiteral("<TextColor>"), QStringLiteral("#000000"));
    out.replace(QStringLiteral("<BorderColor>"), QStringLiteral("#D3D4D5"));
    return out;
}

// One on each side of the cancel button: both stretch alike, which keeps the button centred.
QWidget *expandingSpacer(QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return widget;
}

} // namespace

FileBrowserProgressDialog::FileBrowserProgressDialog(FileNetworkTask *task, QWidget *parent)
    : QProgressDialog(parent), mTask(task), mType(task->type())
{
    initWidgets();
    initTaskInfo();
    connect(task, &FileNetworkTask::progressUpdate, this, &FileBrowserProgressDialog::onProgressUpdate);
    connect(task, &FileNetworkTask::nameUpdate, this, &FileBrowserProgressDialog::onCurrentNameUpdate);
    connect(task, &FileNetworkTask::finished, this, &FileBrowserProgressDialog::onTaskFinished);
    connect(task, &FileNetworkTask::retried, this, &FileBrowserProgressDialog::initTaskInfo);
    // Closing the window emits canceled() just as a click on the button does, so both end in
    // cancel().
    connect(this, &QProgressDialog::canceled, this, &FileBrowserProgressDialog::cancel);
    if (auto *upload = qobject_cast<FileUploadTask *>(task))
        connect(upload, &FileUploadTask::oneFileFailed, this, &FileBrowserProgressDialog::onOneFileUploadFailed);
    if (ColorManager *colors = themeColorManager())
        connect(colors, &ColorManager::themeChanged, this, &FileBrowserProgressDialog::applyTheme);
}

void FileBrowserProgressDialog::initWidgets()
{
    setObjectName(QStringLiteral("FileBrowserProgressDialog"));
    setModal(false);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // QProgressDialog would show itself after a while on its own.
    setMinimumDuration(INT_MAX);
    // With these on, QProgressDialog would reset and hide itself once the value reached the
    // maximum. Closing is left to onTaskFinished().
    setAutoClose(false);
    setAutoReset(false);

    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(35, 20, 35, 30);
    layout->setSpacing(0);

    mLabel = new QLabel(this);
    mLabel->setObjectName(QStringLiteral("progressLabel"));
    mLabel->setAlignment(Qt::AlignCenter);
    mLabel->setTextFormat(Qt::RichText);
    auto *labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(0, 0, 0, 40);
    labelRow->addWidget(mLabel);
    layout->addLayout(labelRow);

    mBar = new RoundedProgressBar(this);
    mBar->setObjectName(QStringLiteral("progressBar"));
    mBar->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mBar->setFormat(QStringLiteral("%p%      "));
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 0, 30);
    barRow->addWidget(mBar);
    layout->addLayout(barRow);

    mCancelButton = new QPushButton(tr("Cancel"), this);
    mCancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(expandingSpacer(this));
    buttonRow->addWidget(mCancelButton);
    buttonRow->addWidget(expandingSpacer(this));
    layout->addLayout(buttonRow);

    // QProgressDialog lays out its own parts; ours replace them.
    setLabel(mLabel);
    // The dialog takes ownership of the three widgets, and its setLabelText(), setRange() and
    // setValue() act on them from here on.
    setBar(mBar);
    setCancelButton(mCancelButton);
    // setLayout() does nothing while the widget still has a layout, so an existing one has to go
    // first; deleting null does no harm.
    delete QDialog::layout();
    setLayout(layout);
    applyTheme();
    resize(450, 210);
    applyRoundedWindowMask(this);
}

// Calls QDialog's handler and passes over QProgressDialog's, which would move label, bar and
// button away from where the box layout put them.
void FileBrowserProgressDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
}

// QProgressDialog also places its parts again on a style change, which each applyTheme() causes,
// so its handler is left out here too.
void FileBrowserProgressDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
}

void FileBrowserProgressDialog::applyTheme()
{
    // Heights and radii belong together: the button is at least 30 + 2 * 2 = 34 px high with its
    // border, and 17 px is half of that, which makes its ends half circles.
    setStyleSheet(themed(QStringLiteral(
        "QProgressDialog { background: <PrimaryBackgroundColor>; }"
        "QLabel#progressLabel { color: <TextColor>; font-size: 14px; }"
        "QProgressBar { border: none; border-radius: 6px; background: <SecondaryBackgroundColor>; "
        "color: <TextColor>; min-height: 14px; max-height: 14px; }"
        "QProgressBar::chunk { border-radius: 6px; background: #42D75F; }"
        "QPushButton#cancelButton { min-width: 110px; min-height: 30px; color: <TextColor>; "
        "background: <PrimaryBackgroundColor>; border: 2px solid #42D75F; border-radius: 17px; }")));
}

// Runs once from the constructor and again for each retried signal; clearing mDone lets cancel()
// work for the new attempt.
void FileBrowserProgressDialog::initTaskInfo()
{
    mDone = false;
    if (!mTask || mTask->canceled())
        return;
    const bool upload = mType == FileNetworkTask::Upload;
    const QString title = upload ? tr("Upload") : tr("Download");
    const QString label = upload ? tr("<span style=\"color: #42D75F\">Uploading</span> %1")
                                 : tr("<span style=\"color: #42D75F\">Downloading</span> %1");
    setWindowTitle(title);
    setLabelText(label.arg(QFileInfo(mTask->localFilePath()).fileName().toHtmlEscaped()));
    // A range of 0 to 0 makes the bar show a busy state until the first progress update sets a
    // real maximum.
    setRange(0, 0);
    setValue(0);
}

void FileBrowserProgressDialog::onCurrentNameUpdate(QString current_name)
{
    setLabelText(tr("<span style=\"color: #42D75F\">Uploading</span> %1").arg(current_name.toHtmlEscaped()));
}

void FileBrowserProgressDialog::onProgressUpdate(qint64 processed_bytes, qint64 total_bytes)
{
    if (!mTask || mTask->canceled())
        return;
    qint64 total = total_bytes;
    // The total stays above the bytes done, so the bar is not full before finished() arrives, and
    // an unknown total of 0 still gives a valid range: 0 of 0 becomes 0 of 1, and 500 of 500
    // becomes 500 of 501, shown as 99 %.
    if (total <= processed_bytes)
        total = processed_bytes + 1;
    if (total <= kIntMax) {
        if (maximum() != total)
            setMaximum(int(total));
        setValue(int(processed_bytes));
    } else {
        if (maximum() != kIntMax)
            setMaximum(int(kIntMax));
        // Computed in double, since the product would overflow a qint64 past about 4 GiB. With 4
        // of 8 GiB done the value is 1073741823, half of kIntMax.
        setValue(int(double(processed_bytes) * double(kIntMax) / double(total)));
    }
}

void FileBrowserProgressDialog::onTaskFinished(bool success)
{
    // Set before the dialog closes, so that a canceled() emitted on the way finds the task done
    // and cancel() leaves it alone.
    mDone = true;
    if (!mTask || mTask->canceled())
        return;
    mCancelButton->hide();
    if (success)
        accept();
    else
        reject();
}

void FileBrowserProgressDialog::cancel()
{
    if (mDone || !mTask || mTask->canceled())
        return;
    // An upload is canceled directly; a download goes through the transfer manager, which is given
    // library, path and local file instead of the task.
    if (mType == FileNetworkTask::Upload)
        mTask->cancel();
    else
        TransferManager::instance()->cancelDownload(mTask->repoId(), mTask->path(), mTask->localFilePath());
    reject();
}

void FileBrowserProgressDialog::onOneFileUploadFailed(const QString &filename, bool single_file)
{
    auto *upload = qobject_cast<FileUploadTask *>(mTask.data());
    if (!upload || upload->canceled())
        return;
    const auto action = askFor(this, [&] {
        return retryOrSkipOrAbort(tr("Failed to upload file \"%1\", do you want to retry?").arg(filename), single_file);
    });
    // The window, and this with it, may have closed meanwhile, the task ended.
    upload = qobject_cast<FileUploadTask *>(mTask.data());
    if (!action || !upload)
        return;
    switch (*action) {
    case Retry: upload->continueWithFailedFile(true); break;
    case Skip: upload->continueWithFailedFile(false); break;
    case Abort: cancel(); break;
    }
}

FileBrowserProgressDialog::ActionOnFailure FileBrowserProgressDialog::retryOrSkipOrAbort(const QString &msg,
                                                                                        bool single_file)
{
    if (mAnswer)
        return mAnswer(msg, single_file);
    auto *box = new QMessageBox(QMessageBox::Question, brandName(), msg, QMessageBox::NoButton, this);
    QPushButton *retry = box->addButton(tr("Retry"), QMessageBox::YesRole);
    // With a single file there is nothing to go on with after a skip, so only Retry and Abort are
    // offered.
    QPushButton *skip = single_file ? nullptr : box->addButton(tr("Skip"), QMessageBox::NoRole);
    box->addButton(tr("Abort"), QMessageBox::RejectRole);
    box->setDefaultButton(retry);
    // Closing the box without Retry or Skip counts as Abort, and so does an empty result of
    // execOwned().
    return execOwned(box, [&](QMessageBox &shown, int) {
               if (shown.clickedButton() == retry)
                   return Retry;
               if (skip && shown.clickedButton() == skip)
                   return Skip;
               return Abort;
           }).value_or(Abort);
}
