#pragma once
// The client's presence in the notification area: an icon that sums up the
// client's condition, a tool tip with the transfer rates, paced balloon
// messages and a menu with the client's top-level commands. Desktops
// without a tray still get the balloons, as desktop notifications.
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "client/ui/tray/balloon-queue.h"
#include "client/ui/tray/tray-daemon-reader.h"
#include "client/ui/tray/tray-state.h"

class AboutDialog;
class DrovMenu;
class QAction;
class QTimer;
struct WindowServices;

class DrovikTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT
public:
    using TrayState = ::TrayState;
    // Shows one balloon; replaces the tray's and the desktop's (tests).
    using BalloonPresenter = std::function<void(const TrayMessage &message)>;

    // The daemon is read on a thread of the tray's own, through `daemon`
    // (by default the applet's daemon through a connection of its own).
    explicit DrovikTrayIcon(const WindowServices &services, QObject *parent = nullptr,
                            std::unique_ptr<TrayDaemonSource> daemon = nullptr);
    ~DrovikTrayIcon() override;

    void start();
    void setState(TrayState state, const QString &toolTip = QString());
    TrayState state() const { return mState; }
    QIcon stateToIcon(TrayState state);
    // Starts (or lengthens) the transfer animation; only in the normal state.
    void rotate(bool start);
    bool rotating() const;
    void showMessage(const QString &title, const QString &message, const QString &repoId = QString(),
                     const QString &commitId = QString(), const QString &previousCommitId = QString(),
                     QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::Information, bool unused = false);
    void setSyncErrorUpdated(bool updated) { mSyncErrorUpdated = updated; }
    bool syncErrorUpdated() const { return mSyncErrorUpdated; }

    void setBalloonPresenter(BalloonPresenter presenter) { mPresenter = std::move(presenter); }
    // Where the refresh learns whether every server answers (by default the
    // server status service).
    void setServerStatusSource(std::function<bool()> source) { mServersConnected = std::move(source); }
    const BalloonQueue &balloons() const { return mBalloons; }
    DrovMenu *menu() const { return mContextMenu; }
    AboutDialog *aboutDialog() const;

public slots:
    void showSettingsWindow();
    void slotSyncErrorUpdate();
    void disableAutoSync();
    void enableAutoSync();
    void quitDrovik();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    // Shows the entries that apply now; reads nothing from the daemon here.
    void prepareContextMenu();
    void showMainWindow();
    void rotateTrayIcon();
    void refreshTrayIcon();
    // Asks the daemon (off the GUI thread) for the rates and whether files
    // failed to sync; the tool tip and the errors entry follow the answer.
    void refreshTrayIconToolTip();
    // The rates the daemon reports: the tool tip's first line and the animation while not zero.
    void setTransferRates(int uploadRate, int downloadRate);
    void openHelp();
    void switchTheme();
    void openDrovikFolder();
    void openLogDirectory();
    void shellExtFix();
    void about();
    void checkTrayIconMessageQueue();
    void onMessageClicked();
    void showSyncErrorsDialog();
    void onAutoSyncChanged(bool autoSync);

private:
    void createActions();
    void createContextMenu();
    QAction *makeAction(const QString &text, const QString &statusTip, void (DrovikTrayIcon::*slot)());
    void presentBalloon(const TrayMessage &message);
    void applyReading(const TrayReading &reading);
    bool autoSync() const;
    void showIcon(TrayState shown);
    void updateToolTip();

    const WindowServices &mServices;
    TrayDaemonReader *mReader;
    TrayState mState = DAEMON_UP;  // the client's condition, whatever the animation shows
    TrayState mShown = DAEMON_UP;
    bool mIconShown = false;
    QString mStateToolTip;
    QString mTransferToolTip;
    DrovMenu *mContextMenu = nullptr;
    QTimer *mRotateTimer = nullptr;
    QTimer *mRefreshTimer = nullptr;
    int mFrames = 0;
    int mSteps = 0;
    QHash<QString, QIcon> mIcons;
    BalloonQueue mBalloons;
    QPointer<AboutDialog> mAboutDialog;
    bool mSyncErrorUpdated = false;
    BalloonPresenter mPresenter;
    std::function<bool()> mServersConnected;
    // The last library list failed for want of an answer from the server.
    bool mListUnreachable = false;

    QAction *mShowMainWindowAction = nullptr;
    QAction *mOpenFolderAction = nullptr;
    QAction *mSettingsAction = nullptr;
    QAction *mOpenLogsAction = nullptr;
    QAction *mShellExtFixAction = nullptr;
    QAction *mSyncErrorsAction = nullptr;
    QAction *mAboutAction = nullptr;
    QAction *mHelpAction = nullptr;
    QAction *mThemeAction = nullptr;
    QAction *mEnableAutoSyncAction = nullptr;
    QAction *mDisableAutoSyncAction = nullptr;
    QAction *mQuitAction = nullptr;
};
