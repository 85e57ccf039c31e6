#pragma once
// The one place through which the client reads and changes its settings:
// the daemon's configuration keys (over RPC, mirrored in members once the
// daemon has first become ready), Qt's settings store, and the registry
// (start at log-on, the shell-extension switch). Setters of daemon-backed
// values change the daemon first and keep the value only when it accepted.
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class DrovikRpcClient;
class QTimer;

class SettingsManager : public QObject
{
    Q_OBJECT
public:
    enum ProxyType { NoProxy = 0, HttpProxy = 1, SocksProxy = 2, SystemProxy = 3 };

    struct ProxyConfig {
        ProxyType type = NoProxy;
        QString host;
        int port = 0;
        QString username;
        QString password;

        ProxyConfig() = default;
        ProxyConfig(ProxyType type, const QString &host, int port, const QString &username,
                    const QString &password);
        bool operator==(const ProxyConfig &other) const;
        void toQNetworkProxy(QNetworkProxy *proxy) const;
        static ProxyConfig fromQNetworkProxy(const QNetworkProxy &proxy);
    };

    // The applet's current RPC client (it is replaced on a daemon restart).
    using RpcClientProvider = std::function<DrovikRpcClient *()>;
    // The current account's server URL; invalid without an account.
    using ServerUrlProvider = std::function<QUrl()>;

    SettingsManager();

    void setRpcClientProvider(RpcClientProvider provider) { mRpc = std::move(provider); }
    void setServerUrlProvider(ServerUrlProvider provider) { mServerUrl = std::move(provider); }

    void loadSettings();
    void writeSettings();

    bool autoSync() const { return mAutoSync; }
    bool notify() const { return mNotify; }
    bool autoStart() const { return mAutoStart; }
    bool allowInvalidWorktree() const { return mAllowInvalidWorktree; }
    bool allowRepoNotFoundOnServer() const { return mAllowRepoNotFoundOnServer; }
    bool syncExtraTempFile() const { return mSyncExtraTempFile; }
    bool autoLockFile() const { return mAutoLockFile; }
    int downloadLimit() const { return mDownloadLimit; }
    int uploadLimit() const { return mUploadLimit; }
    bool disableVerifyCertificate() const { return mDisableVerifyCertificate; }
    bool shellExtensionEnabled() const { return mShellExtensionEnabled; }
    int deleteConfirmThreshold() const { return mDeleteConfirmThreshold; }
    bool metadataCheckEnabled() const { return mMetadataCheckEnabled; }
    int repoSortOrder() const { return mRepoSortOrder; }
    int fileBrowserSortColumn() const { return mFileBrowserSortColumn; }
    int fileBrowserSortOrder() const { return mFileBrowserSortOrder; }

    void setAutoSync(bool enabled);
    void setNotify(bool notify);
    void setAutoStart(bool autoStart);
    void setDownloadLimit(int limitKB);
    void setUploadLimit(int limitKB);
    void setAllowInvalidWorktree(bool allow);
    void setSyncExtraTempFile(bool sync);
    void setAutoLockFile(bool autoLock);
    void setAllowRepoNotFoundOnServer(bool allow);
    void setDisableVerifyCertificate(bool disable);
    void setDeleteConfirmThreshold(int threshold);
    void setMetadataCheckEnabled(bool enabled);
    void setShellExtensionEnabled(bool enabled);
    void setFileBrowserSort(int column, int order);
    void setRepoSortOrder(int order);

    bool hideMainWindowWhenStarted() const;
    void setHideMainWindowWhenStarted(bool hide);
    bool hideDockIcon() const;
    void setHideDockIcon(bool hide);
    bool syncingWithExistingFolder() const;
    void setSyncingWithExistingFolder(bool syncing);
    int getOfficeOpenMode() const;
    void setOfficeOpenMode(int mode);
    QString getComputerName() const;
    void setComputerName(const QString &name);
    QString getLastShibUrl() const;
    void setLastShibUrl(const QString &url);
    // "default" (light) or "dark" as the user chose; empty until they do.
    QString getTheme() const;
    void setTheme(const QString &theme);
    QString getConfigDirOverride() const;
    void setConfigDirOverride(const QString &path);

    static QString shellExtRegistryPath();
    static void removeAllSettings();

    // Proxy.
    ProxyConfig getProxyConfig() const { return mProxyConfig; }
    void getProxy(QNetworkProxy *proxy) const;
    // Keeps the record only when the daemon took every key of it; after a
    // refusal the previous record is written back.
    void setProxy(const ProxyConfig &config);
    void loadProxySettings();
    // False when the daemon refused a key.
    bool writeProxySettings(const ProxyConfig &config);
    bool writeProxyDetails(const ProxyConfig &config);
    void applyProxySettings();
    bool isSystemProxyPolling() const;
    // Writes the system's proxy for url as JSON to path, readable by the
    // user only (it may hold the proxy's password).
    static void writeSystemProxyInfo(const QUrl &url, const QString &path);

signals:
    void autoSyncChanged(bool auto_sync);

public slots:
    void checkSystemProxy();
    void onSystemProxyPolled(const QNetworkProxy &proxy);

private:
    DrovikRpcClient *rpc() const;
    // Sends a "true"/"false" key when the value differs; true when stored.
    bool setBoolKey(bool *member, bool value, const char *key);
    void loadDaemonKeys();
    bool readKey(const char *key, QString *value);
    int sendConfig(const QString &key, const QString &value);

    bool mAutoSync = true;
    bool mNotify = true;
    bool mAutoStart = false;
    bool mAllowInvalidWorktree = true;
    bool mAllowRepoNotFoundOnServer = false;
    bool mSyncExtraTempFile = false;
    bool mAutoLockFile = true;
    int mDownloadLimit = 0;
    int mUploadLimit = 0;
    bool mDisableVerifyCertificate = false;
    bool mShellExtensionEnabled = true;
    int mDeleteConfirmThreshold = 500;
    bool mMetadataCheckEnabled = true;
    int mRepoSortOrder = 0;
    int mFileBrowserSortColumn = 0;
    int mFileBrowserSortOrder = 0;

    ProxyConfig mProxyConfig;
    QNetworkProxy mLastSystemProxy;
    QTimer *mSystemProxyPollTimer = nullptr;

    RpcClientProvider mRpc;
    ServerUrlProvider mServerUrl;
};
