#pragma once
// The sharing windows that the local command channels open, each for the
// account that holds the library: the link dialogs (after fetching the
// item's link) and the private share dialog.
#include "client/daemon-link/channel-hooks.h"

struct WindowServices;

class LinkOpeners : public ShareDialogs
{
public:
    explicit LinkOpeners(const WindowServices &services) : mServices(services) {}

    void openShareDialog(const Account &account, const ShellItem &item) override;
    void showShareLink(const Account &account, const ShellItem &item, bool internal) override;
    void showUploadLink(const Account &account, const ShellItem &item) override;

private:
    const WindowServices &mServices;
};

class PrivateShareOpener : public PrivateShareDialogs
{
public:
    explicit PrivateShareOpener(const WindowServices &services) : mServices(services) {}

    void openPrivateShare(const Account &account, const ShellItem &item, const QString &repoName,
                          bool toGroup) override;

private:
    const WindowServices &mServices;
};

// Shows a dialog made for a channel: deleted on close, raised and activated.
void showChannelDialog(class QDialog *dialog);
