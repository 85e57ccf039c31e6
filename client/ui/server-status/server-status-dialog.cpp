/*
 * Shows the servers in a list and keeps that list in step with the server status service. The
 * constructor builds the widgets, fills the list once and then connects the service's change
 * signal to the same refresh, so each later change rebuilds the rows from nothing. The pictures
 * come from a compiled-in resource that has to be registered before an icon path is used; both the
 * constructor and the static icon getter see to that.
 */
#include "client/ui/server-status/server-status-dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "client/services/server-status-service.h"
#include "client/widgets/frameless.h"
#include "client/widgets/title-widget.h"

// Outside any namespace, as the resource system requires.
static void registerServerStatusResources()
{
    Q_INIT_RESOURCE(server_status);
}

namespace {

constexpr int kTitleHeight = 56;

void initServerStatusResources()
{
    // The initializer of a function's static runs once, on the first call, so repeated calls
    // register nothing again. The comma expression gives the void registration a bool value to
    // store.
    static const bool done = (registerServerStatusResources(), true);
    (void)done;
}

} // namespace

ServerStatusDialog::ServerStatusDialog(QWidget *parent) : QDialog(parent)
{
    initServerStatusResources();
    setObjectName(QStringLiteral("ServerStatusDialog"));
    resize(320, 420);
    setStyleSheet(QStringLiteral("QPushButton { min-height: 36px; border-radius: 20px; padding: 0 24px; }"
                                 "QLabel#label { font-size: 14px; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new TitleWidget(this, false, false);
    title->setFixedHeight(kTitleHeight);
    layout->addWidget(title);

    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("container"));
    auto *content = new QVBoxLayout(container);
    content->setSpacing(16);
    content->setContentsMargins(32, 16, 32, 16);
    auto *label = new QLabel(tr("Server Connection Status"), container);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    content->addWidget(label);
    mList = new QListWidget(container);
    mList->setObjectName(QStringLiteral("mList"));
    mList->setAccessibleName(tr("Servers"));
    content->addWidget(mList);
    auto *buttons = new QHBoxLayout;
    mClose = new QPushButton(tr("Close"), container);
    buttons->addStretch();
    buttons->addWidget(mClose);
    buttons->addStretch();
    content->addLayout(buttons);
    layout->addWidget(container);
    // This button ends the dialog as accepted, while the title widget's close signal ends it as
    // rejected.
    connect(mClose, &QPushButton::clicked, this, &QDialog::accept);

    setWindowTitle(tr("Servers connection status"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Needs mList, created above. Filling it here means the dialog does not wait for the first
    // change signal to show its rows.
    refreshStatus();
    connect(ServerStatusService::instance(), &ServerStatusService::serverStatusChanged, this,
            &ServerStatusDialog::refreshStatus);
    applyRoundedWindowMask(this);
    connect(title, &TitleWidget::closeClicked, this, &QDialog::reject);
}

// Static, so it can run before any dialog exists; it therefore registers the resources itself.
QIcon ServerStatusDialog::connectedIcon()
{
    initServerStatusResources();
    return QIcon(QStringLiteral(":/images/sync/done.svg"));
}

void ServerStatusDialog::refreshStatus()
{
    mList->clear();
    QList<ServerStatus> statuses = ServerStatusService::instance()->statuses();
    // The service's table has no order of its own; hosts are listed by name.
    std::sort(statuses.begin(), statuses.end(), [](const ServerStatus &a, const ServerStatus &b) {
        // Two entries with the same host may come out in either order, and each keeps its own row.
        return a.url.host(QUrl::FullyDecoded) < b.url.host(QUrl::FullyDecoded);
    });
    for (const ServerStatus &status : statuses) {
        // Giving the list as parent appends the row and makes the list its owner.
        auto *row = new QListWidgetItem(status.url.host(QUrl::FullyDecoded), mList);
        // Tested first, so an unchecked server shows as "checking" whatever its connected flag
        // holds.
        if (!status.checked) {
            row->setIcon(QIcon(QStringLiteral(":/images/sync/checking.svg")));
            row->setToolTip(tr("checking"));
        } else if (status.connected) {
            row->setIcon(connectedIcon());
            row->setToolTip(tr("connected"));
        } else {
            row->setIcon(QIcon(QStringLiteral(":/images/remove-red.svg")));
            row->setToolTip(tr("disconnected"));
        }
    }
}
