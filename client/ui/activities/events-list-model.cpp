/*
 * Keeps the activity rows and tells event rows from the load-more row by item type. Pages come in
 * through addEvents(); the view and the delegate read them back through eventOf(), which gives
 * null for whatever is not an event row. The pointers it returns lead into the items, so they last
 * only as long as their rows.
 */
#include "client/ui/activities/events-list-model.h"

#include <algorithm>

EventItem::EventItem(const DrovEvent &event) : mEvent(event)
{
    setEditable(false);
}

EventsListModel::EventsListModel(QObject *parent) : QStandardItemModel(parent) {}

QModelIndex EventsListModel::addEvents(const std::vector<DrovEvent> &events, bool isLoadingMore, bool hasMore)
{
    if (!isLoadingMore)
        removeRows(0, rowCount());
    std::vector<DrovEvent> sorted = events;
    // Sorts this page alone, not the rows already listed. Events with equal times keep the order
    // they came in: times 5, 9, 9 become 9, 9, 5 with the two nines unswapped.
    std::stable_sort(sorted.begin(), sorted.end(),
              [](const DrovEvent &a, const DrovEvent &b) { return a.timestamp > b.timestamp; });
    // Taken before appending: with 25 rows present, the new page starts at row 25. A load-more row
    // still in the list is not removed when loading more, and would count among them.
    const int first = rowCount();
    for (const DrovEvent &event : sorted)
        appendRow(new EventItem(event));
    if (hasMore) {
        auto *loadMore = new QStandardItem;
        loadMore->setEditable(false);
        loadMore->setSelectable(false);
        appendRow(loadMore);
        mLoadMoreIndex = loadMore->index();
    }
    if (isLoadingMore && !sorted.empty())
        return index(first, 0);
    return QModelIndex();
}

const DrovEvent *EventsListModel::eventOf(const QModelIndex &index)
{
    const auto *model = qobject_cast<const EventsListModel *>(index.model());
    return model ? model->eventAt(index) : nullptr;
}

const DrovEvent *EventsListModel::eventAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    QStandardItem *item = itemFromIndex(index);
    // The type must be checked before the cast below, since the load-more row is a plain
    // QStandardItem with no event in it.
    if (!item || item->type() != QStandardItem::UserType)
        return nullptr;
    return &static_cast<EventItem *>(item)->event();
}

void EventsListModel::onAvatarUpdated(const QString &email, const QImage &)
{
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex at = index(row, 0);
        const DrovEvent *event = eventAt(at);
        // The scan ends at the first row without an event, which counts on the load-more row being
        // the last one.
        if (!event)
            break;
        if (event->author == email)
            emit dataChanged(at, at);
    }
}
