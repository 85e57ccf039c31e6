#pragma once
// Paints the accounts tab's cards (avatar; name, e-mail, server and quota)
// and places each card's buttons (AccountCardButtons, the index widget of
// the details cell) under the texts. Line heights follow the font.
#include <QRect>
#include <QStyledItemDelegate>

class AccountsTab;

class AccountsViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Where each part of a card's details cell goes.
    struct CardLines {
        QRect name, email, server, status, buttons;
    };

    explicit AccountsViewDelegate(AccountsTab *tab);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    static CardLines cardLines(const QRect &cell, const QFont &font);
    // The height of a row: a card and the gap below it.
    static int rowHeight(const QFont &font);
    // The text of the server badge for a custom brand.
    static QString badgeText(const QString &customBrand);

private:
    void paintCard(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintAvatar(QPainter *painter, const QRect &card, const QModelIndex &index) const;
    void paintDetails(QPainter *painter, const QRect &cell, const QModelIndex &index) const;

    AccountsTab *mTab;
};
