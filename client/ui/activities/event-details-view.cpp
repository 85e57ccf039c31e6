/*
 * Lets the user open what a commit changed. A double click acts on the clicked row directly; the
 * menu goes through prepareMenu(), which stores the row in mTarget and sets the actions, and the
 * chosen action later reads mTarget again. Both ways end in RepoService with the event's library
 * id and the item's path.
 */
#include "client/ui/activities/event-details-view.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>

#include "client/services/repo-service.h"
#include "client/ui/activities/event-details-delegate.h"
#include "client/ui/activities/event-details-model.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/menu/menu-choice.h"

EventDetailsListView::EventDetailsListView(const DrovEvent &event, QWidget *parent)
    : QListView(parent), mEvent(event)
{
    // The view is passed as parent for a reason beyond ownership: the delegate takes the text
    // width from it.
    setItemDelegate(new EventDetailsFileItemDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // The rows lie on the window's background, and so does the room below
    // the last one: a list's own field colour showed there as a band.
    viewport()->setBackgroundRole(QPalette::Window);
    connect(this, &QAbstractItemView::doubleClicked, this, &EventDetailsListView::onItemDoubleClicked);
    mMenu = new DrovMenu(this);
    mOpen = mMenu->addAction(tr("&Open"));
    connect(mOpen, &QAction::triggered, this, &EventDetailsListView::onOpen);
    mOpenParent = mMenu->addAction(tr("Open &parent folder"));
    connect(mOpenParent, &QAction::triggered, this, &EventDetailsListView::onOpenInFileBrowser);
}

// Null when the view has no model, a model of another type, or when the index is invalid. The
// slots rely on this and do nothing then.
EventDetailsFileItem *EventDetailsListView::itemAt(const QModelIndex &index) const
{
    const auto *details = qobject_cast<const EventDetailsListModel *>(model());
    return details ? details->fileItem(index) : nullptr;
}

bool EventDetailsListView::prepareMenu(const QPoint &pos)
{
    const QModelIndex index = indexAt(pos);
    const EventDetailsFileItem *item = itemAt(index);
    // Also cleared on an empty spot, so that an action triggered afterwards cannot act on the row
    // of an earlier menu.
    mTarget = item ? index : QModelIndex();
    if (!item)
        return false;
    // A deleted file or folder cannot be opened itself, but the action for its parent folder stays
    // enabled.
    mOpen->setEnabled(item->exists());
    mOpenParent->setEnabled(true);
    return true;
}

void EventDetailsListView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!prepareMenu(event->pos()))
        return;
    // Opening may tell of a library gone: the action runs after the menu's
    // events.
    runMenuChoiceLater(mMenu, viewport()->mapToGlobal(event->pos()), this,
                       [](QAction *action) { action->trigger(); });
}

void EventDetailsListView::onItemDoubleClicked(const QModelIndex &index)
{
    const EventDetailsFileItem *item = itemAt(index);
    if (item && item->exists())
        RepoService::instance()->openLocalFile(mEvent.repoId, item->path());
}

// Looks the item up anew, as the action runs after the menu has closed: if the rows were replaced
// meanwhile, mTarget is invalid and nothing opens. There is no exists() check here as there is for
// a double click; the disabled action stands in for it.
void EventDetailsListView::onOpen()
{
    if (const EventDetailsFileItem *item = itemAt(mTarget))
        RepoService::instance()->openLocalFile(mEvent.repoId, item->path());
}

void EventDetailsListView::onOpenInFileBrowser()
{
    // Takes the path up to the last slash: for /docs/a.txt the folder opened is /docs.
    if (const EventDetailsFileItem *item = itemAt(mTarget))
        RepoService::instance()->openFolder(mEvent.repoId, QFileInfo(item->path()).path());
}
