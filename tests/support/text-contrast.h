#pragma once
// Whether the texts of a window can be read, measured on its picture. For
// every shown widget that draws text the check takes the area where the
// text is drawn, its background (the area's most common colour) and its
// ink (the pixels that stand out most from it), and compares the two by
// their relative luminance. White text on a white list measures 1.0, black
// on white 21. Icons beside a text are left out of its area, so that a
// clear icon does not vouch for an invisible name.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace text_contrast {

// The lowest ratio of a text to its background that reads without effort
// at the client's sizes: 3:1, the minimum for large text and for controls
// in the usual accessibility guidance.
constexpr double kReadable = 3.0;

inline double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

inline double ratio(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The window's picture as it appears on screen: what its mask cuts away
// (a balloon's corners) is transparent, and left out of every measure.
inline QImage windowPicture(QWidget *window)
{
    QImage picture = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion mask = window->mask();
    if (mask.isEmpty())
        return picture;
    const qreal scale = picture.devicePixelRatio();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (!mask.contains(QPoint(int(x / scale), int(y / scale))))
                picture.setPixel(x, y, 0);
    return picture;
}

// The drawn pixels of an area of the picture.
inline std::vector<QRgb> pixels(const QImage &image, const QRegion &area)
{
    std::vector<QRgb> found;
    for (const QRect &rect : area & image.rect())
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    found.push_back(image.pixel(x, y));
    return found;
}

inline QRgb mostCommon(const std::vector<QRgb> &colours)
{
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int bestCount = 0;
    for (QRgb colour : colours)
        if (const int count = ++counts[colour]; count > bestCount) {
            best = colour;
            bestCount = count;
        }
    return best;
}

// The most common colour of the area.
inline QRgb background(const QImage &image, const QRegion &area)
{
    return mostCommon(pixels(image, area));
}

// The contrast of the area's ink with its background: the contrast that
// `inkPixels` of its pixels reach at least, so that the strokes of a text
// count and a stray frame pixel does not. 1.0 when no such pixels stand out.
inline double inkContrast(const QImage &image, const QRegion &area, int inkPixels = 5, QRgb *paper = nullptr)
{
    const std::vector<QRgb> colours = pixels(image, area);
    const QRgb back = mostCommon(colours);
    if (paper)
        *paper = back;
    std::vector<double> contrasts;
    contrasts.reserve(colours.size());
    for (QRgb colour : colours)
        contrasts.push_back(ratio(colour, back));
    const size_t ink = size_t(qMax(1, inkPixels));
    if (contrasts.size() < ink)
        return 1.0;
    std::nth_element(contrasts.begin(), contrasts.begin() + (ink - 1), contrasts.end(), std::greater<double>());
    return contrasts[ink - 1];
}

// One text a widget draws and the area, in the widget's coordinates, where
// it is drawn.
struct DrawnText {
    QString text;
    QRegion area;
};

// The ink a text leaves at full strength: a couple of pixels a letter, and
// never fewer than five.
inline int inkOf(const QString &text)
{
    int letters = 0;
    for (QChar c : text)
        letters += c.isSpace() ? 0 : 1;
    return qMax(5, 2 * letters);
}

inline QRect textBox(const QWidget *widget, const QRect &room, int alignment, const QString &text)
{
    return widget->style()->itemTextRect(widget->fontMetrics(), room, alignment, true, text) & room;
}

// The room left to a text once an icon of `iconWidth` took the left side.
inline QRect besideIcon(const QRect &room, int iconWidth)
{
    return iconWidth > 0 ? room.adjusted(iconWidth + 4, 0, 0, 0) : room;
}

inline QList<DrawnText> labelTexts(const QLabel *label)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return {};
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    // Rich text lays itself out: the whole label is its area.
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich)
        return {{QTextDocumentFragment::fromHtml(label->text()).toPlainText(), room}};
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    return {{label->text(), textBox(label, room, flags, label->text())}};
}

inline QList<DrawnText> pushButtonTexts(const QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    if (room.isEmpty())
        room = button->rect();
    // A style sheet may align the text anywhere in the button: the whole of
    // it, but for the icon on its left or before the centred text.
    QRegion area(room);
    if (!button->icon().isNull()) {
        const int iconWidth = button->iconSize().width() + 4;
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        const int centredLeft = room.center().x() - (iconWidth + textWidth) / 2;
        area -= QRect(room.left(), room.top(), iconWidth, room.height());
        area -= QRect(centredLeft, room.top(), iconWidth, room.height());
    }
    return {{button->text(), area}};
}

inline QList<DrawnText> buttonTexts(const QAbstractButton *button)
{
    if (button->text().isEmpty())
        return {};
    if (const auto *push = qobject_cast<const QPushButton *>(button))
        return pushButtonTexts(push);
    const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width();
    if (const auto *tool = qobject_cast<const QToolButton *>(button)) {
        const QRect room = button->rect().adjusted(2, 2, -2, -2);
        switch (tool->toolButtonStyle()) {
        case Qt::ToolButtonIconOnly:
            return {};
        case Qt::ToolButtonTextUnderIcon:
            return {{button->text(), iconWidth ? room.adjusted(0, button->iconSize().height() + 4, 0, 0) : room}};
        default:
            return {{button->text(), besideIcon(room, iconWidth)}};
        }
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QStyle::SubElement element =
        qobject_cast<const QRadioButton *>(button) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
    const QRect room = besideIcon(button->style()->subElementRect(element, &option, button), iconWidth);
    return {{button->text(), textBox(button, room, Qt::AlignLeft | Qt::AlignVCenter, button->text())}};
}

inline QList<DrawnText> lineEditTexts(const QLineEdit *edit)
{
    if (edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal)
        return {};
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    room = room.marginsRemoved(edit->textMargins());
    return {{edit->text(), textBox(edit, room, int(edit->alignment()), edit->text())}};
}

inline QList<DrawnText> comboTexts(const QComboBox *combo)
{
    // An editable box shows its text in its line edit.
    if (combo->isEditable() || combo->currentText().isEmpty())
        return {};
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.currentText = combo->currentText();
    option.currentIcon = combo->itemIcon(combo->currentIndex());
    option.iconSize = combo->iconSize();
    // The whole field but its icon: a style may place the text anywhere in it.
    const QRect room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    return {{combo->currentText(), besideIcon(room, option.currentIcon.isNull() ? 0 : option.iconSize.width())}};
}

// Qt's own views and delegates lay an item out as the style says; the
// client's own draw their own layout, which their own tests know.
inline bool laidOutByQt(const QObject *object)
{
    return object && object->metaObject()->className()[0] == 'Q';
}

// The names in view of an item view's first level, in the view's
// coordinates.
inline QList<DrawnText> viewTexts(const QAbstractItemView *view)
{
    QList<DrawnText> texts;
    const QAbstractItemModel *model = view->model();
    if (!model || !laidOutByQt(view) || !laidOutByQt(view->itemDelegate()))
        return texts;
    const QWidget *viewport = view->viewport();
    const QPoint offset = viewport->mapTo(view, QPoint(0, 0));
    const int iconSide = view->iconSize().isValid()
                             ? view->iconSize().width()
                             : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root) && texts.size() < 40; ++row)
        for (int column = 0; column < model->columnCount(root); ++column) {
            const QModelIndex index = model->index(row, column, root);
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect cell = view->visualRect(index) & viewport->rect();
            if (text.isEmpty() || cell.height() < view->fontMetrics().height())
                continue;
            const bool icon = !index.data(Qt::DecorationRole).isNull();
            const QVariant align = index.data(Qt::TextAlignmentRole);
            const int alignment = align.isValid() ? align.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
            const QRect room = besideIcon(cell.adjusted(2, 0, -2, 0), icon ? iconSide + 4 : 0);
            texts.append({text, textBox(view, room, alignment, text).translated(offset)});
        }
    return texts;
}

inline QList<DrawnText> headerTexts(const QHeaderView *header)
{
    QList<DrawnText> texts;
    const QAbstractItemModel *model = header->model();
    if (!model || !laidOutByQt(header) || header->orientation() != Qt::Horizontal)
        return texts;
    const QPoint offset = header->viewport()->mapTo(header, QPoint(0, 0));
    for (int section = 0; section < header->count(); ++section) {
        const QString text = model->headerData(section, Qt::Horizontal).toString();
        if (text.isEmpty() || header->isSectionHidden(section))
            continue;
        // The sort indicator takes the right end.
        const QRect room(header->sectionViewportPosition(section) + 4, 0, header->sectionSize(section) - 24,
                         header->height());
        texts.append({text, textBox(header, room & header->viewport()->rect(), int(header->defaultAlignment()), text)
                                .translated(offset)});
    }
    return texts;
}

inline QList<DrawnText> drawnTexts(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return labelTexts(label);
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return buttonTexts(button);
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return lineEditTexts(edit);
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return comboTexts(combo);
    if (const auto *header = qobject_cast<const QHeaderView *>(widget))
        return headerTexts(header);
    if (const auto *view = qobject_cast<const QAbstractItemView *>(widget))
        return viewTexts(view);
    return {};
}

inline QString describe(const QWidget *widget, const QString &text)
{
    const QString name = widget->objectName().isEmpty() ? QString() : QLatin1Char('#') + widget->objectName();
    return QStringLiteral("%1%2 \"%3\"").arg(QLatin1String(widget->metaObject()->className()), name,
                                            text.simplified().left(40));
}

// The texts of `window` (as drawn in `picture`, its windowPicture) whose
// contrast is below `minimum`, each with its ratio. Hidden widgets and the
// parts of widgets out of view are left out.
inline QStringList unreadableTexts(QWidget *window, const QImage &picture, double minimum = kReadable)
{
    QStringList found;
    const qreal scale = picture.devicePixelRatio();
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (widget != window && !widget->isVisibleTo(window))
            continue;
        const QRegion shown = widget->visibleRegion();
        for (const DrawnText &drawn : drawnTexts(widget)) {
            QRegion onPicture;
            for (const QRect &rect : drawn.area & shown)
                onPicture += QRectF(QPointF(widget->mapTo(window, rect.topLeft())) * scale,
                                    QSizeF(rect.size()) * scale).toRect();
            if (onPicture.boundingRect().width() < 2 || onPicture.boundingRect().height() < 2)
                continue;
            const double contrast = inkContrast(picture, onPicture, inkOf(drawn.text));
            if (contrast < minimum)
                found << QStringLiteral("%1: %2").arg(describe(widget, drawn.text)).arg(contrast, 0, 'f', 2);
        }
    }
    return found;
}

// The same for a shown window, on its own picture.
inline QStringList unreadableTexts(QWidget *window)
{
    return unreadableTexts(window, windowPicture(window));
}

} // namespace text_contrast
