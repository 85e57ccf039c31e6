/*
 * Shows either a fixed text or the logout view, depending on whether the current account is valid.
 * The choice is made at construction and again at each accountsChanged; without an application
 * object or account manager it falls on the logout view.
 */
#include "client/ui/tabs/placeholder-tab.h"

#include <QLabel>
#include <QStackedWidget>

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/ui/tabs/logout-view.h"

PlaceholderTab::PlaceholderTab(const QString &text, QWidget *parent) : TabView(parent)
{
    mLabel = new QLabel(text);
    mLabel->setObjectName(QStringLiteral("placeholderText"));
    mLabel->setAlignment(Qt::AlignCenter);
    mLabel->setWordWrap(true);
    mStack->addWidget(mLabel);
    mLogoutView = new LogoutView;
    mStack->addWidget(mLogoutView);
    if (gApplet && gApplet->accountManager())
        connect(gApplet->accountManager(), &AccountManager::accountsChanged, this, &PlaceholderTab::onAccountChanged);
    onAccountChanged();
}

void PlaceholderTab::onAccountChanged()
{
    AccountManager *accounts = gApplet ? gApplet->accountManager() : nullptr;
    const bool loggedIn = accounts && accounts->currentAccount().isValid();
    // The cast gives both branches a common type, which QLabel and LogoutView pointers lack.
    mStack->setCurrentWidget(loggedIn ? static_cast<QWidget *>(mLabel) : mLogoutView);
}
