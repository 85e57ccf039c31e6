#pragma once
// The rows of the activities list: one row per event, in the order the
// pages arrived (each page newest first), optionally followed by one
// load-more row that carries the "load more" button.
#include <QImage>
#include <QPersistentModelIndex>
#include <QStandardItem>
#include <QStandardItemModel>
#include <vector>

#include "client/api/activity-records.h"

class EventItem : public QStandardItem
{
public:
    explicit EventItem(const DrovEvent &event);
    // Event rows are UserType; the load-more row is a plain item.
    int type() const override { return QStandardItem::UserType; }
    const DrovEvent &event() const { return mEvent; }

private:
    DrovEvent mEvent;
};

class EventsListModel : public QStandardItemModel
{
    Q_OBJECT
public:
    explicit EventsListModel(QObject *parent = nullptr);

    // Appends a page (or, unless isLoadingMore, replaces the list by it),
    // newest first, and a load-more row when hasMore. Returns the first new
    // row of a further page, to bring into view; else an invalid index.
    QModelIndex addEvents(const std::vector<DrovEvent> &events, bool isLoadingMore, bool hasMore);
    // The latest load-more row; invalid once removed or when there is none.
    QModelIndex loadMoreIndex() const { return mLoadMoreIndex; }
    // The event of the row, or null for the load-more row.
    const DrovEvent *eventAt(const QModelIndex &index) const;
    // The same for an index of any model: null unless it is one of ours.
    static const DrovEvent *eventOf(const QModelIndex &index);

public slots:
    // Repaints the rows of that author.
    void onAvatarUpdated(const QString &email, const QImage &img);

private:
    QPersistentModelIndex mLoadMoreIndex;
};
