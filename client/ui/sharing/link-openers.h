#pragma once
// The sharing windows that the local command channels open: they fetch the
// item's link from the server of the given account and show it in its link
// dialog, or open the dialog that creates one.
#include "client/daemon-link/channel-hooks.h"

class LinkOpeners : public ShareDialogs
{
public:
    void openShareDialog(const Account &account, const ShellItem &item) override;
    void showShareLink(const Account &account, const ShellItem &item, bool internal) override;
    void showUploadLink(const Account &account, const ShellItem &item) override;
};

// Shows a dialog made for a channel: deleted on close, raised and activated.
void showChannelDialog(class QDialog *dialog);
