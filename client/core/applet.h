#pragma once
// The applet object: the one owner of the client's managers. main() creates
// it after taking the single-instance lock; start() brings up the
// directories, the log, the client id and the daemon, and onDaemonStarted()
// the rest once the daemon answers. Its message boxes live in
// applet-boxes.cpp, its update check in update-check.cpp.
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <memory>

#include "client/ui/window-services.h"

class AccountManager;
class AppletApiServices;
class AppletChannelAccounts;
class AppletRepoWindows;
class LinkOpeners;
class PrivateShareOpener;
class AppletPrompts;
class CertsManager;
class ColorManager;
class Configurator;
class DataManager;
class DaemonManager;
class DaemonRepoRecords;
class DrovikRpcClient;
class DrovikTrayIcon;
class IconFont;
class LibrarySetupService;
class MainWindow;
class MessagePoller;
class SecretBackend;
class SecretStore;
class SettingsDialog;
class TrayIconNotifier;
class SettingsManager;
class ThemeChoice;
class UserPrompts;
class QWidget;

class DrovikApplet : public QObject
{
    Q_OBJECT
public:
    using FatalErrorHandler = std::function<void(const QString &text)>;
    using RestartHandler = std::function<void(const QStringList &args)>;

    // The account tokens go to the desktop's keyring, or to `secrets`
    // (tests hand in a fake).
    explicit DrovikApplet(QObject *parent = nullptr);
    DrovikApplet(QObject *parent, std::unique_ptr<SecretBackend> secrets);
    ~DrovikApplet() override;

    void start();

    // The boxes and fatal-error path the back ends are handed
    // (applet-prompts.h).
    UserPrompts &prompts() const;
    // What the windows are handed when they are made (applet-windows.cpp).
    const WindowServices &windowServices() const { return mWindows; }
    Configurator *configurator() const { return mConfigurator; }
    AccountManager *accountManager() const { return mAccountManager; }
    CertsManager *certsManager() const { return mCertsManager; }
    DaemonManager *daemonManager() const { return mDaemonManager; }
    // Fetch anew on every use: it is replaced when the daemon restarts.
    DrovikRpcClient *rpcClient() const { return mRpcClient; }
    // Hands libraries to the daemon, through whichever RPC client is current.
    LibrarySetupService *librarySetup() const { return mLibrarySetup; }
    SettingsManager *settingsManager() const { return mSettingsManager; }
    MessagePoller *messagePoller() const { return mMessagePoller; }
    ColorManager *colorManager() const { return mColorManager; }
    // Null until the daemon is ready.
    MainWindow *mainWindow() const { return mMainWindow; }
    DrovikTrayIcon *trayIcon() const { return mTrayIcon; }
    // The one settings window; null without a GUI.
    SettingsDialog *settingsDialog() const { return mSettingsDialog; }
    // Shows, raises and activates the settings window (the tray's and the
    // account view's settings entries, through the settings opener).
    void showSettingsDialog();
    // The cloud file browser's one data manager.
    DataManager *dataManager() const { return mDataManager; }
    bool started() const { return mStarted; }
    bool closingDown() const { return mInExit || mAboutToQuit; }
    int darkTheme() const;

    // Where the client keeps its configuration (plexor.conf) and data (id
    // file); the configurator's directories once start() has settled them.
    void setDirectories(const QString &configDir, const QString &dataDir);
    QString configDir() const { return mConfigDir; }
    QString dataDir() const { return mDataDir; }

    QString getUniqueClientId();

    QVariant readPreconfigureEntry(const QString &name, const QVariant &defaultValue = QVariant());
    QString readPreconfigureExpandedString(const QString &name, const QString &defaultValue = QString());

    void loadQss();
    void toggleTheme();
    // Starts the client again and quits this one; the new process works in
    // the directories given, or in the configurator's when they are empty.
    void restartApp(const QString &configDir = QString(), const QString &dataDir = QString());
    // Replaces starting the new process and quitting this one (tests).
    void setRestartHandler(RestartHandler handler) { mRestartHandler = std::move(handler); }
    // The arguments restartApp gives the new process.
    static QStringList restartArguments(const QStringList &currentArgs, const QString &configDir,
                                        const QString &dataDir);

    // Message boxes (applet-boxes.cpp). Without a parent a box belongs to
    // the main window, once there is one.
    void messageBox(const QString &text, QWidget *parent = nullptr);
    void warningBox(const QString &text, QWidget *parent = nullptr);
    bool yesOrNoBox(const QString &text, QWidget *parent = nullptr, bool defaultVal = true);
    bool yesOrCancelBox(const QString &text, QWidget *parent = nullptr, bool defaultVal = true);
    int yesNoCancelBox(const QString &text, QWidget *parent = nullptr, int defaultBtn = 0);
    bool detailedYesOrNoBox(const QString &text, const QString &detailedText, QWidget *parent = nullptr,
                            bool defaultVal = true);
    bool yesNoOrSettingsBox(const QString &text, const QString &informativeText);
    QString getText(QWidget *parent, const QString &title, const QString &label,
                    QLineEdit::EchoMode mode, const QString &text, bool *ok, int flags = 0,
                    int inputMethodHints = 0);

    // Shows the text and leaves the event loop with status 1, once. Before
    // the event loop runs, or without a display, it prints the text to
    // stderr and ends the process with status 1.
    void errorAndExit(const QString &text);
    bool inExit() const { return mInExit; }
    // Replaces the warning box and the exit (tests).
    void setFatalErrorHandler(FatalErrorHandler handler) { mFatalErrorHandler = std::move(handler); }

    // The update notice schedule (update-check.cpp).
    void checkForUpdates(bool manual);

public slots:
    void onDaemonStarted();
    void onDaemonRestarted();
    void checkInitVDrive() {}
    void updateReposPropertyForHttpSync();
    void onAboutToQuit();
    void loginConfirm();
    void logRotate();

private:
    void initLog();
    void setupDaemonManager();
    void installChannelHooks();
    // The process-wide services made on first use get what they use of the
    // applet here (applet-services.cpp), and give it back when it goes.
    void handPartsToServices();
    void fillWindowServices();
    void takeWindowServicesBack();
    void handDirectoriesToServices();
    void takePartsFromServices();
    bool startAppletRpcServer();
    void armUpdateCheck();
    void pushDaemonIdentity();
    void prepareDefaultLibraryFolder();
    void setupFirstAccount();
    void createMainWindow();
    bool loadQssFile(const QString &path);
    QString readIdFile(const QString &path);
    QString legacyClientId() const;
    bool writeIdFile(const QString &path, const QString &id);

    AppletPrompts *mPrompts = nullptr;
    // The prompts of requests from outside: boxes only on a screen.
    AppletPrompts *mChannelPrompts = nullptr;
    AppletChannelAccounts *mChannelAccounts = nullptr;
    AppletRepoWindows *mRepoWindows = nullptr;
    LinkOpeners *mLinkOpeners = nullptr;
    PrivateShareOpener *mPrivateShare = nullptr;
    Configurator *mConfigurator = nullptr;
    SecretStore *mSecretStore = nullptr;
    AccountManager *mAccountManager = nullptr;
    // The account store's view of the daemon's library records.
    std::unique_ptr<DaemonRepoRecords> mDaemonRecords;
    // What the API client uses of the services (api-hooks.h).
    std::unique_ptr<AppletApiServices> mApiServices;
    CertsManager *mCertsManager = nullptr;
    DaemonManager *mDaemonManager = nullptr;
    DrovikRpcClient *mRpcClient = nullptr;
    LibrarySetupService *mLibrarySetup = nullptr;
    MessagePoller *mMessagePoller = nullptr;
    SettingsManager *mSettingsManager = nullptr;
    ColorManager *mColorManager = nullptr;
    MainWindow *mMainWindow = nullptr;
    DrovikTrayIcon *mTrayIcon = nullptr;
    TrayIconNotifier *mTrayNotifier = nullptr;
    SettingsDialog *mSettingsDialog = nullptr;
    DataManager *mDataManager = nullptr;
    // Made once for the windows; null without a GUI.
    IconFont *mIconFont = nullptr;
    WindowServices mWindows;
    QTimer mLogRotateTimer;
    // Waits for the first login, which opens the set-up wizard.
    QMetaObject::Connection mFirstLogin;
    QString mConfigDir;
    QString mDataDir;
    QString mClientId;
    QString mStyleSheet;
    ThemeChoice *mThemeChoice = nullptr;
    bool mStarted = false;
    bool mInExit = false;
    bool mAboutToQuit = false;
    FatalErrorHandler mFatalErrorHandler;
    RestartHandler mRestartHandler;
};

// The process's single applet, set by the entry point; null before that.
extern DrovikApplet *gApplet;
