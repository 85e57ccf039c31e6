#pragma once
// Chooses an entry in the next popup menu that shows, by a click or by its
// key, through the window system as a user would (so that Qt's own frames
// of the click or key are under the action, as they are for a user).
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

inline void chooseInNextMenu(QObject *context, const QString &text, bool byKey)
{
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text, byKey] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return;
        timer->stop();
        for (QAction *action : menu->actions()) {
            if (action->text() != text || !action->isVisible())
                continue;
            if (byKey) {
                menu->setActiveAction(action);
                QTest::keyPress(menu->windowHandle(), Qt::Key_Return);
            } else {
                QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(action).center());
            }
            return;
        }
        menu->hide();
        QFAIL(qPrintable(QString("no %1 in the menu").arg(text)));
    });
    timer->start(10);
}
