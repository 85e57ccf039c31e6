#pragma once
// The rounded cards that the list tabs draw their rows as, in the colours of
// the current theme (read at every paint, so a theme change shows at the
// next repaint).
#include <QColor>
#include <QRect>
#include <QString>

#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"

class QFont;
class QListView;
class QPainter;
class QStyleOptionViewItem;

// Selected or holding the focus.
bool isRowHighlighted(const QStyleOptionViewItem &option);

// Fills the row with the list's background and draws the card on it: the row
// less 10 px on the left, top and right, corners rounded by 12 px, in the
// highlight colour for a highlighted row. Returns the card's rectangle.
QRect paintRowCard(QPainter *painter, const QStyleOptionViewItem &option);

// Draws text, shortened with "..." to the box's width as measured in
// measureFont, in font and colour, aligned left and top; returns the
// rectangle the text takes.
QRect drawCardText(QPainter *painter, const QRect &box, const QString &text, const QFont &font,
                   const QFont &measureFont, const QColor &colour);

// A list of cards: no editing, no frame, smooth vertical scrolling, and no
// horizontal scrolling (the cards take the list's width).
void setUpCardList(QListView *view);
