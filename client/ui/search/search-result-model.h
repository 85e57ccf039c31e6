#pragma once
// The hits of a search, in the order they arrived, always followed by one
// blank placeholder row (the place of the "load more" button when the server
// has more). Each hit row carries its FileSearchResult under Qt::UserRole.
#include <QAbstractListModel>
#include <QList>
#include <vector>

#include "client/api/requests-search.h"

class QListWidgetItem;

class SearchResultListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int kPlaceholderType = 999;

    explicit SearchResultListModel(QObject *parent = nullptr);
    ~SearchResultListModel() override;

    // One row item of a hit: its name, its icon and the record.
    static QListWidgetItem *makeItem(const FileSearchResult &result);

    // Takes the items. Unless isLoadingMore, they replace the list; else
    // they are appended (before a new placeholder). Returns the first new row
    // when appended after earlier rows, else an invalid index.
    QModelIndex setItems(const QList<QListWidgetItem *> &items, bool isLoadingMore, bool hasMore);
    void clear();
    // The placeholder row while the server has more, else invalid.
    QModelIndex loadMoreIndex() const;
    QListWidgetItem *itemAt(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void appendItems(const QList<QListWidgetItem *> &items);

    QList<QListWidgetItem *> mItems;
    int mLoadMoreRow = -1;
};
