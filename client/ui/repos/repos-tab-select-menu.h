#pragma once
// The drop-down of the libraries tab's show button: a "Sort by" header
// that folds the four sort choices, and the category switches. It paints
// every row itself (the panel's height split evenly among the visible
// entries) and decides the entry under the pointer from the same rows, so
// the entry fired is the one painted under it. Releasing over the header
// keeps the menu open.
#include <QProxyStyle>
#include <QVector>

#include "client/ui/menu/drov-menu.h"

class ReposTabSelectMenu : public DrovMenu
{
public:
    // Shown by every tab's menu; written by the tab's menu handler.
    static bool sortMenuExpanded;
    static int currentSortMode;  // a RepoFilterProxyModel sort mode, 0..3

    class ReposTabSelectProxyStyle : public QProxyStyle
    {
    public:
        QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                               const QWidget *widget) const override;
    };

    struct Row {
        QRect rect;
        QAction *action;
        int position;  // among all entries, shown or not
    };

    ReposTabSelectMenu();

    // The painted rows of the visible entries, top to bottom.
    QVector<Row> rows() const;
    QAction *entryAt(const QPoint &pos) const;
    // The header's text: "Sort by" and the chosen sort field.
    QString headerText() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void paintRow(QPainter &painter, const Row &row, bool dark, bool hot) const;
};
