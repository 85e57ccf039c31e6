#pragma once
// Draws one starred entry as a card: its icon (library, folder or the file's
// type), its name and, below, its size (older servers only) and how long
// ago it changed.
#include <QStyledItemDelegate>

#include "client/api/activity-records.h"

class StarredFileItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit StarredFileItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The resource of the entry's icon.
    static QString iconPath(const StarredItem &item);
    // The line under the name.
    static QString detailText(const StarredItem &item);
};
