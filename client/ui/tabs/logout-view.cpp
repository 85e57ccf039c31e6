#include "client/ui/tabs/logout-view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/core/applet.h"

namespace {
const char kLink[] = "<a style=\"color:#777\" href=\"#\">%1</a>";
} // namespace

LogoutView::LogoutView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogoutView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mLinkLabel = new QLabel(this);
    mLinkLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(mLinkLabel);
    if (gApplet && gApplet->accountManager())
        connect(gApplet->accountManager(), &AccountManager::accountsChanged, this, &LogoutView::onAccountChanged);
    onAccountChanged();
}

void LogoutView::onAccountChanged()
{
    // One connection at a time, so a click never does both.
    disconnect(mLinkLabel, &QLabel::linkActivated, nullptr, nullptr);
    AccountManager *store = gApplet ? gApplet->accountManager() : nullptr;
    if (store && store->hasAccount()) {
        connect(mLinkLabel, &QLabel::linkActivated, this, &LogoutView::reloginCurrentAccount);
        mLinkLabel->setText(tr("You are logout. Please ") + QString::fromLatin1(kLink).arg(tr("login")));
        return;
    }
    if (store)
        connect(mLinkLabel, &QLabel::linkActivated, store, &AccountManager::requireAddAccount);
    mLinkLabel->setText(QString::fromLatin1(kLink).arg(tr("Add an account")));
}

void LogoutView::reloginCurrentAccount()
{
    if (AccountManager *store = gApplet ? gApplet->accountManager() : nullptr)
        if (store->hasAccount())
            store->reloginAccount(Account(store->accounts().first()));
}
