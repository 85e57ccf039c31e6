#pragma once
// The sharing windows that the local command channels open, each for the
// account that holds the library: the link dialogs (after fetching the
// item's link) and the private share dialog.
#include "client/daemon-link/channel-hooks.h"

class LinkOpeners : public ShareDialogs
{
public:
    void openShareDialog(const Account &account, const ShellItem &item) override;
    void showShareLink(const Account &account, const ShellItem &item, bool internal) override;
    void showUploadLink(const Account &account, const ShellItem &item) override;
};

class PrivateShareOpener : public PrivateShareDialogs
{
public:
    void openPrivateShare(const Account &account, const ShellItem &item, const QString &repoName,
                          bool toGroup) override;
};

// Shows a dialog made for a channel: deleted on close, raised and activated.
void showChannelDialog(class QDialog *dialog);
