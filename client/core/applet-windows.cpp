// What the applet hands the windows when it makes them: its managers, its
// boxes and its actions (client/ui/window-services.h).
#include "client/api/account-manager.h"
#include "client/core/applet-prompts.h"
#include "client/core/applet.h"
#include "client/services/configurator.h"
#include "client/ui/file-browser/file-browser-manager.h"
#include "client/ui/repos/sync-error-store.h"
#include "client/ui/repos/sync-errors-dialog.h"
#include "client/ui/wizard/wizard-page.h"

namespace {

// The sync-error store and window are the process's, made on first use.
void handSyncErrorsTheirServices(const WindowServices &windows)
{
    SyncErrorStore *store = SyncErrorStore::instance();
    store->setSignatureSource([&windows] {
        const Account account = windows.accounts ? windows.accounts->currentAccount() : Account();
        return account.isValid() ? account.getSignature() : QString("");
    });
    store->setFolderSource([&windows] { return windows.configurator ? windows.configurator->drovikDir() : QString(); });
    store->setPrompts(windows.prompts);
    SyncErrorsDialog::setServices(&windows);
}

} // namespace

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
    mWindows.iconFont = mIconFont;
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
    handSyncErrorsTheirServices(mWindows);
}

void DrovikApplet::takeWindowServicesBack()
{
    if (&wizardServices() == &mWindows)
        setWizardServices(nullptr);
    if (&FileBrowserManager::instance()->services() == &mWindows)
        FileBrowserManager::instance()->setServices(nullptr);
    SyncErrorsDialog::setServices(nullptr);
    SyncErrorStore *store = SyncErrorStore::instance();
    store->setSignatureSource({});
    store->setFolderSource({});
    store->setPrompts(nullptr);
}
