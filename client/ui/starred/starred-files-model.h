#pragma once
// The starred files, folders and library roots of the current account,
// newest first.
#include <QStandardItem>
#include <QStandardItemModel>
#include <vector>

#include "client/api/activity-records.h"

class StarredFileItem : public QStandardItem
{
public:
    explicit StarredFileItem(const StarredItem &item);
    const StarredItem &starredItem() const { return mItem; }

private:
    StarredItem mItem;
};

class StarredFilesListModel : public QStandardItemModel
{
    Q_OBJECT
public:
    explicit StarredFilesListModel(QObject *parent = nullptr);

    void setFiles(const std::vector<StarredItem> &files);
    // The entry of the row, or null.
    const StarredItem *itemAt(const QModelIndex &index) const;
};
