// What the applet hands the windows when it makes them: its managers, its
// boxes and its actions (client/ui/window-services.h).
#include "client/core/applet-prompts.h"
#include "client/core/applet.h"
#include "client/ui/file-browser/file-browser-manager.h"
#include "client/ui/wizard/wizard-page.h"

void DrovikApplet::fillWindowServices()
{
    mWindows.accounts = mAccountManager;
    mWindows.rpc = [this] { return mRpcClient; };
    mWindows.prompts = mPrompts;
    mWindows.settings = mSettingsManager;
    mWindows.configurator = mConfigurator;
    mWindows.colors = mColorManager;
    mWindows.librarySetup = mLibrarySetup;
    mWindows.daemon = mDaemonManager;
    mWindows.dataManager = mDataManager;
    mWindows.mainWindow = [this] { return mMainWindow; };
    mWindows.trayIcon = [this] { return mTrayIcon; };
    mWindows.configDir = [this] { return mConfigDir; };
    mWindows.dataDir = [this] { return mDataDir; };
    mWindows.restart = [this](const QString &configDir, const QString &dataDir) { restartApp(configDir, dataDir); };
    mWindows.reloadStyle = [this] { loadQss(); };
    mWindows.toggleTheme = [this] { toggleTheme(); };
    mWindows.checkForUpdates = [this](bool manual) { checkForUpdates(manual); };
    mWindows.preconfigured = [this](const QString &name) { return readPreconfigureEntry(name); };
    // The wizard's pages are made by several areas; the family gets them here.
    setWizardServices(&mWindows);
    // The cloud file browser's windows are opened through its manager.
    FileBrowserManager::instance()->setServices(&mWindows);
}

void DrovikApplet::takeWindowServicesBack()
{
    if (&wizardServices() == &mWindows)
        setWizardServices(nullptr);
    if (&FileBrowserManager::instance()->services() == &mWindows)
        FileBrowserManager::instance()->setServices(nullptr);
}
