#pragma once
// The applet's side of the command channels' user interface: their boxes
// are the applet's boxes, and an "activate" brings the main window up.
#include "client/daemon-link/channel-hooks.h"

class AppletChannelUi : public ChannelUi
{
public:
    void showMainWindow() override;
    void warningBox(const QString &text) override;
    void messageBox(const QString &text) override;
};
