#pragma once
// Whether a window's content fits the room it is given, read from its laid
// out widgets: no horizontal scroll bar, no shown widget reaching past the
// right or (outside a scroll area) the bottom edge of the widget that holds
// it (the part beyond is cut off), no
// single-line text wider than its label and no wrapped text taller than
// its label. A window passes this at the smallest size it allows and at
// the size it opens with.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <initializer_list>

namespace layout_fit {

// The rows of a fit test: each window at the size it opens with and at the
// smallest it allows, in the light and the dark theme. Columns: `column`
// (the window's name), "smallest" and "theme".
inline void addFitRows(const char *column, std::initializer_list<const char *> windows)
{
    QTest::addColumn<QString>(column);
    QTest::addColumn<bool>("smallest");
    QTest::addColumn<int>("theme");
    for (const char *window : windows)
        for (const bool smallest : {false, true})
            for (int theme = 0; theme < 2; ++theme)
                QTest::addRow("%s, %s, %s", window, smallest ? "smallest" : "default size",
                              theme ? "dark" : "light")
                    << QString(window) << smallest << theme;
}

inline QString nameOf(const QWidget *widget)
{
    const QString name = widget->objectName();
    return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name;
}

inline bool shownIn(const QWidget *widget, const QWidget *window)
{
    return widget->isVisibleTo(window) && widget->width() > 0 && widget->height() > 0;
}

// Item views, scroll bars and the like lay out their own parts; what they
// hold is theirs to scroll, so only their frame is looked at.
inline bool insideOwnScroller(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(up) || qobject_cast<const QScrollBar *>(up))
            return true;
    return false;
}

inline QString labelProblem(const QLabel *label)
{
    if (label->text().isEmpty() || label->hasScaledContents())
        return QString();
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + 1)
            return QStringLiteral("label %1 \"%2\" needs %3 px of height, has %4")
                .arg(nameOf(label), label->text()).arg(needed).arg(label->height());
        return QString();
    }
    // A name cut short (its whole text in the tool tip, as the windows
    // keep it) where the whole would fit.
    const QString shown = label->text();
    const QString whole = label->toolTip();
    if ((shown.endsWith(QLatin1String("...")) || shown.endsWith(QChar(0x2026))) && !whole.isEmpty() &&
        QFontMetrics(label->font()).horizontalAdvance(whole) <= label->contentsRect().width())
        return QStringLiteral("label %1 shows \"%2\" though \"%3\" fits its %4 px")
            .arg(nameOf(label), shown, whole).arg(label->contentsRect().width());
    // The size hint holds the widest line of plain or rich text, with the
    // label's margins.
    const int needed = label->sizeHint().width();
    if (needed > label->width() + 1)
        return QStringLiteral("label %1 \"%2\" needs %3 px, has %4")
            .arg(nameOf(label), label->text()).arg(needed).arg(label->width());
    return QString();
}

// What does not fit, one line each; empty when all does.
inline QStringList problems(QWidget *window)
{
    // Layouts settle one parent per round of events.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    QStringList found;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!shownIn(widget, window) || widget->isWindow() || insideOwnScroller(widget, window))
            continue;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(widget);
            area && area->horizontalScrollBar()->isVisibleTo(window))
            found << QStringLiteral("%1 scrolls sideways (%2 px more than its %3 px)")
                         .arg(nameOf(area))
                         .arg(area->horizontalScrollBar()->maximum())
                         .arg(area->viewport()->width());
        const QWidget *holder = widget->parentWidget();
        if (holder && (widget->geometry().right() >= holder->width() + 1 || widget->x() < -1))
            found << QStringLiteral("%1 spans x %2..%3 of its holder %4, %5 px wide")
                         .arg(nameOf(widget))
                         .arg(widget->x())
                         .arg(widget->geometry().right())
                         .arg(nameOf(holder))
                         .arg(holder->width());
        // Below the bottom edge only a scroll area's content may reach: it
        // scrolls there.
        if (holder && !qobject_cast<QAbstractScrollArea *>(holder->parentWidget()) &&
            widget->geometry().bottom() >= holder->height() + 1)
            found << QStringLiteral("%1 spans y %2..%3 of its holder %4, %5 px high")
                         .arg(nameOf(widget))
                         .arg(widget->y())
                         .arg(widget->geometry().bottom())
                         .arg(nameOf(holder))
                         .arg(holder->height());
        if (auto *label = qobject_cast<QLabel *>(widget))
            if (const QString problem = labelProblem(label); !problem.isEmpty())
                found << problem;
    }
    return found;
}

// Push buttons that a layout sets side by side (a page's Back and Next)
// and that differ in height.
inline QStringList unevenButtonRows(QWidget *window)
{
    QStringList found;
    for (QBoxLayout *row : window->findChildren<QBoxLayout *>()) {
        if (row->direction() != QBoxLayout::LeftToRight && row->direction() != QBoxLayout::RightToLeft)
            continue;
        QList<QPushButton *> buttons;
        for (int i = 0; i < row->count(); ++i)
            if (auto *button = qobject_cast<QPushButton *>(row->itemAt(i)->widget());
                button && shownIn(button, window) && !button->text().isEmpty())
                buttons << button;
        for (QPushButton *button : buttons)
            if (button->height() != buttons.first()->height())
                found << QStringLiteral("%1 is %2 px high, %3 beside it %4")
                             .arg(nameOf(button))
                             .arg(button->height())
                             .arg(nameOf(buttons.first()))
                             .arg(buttons.first()->height());
    }
    return found;
}

} // namespace layout_fit
