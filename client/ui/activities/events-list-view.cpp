/*
 * Connects the activity cards to their tool tips and details windows. Both start from an index,
 * turn it into an event through EventsListModel::eventOf() and do nothing more for a row without
 * one. The services are kept by reference and read at the time of the click, so they must outlive
 * the view.
 */
#include "client/ui/activities/events-list-view.h"

#include <QEvent>

#include "client/api/account-manager.h"
#include "client/ui/activities/event-details-dialog.h"
#include "client/ui/activities/event-item-delegate.h"
#include "client/ui/activities/events-list-model.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/tabs/card-painter.h"
#include "client/ui/tabs/tab-pages.h"
#include "client/ui/window-services.h"

EventsListView::EventsListView(const WindowServices &services, QWidget *parent)
    : QListView(parent), mServices(services)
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
    // The event counts as handled even when no tip was shown, so the base class does not add one
    // of its own.
    return true;
}

void EventsListView::onItemDoubleClicked(const QModelIndex &index)
{
    const DrovEvent *event = EventsListModel::eventOf(index);
    // Both conditions must hold: the event has details to show, and the current account, read at
    // this moment, is a pro one.
    if (!event || !event->isDetailsDisplayable())
        return;
    AccountManager *accounts = mServices.accounts;
    if (!accounts || !accounts->currentAccount().isPro())
        return;
    openDetails(*event, accounts->currentAccount(), mServices.iconFont, mServices.window());
}

// The dialog starts its request in its constructor and deletes itself when closed, so a caller
// must not hold on to the returned pointer unguarded. It copies the event, which may therefore
// vanish from the list while the window is open. Each call makes another window.
EventDetailsDialog *EventsListView::openDetails(const DrovEvent &event, const Account &account,
                                                const IconFont *marks, QWidget *parent)
{
    auto *dialog = new EventDetailsDialog(event, account, marks, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}
