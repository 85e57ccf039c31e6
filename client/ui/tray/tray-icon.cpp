/*
 * Drives the tray icon from a one-second tick: each tick works out the client's condition, asks
 * the daemon reader for a reading and shows a balloon if one is due. Readings arrive later in
 * applyReading, which sets the tool tip and starts the transfer animation on a timer of its own.
 * setState records the condition in mState, while showIcon draws and remembers the picture in
 * mShown, so the animation can cover the normal state without changing it. The constructor leaves
 * the icon hidden and the tick stopped until start() is called.
 */
#include "client/ui/tray/tray-icon.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include "client/services/configurator.h"
#include "client/services/desktop-open.h"
#include "client/services/repo-service.h"
#include "client/services/server-status-service.h"
#include "client/services/settings-manager.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/settings-opener.h"
#include "client/ui/about/about-dialog.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/repos/sync-errors-dialog.h"
#include "client/ui/tray/desktop-notifier.h"
#include "client/ui/tray/tray-daemon-reader.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/brand.h"
#include "client/utils/paths.h"
#include "client/utils/process-utils.h"
#include "client/utils/program-globals.h"
#include "client/utils/style/theme.h"
#include "client/utils/config-dir.h"

namespace {

constexpr int kRefreshMsec = 1000;
constexpr int kRotateMsec = 250;
// Eight steps 250 ms apart last about two seconds, longer than the one-second refresh, so while
// rates keep arriving the step count is reset before the animation runs out.
constexpr int kAnimationSteps = 8;
constexpr int kBalloonMsec = 5000;
const char kHelpUrl[] = "https://help.zelvora.com/sync-client/";

QString shellExtFixProgram()
{
    return pathJoin(QCoreApplication::applicationDirPath(), QLatin1String(kShellExtFixExecutable));
}

} // namespace

// The services are kept by reference, not copied, so they must outlive the tray icon.
DrovikTrayIcon::DrovikTrayIcon(const WindowServices &services, QObject *parent,
                               std::unique_ptr<TrayDaemonSource> daemon)
    : QSystemTrayIcon(parent), mServices(services),
      mReader(new TrayDaemonReader(daemon ? std::move(daemon) : TrayDaemonSource::ownConnection(), this))
{
    connect(mReader, &TrayDaemonReader::answered, this, &DrovikTrayIcon::applyReading);
    // Both timers are made before the first setState, which stops and queries mRotateTimer.
    mRotateTimer = new QTimer(this);
    mRefreshTimer = new QTimer(this);
    setState(DAEMON_DOWN);
    connect(mRotateTimer, &QTimer::timeout, this, &DrovikTrayIcon::rotateTrayIcon);
    connect(mRefreshTimer, &QTimer::timeout, this, &DrovikTrayIcon::refreshTrayIcon);
    connect(mRefreshTimer, &QTimer::timeout, this, &DrovikTrayIcon::refreshTrayIconToolTip);
    connect(mRefreshTimer, &QTimer::timeout, this, &DrovikTrayIcon::checkTrayIconMessageQueue);
    createActions();
    createContextMenu();
    connect(this, &QSystemTrayIcon::activated, this, &DrovikTrayIcon::onActivated);
    connect(this, &QSystemTrayIcon::messageClicked, this, &DrovikTrayIcon::onMessageClicked);
    // A library list that cannot reach the server is a warning at once, not
    // only after the next ping.
    connect(RepoService::instance(), &RepoService::refreshFailed, this, [this](const ApiError &error) {
        // Any other kind of error clears the flag, since it stands for a server that could not be
        // reached and not for every failed list.
        mListUnreachable = error.type() == ApiError::NETWORK_ERROR || error.type() == ApiError::SSL_ERROR;
        refreshTrayIcon();
    });
    connect(RepoService::instance(), &RepoService::refreshSuccess, this, [this] {
        mListUnreachable = false;
        refreshTrayIcon();
    });
    hide();
}

DrovikTrayIcon::~DrovikTrayIcon()
{
    // setContextMenu does not take ownership, so the menu is deleted here. mAboutDialog is null if
    // the box was never made or is already gone, and deleting null does nothing.
    delete mContextMenu;
    delete mAboutDialog;
}

AboutDialog *DrovikTrayIcon::aboutDialog() const
{
    return mAboutDialog;
}

void DrovikTrayIcon::start()
{
    show();
    mRefreshTimer->start(kRefreshMsec);
    // The unique connection keeps a second start() from making onAutoSyncChanged run twice for one
    // change.
    if (mServices.settings)
        connect(mServices.settings, &SettingsManager::autoSyncChanged, this,
                &DrovikTrayIcon::onAutoSyncChanged, Qt::UniqueConnection);
    // The sync-errors dialog is created and read here once it exists.
}

// Records the condition before drawing it. Any state but DAEMON_UP stops the animation first, so
// rotating() is false below and the new icon appears at once; DAEMON_UP during an animation
// updates the tool tip and leaves the moving frames alone.
void DrovikTrayIcon::setState(TrayState state, const QString &toolTip)
{
    mState = state;
    mStateToolTip = toolTip;
    updateToolTip();
    // The transfer animation is for the normal state only: it must not hide a warning.
    if (state != DAEMON_UP)
        rotate(false);
    if (!rotating())
        showIcon(state);
}

void DrovikTrayIcon::showIcon(TrayState shown)
{
    // mShown starts out as DAEMON_UP although nothing is drawn yet. Without mIconShown, a first
    // request for that state would be taken as already done and leave the tray without an icon.
    if (mIconShown && shown == mShown)
        return;
    mIconShown = true;
    mShown = shown;
    setIcon(stateToIcon(shown));
}

// The rates while something moves, above what the state says (or the brand word).
void DrovikTrayIcon::updateToolTip()
{
    // The transfer text is either empty or ends with a newline, so the two parts join without a
    // separator.
    setToolTip(mTransferToolTip + (mStateToolTip.isEmpty() ? brandName() : mStateToolTip));
}

QIcon DrovikTrayIcon::stateToIcon(TrayState state)
{
    // Icons are kept by image path, so the alternating animation frames reuse theirs instead of
    // repeating the theme lookup four times a second.
    const TrayStateIcon source = trayStateIcon(state);
    auto found = mIcons.constFind(source.image);
    if (found != mIcons.constEnd())
        return *found;
    // The themed icon where the theme has it (the idle one is installed),
    // the SVG otherwise (a build tree).
    const QIcon icon = QIcon::fromTheme(source.themeName, QIcon(source.image));
    mIcons.insert(source.image, icon);
    return icon;
}

void DrovikTrayIcon::rotate(bool start)
{
    if (!start) {
        mRotateTimer->stop();
        return;
    }
    if (mState != DAEMON_UP)
        return;
    // A call during a running animation only resets the step count, which lengthens it. The timer
    // and the frame order go on undisturbed, so the picture does not jump back to the first frame
    // with each reading.
    mSteps = 0;
    if (!mRotateTimer->isActive()) {
        mFrames = 0;
        mRotateTimer->start(kRotateMsec);
    }
}

bool DrovikTrayIcon::rotating() const
{
    return mRotateTimer->isActive();
}

bool DrovikTrayIcon::autoSync() const
{
    // Without settings, auto sync counts as on, so the icon shows the normal states and rates are
    // asked for.
    return !mServices.settings || mServices.settings->autoSync();
}

void DrovikTrayIcon::onAutoSyncChanged(bool)
{
    refreshTrayIcon();  // the setting is stored before the signal
}

void DrovikTrayIcon::rotateTrayIcon()
{
    // Even frames show TRANSFER_1 and odd ones TRANSFER_2. The state and the setting are checked
    // at each frame, so a change to either ends the animation at the next frame even with steps
    // left.
    if (mSteps < kAnimationSteps && mState == DAEMON_UP && autoSync()) {
        showIcon(mFrames % 2 == 0 ? TRANSFER_1 : TRANSFER_2);
        mFrames++;
        mSteps++;
        return;
    }
    // The timer must stop before the refresh: setState does not draw while rotating() is true, so
    // the last transfer frame would stay on show.
    mRotateTimer->stop();
    // Back to the state as it is now, not to the one the animation began in.
    refreshTrayIcon();
}

void DrovikTrayIcon::refreshTrayIcon()
{
    AccountView *view = AccountView::instance();
    // Hidden first and shown again only when the choice asks for it, so the button goes away
    // whichever other state is chosen.
    if (view)
        view->setSyncErrorsButtonVisible(false);
    // A failed library list counts as disconnected even while the status source reports all
    // servers connected, and the source is then not asked at all. The flag holds until a list
    // succeeds or fails for another reason.
    const bool connected = !mListUnreachable
                           && (mServersConnected ? mServersConnected()
                                                 : ServerStatusService::instance()->allServersConnected());
    const TrayStateChoice choice = chooseTrayState(autoSync(), connected, mSyncErrorUpdated);
    setState(choice.state, choice.toolTip);
    if (view && choice.showSyncErrorsButton)
        view->setSyncErrorsButtonVisible(true);
}

// The answer comes back to applyReading.
void DrovikTrayIcon::refreshTrayIconToolTip()
{
    // With auto sync off the rates are not asked for, but the sync errors still are.
    mReader->read(autoSync());
}

// Rates are shown only while auto sync is on; a daemon that did not answer
// has neither rates nor errors to show.
void DrovikTrayIcon::applyReading(const TrayReading &reading)
{
    // The setting is checked again because it may have been turned off while the reading was on
    // its way. Zero rates then clear the transfer text.
    const bool rates = reading.ratesRead && autoSync();
    setTransferRates(rates ? reading.uploadRate : 0, rates ? reading.downloadRate : 0);
    mSyncErrorsAction->setEnabled(reading.hasSyncErrors);
}

void DrovikTrayIcon::setTransferRates(int uploadRate, int downloadRate)
{
    mTransferToolTip = transferToolTip(uploadRate, downloadRate);
    updateToolTip();
    // Rates of zero do not stop a running animation; they only stop lengthening it, so it plays
    // its remaining steps and ends by itself.
    if (!mTransferToolTip.isEmpty())
        rotate(true);
}

// Hides the base class's showMessage and only queues the balloon, which appears when
// checkTrayIconMessageQueue finds it due. The last parameter is ignored.
void DrovikTrayIcon::showMessage(const QString &title, const QString &message, const QString &repoId,
                                 const QString &commitId, const QString &previousCommitId,
                                 QSystemTrayIcon::MessageIcon icon, bool)
{
    mBalloons.post({title, message, icon, repoId, commitId, previousCommitId});
}

void DrovikTrayIcon::checkTrayIconMessageQueue()
{
    // The tick comes each second but messages are due five seconds apart, so after a balloon the
    // ticks in between get nothing and return.
    const std::optional<TrayMessage> next = mBalloons.takeDue(QDateTime::currentMSecsSinceEpoch());
    if (next)
        presentBalloon(*next);
}

// Tries the ways to show a balloon in order and uses the first that applies: the presenter if one
// is set, the tray if it is visible and takes messages, and last the desktop's notification
// service. If that cannot be sent either, the title goes to the log.
void DrovikTrayIcon::presentBalloon(const TrayMessage &message)
{
    if (mPresenter) {
        mPresenter(message);
        return;
    }
    if (isVisible() && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        // The qualified name is needed, as plain showMessage means this class's own, which only
        // puts messages in the queue.
        QSystemTrayIcon::showMessage(message.title, message.message, message.icon, kBalloonMsec);
        return;
    }
    if (!showDesktopNotification(message.title, message.message, kBalloonMsec))
        qWarning("no tray and no notification service for the message: %s", qUtf8Printable(message.title));
}

void DrovikTrayIcon::onMessageClicked()
{
    // A click on a balloon brings the window up; nothing else to open.
    showMainWindow();
}

QAction *DrovikTrayIcon::makeAction(const QString &text, const QString &statusTip, void (DrovikTrayIcon::*slot)())
{
    // The tray icon is the parent, so the actions live as long as it does and need no delete in
    // the destructor.
    auto *action = new QAction(text, this);
    if (!statusTip.isEmpty())
        action->setStatusTip(statusTip);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

// Each entry has an accelerator of its own; the two theme entries and the
// two auto sync entries never show together and share theirs.
void DrovikTrayIcon::createActions()
{
    const QString brand = brandName();
    mShowMainWindowAction = makeAction(tr("Show &main window"), QString(), &DrovikTrayIcon::showMainWindow);
    mOpenFolderAction = makeAction(tr("Open %1 &folder").arg(brand), tr("open %1 folder").arg(brand),
                                   &DrovikTrayIcon::openDrovikFolder);
    mSettingsAction = makeAction(tr("&Settings"), QString(), &DrovikTrayIcon::showSettingsWindow);
    mOpenLogsAction = makeAction(tr("Open &logs folder"), tr("open %1 log folder").arg(brand),
                                 &DrovikTrayIcon::openLogDirectory);
    mShellExtFixAction = makeAction(tr("&Repair explorer extension"), QString(), &DrovikTrayIcon::shellExtFix);
    mSyncErrorsAction =
        makeAction(tr("Show file sync &errors"), tr("Show file sync errors"), &DrovikTrayIcon::showSyncErrorsDialog);
    mSyncErrorsAction->setEnabled(false); // until the daemon tells of one
    mAboutAction = makeAction(tr("&About"), tr("Show the application's About box"), &DrovikTrayIcon::about);
    mHelpAction = makeAction(tr("&Online help"), tr("open %1 online help").arg(brand), &DrovikTrayIcon::openHelp);
    mThemeAction = makeAction(tr("&Dark theme"), QString(), &DrovikTrayIcon::switchTheme);
    // Names the other theme, also after a switch from elsewhere.
    followTheme(mThemeAction, [this] {
        mThemeAction->setText(themeIsDark() ? tr("Lig&ht theme") : tr("&Dark theme"));
    });
    mEnableAutoSyncAction = makeAction(tr("Enable a&uto sync"), QString(), &DrovikTrayIcon::enableAutoSync);
    mDisableAutoSyncAction = makeAction(tr("Disable a&uto sync"), QString(), &DrovikTrayIcon::disableAutoSync);
    mQuitAction = makeAction(tr("&Quit"), QString(), &DrovikTrayIcon::quitDrovik);
}

// Uses the actions made by createActions, so it must run after it. Entries that may not apply are
// added all the same; prepareContextMenu hides or shows them each time the menu is about to open.
void DrovikTrayIcon::createContextMenu()
{
    mContextMenu = new DrovMenu;
    mContextMenu->addAction(mShowMainWindowAction);
    mContextMenu->addAction(mOpenFolderAction);
    mContextMenu->addAction(mSettingsAction);
    mContextMenu->addSeparator();
    mContextMenu->addAction(mOpenLogsAction);
    mContextMenu->addAction(mShellExtFixAction);
    mContextMenu->addSeparator();
    mContextMenu->addAction(mSyncErrorsAction);
    mContextMenu->addSeparator();
    mContextMenu->addAction(mAboutAction);
    mContextMenu->addAction(mHelpAction);
    mContextMenu->addAction(mThemeAction);
    mContextMenu->addSeparator();
    mContextMenu->addAction(mEnableAutoSyncAction);
    mContextMenu->addAction(mDisableAutoSyncAction);
    mContextMenu->addSeparator();
    mContextMenu->addAction(mQuitAction);
    setContextMenu(mContextMenu);
    connect(mContextMenu, &QMenu::aboutToShow, this, &DrovikTrayIcon::prepareContextMenu);
    // Sets the visible entries before the first opening. It also sends the first request to the
    // daemon, ahead of start().
    prepareContextMenu();
}

void DrovikTrayIcon::prepareContextMenu()
{
    const bool on = autoSync();
    mEnableAutoSyncAction->setVisible(!on);
    mDisableAutoSyncAction->setVisible(on);
    mSettingsAction->setVisible(SettingsOpener::instance()->available());
    // The repair program is not part of every installation.
    mShellExtFixAction->setVisible(QFileInfo::exists(shellExtFixProgram()));
    // The errors entry keeps the last reading's state until the fresh one
    // lands, which may be while the menu is open.
    refreshTrayIconToolTip();
}

void DrovikTrayIcon::showMainWindow()
{
    // Does nothing while the services have no window to give.
    if (MainWindow *window = mServices.window())
        window->showWindow();
}

void DrovikTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The Context reason is left out because the context menu already answers it.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger ||
        reason == QSystemTrayIcon::MiddleClick)
        showMainWindow();
}

void DrovikTrayIcon::showSettingsWindow()
{
    SettingsOpener::instance()->open();
}

void DrovikTrayIcon::openDrovikFolder()
{
    if (!mServices.configurator)
        return;
    // path() drops the last part of the directory and the brand takes its place: /home/u/Base/data
    // with the brand Name gives /home/u/Base/Name.
    const QString folder = QFileInfo(mServices.configurator->drovikDir()).path() + QLatin1Char('/') + getBrand();
    openFolderOrTell(folder);
}

void DrovikTrayIcon::openLogDirectory()
{
    if (!mServices.configurator)
        return;
    openFolderOrTell(logsDirFor(mServices.configurator->configDir()));
}

void DrovikTrayIcon::shellExtFix()
{
    // Both are needed: the configurator for the log path and the prompts to tell the user the
    // outcome.
    if (!mServices.configurator || !mServices.prompts)
        return;
    // Quoted because the installation path may contain spaces, which would otherwise split the
    // command.
    const QString program = QLatin1Char('"') + shellExtFixProgram() + QLatin1Char('"');
    const QString log = pathJoin(logsDirFor(mServices.configurator->configDir()), QLatin1String(kShellExtFixLog));
    qWarning("will exec shellext fix command is: %s, the log path is: %s", program.toUtf8().constData(),
             log.toUtf8().constData());
    if (runAsAdmin(program.toUtf8().constData(), log.toUtf8().constData(), 0) != 0) {
        qWarning("failed to fix sync status icons for explorer");
        mServices.prompts->warning(tr("Failed to fix sync status icons for Explorer"));
        return;
    }
    mServices.prompts->warning(tr("Successfully fixed sync status icons for Explorer"));
}

void DrovikTrayIcon::showSyncErrorsDialog()
{
    setState(DAEMON_UP);
    SyncErrorsDialog *dialog = SyncErrorsDialog::instance();
    dialog->updateErrors();
    // show() alone does not bring forward a dialog that is already open behind other windows,
    // hence raise() and activateWindow().
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void DrovikTrayIcon::about()
{
    // Made on first use and then reused. The pointer turns null if the box is deleted, so the next
    // call makes a new one. The callback looks at checkForUpdates when it runs, not when the box
    // is made.
    if (!mAboutDialog)
        mAboutDialog = new AboutDialog([this] {
            if (mServices.checkForUpdates)
                mServices.checkForUpdates(true);
        });
    mAboutDialog->show();
    mAboutDialog->raise();
    mAboutDialog->activateWindow();
}

void DrovikTrayIcon::openHelp()
{
    openPageOrTell(QUrl(QLatin1String(kHelpUrl)));
}

void DrovikTrayIcon::switchTheme()
{
    if (mServices.toggleTheme)
        mServices.toggleTheme();
}

void DrovikTrayIcon::enableAutoSync()
{
    // The icon is not touched here; it follows when the settings announce the change to
    // onAutoSyncChanged.
    if (mServices.settings)
        mServices.settings->setAutoSync(true);
}

void DrovikTrayIcon::disableAutoSync()
{
    if (mServices.settings)
        mServices.settings->setAutoSync(false);
}

void DrovikTrayIcon::quitDrovik()
{
    // Makes the event loop's exec() return 0 instead of ending the process on the spot, so code
    // after exec() still runs.
    QCoreApplication::exit(0);
}

void DrovikTrayIcon::slotSyncErrorUpdate()
{
    // Only raises the flag: the icon turns to the warning at the next refreshTrayIcon, and the
    // flag holds until setSyncErrorUpdated(false).
    mSyncErrorUpdated = true;
}
