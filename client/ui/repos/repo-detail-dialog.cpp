#include "client/ui/repos/repo-detail-dialog.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "client/daemon-link/rpc-client.h"
#include "client/services/daemon-query.h"
#include "client/utils/display-texts.h"
#include "client/utils/style/theme.h"
#include "client/widgets/frameless.h"
#include "client/widgets/title-widget.h"

namespace {

// A sync error in the theme's error colour, as the other windows show one.
const char kSheet[] = "QPushButton { min-height: 40px; min-width: 120px; border-radius: 22px; }\n"
                      "QLabel#repoStatus[syncError=\"true\"] { color: <DetailNotDisplayableColor>; }";

QLabel *plainLabel(const QString &text = QString())
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The library's clone task, on the reading thread.
bool findCloneTask(DrovikRpcClient *rpc, const QString &repoId, CloneTask *found)
{
    QList<CloneTask> tasks;
    if (rpc->getCloneTasks(&tasks) < 0)
        return false;
    for (const CloneTask &task : std::as_const(tasks)) {
        if (task.repoId == repoId) {
            *found = task;
            return true;
        }
    }
    return false;
}

} // namespace

RepoDetailDialog::Read RepoDetailDialog::daemonRead()
{
    return [](const QString &repoId) {
        RepoDetailReading reading;
        DrovikRpcClient *rpc = DaemonQuery::readingClient();
        const int found = rpc ? rpc->lookupRepo(repoId, &reading.local) : -1;
        if (found < 0) {
            DaemonQuery::dropReadingClient();
            return reading;
        }
        reading.answered = true;
        reading.synced = found > 0;
        if (reading.synced) {
            if (reading.local.syncState == LocalRepo::SYNC_STATE_ING)
                reading.transferRead = rpc->findTransferTask(repoId, &reading.rate, &reading.percent) >= 0;
            QString value;
            reading.intervalRead = rpc->getRepoProperty(repoId, QStringLiteral("sync-interval"), &value) >= 0;
            reading.intervalSeconds = value.toInt();
            return reading;
        }
        reading.taskFound = findCloneTask(rpc, repoId, &reading.task);
        return reading;
    };
}

RepoDetailDialog::RepoDetailDialog(const ServerRepo &repo, const LocalRepo &local, Read read, QWidget *parent)
    : QDialog(parent), mRepo(repo), mRead(std::move(read)), mQuery(new DaemonQuery(this))
{
    setObjectName(QStringLiteral("RepoDetailDialog"));
    setWindowTitle(tr("Library \"%1\"").arg(repo.name));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    followTheme(this, [this] { setStyleSheet(themedStyleSheet(QLatin1String(kSheet))); });

    auto *title = new TitleWidget(this, false, false);
    title->setFixedHeight(56);
    connect(title, &TitleWidget::closeClicked, this, &QDialog::reject);

    auto *icon = new QLabel;
    icon->setPixmap(repo.getPixmap(48));
    icon->setMinimumWidth(64);
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    mForm = new QFormLayout;
    mForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    mForm->setVerticalSpacing(3);
    // A name on two lines keeps its caption at its first line.
    mForm->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    QLabel *name = plainLabel(repo.name);
    name->setWordWrap(true);
    mForm->addRow(tr("Name:"), name);
    mForm->addRow(tr("Owner:"), plainLabel(QStringLiteral("%1 (%2)").arg(repo.ownerName, repo.owner)));
    mForm->addItem(new QSpacerItem(20, 10));
    mForm->addRow(tr("Last Modified:"), plainLabel(relativeTimeText(repo.mtime)));
    mForm->addRow(tr("Size:"), plainLabel(readableFileSize(repo.size)));
    mForm->addItem(new QSpacerItem(20, 10));
    mLocalPath = plainLabel();
    mLocalPath->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    mForm->addRow(tr("Local Path:"), mLocalPath);
    mStatus = plainLabel();
    mStatus->setObjectName(QStringLiteral("repoStatus"));
    mStatus->setWordWrap(true);
    mStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mForm->addRow(tr("Status:"), mStatus);
    mSyncInterval = plainLabel();
    mForm->addRow(tr("Sync Interval:"), mSyncInterval);
    // Until the daemon's first answer: the values are on their way, not empty.
    for (QLabel *pending : {mStatus, mSyncInterval})
        pending->setText(tr("Checking\u2026"));

    showLocalPath(local);

    auto *frameLayout = new QHBoxLayout;
    frameLayout->setSpacing(16);
    frameLayout->setContentsMargins(16, 16, 16, 16);
    frameLayout->addWidget(icon);
    frameLayout->addLayout(mForm);
    auto *close = new QPushButton(tr("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 32, 0, 0);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addStretch();
    auto *container = new QVBoxLayout;
    container->setSpacing(0);
    container->setContentsMargins(32, 16, 32, 16);
    container->addLayout(frameLayout);
    container->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    layout->addLayout(container);

    // A wrapped name needs more height at the width the dialog gets than its
    // size hint counts: without it the rows below would be squeezed onto it.
    const int width = qMax(400, sizeHint().width());
    resize(width, 400);
    fitHeight();
    updateRepoStatus();
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &RepoDetailDialog::updateRepoStatus);
    timer->start(kRefreshMsec);
}

void RepoDetailDialog::hideIntervalRow()
{
    mForm->setRowVisible(mSyncInterval, false);
}

bool RepoDetailDialog::isReading() const
{
    return mQuery->isReading();
}

void RepoDetailDialog::showLocalPath(const LocalRepo &local)
{
    mForm->setRowVisible(mLocalPath, local.isValid());
    if (local.isValid())
        mLocalPath->setText(QDir::toNativeSeparators(local.worktree));
}

void RepoDetailDialog::updateRepoStatus()
{
    if (!mRead)
        return;
    mQuery->ask([read = mRead, id = mRepo.id] { return read(id); },
                [this](const RepoDetailReading &reading) { showReading(reading); });
}

void RepoDetailDialog::showReading(const RepoDetailReading &reading)
{
    if (!reading.answered)
        return; // The daemon does not answer: keep what is shown.
    showLocalPath(reading.synced ? reading.local : LocalRepo());
    if (reading.synced) {
        showSyncedStatus(reading);
        return;
    }
    QString text = tr("This library is not downloaded yet");
    if (reading.taskFound && reading.task.isInProgress())
        text = reading.task.errorStr.isEmpty() ? reading.task.stateStr : reading.task.errorStr;
    showStatus(text, false);
    hideIntervalRow();
}

void RepoDetailDialog::fitHeight()
{
    // Each nested layout keeps the heights of the texts it had.
    for (QLayout *nested : layout()->findChildren<QLayout *>())
        nested->invalidate();
    setMinimumHeight(layout()->totalHeightForWidth(width()));
    if (height() < minimumHeight())
        resize(width(), minimumHeight());
}

void RepoDetailDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The mask keeps the size it was made for: the dialog also grows when it
    // is laid out at its first show and for a long status.
    applyRoundedWindowMask(this);
}

void RepoDetailDialog::showStatus(const QString &text, bool error)
{
    if (text != mStatus->text()) {
        mStatus->setText(text);
        // A status on more lines than the last one (a long error) needs the
        // room: the dialog grows rather than squeeze the rows together.
        fitHeight();
    }
    if (mStatus->property("syncError").toBool() == error)
        return;
    mStatus->setProperty("syncError", error);
    // A dynamic property is read by the style only at a polish.
    mStatus->style()->unpolish(mStatus);
    mStatus->style()->polish(mStatus);
}

void RepoDetailDialog::showSyncedStatus(const RepoDetailReading &reading)
{
    const LocalRepo &local = reading.local;
    if (local.syncState == LocalRepo::SYNC_STATE_ERROR) {
        showStatus(tr("Error: ") + local.syncErrorStr, true);
    } else {
        QString text = local.syncStateStr;
        if (reading.transferRead)
            text += QStringLiteral(", %1%, %2 kB/s").arg(reading.percent).arg(reading.rate / 1024);
        showStatus(text, false);
    }
    if (!reading.intervalRead)
        return;
    if (reading.intervalSeconds < 1)
        hideIntervalRow();
    else
        mSyncInterval->setText(tr("every %1 seconds").arg(reading.intervalSeconds));
}
