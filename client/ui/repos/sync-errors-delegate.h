#pragma once
// Paints a file sync error as one card over three cells (library and error,
// time, action buttons) and turns presses on the buttons into actions. The
// button rectangles come from one place, so a button is pressed exactly
// where it is drawn.
#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>

class SyncErrorsViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum ButtonType { NoButton = -1, DeleteButton = 0, OpenFolderButton, WebButton, ExpandButton };
    static constexpr int kCardGap = 15;  // background below every card

    struct Buttons {
        QRect remove;
        QRect openFolder;
        QRect expand;  // empty when not drawn
        QRect web;     // empty for errors without a web page
    };

    explicit SyncErrorsViewDelegate(QObject *parent = nullptr);

    // Errors whose file or library can be opened in the web interface.
    static bool hasWebAction(int errorId);
    // The buttons of an action cell; showExpand: the expand button is drawn.
    static Buttons buttonsIn(const QRect &cell, int errorId, bool showExpand);
    static ButtonType buttonAt(const Buttons &buttons, const QPoint &pos);
    // The font of the cards: the model's font for the index (the application's
    // when it gives none) at the 14 px of the design.
    static QFont cardFont(const QModelIndex &index);
    // Whether the card of an error offers the expand button.
    static bool showsExpand(const QModelIndex &index, int nameColumnWidth);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void tool_button_clicked(const QModelIndex &index, int type);

private:
    void paintCard(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintError(QPainter *painter, const QRect &card, const QModelIndex &index) const;
    void paintActions(QPainter *painter, const QRect &card, const QModelIndex &index) const;

    QPoint mouse_pos_;
};

