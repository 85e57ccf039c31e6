/*
 * Builds the client's long-lived managers, wires them to the process-wide services and hooks, and
 * takes them apart again. The constructor creates the parts; start() settles directories, log,
 * accounts and caches and then launches the daemon. The rest of start-up waits for the daemon's
 * signal in onDaemonStarted(), which connects the RPC client, starts the services, opens the main
 * window and picks the first account. mInExit is shared with errorAndExit() and stops start-up
 * after a fatal error. Lambdas read mRpcClient when called, because a daemon restart replaces that
 * object.
 */
#include "client/core/applet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QSettings>
#include <QThread>
#include <cerrno>
#include <cstring>

#include "client/api/account-info-service.h"
#include "client/api/account-manager.h"
#include "client/core/applet-api-services.h"
#include "client/core/applet-channel-hooks.h"
#include "client/core/applet-prompts.h"
#include "client/core/applet-repo-windows.h"
#include "client/core/first-run-data-dir.h"
#include "client/services/configurator.h"
#include "client/services/open-local-helper.h"
#include "client/daemon-link/applet-rpc-server.h"
#include "client/daemon-link/channel-hooks.h"
#include "client/daemon-link/daemon-manager.h"
#include "client/daemon-link/ext-handler.h"
#include "client/daemon-link/repo-list-cache.h"
#include "client/daemon-link/rpc-client.h"
#include "client/filebrowser/auto-update-manager.h"
#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/file-cache.h"
#include "client/filebrowser/thumbnail-service.h"
#include "client/services/avatar-service.h"
#include "client/services/certs-manager.h"
#include "client/services/customization-service.h"
#include "client/services/daemon-repo-records.h"
#include "client/services/library-setup-service.h"
#include "client/services/message-poller.h"
#include "client/services/network-status-detector.h"
#include "client/services/server-status-service.h"
#include "client/services/service-hooks.h"
#include "client/services/settings-manager.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/certificates/cert-question.h"
#include "client/ui/file-browser/cloud-files-hook.h"
#include "client/ui/file-browser/file-browser-hooks.h"
#include "client/ui/gui-wait-watch.h"
#include "client/ui/sharing/channel-dialogs.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/repos/sync-error-store.h"
#include "client/ui/settings-opener.h"
#include "client/ui/settings/settings-dialog.h"
#include "client/ui/tray/tray-icon.h"
#include "client/ui/tray/tray-notifier.h"
#include "client/ui/ui-resources.h"
#include "client/ui/wizard/wizard-main-page.h"
#include "client/ui/wizard/wizard-setup.h"
#include "client/utils/applet-log.h"
#include "client/utils/brand.h"
#include "client/utils/device-info.h"
#include "client/utils/folder-icon.h"
#include "client/utils/keychain-backend.h"
#include "client/utils/paths.h"
#include "client/utils/registry.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/icon-font.h"
#include "client/utils/style/theme-choice.h"
#include "client/utils/style/theme-palette.h"
#include "client/utils/style/theme.h"
#include "client/utils/style/utils-resources.h"
#include "client/utils/user-prompts.h"
#include "client/widgets/widget-resources.h"
#include "client/utils/config-dir.h"

// The constructor does not set this. The destructor clears it if it still points to the applet
// being destroyed.
DrovikApplet *gApplet = nullptr;

namespace {

// 3600000 ms is one hour between log rotations.
constexpr int kLogRotateMsec = 3600000;
constexpr int kSettleAfterConnectMsec = 500;
constexpr int kRepoPropertyRetryMsec = 1000;

// Unset, empty, "false" and "0" mean off. The comparison is exact, so "FALSE" or "no" turns
// debugging on.
bool clientDebugEnabled()
{
    const QByteArray value = qgetenv("DROVIK_CLIENT_DEBUG");
    return !value.isEmpty() && value != "false" && value != "0";
}

GLogLevelFlags glibLevel(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return G_LOG_LEVEL_DEBUG;
    case QtInfoMsg: return G_LOG_LEVEL_INFO;
    case QtWarningMsg: return G_LOG_LEVEL_WARNING;
    // Critical and fatal messages both land here. G_LOG_LEVEL_ERROR would make g_log() abort by
    // itself; forwardQtMessage() ends the process for fatal ones instead.
    default: return G_LOG_LEVEL_CRITICAL;
    }
}

// Qt's messages join GLib's in applet.log; debug ones only on request.
void forwardQtMessage(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // Read once, at the first message; changing the variable later has no effect.
    static const bool debug = clientDebugEnabled();
    if (type == QtDebugMsg && !debug)
        return;
    // The message is passed as an argument, not as the format, so percent signs in it are printed
    // as they are.
    g_log(nullptr, glibLevel(type), "%s\n", msg.toLocal8Bit().constData());
    if (type == QtFatalMsg)
        abort();
}

} // namespace

// The normal form keeps secrets in the keychain under the brand's name; the other constructor
// takes a backend from the caller.
DrovikApplet::DrovikApplet(QObject *parent) : DrovikApplet(parent, std::make_unique<KeychainBackend>(getBrand())) {}

DrovikApplet::DrovikApplet(QObject *parent, std::unique_ptr<SecretBackend> secrets) : QObject(parent)
{
    ensureUtilsResources();
    ensureWidgetResources();  // style sheets name the widgets' images too
    ensureUiResources();      // the style sheets and the windows' images
    // The back ends made below are handed the prompts; the services made
    // on first use read them process-wide.
    mPrompts = new AppletPrompts(*this, AppletPrompts::Boxes::Always);
    mChannelPrompts = new AppletPrompts(*this, AppletPrompts::Boxes::OnScreenOnly);
    setUserPrompts(mPrompts);
    // Created here as each is built, in this order: settings dialog, data
    // manager, tray icon (child of the applet).
    mConfigurator = new Configurator(mPrompts);
    mConfigurator->setDataDirChooser(&makeFirstRunDataDir);
    mSecretStore = new SecretStore(std::move(secrets));
    mAccountManager = new AccountManager(*mPrompts, *mSecretStore);
    // Captures this instead of the pointer: mRpcClient is made further down and replaced in
    // onDaemonRestarted(), so a copied pointer would go stale.
    mDaemonRecords = std::make_unique<DaemonRepoRecords>([this] { return mRpcClient; });
    mAccountManager->setRepoRecordsSource([this] { return mDaemonRecords->ifConnected(); });
    mAccountManager->setClosingCheck([this] { return closingDown(); });
    mDaemonManager = new DaemonManager(*mPrompts);
    mRpcClient = new DrovikRpcClient;
    mLibrarySetup = new LibrarySetupService([this] { return mRpcClient; });
    mMessagePoller = new MessagePoller(*mPrompts);
    mSettingsManager = new SettingsManager;
    mSettingsManager->setRpcClientProvider([this] { return mRpcClient; });
    mCertsManager = new CertsManager(*mPrompts);
    mDataManager = new DataManager(*mPrompts, mAccountManager, [this] { return mRpcClient; });
    // Hands over the account and certificate managers as plain pointers, so both must have been
    // created by now.
    handPartsToServices();
    // The background services reach the file cache and downloads here.
    static BrowserCloudFiles cloudFiles;
    serviceHooks().cloudFiles = &cloudFiles;
    // The message poller records library sync errors in the tabs' store.
    serviceHooks().syncErrors = SyncErrorStore::instance();
    mColorManager = new ColorManager(0);
    // First of all that follow the theme: the palette and the sheets are
    // the new theme's before any window re-themes itself.
    connect(mColorManager, &ColorManager::themeChanged, this, &DrovikApplet::loadQss);
    // The chosen theme is stored by the settings manager; ThemeChoice gets a reader and a writer
    // for it, plus the desktop's preference for when nothing is chosen.
    mThemeChoice = new ThemeChoice(*mColorManager,
                                   {[this] { return mSettingsManager->getTheme(); },
                                    [this](const QString &theme) { mSettingsManager->setTheme(theme); }},
                                   desktopPrefersDark, this);
    // The toolbox reads the theme and the client id through these hooks;
    // it never includes the applet.
    setThemeColorManager(mColorManager);
    // Goes through gApplet, not this: the source is not reset in the destructor, and a later call
    // then gets an empty id.
    setClientIdSource([] { return gApplet ? gApplet->getUniqueClientId() : QString(); });
    // Widget parts need a QApplication. Under a plain core application, or none, they stay unmade,
    // which is why later code tests the tray icon and the dialogs for null.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        mIconFont = new IconFont(this);
        mIconFont->initFontAwesome();
    }
    // Must come before the first window, since each is given mWindows. Tray icon and main window
    // do not exist yet and are therefore handed over as functions.
    fillWindowServices();
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Created hidden, without parent, and kept for the program's life;
        // the tray's and the panel's settings entries open it.
        mSettingsDialog = new SettingsDialog(mWindows);
        // The store finds out at start() whether a keyring answers.
        connect(mSecretStore, &SecretStore::unencryptedStorage, mSettingsDialog,
                &SettingsDialog::showUnencryptedSecretsNotice);
        SettingsOpener::instance()->setOpener([this] { showSettingsDialog(); });
        mTrayIcon = new DrovikTrayIcon(mWindows, this);
        // The background services' balloons go through the tray's queue.
        mTrayNotifier = new TrayIconNotifier(mTrayIcon);
        serviceHooks().tray = mTrayNotifier;
        CertTrustPrompt::instance()->setAsker(
            [this](const CertQuestion &question, std::function<void(CertAnswer)> answer) {
                askCertificateTrust(mWindows, question, std::move(answer));
            });
    }
    // Passes on the channel prompts, the account manager and mWindows, so it has to follow their
    // set-up.
    installChannelHooks();
    // The cloud file browser's windows open through the services' and the
    // command channels' hooks.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        installFileBrowserHooks();
    if (QCoreApplication::instance())
        connect(qApp, &QCoreApplication::aboutToQuit, this, &DrovikApplet::onAboutToQuit);
}

// Works from the outside in: first the channels that bring requests, then the hooks and services
// pointing at the parts, then the windows, then the managers. The prompts go last because several
// managers were given references to them.
DrovikApplet::~DrovikApplet()
{
    // No request from outside reaches the managers once they go.
    DrovikExtensionHandler::instance()->stop();
    DrovikAppletRpcServer::instance()->stop();
    // The services can outlive the applet, so they must let go of its managers before these are
    // deleted.
    takePartsFromServices();
    resetChannelHooks();
    delete mChannelAccounts;
    delete mLinkOpeners;
    delete mPrivateShare;
    setRepoWindows(nullptr);
    delete mRepoWindows;
    takeWindowServicesBack();
    AccountView::setWizardOpener({});
    NetworkStatusDetector::instance()->stop();
    // Deleting the daemon manager stops the daemon.
    SettingsOpener::instance()->setOpener({});
    delete mSettingsDialog;
    // The poller posts to the tray: it goes first.
    delete mMessagePoller;
    // Hooks that meanwhile carry another notifier are not this applet's and are left alone.
    if (serviceHooks().tray == mTrayNotifier)
        resetServiceHooks();
    delete mTrayNotifier;
    delete mTrayIcon;
    delete mMainWindow;
    delete mDataManager;
    delete mCertsManager;
    delete mSettingsManager;
    delete mLibrarySetup;
    delete mRpcClient;
    delete mAccountManager;
    // The account manager was given a reference to this store, so the store goes after it.
    delete mSecretStore;
    delete mDaemonManager;
    delete mConfigurator;
    // Although a child of the applet, it is deleted by hand: Qt deletes children after this body,
    // when the colour manager it refers to would be gone.
    delete mThemeChoice;
    delete mColorManager;
    // Withdrawn just when they are still ours, so prompts set by someone else stay in place.
    if (&userPrompts() == mPrompts)
        setUserPrompts(nullptr);
    delete mChannelPrompts;
    delete mPrompts;
    if (gApplet == this)
        gApplet = nullptr;
}

UserPrompts &DrovikApplet::prompts() const
{
    return *mPrompts;
}

void DrovikApplet::setDirectories(const QString &configDir, const QString &dataDir)
{
    mConfigDir = configDir;
    mDataDir = dataDir;
    // Reads the two members, so they are assigned first.
    handDirectoriesToServices();
}

// First half of start-up, up to launching the daemon. The order matters: directories come from the
// configurator, the log and the client id need the directories, and the proxy file needs the
// account store.
void DrovikApplet::start()
{
    // Until the user picks a theme the desktop's preference decides.
    mThemeChoice->apply();

    mConfigurator->checkInit();
    setDirectories(mConfigurator->configDir(), mConfigurator->drovikDir());
    // A fatal error merely asks the event loop to end and returns here, so the flag has to be
    // tested after steps that may raise one.
    if (mInExit)
        return;
    initLog();
    // More than a log line: on a first run getUniqueClientId() creates the id file here and keeps
    // the id for later calls.
    qDebug("client id is %s", qUtf8Printable(getUniqueClientId()));
    // A negative result alone does not stop start-up; it does so together with a fatal error that
    // has set mInExit.
    if (mAccountManager->start(mDataDir) < 0 && mInExit)
        return;
    mCertsManager->start(mDataDir);
    if (mInExit)
        return;
    mDataManager->start();

    const QString crashReport = QDir(logsDirFor(mConfigDir)).filePath(QStringLiteral("drovik-crash-report.txt"));
    // A path already given in the environment wins over the one in the log directory.
    if (!qEnvironmentVariableIsSet("CRASH_RPT_PATH") && !qputenv("CRASH_RPT_PATH", crashReport.toUtf8()))
        qWarning("Failed to set CRASH_RPT_PATH env variable.\n");
    SettingsManager::writeSystemProxyInfo(mAccountManager->currentAccount().serverUrl,
                                          QDir(mDataDir).filePath(QStringLiteral("system-proxy.txt")));
    if (FileCache::instance()->start(mDataDir) < 0)
        return;

    // Connects the daemon's signals before the launch below, so that daemonStarted cannot be
    // missed.
    setupDaemonManager();
    mDaemonManager->startDrovikDaemon();
    armUpdateCheck();
}

// Unique connections keep a repeated call from running the slots twice for one signal.
void DrovikApplet::setupDaemonManager()
{
    mDaemonManager->setDirectories(mConfigurator->configDir(), mConfigurator->drovikDir(),
                                   mConfigurator->worktreeDir());
    // Lets the daemon manager ask whether the current client is connected; a null client counts as
    // not connected.
    mDaemonManager->setAppletRpcConnectedProbe([this] { return mRpcClient && mRpcClient->isConnected(); });
    connect(mDaemonManager, &DaemonManager::daemonStarted, this, &DrovikApplet::onDaemonStarted,
            Qt::UniqueConnection);
    connect(mDaemonManager, &DaemonManager::daemonRestarted, this, &DrovikApplet::onDaemonRestarted,
            Qt::UniqueConnection);
    connect(mDaemonManager, &DaemonManager::daemonRestarted, ReposInfoCache::instance(),
            &ReposInfoCache::onDaemonRestarted, Qt::UniqueConnection);
}

void DrovikApplet::initLog()
{
    // The handler is installed once the log is open. If opening fails, Qt's messages keep going
    // where they went before, including the one errorAndExit() writes.
    if (applet_log_init(QFile::encodeName(stateDirFor(mConfigDir)).constData()) < 0)
        errorAndExit(tr("Failed to initialize log: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    else
        qInstallMessageHandler(forwardQtMessage);
    connect(&mLogRotateTimer, &QTimer::timeout, this, &DrovikApplet::logRotate, Qt::UniqueConnection);
    mLogRotateTimer.start(kLogRotateMsec);
}

void DrovikApplet::logRotate()
{
    applet_log_rotate(QFile::encodeName(stateDirFor(mConfigDir)).constData());
}

// Second half of start-up, run when the daemon reports that it is ready. Several steps here need a
// connected RPC client, so a failed connection ends it at once.
void DrovikApplet::onDaemonStarted()
{
    qInfo("daemon ready");
    QElapsedTimer sinceReady;
    sinceReady.start();
    if (!mRpcClient->connectDaemon(*mPrompts))
        return;
    // Blocks the calling thread for half a second, so no events are handled on it meanwhile.
    QThread::msleep(kSettleAfterConnectMsec);
    // The settings manager works through the RPC client, so loading waits for the connection; the
    // window and tray decisions below rely on the loaded values.
    mSettingsManager->loadSettings();
    NetworkStatusDetector::instance()->start();
    // Uploads of edited cached copies are told in the tray.
    connect(AutoUpdateManager::instance(), &AutoUpdateManager::trayMessage, this,
            [](const QString &title, const QString &message, const QString &repoId) {
                TrayBalloon balloon;
                balloon.title = title;
                balloon.message = message;
                balloon.repoId = repoId;
                serviceHooks().tray->showMessage(balloon);
            });
    AutoUpdateManager::instance()->start();
    ThumbnailService::instance()->start();
    AvatarService::instance()->start();
    CustomizationService::instance()->start();
    ServerStatusService::instance()->start();
    AccountInfoService::instance()->start();
    // The failure has already been reported through errorAndExit(), so nothing more is said here.
    if (!startAppletRpcServer())
        return;
    mAccountManager->updateServerInfoForAllAccounts();
    // The window has to exist before setupFirstAccount(), which shows the login page inside it.
    createMainWindow();
    mSettingsManager->setAllowInvalidWorktree(true);
    setupFirstAccount();
    prepareDefaultLibraryFolder();
    mStarted = true;
    // A first use shows the window whatever the setting says; later starts respect the wish to
    // stay hidden.
    if (mMainWindow && (mConfigurator->firstUse() || !mSettingsManager->hideMainWindowWhenStarted())) {
        mMainWindow->showWindow();
        qInfo("main window shown %lld ms after the daemon answered", static_cast<long long>(sinceReady.elapsed()));
    }
    if (mTrayIcon) {
        mTrayIcon->start();
        mTrayIcon->setState(DAEMON_UP);
    }
    connect(mDaemonManager, &DaemonManager::daemonDead, mMessagePoller, &MessagePoller::onDaemonDead,
            Qt::UniqueConnection);
    connect(mDaemonManager, &DaemonManager::daemonRestarted, mMessagePoller, &MessagePoller::onDaemonRestarted,
            Qt::UniqueConnection);
    mMessagePoller->start();
    Configurator::installCustomUrlHandler();
    pushDaemonIdentity();
    QTimer::singleShot(kRepoPropertyRetryMsec, this, &DrovikApplet::updateReposPropertyForHttpSync);
    DrovikExtensionHandler::instance()->start();
    // A link given on the command line, now that the daemon can say where
    // its library is.
    OpenLocalHelper::instance()->checkPendingOpenLocalRequest();
}

void DrovikApplet::installChannelHooks()
{
    // Static because the hooks keep its address. It has no state and finds the applet through
    // gApplet.
    static AppletChannelUi ui;
    ChannelHooks &hooks = channelHooks();
    hooks.daemonClient = [this] { return mRpcClient; };
    hooks.ui = &ui;
    hooks.prompts = mChannelPrompts;
    mChannelAccounts = new AppletChannelAccounts(*mAccountManager);
    hooks.accounts = mChannelAccounts;
    mLinkOpeners = new LinkOpeners(mWindows);
    mPrivateShare = new PrivateShareOpener(mWindows);
    hooks.shareDialogs = mLinkOpeners;
    hooks.privateShareDialogs = mPrivateShare;
    // The libraries tab's library actions open the wizard and sharing windows.
    mRepoWindows = new AppletRepoWindows(mWindows);
    // The libraries tab reaches these windows through a process-wide pointer, which the destructor
    // clears before deleting the object.
    setRepoWindows(mRepoWindows);
    // The account view's wizard button opens the wizard's main page.
    AccountView::setWizardOpener([] { Wizard_main_page::openOnStack(); });
}

bool DrovikApplet::startAppletRpcServer()
{
    DrovikAppletRpcServer *server = DrovikAppletRpcServer::instance();
    // Connected before the server starts, so that an early request finds its receiver.
    connect(server, &DrovikAppletRpcServer::openDrovikUrlRequested, OpenLocalHelper::instance(),
            &OpenLocalHelper::openLocalFile, Qt::UniqueConnection);
    if (server->start())
        return true;
    errorAndExit(tr("failed to initialize"));
    return false;
}

void DrovikApplet::createMainWindow()
{
    // A second call keeps the existing window, and without a QApplication none is made.
    if (mMainWindow || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    mMainWindow = new MainWindow(mWindows);
    // Without a tray to come back from, closing only minimises the window.
    mMainWindow->setTrayCheck([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
}

// Tries three sources in turn: a stored account, a preconfigured one, and finally the login page.
// On a first use stored accounts are passed over.
void DrovikApplet::setupFirstAccount()
{
    if (!mConfigurator->firstUse() && mAccountManager->hasAccount()) {
        mAccountManager->clearManualLoginSyncTokens();
        mAccountManager->validateAndUseAccount(mAccountManager->accounts().first());
        return;
    }
    const QString username = readPreconfigureExpandedString(QStringLiteral("PreconfigureUsername"));
    const QString token = readPreconfigureExpandedString(QStringLiteral("PreconfigureUserToken"));
    const QString server = readPreconfigureExpandedString(QStringLiteral("PreconfigureServerAddr"));
    // The current name serves as the default, so a missing entry writes the same name back.
    const QString computerName = readPreconfigureExpandedString(QStringLiteral("PreconfigureComputerName"),
                                                                mSettingsManager->getComputerName());
    if (!computerName.isEmpty())
        mSettingsManager->setComputerName(computerName);
    // User name, token and server are needed together; if one is empty, the login page follows.
    if (!username.isEmpty() && !token.isEmpty() && !server.isEmpty()) {
        const QUrl url(server, QUrl::TolerantMode);
        // The token never reaches a log.
        qInfo("preconfigured account %s on %s", qUtf8Printable(username), qUtf8Printable(url.toDisplayString()));
        mAccountManager->setCurrentAccount(Account(url, username, token));
        return;
    }
    // A missing entry converts to 0 and shows the login page. The text "1" hides it, while the
    // text "true" also converts to 0 and does not.
    if (readPreconfigureEntry(QStringLiteral("HideConfigurationWizard")).toInt() != 0)
        return;
    // The login page, as a page of the main window. Start-up goes on while
    // it is shown: the tray and the rest do not wait for the user.
    if (AccountView *view = AccountView::instance()) {
        // The connection is kept so that loginConfirm() can cut it after the first login.
        mFirstLogin = connect(view, &AccountView::refresh, this, &DrovikApplet::loginConfirm);
        view->showAddAccountWidget();
    }
}

void DrovikApplet::loginConfirm()
{
    // The refresh button says "refresh" too: only a login that left an
    // account ends the wait for the first one.
    if (!mAccountManager->hasAccount())
        return;
    // Cut before the wizard opens; otherwise each later refresh would open it again.
    disconnect(mFirstLogin);
    if (mMainWindow)
        mMainWindow->showWindow();
    Wizard_setup::openOnStack();
    qInfo("set-up wizard shown after the first login");
}

void DrovikApplet::prepareDefaultLibraryFolder()
{
    // The files go into a subfolder named after the brand: with a worktree of D:/Sync and a brand
    // of Name, that is D:/Sync/Name.
    const QString folder = QDir(mConfigurator->worktreeDir()).filePath(getBrand());
    copyFileNoOverwrite(QStringLiteral(":/images/win_shortcut.ico"), QDir(folder).filePath(QStringLiteral("zelvora.ico")));
    copyFileNoOverwrite(QStringLiteral(":/res/txt/zelvora-ignore.txt"),
                        QDir(folder).filePath(QStringLiteral("zelvora-ignore.txt")));
    setFolderIcon(folder);
}

// The two values follow different rules: the name is filled in when the daemon has none, while the
// id is overwritten whenever it differs from this installation's id file.
void DrovikApplet::pushDaemonIdentity()
{
    QString value;
    if (mRpcClient->getConfig(QStringLiteral("client_name"), &value) < 0 || value.isEmpty())
        mRpcClient->setConfig(QStringLiteral("client_name"), mSettingsManager->getComputerName());
    const QString id = getUniqueClientId();
    // The string is reused, so the client name is cleared out before the id is read into it.
    value.clear();
    if (mRpcClient->getConfig(QStringLiteral("client_id"), &value) < 0 || value != id)
        mRpcClient->setConfig(QStringLiteral("client_id"), id);
    const QString blockSize = readPreconfigureExpandedString(QStringLiteral("PreconfigureBlockSize"));
    // Without a preconfigured size the daemon keeps its own value.
    if (!blockSize.isEmpty() && mRpcClient->setConfigInt(QStringLiteral("block_size"), blockSize.toInt()) < 0)
        qDebug("setting sync block_size error");
}

void DrovikApplet::onDaemonRestarted()
{
    qDebug("reviving rpc client when daemon is restarted");
    // Pointers to the old client are invalid from here on. Code that outlives a restart must fetch
    // the client anew, as the lambdas made in the constructor do.
    delete mRpcClient;
    mRpcClient = new DrovikRpcClient;
    mRpcClient->tryConnectDaemon();
}

void DrovikApplet::updateReposPropertyForHttpSync()
{
    QList<LocalRepo> repos;
    if (!mRpcClient || mRpcClient->getRepoList(&repos) < 0) {
        // Retry only while the daemon is away; a daemon that answers with an
        // error would only fill the log once a second.
        if (!mRpcClient || !mRpcClient->isConnected())
            QTimer::singleShot(kRepoPropertyRetryMsec, this, &DrovikApplet::updateReposPropertyForHttpSync);
        return;
    }
    // Filling an empty "server-url" needs the stored accounts' servers; it
    // plugs in here with the account store.
}

void DrovikApplet::onAboutToQuit()
{
    mAboutToQuit = true;
    qInfo("longest GUI-thread wait on the daemon or the network: %lld ms",
          static_cast<long long>(GuiWaitWatch::longestMsec()));
    if (mTrayIcon)
        mTrayIcon->hide();
    // The window's settings are saved while it still exists; the destructor deletes it later.
    if (mMainWindow)
        mMainWindow->writeSettings();
    mSettingsManager->writeSettings();
}

QVariant DrovikApplet::readPreconfigureEntry(const QString &name, const QVariant &defaultValue)
{
    // The system's preconfiguration wins over the zelvora.ini file in the home directory.
    const QVariant value = getPreconfigureValue(name);
    if (value.isValid())
        return value;
    const QString homeIni = QDir::home().filePath(QStringLiteral("zelvora.ini"));
    if (!QFile::exists(homeIni))
        return defaultValue;
    // Entries sit in the file's [preconfigure] group, so the name HideConfigurationWizard is read
    // as preconfigure/HideConfigurationWizard.
    return QSettings(homeIni, QSettings::IniFormat).value(QStringLiteral("preconfigure/") + name, defaultValue);
}

QString DrovikApplet::readPreconfigureExpandedString(const QString &name, const QString &defaultValue)
{
    const QVariant value = readPreconfigureEntry(name, defaultValue);
    // An entry of another type, such as an integer, gives an empty string and not the default,
    // which stands in for missing entries.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return QString();
    return expandVars(value.toString());
}

void DrovikApplet::loadQss()
{
    // The palette first: the style sheets build on it, and Qt's own dialogs
    // and balloons, which no sheet colours, read it alone.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setPalette(themePalette(*mColorManager));
    // Without clearing, each theme change would add the sheets to those of the previous theme.
    mStyleSheet.clear();
    // A qt.css in the working directory takes the place of the built-in one; the same holds for
    // qt-win.css.
    if (!loadQssFile(QStringLiteral("qt.css")))
        loadQssFile(QStringLiteral(":/qt.css"));
    // Loaded second, so its rules win over equally specific ones from qt.css.
    if (!loadQssFile(QStringLiteral("qt-win.css")))
        loadQssFile(QStringLiteral(":/qt-win.css"));
}

bool DrovikApplet::loadQssFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // setStyleSheet() replaces the application's sheet, so each file is joined to the text
    // gathered so far and the whole is set again.
    mStyleSheet = mColorManager->applyColors(mStyleSheet + QLatin1Char('\n') + QString::fromUtf8(file.readAll()));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(mStyleSheet);
    return true;
}

int DrovikApplet::darkTheme() const
{
    return mColorManager->getTheme();
}

void DrovikApplet::toggleTheme()
{
    mThemeChoice->toggle();
}

// Replaces the directory options and keeps the other arguments. From "-c /a --foo" with the new
// directories /x and /y comes "--foo --config-dir /x --data-dir /y --delay".
QStringList DrovikApplet::restartArguments(const QStringList &currentArgs, const QString &configDir,
                                           const QString &dataDir)
{
    static const QStringList withValue = {QStringLiteral("-c"), QStringLiteral("--config-dir"),
                                          QStringLiteral("-d"), QStringLiteral("--data-dir")};
    QStringList args;
    for (int i = 0; i < currentArgs.size(); ++i) {
        const QString &arg = currentArgs.at(i);
        if (withValue.contains(arg)) {
            ++i; // its value goes too
            continue;
        }
        // The one-word form carries its value with it, so no following argument is skipped.
        if (arg.startsWith(QLatin1String("--config-dir=")) || arg.startsWith(QLatin1String("--data-dir=")))
            continue;
        args << arg;
    }
    args << QStringLiteral("--config-dir") << configDir << QStringLiteral("--data-dir") << dataDir;
    // Added once, so the option does not pile up over repeated restarts.
    if (!args.contains(QStringLiteral("--delay")) && !args.contains(QStringLiteral("-D")))
        args << QStringLiteral("--delay");
    return args;
}

void DrovikApplet::showSettingsDialog()
{
    // Without a QApplication there is no dialog, and the call does nothing.
    if (mSettingsDialog)
        mSettingsDialog->showDialog();
}

void DrovikApplet::restartApp(const QString &configDir, const QString &dataDir)
{
    if (mInExit || QCoreApplication::closingDown())
        return;
    // mid(1) drops the program's own path. An empty directory argument means the current one is
    // kept.
    const QStringList args =
        restartArguments(QCoreApplication::arguments().mid(1),
                         configDir.isEmpty() ? mConfigurator->configDir() : configDir,
                         dataDir.isEmpty() ? mConfigurator->drovikDir() : dataDir);
    // A handler gets the arguments in place of the restart; mInExit stays unset, so the applet
    // keeps running.
    if (mRestartHandler) {
        mRestartHandler(args);
        return;
    }
    // Blocks a second restart, and also makes errorAndExit() ignore errors raised while the
    // program is leaving.
    mInExit = true;
    QProcess::startDetached(QCoreApplication::applicationFilePath(), args, QDir::currentPath());
    // Queued, so the code that asked for the restart returns before the application quits.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
