/*
 * Draws each account row as one rounded card although the table paints it cell by cell. paint()
 * fills the cell's share of the card, then adds the avatar in column 0 or the texts in column 1;
 * column 2 only extends the card and column 3 is bare background. cardLines() is the single source
 * of the vertical layout: the texts, the button position and the row height all come from it, so a
 * change there moves them together. Colours are looked up at each paint and so follow the theme.
 */
#include "client/ui/accounts/accounts-view-delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTableView>

#include "client/ui/accounts/accounts-tab.h"
#include "client/ui/accounts/accounts-table-model.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/font-scale.h"
#include "client/utils/style/theme.h"

namespace {

constexpr int kCardGap = 15;
constexpr int kRadius = 14;
constexpr int kPadding = 12;
constexpr int kButtonRow = 28;

QColor role(ColorRole r)
{
    // White stands in when there is no colour manager.
    ColorManager *colors = themeColorManager();
    return colors ? QColor(colors->getColor(r)) : QColor(Qt::white);
}

QFont cardNameFont(const QFont &font)
{
    return designSizedFont(font, 18, font);
}

QFont cardLineFont(const QFont &font)
{
    return designSizedFont(font, 13, font);
}

void drawCardLine(QPainter *painter, const QRect &rect, const QString &text)
{
    // Measures with the painter's current font, so the caller has to set the font before this
    // call.
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
}

} // namespace

AccountsViewDelegate::AccountsViewDelegate(AccountsTab *tab) : QStyledItemDelegate(tab), mTab(tab) {}

AccountsViewDelegate::CardLines AccountsViewDelegate::cardLines(const QRect &cell, const QFont &font)
{
    // Only the cell's top, left and width count, not its height, which lets rowHeight() pass a
    // height of 0. QRect::bottom() is top + height - 1, so adding 5 leaves a gap of 4 pixels. With
    // a name height of 24 and a line height of 18 in a cell at top 0, the name starts at 12, the
    // e-mail at 40, the server at 58, the status at 76 and the buttons at 100.
    const int nameHeight = QFontMetrics(cardNameFont(font)).height();
    const int lineHeight = QFontMetrics(cardLineFont(font)).height() + 2;
    const int left = cell.left() + 8;
    const int width = cell.width() - 16;
    CardLines lines;
    lines.name = QRect(left, cell.top() + kPadding, width, nameHeight);
    lines.email = QRect(left, lines.name.bottom() + 5, width, lineHeight);
    lines.server = lines.email.translated(0, lineHeight);
    lines.status = lines.server.translated(0, lineHeight);
    lines.buttons = QRect(left - 4, lines.status.bottom() + 7, width, kButtonRow);
    return lines;
}

int AccountsViewDelegate::rowHeight(const QFont &font)
{
    const CardLines lines = cardLines(QRect(0, 0, 100, 0), font);
    // The + 1 turns the last pixel row into a height. In the example of cardLines() the buttons
    // end at 127, so the row is 127 + 1 + 12 + 15 = 155 high.
    return lines.buttons.bottom() + 1 + kPadding + kCardGap;
}

QString AccountsViewDelegate::badgeText(const QString &customBrand)
{
    // Takes the text in the brackets after the brand word. Without a match, as with empty
    // brackets, the brand is returned whole; an empty brand stays empty and paintDetails then adds
    // no badge.
    static const QRegularExpression brand(QStringLiteral("\\bzelvora\\s*\\(([^)]+)\\)"));
    const QRegularExpressionMatch match = brand.match(customBrand);
    return match.hasMatch() ? match.captured(1) : customBrand;
}

void AccountsViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    if (!mTab || !mTab->model())
        return;
    if (index.column() == 3) {
        painter->fillRect(option.rect, role(SecondaryBackgroundColor));
        return;
    }
    paintCard(painter, option, index);
    QRect card = option.rect;
    card.setHeight(card.height() - kCardGap);
    if (index.column() == 0)
        paintAvatar(painter, card, index);
    else if (index.column() == 1)
        paintDetails(painter, option.rect, index);
}

void AccountsViewDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &) const
{
    // Uses the same layout as paintDetails, which keeps the buttons clear of the painted texts.
    editor->setGeometry(cardLines(option.rect, option.font).buttons);
}

void AccountsViewDelegate::paintCard(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    painter->save();
    painter->fillRect(option.rect, role(SecondaryBackgroundColor));
    QRect r = option.rect;
    r.setHeight(r.height() - kCardGap);
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The rounded and the plain rectangle overlap; the default odd-even rule would leave the
    // overlap unpainted.
    shape.setFillRule(Qt::WindingFill);
    if (index.column() == 0) {
        // The plain rectangle starts at 22, which is 36 less the radius of 14, and so covers the
        // rounded right corners. Only the card's left corners stay round; column 2 mirrors this
        // for the right side.
        shape.addRoundedRect(QRect(r.x(), r.y(), 36, r.height()), kRadius, kRadius);
        shape.addRect(QRect(r.x() + 22, r.y(), r.width() - 22, r.height()));
    } else if (index.column() == 2) {
        shape.addRoundedRect(QRect(r.x() + r.width() - 36, r.y(), 36, r.height()), kRadius, kRadius);
        shape.addRect(QRect(r.x(), r.y(), r.width() - 22, r.height()));
    } else {
        shape.addRect(r);
    }
    painter->fillPath(shape, role(PrimaryBackgroundColor));
    const bool selected = option.state & QStyle::State_Selected;
    QTableView *view = mTab->tableView();
    // The first row has the outline even when it isn't selected; only a selected row is filled
    // with the light colour too.
    if ((selected || index.row() == 0) && view) {
        if (selected)
            painter->fillPath(shape, role(ZelvoLightColor));
        QRect outline;
        // Every cell computes the outline of the whole card from columns 0 to 2 and draws it
        // clipped to its own rectangle, so the pieces join without seams. The 16 taken off the
        // bottom is the gap of 15 plus 1 pixel of inset; it has to follow kCardGap.
        for (int column = 0; column < 3; column++)
            outline = outline.united(view->visualRect(index.sibling(index.row(), column)));
        outline.adjust(1, 1, -1, -16);
        painter->setPen(QPen(role(ZelvoColor), 1));
        painter->setBrush(Qt::NoBrush);
        painter->setClipRect(option.rect);
        painter->drawRoundedRect(outline, kRadius, kRadius);
    }
    painter->restore();
}

void AccountsViewDelegate::paintAvatar(QPainter *painter, const QRect &card, const QModelIndex &index) const
{
    const QPixmap avatar = index.data(AccountsTableModel::AccountAvatarRole).value<QPixmap>();
    // Leaves 20 pixels on both sides of the 50 pixel picture in a column 90 wide. In a card 140
    // high it starts 45 from the top.
    const QPoint p = card.topLeft() + QPoint(20, (card.height() - 50) / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(p, QSizeF(50, 50)));
    painter->setClipPath(circle);
    painter->drawPixmap(p, avatar.scaled(50, 50, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    // The ring's pen is 2 wide and centred on the circle's edge, so the clip would cut off its
    // outer half.
    painter->setClipping(false);
    painter->setPen(QPen(role(SecondaryForegroundColor), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QPointF(p) + QPointF(25, 25), 25, 25);
    painter->restore();
}

void AccountsViewDelegate::paintDetails(QPainter *painter, const QRect &cell, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The tab's font is also the one changeEvent computes the row height from; another font here
    // could make the texts outgrow the row.
    const QFont font = mTab ? mTab->font() : QFont();
    const CardLines lines = cardLines(cell, font);
    painter->setFont(cardNameFont(font));
    painter->setPen(role(PrimaryForegroundColor));
    drawCardLine(painter, lines.name, index.data(AccountsTableModel::AccountNameRole).toString());
    painter->setFont(cardLineFont(font));
    const QString email = index.data(AccountsTableModel::AccountEmailRole).toString();
    drawCardLine(painter, lines.email, email);
    // Without an e-mail of its own the lines below move up into its place.
    const QRect serverLine = email.isEmpty() ? lines.email : lines.server;
    // Only the texts move up. The buttons keep their place, as cardLines() doesn't know whether
    // there is an e-mail, and so all cards are equally high.
    const QRect statusLine = email.isEmpty() ? lines.server : lines.status;
    QString server = index.data(AccountsTableModel::AccountServerRole).toString();
    const QString badge = badgeText(index.data(AccountsTableModel::AccountBrandRole).toString());
    if (!badge.isEmpty())
        server += QStringLiteral(" \u00b7 ") + badge;
    painter->setPen(role(SecondaryForegroundColor));
    drawCardLine(painter, serverLine, server);
    drawCardLine(painter, statusLine, index.data(AccountsTableModel::AccountStatusRole).toString());
    painter->restore();
}
