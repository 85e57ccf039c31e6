#pragma once
// The applet's answers to the command channels' questions (channel-hooks.h):
// their boxes are the applet's boxes, an "activate" brings the main window
// up, and accounts come from the account store and the server's library list.
#include "client/daemon-link/channel-hooks.h"

class AppletChannelUi : public ChannelUi
{
public:
    void showMainWindow() override;
    void warningBox(const QString &text) override;
    void messageBox(const QString &text) override;
};

class AppletChannelAccounts : public ChannelAccounts
{
public:
    AppletChannelAccounts();
    Account accountForRepo(const QString &repoId) const override;
    Account accountOf(const LocalRepo &repo) const override;
    ServerRepo serverRepo(const QString &repoId) const override;
};
