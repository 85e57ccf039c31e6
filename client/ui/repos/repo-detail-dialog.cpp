#include "client/ui/repos/repo-detail-dialog.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "client/daemon-link/rpc-client.h"
#include "client/utils/display-texts.h"
#include "client/widgets/frameless.h"
#include "client/widgets/title-widget.h"

namespace {

QLabel *plainLabel(const QString &text = QString())
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

RepoDetailDialog::RepoDetailDialog(const ServerRepo &repo, RpcSource rpc, QWidget *parent)
    : QDialog(parent), mRepo(repo), mRpc(std::move(rpc))
{
    setObjectName(QStringLiteral("RepoDetailDialog"));
    setWindowTitle(tr("Library \"%1\"").arg(repo.name));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(QStringLiteral("QPushButton { min-height: 40px; min-width: 120px; border-radius: 22px; }"));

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
    mStatus = new QLabel;
    mStatus->setWordWrap(true);
    mStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mForm->addRow(tr("Status:"), mStatus);
    mSyncInterval = plainLabel();
    mForm->addRow(tr("Sync Interval:"), mSyncInterval);

    LocalRepo local;
    DrovikRpcClient *daemon = mRpc ? mRpc() : nullptr;
    const bool synced = daemon && daemon->lookupRepo(repo.id, &local) > 0;
    mForm->setRowVisible(mLocalPath, synced);
    if (synced)
        mLocalPath->setText(QDir::toNativeSeparators(local.worktree));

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
    setMinimumHeight(layout->totalHeightForWidth(width));
    resize(width, qMax(400, minimumHeight()));
    updateRepoStatus();
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &RepoDetailDialog::updateRepoStatus);
    timer->start(kRefreshMsec);
    applyRoundedWindowMask(this);
}

void RepoDetailDialog::hideIntervalRow()
{
    mForm->setRowVisible(mSyncInterval, false);
}

void RepoDetailDialog::updateRepoStatus()
{
    LocalRepo local;
    DrovikRpcClient *rpc = mRpc ? mRpc() : nullptr;
    const int found = rpc ? rpc->lookupRepo(mRepo.id, &local) : -1;
    if (found < 0)
        return;  // The daemon does not answer: keep what is shown.
    if (found > 0) {
        if (local.syncState == LocalRepo::SYNC_STATE_ERROR) {
            mStatus->setTextFormat(Qt::RichText);
            mStatus->setText(QStringLiteral("<p style='color:red'>") + tr("Error: ")
                             + local.syncErrorStr.toHtmlEscaped() + QStringLiteral("</p>"));
        } else {
            QString text = local.syncStateStr;
            int rate = 0, percent = 0;
            if (local.syncState == LocalRepo::SYNC_STATE_ING
                && rpc->findTransferTask(mRepo.id, &rate, &percent) >= 0)
                text += QStringLiteral(", %1%, %2 kB/s").arg(percent).arg(rate / 1024);
            mStatus->setTextFormat(Qt::PlainText);
            mStatus->setText(text);
        }
        QString value;
        if (rpc->getRepoProperty(mRepo.id, QStringLiteral("sync-interval"), &value) >= 0) {
            const int seconds = value.toInt();
            if (seconds < 1)
                hideIntervalRow();
            else
                mSyncInterval->setText(tr("every %1 seconds").arg(seconds));
        }
        return;
    }
    QString text = tr("This library is not downloaded yet");
    QList<CloneTask> tasks;
    if (rpc->getCloneTasks(&tasks) >= 0) {
        for (const CloneTask &task : std::as_const(tasks)) {
            if (task.repoId != mRepo.id)
                continue;
            if (task.isInProgress())
                text = task.errorStr.isEmpty() ? task.stateStr : task.errorStr;
            break;
        }
    }
    mStatus->setTextFormat(Qt::PlainText);
    mStatus->setText(text);
    hideIntervalRow();
}
