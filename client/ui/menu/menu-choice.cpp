#include "client/ui/menu/menu-choice.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QVariant>

namespace {

// Where chooseMenuEntry leaves its choice for the runMenuChoiceLater that
// shows the menu.
const char kChosenEntry[] = "zelvoraChosenEntry";

// The menu's actions and those of its submenus, at any depth, each once.
void collectActions(QMenu *menu, QList<QAction *> *into)
{
    for (QAction *action : menu->actions()) {
        if (into->contains(action))
            continue;
        into->append(action);
        if (QMenu *submenu = action->menu())
            collectActions(submenu, into);
    }
}

} // namespace

void runMenuChoiceLater(QMenu *menu, const QPoint &globalPos, QObject *context,
                        const std::function<void(QAction *)> &run)
{
    // The window may close while the menu is open, and the menu and its
    // actions with it: they are only touched again while still there. A
    // submenu's entry is chosen inside the same exec, so its slots are held
    // back too.
    struct Held {
        QPointer<QAction> action;
        bool wasBlocked;
    };
    QList<QAction *> actions;
    collectActions(menu, &actions);
    QList<Held> held;
    for (QAction *action : std::as_const(actions))
        held.append({action, action->blockSignals(true)});
    const QPointer<QMenu> shown(menu);
    menu->setProperty(kChosenEntry, QVariant());
    const QObject *chosen = menu->exec(globalPos);
    if (shown) {
        if (!chosen)
            chosen = shown->property(kChosenEntry).value<QObject *>();
        shown->setProperty(kChosenEntry, QVariant());
    }
    // The choice is known by its address only, and may be gone: it is the
    // held action still there at that address.
    QPointer<QAction> choice;
    for (const Held &entry : held) {
        if (!entry.action)
            continue;
        entry.action->blockSignals(entry.wasBlocked);
        if (shown && entry.action.data() == chosen)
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

void chooseMenuEntry(QMenu *menu, QAction *entry)
{
    menu->setProperty(kChosenEntry, QVariant::fromValue(static_cast<QObject *>(entry)));
    menu->hide();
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
