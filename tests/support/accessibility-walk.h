#pragma once
// An accessibility walk over a window, as a keyboard or screen-reader user
// meets it: every visible button has a name, the Tab key reaches every
// control (no control is skipped and none traps the focus), and a button
// with the focus looks different from one without it.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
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
// arrows come with their views, and the field inside a spin box or a combo
// box is that box.
inline bool isControl(QWidget *widget)
{
    QWidget *parent = widget->parentWidget();
    if (qobject_cast<QHeaderView *>(widget) || qobject_cast<QTabBar *>(parent) ||
        qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent))
        return false;
    return qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget) ||
           qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QComboBox *>(widget) ||
           qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QTabBar *>(widget);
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

// The buttons Tab stops at once, on the checked one: an exclusive group,
// inside which the arrow keys move.
inline QList<QAbstractButton *> tabGroupOf(QAbstractButton *button)
{
    if (QButtonGroup *group = button->group(); group && group->exclusive())
        return group->buttons();
    QList<QAbstractButton *> siblings;
    if (button->autoExclusive() && button->parentWidget())
        for (QAbstractButton *sibling : button->parentWidget()->findChildren<QAbstractButton *>(
                 Qt::FindDirectChildrenOnly))
            if (sibling->autoExclusive())
                siblings << sibling;
    return siblings.isEmpty() ? QList<QAbstractButton *>{button} : siblings;
}

inline bool wasReached(QWidget *control, const QSet<QWidget *> &reached)
{
    auto *button = qobject_cast<QAbstractButton *>(control);
    if (!button)
        return reached.contains(control);
    for (QAbstractButton *member : tabGroupOf(button))
        if (reached.contains(member))
            return true;
    return false;
}

// Presses Tab from the window's first focus until the focus comes round,
// and answers the visible controls it never reached.
inline QStringList unreachedControls(QWidget *window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return {QStringLiteral("the window never became active")};
    // The offscreen platform leaves a window shown again without an active
    // window of the application.
    if (QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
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
        if (!wasReached(control, reached))
            unreached << describe(control);
    return unreached;
}

// The buttons whose picture is the same with and without the focus.
inline QStringList focusNotShown(QWidget *window)
{
    QStringList hidden;
    for (QWidget *control : visibleControls(window)) {
        auto *button = qobject_cast<QAbstractButton *>(control);
        if (!button || !(button->focusPolicy() & Qt::TabFocus))
            continue;
        button->setFocus(Qt::TabFocusReason);
        QTest::qWait(20);
        const QImage focused = button->grab().toImage();
        button->clearFocus();
        QTest::qWait(20);
        if (focused == button->grab().toImage())
            hidden << describe(button);
    }
    return hidden;
}

// The whole walk over a shown window; name says which in a failure.
inline void walk(QWidget *window, const QString &name)
{
    if (!window->isVisible())
        window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QStringList unnamed = unnamedControls(window);
    QVERIFY2(unnamed.isEmpty(), qPrintable(name + ": no name: " + unnamed.join(", ")));
    const QStringList unreached = unreachedControls(window);
    QVERIFY2(unreached.isEmpty(), qPrintable(name + ": Tab never reaches: " + unreached.join(", ")));
    const QStringList noRing = focusNotShown(window);
    QVERIFY2(noRing.isEmpty(), qPrintable(name + ": focus not visible: " + noRing.join(", ")));
}

} // namespace a11y_walk

// The walk inside a test function: a failure ends the function.
#define A11Y_WALK(window, name)                                                                                        \
    do {                                                                                                               \
        a11y_walk::walk(window, name);                                                                                 \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)
