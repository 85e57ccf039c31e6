#include "client/ui/menu/menu-choice.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

void runMenuChoiceLater(QMenu *menu, const QPoint &globalPos, QObject *context,
                        const std::function<void(QAction *)> &run)
{
    // The window may close while the menu is open, and the menu and its
    // actions with it: they are only touched again while still there.
    struct Held {
        QPointer<QAction> action;
        bool wasBlocked;
    };
    QList<Held> held;
    for (QAction *action : menu->actions())
        held.append({action, action->blockSignals(true)});
    const QPointer<QMenu> shown(menu);
    QAction *chosen = menu->exec(globalPos);
    QPointer<QAction> choice;
    for (const Held &entry : held) {
        if (!entry.action)
            continue;
        entry.action->blockSignals(entry.wasBlocked);
        if (shown && entry.action == chosen)
            choice = entry.action;
    }
    if (!choice || !context)
        return;
    QMetaObject::invokeMethod(
        context,
        [choice, run] {
            if (choice)
                run(choice);
        },
        Qt::QueuedConnection);
}

void runOneShotMenuChoiceLater(QMenu *menu, const QPoint &globalPos, QObject *context,
                               const std::function<void(QAction *)> &run)
{
    const QPointer<QMenu> shown(menu);
    runMenuChoiceLater(menu, globalPos, context, run);
    if (shown)
        shown->deleteLater();
}

void triggerMenuChoiceLater(QMenu *menu, const QPoint &globalPos, QObject *context)
{
    runOneShotMenuChoiceLater(menu, globalPos, context, [](QAction *action) { action->trigger(); });
}
