#pragma once
// An accessibility walk over a window, as a keyboard or screen-reader user
// meets it: every visible button has a name, and the Tab key reaches every
// control (no control is skipped and none traps the focus).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSet>
#include <QTabBar>
#include <QTest>

namespace a11y_walk {

inline QString describe(const QWidget *widget)
{
    QString path = QStringLiteral("%1#%2").arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
    if (const QWidget *parent = widget->parentWidget())
        path += QStringLiteral(" in %1#%2").arg(QLatin1String(parent->metaObject()->className()), parent->objectName());
    return path;
}

inline QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// What a user operates; scroll bars, headers and a tab bar's own scroll
// arrows come with their views.
inline bool isControl(QWidget *widget)
{
    if (qobject_cast<QHeaderView *>(widget) || qobject_cast<QTabBar *>(widget->parentWidget()))
        return false;
    return qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget) ||
           qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QComboBox *>(widget) ||
           qobject_cast<QTabBar *>(widget);
}

inline QList<QWidget *> visibleControls(QWidget *root)
{
    QList<QWidget *> controls;
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (widget->isVisible() && widget->isEnabled() && isControl(widget))
            controls << widget;
    return controls;
}

// The visible controls without an accessible name (buttons, fields, views).
inline QStringList unnamedControls(QWidget *root)
{
    QStringList unnamed;
    for (QWidget *control : visibleControls(root))
        if (accessibleName(control).isEmpty())
            unnamed << describe(control);
    return unnamed;
}

// Presses Tab from the window's first focus until the focus comes round,
// and answers the visible controls it never reached.
inline QStringList unreachedControls(QWidget *window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return {QStringLiteral("the window never became active")};
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window) {
        for (QWidget *next = window->nextInFocusChain(); next != window; next = next->nextInFocusChain()) {
            if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
                next->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    QSet<QWidget *> reached;
    const QList<QWidget *> controls = visibleControls(window);
    for (int press = 0; press < 4 * controls.size() + 8; press++) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            break;
        reached.insert(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QStringList unreached;
    for (QWidget *control : controls)
        if (!reached.contains(control))
            unreached << describe(control);
    return unreached;
}

} // namespace a11y_walk
