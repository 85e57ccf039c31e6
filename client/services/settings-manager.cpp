/*
 * Loads, caches and stores the client's settings, which live in the daemon's configuration, in
 * QSettings and in the registry. loadSettings() fills the cached members. Setters for cached
 * daemon settings send the value first and change the member only when the daemon accepted it, so
 * a refused change leaves the old value showing. Other settings have no member and go to QSettings
 * on every call. Several setters return early when the value equals the cached one, so load before
 * setting.
 */
#include "client/services/settings-manager.h"

#include <QSettings>
#include <QSysInfo>
#include <QTimer>

#include "client/daemon-link/rpc-client.h"
#include "client/utils/brand.h"
#include "client/utils/config-dir.h"
#include "client/utils/registry.h"

namespace {

const char kShellExtDisabled[] = "ShellExtDisabled";

// The default QSettings object finds its store through the application's organization and
// application names, so those must be set before the first call. The fallback is returned, not
// stored, when the key is absent.
QVariant settingValue(const char *group, const char *key, const QVariant &fallback)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(group));
    return settings.value(QLatin1String(key), fallback);
}

void setSettingValue(const char *group, const char *key, const QVariant &value)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(group));
    settings.setValue(QLatin1String(key), value);
}

const char *boolText(bool on)
{
    return on ? "true" : "false";
}

} // namespace

SettingsManager::SettingsManager()
{
    // Only created and connected here, not started; as a child of this object it is deleted with
    // it.
    mSystemProxyPollTimer = new QTimer(this);
    connect(mSystemProxyPollTimer, &QTimer::timeout, this, &SettingsManager::checkSystemProxy);
}

DrovikRpcClient *SettingsManager::rpc() const
{
    // Asked for anew on each call and not kept. It is null without a source or when the source has
    // no client, so callers check it.
    return mRpc ? mRpc() : nullptr;
}

// False both without a client and when the daemon refuses; loadDaemonKeys() then leaves the member
// as it was.
bool SettingsManager::readKey(const char *key, QString *value)
{
    DrovikRpcClient *client = rpc();
    return client && client->getConfig(QLatin1String(key), value) == 0;
}

int SettingsManager::sendConfig(const QString &key, const QString &value)
{
    DrovikRpcClient *client = rpc();
    // Without a client the result is -1, which callers testing for a negative value treat like a
    // refusal.
    return client ? client->setConfig(key, value) : -1;
}

void SettingsManager::loadDaemonKeys()
{
    QString value;
    // Each flag's default decides which spelling flips it.
    const struct {
        const char *key;
        bool *member;
        const char *flipText;
        bool flippedValue;
    } flags[] = {
        {"notify_sync", &mNotify, "off", false},
        {"allow_invalid_worktree", &mAllowInvalidWorktree, "true", true},
        {"sync_extra_temp_file", &mSyncExtraTempFile, "true", true},
        {"auto_lock_file", &mAutoLockFile, "false", false},
        {"allow_repo_not_found_on_server", &mAllowRepoNotFoundOnServer, "true", true},
        {"disable_verify_certificate", &mDisableVerifyCertificate, "true", true},
        {"metadata_check_enabled", &mMetadataCheckEnabled, "false", false},
    };
    const struct {
        const char *key;
        int *member;
        // Bits dropped on loading. The limits are cached in units of 1024, so a daemon value of
        // 2048 becomes 2 and 1536 becomes 1; the setters shift the other way. The threshold is
        // taken as it is.
        int shift;
    } ints[] = {
        {"download_limit", &mDownloadLimit, 10},
        {"upload_limit", &mUploadLimit, 10},
        {"delete_confirm_threshold", &mDeleteConfirmThreshold, 0},
    };
    // Only the exact flip text gives the flipped value. For "notify_sync", "off" gives false and
    // other text, even an empty one, gives true; for "allow_invalid_worktree" only "true" gives
    // true.
    for (const auto &flag : flags)
        if (readKey(flag.key, &value))
            *flag.member = value == QLatin1String(flag.flipText) ? flag.flippedValue : !flag.flippedValue;
    DrovikRpcClient *client = rpc();
    for (const auto &entry : ints) {
        int number = 0;
        if (client && client->getConfigInt(QLatin1String(entry.key), &number) == 0)
            *entry.member = number >> entry.shift;
    }
}

void SettingsManager::loadSettings()
{
    loadDaemonKeys();
    loadProxySettings();
    applyProxySettings();
    mAutoStart = ::getAutoStart() != 0;
    mRepoSortOrder = QSettings().value(QStringLiteral("repo_sort_orders"), 0).toInt();
    mFileBrowserSortColumn = settingValue("FBLastSort", "column", 0).toInt();
    mFileBrowserSortOrder = settingValue("FBLastSort", "order", 0).toInt();
    // Only the presence of the value counts, not its text: the extension is enabled as long as the
    // value does not exist.
    mShellExtensionEnabled =
        !RegElement(HKEY_CURRENT_USER, shellExtRegistryPath(), QLatin1String(kShellExtDisabled), QString())
             .exists();
}

// setFileBrowserSort() changes only the members, so the file browser's sort is lost unless this
// runs before the program ends. setRepoSortOrder() stores its value at once.
void SettingsManager::writeSettings()
{
    setSettingValue("FBLastSort", "column", mFileBrowserSortColumn);
    setSettingValue("FBLastSort", "order", mFileBrowserSortOrder);
}

void SettingsManager::setAutoSync(bool enabled)
{
    DrovikRpcClient *client = rpc();
    if (!client || client->setAutoSync(enabled) < 0)
        return;
    // Reached only when the daemon took the change. There is no test for an equal value, so
    // setting the same state again sends and signals again.
    mAutoSync = enabled;
    emit autoSyncChanged(enabled);
}

// True only when the value differed and the daemon accepted it; an unchanged value and a refusal
// both give false. setMetadataCheckEnabled() relies on this.
bool SettingsManager::setBoolKey(bool *member, bool value, const char *key)
{
    if (*member == value)
        return false;
    if (sendConfig(QLatin1String(key), QLatin1String(boolText(value))) < 0)
        return false;
    *member = value;
    return true;
}

void SettingsManager::setNotify(bool notify)
{
    if (mNotify == notify)
        return;
    // Not done through setBoolKey(), because this key is spelled "on" and "off", and
    // loadDaemonKeys() looks for "off".
    if (sendConfig(QStringLiteral("notify_sync"), notify ? QStringLiteral("on") : QStringLiteral("off")) >= 0)
        mNotify = notify;
}

void SettingsManager::setAutoStart(bool autoStart)
{
    if (mAutoStart == autoStart)
        return;
    // The :: is needed: the plain name would call this method again.
    if (::setAutoStart(autoStart) >= 0)
        mAutoStart = autoStart;
}

void SettingsManager::setDownloadLimit(int limitKB)
{
    DrovikRpcClient *client = rpc();
    // A limit of 100 is sent as 102400. limitKB must stay below 2097152, since that value shifted
    // by 10 no longer fits a 32-bit int.
    if (mDownloadLimit != limitKB && client && client->setDownloadRateLimit(limitKB << 10) >= 0)
        mDownloadLimit = limitKB;
}

void SettingsManager::setUploadLimit(int limitKB)
{
    DrovikRpcClient *client = rpc();
    if (mUploadLimit != limitKB && client && client->setUploadRateLimit(limitKB << 10) >= 0)
        mUploadLimit = limitKB;
}

void SettingsManager::setAllowInvalidWorktree(bool allow)
{
    setBoolKey(&mAllowInvalidWorktree, allow, "allow_invalid_worktree");
}

void SettingsManager::setSyncExtraTempFile(bool sync)
{
    setBoolKey(&mSyncExtraTempFile, sync, "sync_extra_temp_file");
}

void SettingsManager::setAutoLockFile(bool autoLock)
{
    setBoolKey(&mAutoLockFile, autoLock, "auto_lock_file");
}

void SettingsManager::setAllowRepoNotFoundOnServer(bool allow)
{
    setBoolKey(&mAllowRepoNotFoundOnServer, allow, "allow_repo_not_found_on_server");
}

void SettingsManager::setDisableVerifyCertificate(bool disable)
{
    setBoolKey(&mDisableVerifyCertificate, disable, "disable_verify_certificate");
}

void SettingsManager::setDeleteConfirmThreshold(int threshold)
{
    // Sent as an integer and unshifted, to match the shift of 0 used on loading.
    DrovikRpcClient *client = rpc();
    if (mDeleteConfirmThreshold != threshold && client
        && client->setConfigInt(QStringLiteral("delete_confirm_threshold"), threshold) >= 0)
        mDeleteConfirmThreshold = threshold;
}

void SettingsManager::setMetadataCheckEnabled(bool enabled)
{
    // The QSettings copy is written only after the daemon took a change. loadDaemonKeys() reads
    // the daemon's value, not this copy.
    if (setBoolKey(&mMetadataCheckEnabled, enabled, "metadata_check_enabled"))
        setSettingValue("Behavior", "metadataCheckEnabled", enabled);
}

QString SettingsManager::shellExtRegistryPath()
{
    return QStringLiteral("SOFTWARE\\%1").arg(getBrand());
}

void SettingsManager::setShellExtensionEnabled(bool enabled)
{
    mShellExtensionEnabled = enabled;
    const QString key = shellExtRegistryPath();
    // Enabling removes the marker value and disabling adds it, the reverse of what the setting's
    // name suggests. It must stay the same key and value name that loadSettings() tests.
    if (enabled) {
        RegElement(HKEY_CURRENT_USER, key, QLatin1String(kShellExtDisabled), QString()).remove();
        return;
    }
    RegElement(HKEY_CURRENT_USER, key, QString(), QString()).add();
    RegElement(HKEY_CURRENT_USER, key, QLatin1String(kShellExtDisabled), QStringLiteral("1")).add();
}

void SettingsManager::setFileBrowserSort(int column, int order)
{
    mFileBrowserSortColumn = column;
    mFileBrowserSortOrder = order;
}

void SettingsManager::setRepoSortOrder(int order)
{
    QSettings().setValue(QStringLiteral("repo_sort_orders"), order);
    mRepoSortOrder = order;
}

bool SettingsManager::hideMainWindowWhenStarted() const
{
    return settingValue("Behavior", "hideMainWindowWhenStarted", false).toBool();
}

void SettingsManager::setHideMainWindowWhenStarted(bool hide)
{
    setSettingValue("Behavior", "hideMainWindowWhenStarted", hide);
}

bool SettingsManager::hideDockIcon() const
{
    return settingValue("Behavior", "hideDockIcon", false).toBool();
}

void SettingsManager::setHideDockIcon(bool hide)
{
    setSettingValue("Behavior", "hideDockIcon", hide);
    applyHideDockIcon(hide);
}

bool SettingsManager::syncingWithExistingFolder() const
{
    return settingValue("Behavior", "syncingWithExistingFolder", false).toBool();
}

void SettingsManager::setSyncingWithExistingFolder(bool syncing)
{
    setSettingValue("Behavior", "syncingWithExistingFolder", syncing);
}

int SettingsManager::getOfficeOpenMode() const
{
    const int mode = settingValue("Behavior", "officeOpenMode", 0).toInt();
    // The setter stores a mode unchecked, so the range is enforced here: 0, 1 and 2 pass, while 3
    // or -1 reads as 0.
    return mode >= 0 && mode <= 2 ? mode : 0;
}

void SettingsManager::setOfficeOpenMode(int mode)
{
    setSettingValue("Behavior", "officeOpenMode", mode);
}

QString SettingsManager::getComputerName() const
{
    // The host name stands in only while no name is stored; a stored empty name is returned as
    // empty.
    return settingValue("Settings", "computerName", QSysInfo::machineHostName()).toString();
}

void SettingsManager::setComputerName(const QString &name)
{
    setSettingValue("Settings", "computerName", name);
    // getComputerName() reads the stored copy, so the new name shows there whether or not the
    // daemon takes it.
    sendConfig(QStringLiteral("client_name"), name);
}

QString SettingsManager::getLastShibUrl() const
{
    return settingValue("Settings", "lastShiburl", QString()).toString();
}

void SettingsManager::setLastShibUrl(const QString &url)
{
    setSettingValue("Settings", "lastShiburl", url);
}

QString SettingsManager::getTheme() const
{
    return settingValue("Theme", "Theme", QString()).toString();
}

void SettingsManager::setTheme(const QString &theme)
{
    setSettingValue("Theme", "Theme", theme);
}

QString SettingsManager::getConfigDirOverride() const
{
    return ::getConfigDirOverride();
}

void SettingsManager::setConfigDirOverride(const QString &path)
{
    ::setConfigDirOverride(path);
}

void SettingsManager::removeAllSettings()
{
    // Clears the stored settings only: the cached members keep their values until loadSettings()
    // runs again, and nothing is sent to the daemon. The key removed next is the one that holds
    // the shell extension's marker.
    QSettings().clear();
    RegElement::removeRegKey(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE"), getBrand());
}
