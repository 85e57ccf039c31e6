#pragma once
// Paints the cells of the file table: list rows as rounded bands, tiles as
// cards, with thumbnails, lock and cache emblems, download progress in the
// Size column and the share badge and menu button of the last column. All it
// shows comes from the FileTableModel behind the view's proxy; colours come
// from the theme.
#include <QStyledItemDelegate>

class FileTableModel;

class FileTableViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The last column of the list: the menu button and a share badge.
    static constexpr int kMenuColumnWidth = 116;

    explicit FileTableViewDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // In the list, the width of what a cell shows (the date, size and
    // modifier columns are sized to it); tiles keep the model's size.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintListCell(QPainter *painter, const QStyleOptionViewItem &option, const FileTableModel *model,
                       const QModelIndex &source) const;
    void paintTile(QPainter *painter, const QStyleOptionViewItem &option, const FileTableModel *model,
                   const QModelIndex &source) const;
};

// The progress value a progress text stands for: "37%" is 37, "pending" 0.
int progressValue(const QString &progressText);
