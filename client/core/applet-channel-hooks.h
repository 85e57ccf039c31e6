#pragma once
// The applet's answers to the command channels' questions (channel-hooks.h):
// an "activate" brings the main window up, and accounts come from the
// account store and the server's library list. Their boxes are the applet's
// screen-only prompts (applet-prompts.h).
#include "client/daemon-link/channel-hooks.h"

class AccountManager;

class AppletChannelUi : public ChannelUi
{
public:
    void showMainWindow() override;
};

class AppletChannelAccounts : public ChannelAccounts
{
public:
    explicit AppletChannelAccounts(AccountManager &accounts);
    Account accountForRepo(const QString &repoId) const override;
    Account accountThrough(const QString &repoId, DrovikRpcClient &rpc) const override;
    Account accountOf(const LocalRepo &repo) const override;
    ServerRepo serverRepo(const QString &repoId) const override;

private:
    AccountManager &mAccounts;
};
