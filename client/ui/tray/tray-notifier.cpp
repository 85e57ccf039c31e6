/*
 * Forwards balloons to the tray icon; without one, or once it is destroyed and the QPointer reads
 * null, they go to the log.
 */
#include "client/ui/tray/tray-notifier.h"

#include "client/ui/tray/tray-icon.h"

void TrayIconNotifier::showMessage(const TrayBalloon &balloon)
{
    if (!mTray) {
        qInfo("[tray] %s: %s", qUtf8Printable(balloon.title), qUtf8Printable(balloon.message));
        return;
    }
    mTray->showMessage(balloon.title, balloon.message, balloon.repoId, balloon.commitId, balloon.previousCommitId,
                       balloon.icon, balloon.syncError);
}
