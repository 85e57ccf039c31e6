// What the applet hands the process-wide services: they are made on first
// use, anywhere in the client, so they never reach for the applet
// themselves; it gives each what it uses when the applet is made, its
// directories when they are settled, and takes all back when it goes (a
// service may outlive one applet, as in the tests).
#include <QCoreApplication>

#include "client/api/account-info-service.h"
#include "client/api/api-hooks.h"
#include "client/core/applet-api-services.h"
#include "client/core/applet.h"
#include "client/filebrowser/auto-update-manager.h"
#include "client/filebrowser/file-cache.h"
#include "client/filebrowser/thumbnail-service.h"
#include "client/services/auto-login-service.h"
#include "client/services/auto-update-service.h"
#include "client/services/avatar-service.h"
#include "client/services/cert-trust-prompt.h"
#include "client/services/customization-service.h"
#include "client/services/events-service.h"
#include "client/services/repo-service.h"
#include "client/services/server-status-service.h"

namespace {

// The account store of each service that reads accounts; null takes it back.
void handAccounts(AccountManager *accounts)
{
    AccountInfoService::instance()->setAccounts(accounts);
    AutoLoginService::instance()->setAccounts(accounts);
    AvatarService::instance()->setAccounts(accounts);
    EventsService::instance()->setAccounts(accounts);
    RepoService::instance()->setAccounts(accounts);
    ServerStatusService::instance()->setAccounts(accounts);
    AutoUpdateManager::instance()->setAccounts(accounts);
    ThumbnailService::instance()->setAccounts(accounts);
}

} // namespace

void DrovikApplet::handPartsToServices()
{
    handAccounts(mAccountManager);
    mApiServices = std::make_unique<AppletApiServices>();
    apiHooks() = {mApiServices.get(), CertTrustPrompt::instance(), mApiServices.get()};
    RepoService::instance()->setRpcSource([this] { return mRpcClient; });
    CertTrustPrompt::instance()->setStore(mCertsManager);
    ServerStatusService::instance()->setClosingCheck([this] { return closingDown(); });
    AutoUpdateService::instance()->setPreconfiguration(
        [this](const QString &name) { return readPreconfigureExpandedString(name); });
}

void DrovikApplet::handDirectoriesToServices()
{
    AvatarService::instance()->setDataDir(mDataDir);
    CustomizationService::instance()->setDataDir(mDataDir);
    RepoService::instance()->setDirectories(mConfigDir, mDataDir);
    FileCache::instance()->setDataDir(mDataDir);
}

void DrovikApplet::takePartsFromServices()
{
    resetApiHooks();
    // After the application object the services are gone; asking would
    // make them anew.
    if (!QCoreApplication::instance())
        return;
    handAccounts(nullptr);
    RepoService::instance()->setRpcSource({});
    CertTrustPrompt::instance()->setStore(nullptr);
    ServerStatusService::instance()->setClosingCheck({});
    AutoUpdateService::instance()->setPreconfiguration({});
    AvatarService::instance()->setDataDir(QString());
    CustomizationService::instance()->setDataDir(QString());
    RepoService::instance()->setDirectories(QString(), QString());
    FileCache::instance()->setDataDir(QString());
}
