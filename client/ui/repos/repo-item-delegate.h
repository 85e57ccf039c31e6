#pragma once
// Paints the rows of the library tree: category rows as thin spacers,
// library rows as cards (icon, name, status line, date, share badge, menu
// button, a border that shows the sync state) and turns clicks on the menu
// button and on a shown error into signals. What a row shows comes from
// repo-row-state.h; painting makes no daemon calls.
#include <QMap>
#include <QStyledItemDelegate>

#include "client/ui/repos/repo-item.h"

class RepoTreeView;
class QStandardItem;

class SettingsManager;

class RepoItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowWidth = 290;
    // At the desktop's usual font; a larger one makes rows taller.
    static constexpr int kRowHeight = 80;
    static constexpr int kCategoryHeight = 10;

    // settings: the global auto sync and worktree checks; without them auto
    // sync counts as on.
    explicit RepoItemDelegate(SettingsManager *settings, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    void showRepoItemToolTip(const RepoItem *item, const QPoint &globalPos, QWidget *viewport,
                             const QRect &rect) const;
    QString repoItemToolTip(const RepoItem *item) const;

    // Hot zones of a row whose rectangle is rowRect, its texts sized from
    // font (the view's).
    static QRect menuButtonZone(const QRect &rowRect);
    static QRect errorZone(const QRect &rowRect, const QFont &font);

signals:
    void tool_button_clicked(RepoItem *item, const QPoint &pos);
    // The row's shown error was clicked.
    void error_description_clicked(RepoItem *item);

private:
    QStandardItem *itemOf(const QModelIndex &index) const;
    RepoTreeView *view() const;
    bool actionsEnabled() const;
    int syncErrorOf(const RepoItem *item) const;
    QString stateIconName(const RepoItem *item, int errorId) const;
    void paintCategory(QPainter *painter, const QStyleOptionViewItem &option) const;
    void paintRepo(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                   const RepoItem *item) const;
    void paintBorder(QPainter *painter, const QRect &card, bool syncing, const QString &iconName,
                     int step) const;

    SettingsManager *mSettings;
    QPoint mMousePos;
    mutable QMap<QString, QString> mIconNames;
};
