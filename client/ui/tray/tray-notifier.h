#pragma once
// Hands the background services' balloons (service-hooks.h) to the tray
// icon, which queues and paces them with its own.
#include <QPointer>

#include "client/services/service-hooks.h"

class DrovikTrayIcon;

class TrayIconNotifier : public TrayNotifier
{
public:
    explicit TrayIconNotifier(DrovikTrayIcon *tray) : mTray(tray) {}
    void showMessage(const TrayBalloon &balloon) override;

private:
    QPointer<DrovikTrayIcon> mTray;
};
