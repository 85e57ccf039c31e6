#pragma once
// A menu whose actions may ask (a question, a name, a file chooser) while
// the window that owns the menu can close (an account switch, a re-login).
// Run inside QMenu::exec, an action's slot runs inside Qt's own frames of
// the click or key that chose it; a question there that closes the window
// deletes the menu and its actions under those frames, which go on with
// them once the question returns. So the menu only chooses, and the caller
// runs the choice once the events that opened the menu and chose the
// action have ended.
#include <QObject>
#include <QPoint>
#include <functional>

class QAction;
class QMenu;

// Shows `menu` at `globalPos` as QMenu::exec does, with the slots of its
// actions and of its submenus' actions held back, and calls `run` with the
// chosen action (of the menu or of a submenu) once control is back in an
// event loop, as long as `context` is still there and the action too.
void runMenuChoiceLater(QMenu *menu, const QPoint &globalPos, QObject *context,
                        const std::function<void(QAction *)> &run);

// The same for a menu made for this one showing, which is deleted after it
// (later, since its own events may still be under way).
void runOneShotMenuChoiceLater(QMenu *menu, const QPoint &globalPos, QObject *context,
                               const std::function<void(QAction *)> &run);
// A one-shot menu whose chosen action is triggered.
void triggerMenuChoiceLater(QMenu *menu, const QPoint &globalPos, QObject *context);

// Closes `menu`, shown by runMenuChoiceLater, with `entry` as its choice:
// for an entry that QMenu does not choose by itself, such as a click on a
// submenu's own entry (`entry` is then the submenu's menuAction()).
void chooseMenuEntry(QMenu *menu, QAction *entry);
