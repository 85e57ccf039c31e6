#pragma once
// What the wizard tests share: the wizard's windows on screen, and an
// account store whose current account points at a local address where
// nothing listens any more, so that its requests fail at once.
#include <QApplication>
#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>
#include <QWidget>

#include "../client-ui-windows/ui-test-env.h"
#include "client/api/account-manager.h"

// The shown top-level windows of one kind.
template <typename T> QList<T *> shownTopLevels()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *page = qobject_cast<T *>(widget); page && page->isVisible())
            found << page;
    return found;
}

// Starts the applet's account store in the home's "data" folder with
// ann@example.com current on a closed port; false when that fails.
inline bool startAccountsOnClosedServer(const UiTestEnv &env)
{
    AccountManager *accounts = env.applet()->accountManager();
    if (!QDir().mkpath(env.path(QStringLiteral("data"))) || accounts->start(env.path(QStringLiteral("data"))) != 0)
        return false;
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return false;
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort()));
    probe.close();
    accounts->setCurrentAccount(Account(closed, QStringLiteral("ann@example.com"), QStringLiteral("token")));
    return true;
}
