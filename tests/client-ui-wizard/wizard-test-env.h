#pragma once
// What the wizard tests share: the wizard's windows on screen. Their
// account store on a closed server is ui-test-env.h's
// startAccountsOnClosedServer.
#include <QApplication>
#include <QDir>
#include <QWidget>

#include "../client-ui-windows/ui-test-env.h"

// The shown top-level windows of one kind.
template <typename T> QList<T *> shownTopLevels()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *page = qobject_cast<T *>(widget); page && page->isVisible())
            found << page;
    return found;
}
