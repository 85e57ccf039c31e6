/*
 * Names the logged-out account with a link to log in again, or offers a link to add an account.
 * onAccountChanged sets the text and the link's connection together, so that the link does what it
 * says. It does not check whether the first account is in fact logged in: whoever shows the view
 * decides that.
 */
#include "client/ui/tabs/logout-view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "client/api/account-manager.h"

namespace {
// The link takes the palette's link colour, which each theme sets.
const char kLink[] = "<a href=\"#\">%1</a>";
} // namespace

LogoutView::LogoutView(AccountManager *accounts, QWidget *parent) : QWidget(parent), mAccounts(accounts)
{
    setObjectName(QStringLiteral("LogoutView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mLinkLabel = new QLabel(this);
    mLinkLabel->setAlignment(Qt::AlignCenter);
    mLinkLabel->setWordWrap(true);
    // The link is reached with Tab and followed with Enter.
    mLinkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    layout->addWidget(mLinkLabel);
    if (mAccounts)
        connect(mAccounts, &AccountManager::accountsChanged, this, &LogoutView::onAccountChanged);
    // Fills the label at once, as no signal comes for accounts that already exist.
    onAccountChanged();
}

void LogoutView::onAccountChanged()
{
    // One connection at a time, so a click never does both.
    disconnect(mLinkLabel, &QLabel::linkActivated, nullptr, nullptr);
    AccountManager *store = mAccounts;
    if (store && store->hasAccount()) {
        connect(mLinkLabel, &QLabel::linkActivated, this, &LogoutView::reloginCurrentAccount);
        const Account account = store->accounts().first();
        const QString who = tr("%1 on %2").arg(account.username, account.serverUrl.host(QUrl::FullyDecoded));
        // Name and host are escaped because the label shows markup: a "<" in them would otherwise
        // start a tag. The last arg applies to kLink alone, so a "%1" within a name is left as it
        // is.
        mLinkLabel->setText(tr("You are logged out of %1.").arg(who.toHtmlEscaped()) + QStringLiteral("<br>") +
                            QString::fromLatin1(kLink).arg(tr("Log in again")));
        return;
    }
    // Without a store the link stays unconnected and a click does nothing.
    if (store)
        connect(mLinkLabel, &QLabel::linkActivated, store, &AccountManager::requireAddAccount);
    mLinkLabel->setText(tr("No account is set up yet.") + QStringLiteral("<br>") +
                        QString::fromLatin1(kLink).arg(tr("Add an account")));
}

void LogoutView::reloginCurrentAccount()
{
    // The list is checked again because it may have changed since the link was set. The store gets
    // a separate copy of the account, which does not depend on its list staying unchanged during
    // the call.
    if (AccountManager *store = mAccounts)
        if (store->hasAccount())
            store->reloginAccount(Account(store->accounts().first()));
}
