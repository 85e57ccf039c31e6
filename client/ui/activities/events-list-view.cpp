#include "client/ui/activities/events-list-view.h"

#include <QEvent>

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/ui/activities/event-details-dialog.h"
#include "client/ui/activities/event-item-delegate.h"
#include "client/ui/activities/events-list-model.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/tabs/card-painter.h"
#include "client/ui/tabs/tab-pages.h"

EventsListView::EventsListView(QWidget *parent) : QListView(parent)
{
    setItemDelegate(new EventItemDelegate(this));
    setUpCardList(this);
    connect(this, &QAbstractItemView::doubleClicked, this, &EventsListView::onItemDoubleClicked);
}

bool EventsListView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip && event->type() != QEvent::WhatsThis)
        return QListView::viewportEvent(event);
    const QModelIndex index = indexUnderCursor(this);
    if (const DrovEvent *row = EventsListModel::eventOf(index))
        showRowToolTip(this, index, row->desc);
    return true;
}

void EventsListView::onItemDoubleClicked(const QModelIndex &index)
{
    const DrovEvent *event = EventsListModel::eventOf(index);
    if (!event || !event->isDetailsDisplayable())
        return;
    AccountManager *accounts = gApplet ? gApplet->accountManager() : nullptr;
    if (!accounts || !accounts->currentAccount().isPro())
        return;
    openDetails(*event);
}

EventDetailsDialog *EventsListView::openDetails(const DrovEvent &event)
{
    auto *dialog = new EventDetailsDialog(event, gApplet ? gApplet->mainWindow() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}
