/*
 * Draws each sync error as a card spread over three columns (texts, time, buttons) and turns
 * clicks on the drawn buttons into a signal. The buttons are not widgets: buttonsIn() computes
 * their rectangles from the cell, and painting, tool tips and clicks all use it, so they agree
 * only while they pass it the same cell, error id and expand flag. Mouse moves store the pointer's
 * position and repaint the view, and that repaint renews the tool tips.
 */
#include "client/ui/repos/sync-errors-delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "client/ui/repos/sync-errors-model.h"
#include "client/utils/display-texts.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/font-scale.h"
#include "client/utils/style/theme.h"
#include "client/utils/sync-error-texts.h"
#include "client/utils/text-metrics.h"

namespace {

constexpr int kArc = 14;
constexpr int kTextLeft = 24;

QPixmap picture(const char *path, int width, int height)
{
    return QIcon(QString::fromLatin1(path)).pixmap(width, height);
}

// The rectangle starts with no height; boundingRect() wraps the text at the width and grows
// downwards as needed, so only the height is of use.
int wrappedHeight(const QFontMetrics &metrics, int width, const QString &text, int flags)
{
    return metrics.boundingRect(QRect(0, 0, width, 0), flags, text).height();
}

// The shape of one cell of the card: the first and the last cell carry the
// card's rounded ends.
QPainterPath cardShape(const QRect &card, int column)
{
    const int x = card.x(), y = card.y(), w = card.width(), h = card.height();
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // The 36 px rounded piece and the plain one overlap by 14 px, the arc's radius, which covers
    // the rounded corners on the inner side. In a cell 100 px wide the first column rounds 0 to 36
    // and fills 22 to 100; the last column mirrors this. Winding fill keeps the overlap solid,
    // where the odd-even rule would leave a hole.
    if (column == 0) {
        path.addRoundedRect(QRect(x, y, 36, h), kArc, kArc);
        path.addRect(QRect(x + 22, y, w - 22, h));
    } else if (column == 2) {
        path.addRoundedRect(QRect(x + w - 36, y, 36, h), kArc, kArc);
        path.addRect(QRect(x, y, w - 22, h));
    } else {
        path.addRect(card);
    }
    return path.simplified();
}

} // namespace

SyncErrorsViewDelegate::SyncErrorsViewDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

bool SyncErrorsViewDelegate::hasWebAction(int errorId)
{
    switch (errorId) {
    case 0: case 1: case 2: case 6: case 7: case 8: case 9: case 11: case 31:
        return true;
    default:
        return false;
    }
}

// Takes the whole cell, with the gap below the card still in it, and centres the buttons on the
// card alone. A single optional button sits at x + 110; with both, web moves to 98 and, being 36
// px wide, ends just before expand at 136. A button that is not offered keeps an empty rectangle,
// which is not drawn and contains no point.
SyncErrorsViewDelegate::Buttons SyncErrorsViewDelegate::buttonsIn(const QRect &cell, int errorId,
                                                                  bool showExpand)
{
    const int x = cell.x(), y = cell.y();
    const int yc = (cell.height() - kCardGap - 24) / 2;
    Buttons buttons;
    buttons.remove = QRect(x + 14, y + yc + 2, 23, 26);
    buttons.openFolder = QRect(x + 52, y + yc, 36, 31);
    const bool web = hasWebAction(errorId);
    if (showExpand)
        buttons.expand = QRect(x + (web ? 136 : 110), y + yc + 10, 20, 20);
    if (web)
        buttons.web = QRect(x + (showExpand ? 98 : 110), y + yc, 36, 28);
    return buttons;
}

// The position must be in the same coordinates as the cell given to buttonsIn(). The rectangles do
// not overlap, so the order of the tests does not matter.
SyncErrorsViewDelegate::ButtonType SyncErrorsViewDelegate::buttonAt(const Buttons &buttons,
                                                                    const QPoint &pos)
{
    if (buttons.remove.contains(pos))
        return DeleteButton;
    if (buttons.openFolder.contains(pos))
        return OpenFolderButton;
    if (buttons.expand.contains(pos))
        return ExpandButton;
    if (buttons.web.contains(pos))
        return WebButton;
    return NoButton;
}

QFont SyncErrorsViewDelegate::cardFont(const QModelIndex &index)
{
    const QVariant answered = index.data(Qt::FontRole);
    // 14 px in the design, on the desktop's font.
    return designSizedFont(answered.isValid() ? answered.value<QFont>() : QApplication::font(), 14);
}

// Other errors get the button only when their text does not fit beside the left margin: a name
// column of 300 px leaves 276, so a text 280 px wide needs it. The path's length does not count.
// The width passed in must match the real first column, or a text could be cut without a button to
// expand it.
bool SyncErrorsViewDelegate::showsExpand(const QModelIndex &index, int nameColumnWidth)
{
    if (index.data(SyncErrorIdRole).toInt() == kMetadataSyncErrorId)
        return true;
    const QString text = index.siblingAtColumn(0).data(SyncErrorTextRole).toString();
    return textWidthInFont(text, cardFont(index)) > nameColumnWidth - kTextLeft;
}

void SyncErrorsViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    // The static casts further down rely on this check; an index from a proxy model would draw
    // nothing.
    if (!qobject_cast<const SyncErrorsTableModel *>(index.model()))
        return;
    painter->fillRect(option.rect, themeColor(SecondaryBackgroundColor));
    if (index.column() == 3)
        return;
    painter->save();
    paintCard(painter, option, index);
    painter->restore();
}

void SyncErrorsViewDelegate::paintCard(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    // The strip left free at the bottom keeps the background colour and separates the cards.
    const QRect card = option.rect.adjusted(0, 0, 0, -kCardGap);
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillPath(cardShape(card, index.column()),
                      themeColor(selected ? ZelvoLightColor : PrimaryBackgroundColor));
    painter->setFont(cardFont(index));
    if (index.column() == 0) {
        paintError(painter, card, index);
    } else if (index.column() == 1) {
        const auto *model = static_cast<const SyncErrorsTableModel *>(index.model());
        painter->setPen(themeColor(TextColor));
        painter->drawText(QRect(card.x() + 3, card.y(), card.width() - 24, card.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          relativeTimeTextAt(model->errorAt(index.row()).timestamp, false,
                                             QDateTime::currentMSecsSinceEpoch()));
    } else {
        paintActions(painter, card, index);
    }
}

void SyncErrorsViewDelegate::paintError(QPainter *painter, const QRect &card,
                                        const QModelIndex &index) const
{
    // The same width that showsExpand() tests against, so the error text is elided just when the
    // button is offered.
    const int x = card.x() + kTextLeft, y = card.y(), w = card.width() - kTextLeft;
    const QFont font = painter->font();
    const QFontMetrics metrics(font);
    const bool expanded = index.data(SyncErrorExpandedRole).toBool();
    QString error = index.data(SyncErrorTextRole).toString();
    QString path = index.data(SyncErrorPathRole).toString();
    const int wrap = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    // Collapsed lines have a fixed height of 20 px, which puts the path at y + 60. Expanded, the
    // path moves down with the wrapped error: a text 48 px high puts it at y + 88.
    int errorHeight = 20, pathHeight = 20;
    if (expanded) {
        errorHeight = wrappedHeight(metrics, w, error, wrap);
        pathHeight = wrappedHeight(metrics, w, path, wrap);
    } else {
        error = elideText(error, font, w);
        path = elideText(path, font, w);
    }
    const int flags = expanded ? wrap : Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    // The green of text (the brand's own is a fill that reads on no white).
    painter->setPen(themeColor(AccentTextColor));
    painter->drawText(QRect(x, y + 12, w, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->setPen(themeColor(DetailNotDisplayableColor));
    painter->drawText(QRect(x, y + 36, w, errorHeight), flags, error);
    QFont plain = font;
    plain.setBold(false);
    painter->setFont(plain);
    painter->setPen(themeColor(TextColor));
    painter->drawText(QRect(x, y + errorHeight + 40, w, pathHeight), flags, path);
    if (!expanded || index.data(SyncErrorIdRole).toInt() != kMetadataSyncErrorId)
        return;

    const QStringList help = metadataErrorHelpTexts();
    QFont bold = plain;
    bold.setBold(true);
    painter->setFont(bold);
    // Starts 15 px below the end of the path. The help list must not be empty: its first entry is
    // the bold heading, the others follow as paragraphs.
    QRect rect(x, y + errorHeight + pathHeight + 55, w,
               wrappedHeight(metrics, w, help.first(), Qt::TextWordWrap));
    painter->drawText(rect, wrap, help.first());
    painter->setFont(plain);
    // Each paragraph starts from the measured bottom of the one before, so wrapping in a narrow
    // column pushes the rest down without overlap.
    int top = rect.bottom() + 15;
    for (int i = 1; i < help.size(); i++) {
        rect = QRect(x, top, w, wrappedHeight(metrics, w, help.at(i), Qt::TextWordWrap));
        painter->drawText(rect, wrap, help.at(i));
        top = rect.bottom() + 5;
    }
}

void SyncErrorsViewDelegate::paintActions(QPainter *painter, const QRect &card,
                                          const QModelIndex &index) const
{
    // Setting the tool tip at the end changes the model, while an index only gives a const one.
    auto *model = const_cast<SyncErrorsTableModel *>(
        static_cast<const SyncErrorsTableModel *>(index.model()));
    const int errorId = index.data(SyncErrorIdRole).toInt();
    // Adds back the gap that paintCard() cut off, because editorEvent() passes the full cell;
    // without this the drawn buttons would sit higher than the areas that take the clicks.
    const Buttons buttons =
        buttonsIn(card.adjusted(0, 0, 0, kCardGap), errorId, showsExpand(index, model->nameColumnWidth()));
    painter->drawPixmap(buttons.remove.topLeft(), picture(":/images/svg/delete.svg", 23, 26));
    painter->drawPixmap(buttons.openFolder.topLeft(), picture(":/images/svg/open.svg", 36, 31));
    if (!buttons.expand.isEmpty()) {
        const bool expanded = index.data(SyncErrorExpandedRole).toBool();
        painter->drawPixmap(buttons.expand.topLeft(),
                            picture(expanded ? ":/images/gui/drop_selectrd.png"
                                             : ":/images/gui/drop_unselectrd.png",
                                    20, 20));
    }
    if (!buttons.web.isEmpty())
        painter->drawPixmap(buttons.web.topLeft(), picture(":/images/toolbar/icon-web.svg", 27, 27));

    // The row's tool tip names the button under the pointer.
    QString tip;
    // The pointer's position is shared by all rows, so a row it is not over finds no button and
    // has its tip emptied.
    switch (buttonAt(buttons, mouse_pos_)) {
    case DeleteButton: tip = tr("Delete error message"); break;
    case OpenFolderButton: tip = tr("Open local folder"); break;
    case ExpandButton: tip = tr("Expand details"); break;
    case WebButton: tip = tr("Open in browser"); break;
    case NoButton: break;
    }
    model->setToolTip(index.row(), tip);
}

bool SyncErrorsViewDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                         const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The view must be this delegate's parent to be repainted here, and without mouse tracking
    // moves arrive only while a button is held down.
    if (event->type() == QEvent::MouseMove) {
        mouse_pos_ = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (auto *view = qobject_cast<QAbstractItemView *>(parent()))
            view->viewport()->update();
    } else if (event->type() == QEvent::MouseButtonPress && index.column() == 2) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *errors = qobject_cast<SyncErrorsTableModel *>(model);
        if (mouse->button() == Qt::LeftButton && errors) {
            const Buttons buttons = buttonsIn(option.rect, index.data(SyncErrorIdRole).toInt(),
                                              showsExpand(index, errors->nameColumnWidth()));
            const ButtonType type = buttonAt(buttons, mouse->position().toPoint());
            if (type != NoButton) {
                // Only reports the click; acting on it is left to the receiver. Returning true
                // marks the press as handled, so the base class does not see it.
                emit tool_button_clicked(index, type);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
