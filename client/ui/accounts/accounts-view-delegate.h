#pragma once
// Paints the accounts tab's cards (avatar, name, server badge, three tool
// buttons) and turns clicks on the tool buttons into actions.
#include <QPoint>
#include <QStyledItemDelegate>

class AccountsTab;

class AccountsViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum ToolButton { EditButton = 0, DeleteButton = 1, ToggleButton = 2 };

    explicit AccountsViewDelegate(AccountsTab *tab);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where tool button i (0 to 2) of a card in the cell rectangle sits.
    static QRect toolButtonRect(const QRect &cell, int button);
    // The text of the server badge for a custom brand.
    static QString badgeText(const QString &customBrand);

signals:
    void tool_button_clicked(const QModelIndex &index, int type);

private:
    void paintCard(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintAvatar(QPainter *painter, const QRect &card, const QModelIndex &index) const;
    void paintDetails(QPainter *painter, const QRect &card, const QModelIndex &index) const;

    AccountsTab *mTab;
    QPoint mMousePos;
    QPoint mGlobalMousePos;
};
