#pragma once
// Draws one activity as a card: who, in which library, the operation badge
// of an activity record, the change text on one line and how long ago. The
// load-more row shows only its button.
#include <QStyledItemDelegate>

class EventItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kEventHeight = 120;
    static constexpr int kLoadMoreHeight = 85;

    explicit EventItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // How wide the name column is for a row of width rowWidth: the name's
    // own width, at most what the library name (up to 80 px) leaves.
    static int nameWidth(int rowWidth, int nickWidth, int libraryWidth);
};
