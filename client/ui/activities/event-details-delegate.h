#pragma once
// Draws one row of a commit's details: the kind's mark and the path (or
// "old -> new") in the kind's colour, on a white row, or a light green one
// when selected.
#include <QStyledItemDelegate>

class EventDetailsFileItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit EventDetailsFileItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
