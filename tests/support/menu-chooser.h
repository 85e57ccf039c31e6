#pragma once
// Chooses an entry in the next popup menu that shows, by a click or by its
// key, through the window system as a user would (so that Qt's own frames
// of the click or key are under the action, as they are for a user).
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWindow>

// `path` names the submenus' own entries, each opened by its key (Right),
// and last the entry to choose.
inline void chooseInNextMenu(QObject *context, const QStringList &path, bool byKey)
{
    auto *timer = new QTimer(context);
    const auto choose = [timer, path, byKey, step = 0, opened = QPointer<QMenu>()]() mutable {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || menu == opened || !menu->isVisible() || !menu->windowHandle() ||
            !menu->windowHandle()->isExposed())
            return;
        const QString &text = path.at(step);
        for (QAction *action : menu->actions()) {
            if (action->text() != text || !action->isVisible())
                continue;
            if (step + 1 < path.size()) {
                // Its submenu becomes the active popup.
                opened = menu;
                step++;
                menu->setActiveAction(action);
                QTest::keyPress(menu->windowHandle(), Qt::Key_Right);
                return;
            }
            timer->stop();
            if (byKey) {
                menu->setActiveAction(action);
                QTest::keyPress(menu->windowHandle(), Qt::Key_Return);
            } else {
                QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(action).center());
            }
            return;
        }
        timer->stop();
        menu->hide();
        QFAIL(qPrintable(QString("no %1 in the menu").arg(text)));
    };
    QObject::connect(timer, &QTimer::timeout, timer, choose);
    timer->start(10);
}

inline void chooseInNextMenu(QObject *context, const QString &text, bool byKey)
{
    chooseInNextMenu(context, QStringList{text}, byKey);
}

// Closes the next popup menu that shows, without a choice, by its key.
inline void closeNextMenu(QObject *context)
{
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return;
        timer->stop();
        QTest::keyPress(menu->windowHandle(), Qt::Key_Escape);
    });
    timer->start(10);
}
