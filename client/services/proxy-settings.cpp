// The proxy half of SettingsManager, and the system-proxy lookup.
#include "client/services/proxy-settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QNetworkProxyFactory>
#include <QThreadPool>
#include <QTimer>

#include "client/daemon-link/rpc-client.h"
#include "client/services/settings-manager.h"

namespace {

constexpr int kSystemProxyPollMsec = 5000;

QString jsonString(const QString &text)
{
    // A one-element array gives the escaped, quoted text.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cuts off the two brackets: ["http"] has 8 characters, and mid(1, 6) leaves "http" with its
    // quotes.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

// Writes to out as soon as the system names a proxy, even when the result is then false, so a
// caller must go by the return value and not by what out holds.
bool getSystemProxyForUrl(const QUrl &url, QNetworkProxy *out)
{
    // Qt lists the proxies in order of preference and only the first one is judged: an unusable
    // first entry gives false even if a usable one follows.
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url, QNetworkProxyQuery::UrlRequest));
    if (proxies.isEmpty())
        return false;
    *out = proxies.first();
    switch (out->type()) {
    case QNetworkProxy::NoProxy:
    case QNetworkProxy::DefaultProxy:
    case QNetworkProxy::FtpCachingProxy:
        return false;
    default:
        return !out->hostName().isEmpty() && out->port() != 0;
    }
}

QByteArray systemProxyJson(const QNetworkProxy *proxy)
{
    if (!proxy)
        return QByteArrayLiteral("{\"type\": \"none\"}");
    // Only SOCKS5 has a word of its own here; every other type, an HTTP caching proxy for one, is
    // written as "http".
    const QString type = proxy->type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks")
                                                                     : QStringLiteral("http");
    // The text placeholders stand without quotes because jsonString() brings them along; the port
    // goes in as a bare number.
    const QString text = QStringLiteral("{\"type\": %1, \"addr\": %2, \"port\": %3, "
                                        "\"username\": %4, \"password\": %5}")
                             .arg(jsonString(type), jsonString(proxy->hostName()))
                             .arg(proxy->port())
                             .arg(jsonString(proxy->user()), jsonString(proxy->password()));
    return text.toUtf8();
}

// Runs on a pool thread, so a slow system lookup does not hold up the thread that asked for it.
// The result leaves by signal only, and no settings are touched here.
void SystemProxyPoller::run()
{
    QNetworkProxy proxy;
    // A failed lookup may have left an unusable proxy in the variable. Resetting its type lets
    // onSystemProxyPolled() take the result as "no proxy".
    if (!getSystemProxyForUrl(mUrl, &proxy))
        proxy.setType(QNetworkProxy::NoProxy);
    emit systemProxyPolled(proxy);
}

SettingsManager::ProxyConfig::ProxyConfig(ProxyType type, const QString &host, int port,
                                          const QString &username, const QString &password)
    : type(type), host(host), port(port), username(username), password(password)
{
}

bool SettingsManager::ProxyConfig::operator==(const ProxyConfig &other) const
{
    if (type != other.type)
        return false;
    // These two types make no use of the other fields, so leftovers in them must not count: two
    // SystemProxy configs with different hosts are equal, and setProxy() then has nothing to do.
    if (type == NoProxy || type == SystemProxy)
        return true;
    return host == other.host && port == other.port && username == other.username
        && password == other.password;
}

void SettingsManager::ProxyConfig::toQNetworkProxy(QNetworkProxy *proxy) const
{
    if (type == NoProxy) {
        proxy->setType(QNetworkProxy::NoProxy);
        return;
    }
    proxy->setType(type == HttpProxy ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy);
    proxy->setHostName(host);
    proxy->setPort(static_cast<quint16>(port));
    // A login is set only when both halves are there; a user name without a password is left out.
    if (!username.isEmpty() && !password.isEmpty()) {
        proxy->setUser(username);
        proxy->setPassword(password);
    }
}

// The way back from toQNetworkProxy(). Only HTTP and SOCKS5 are carried over; any other type gives
// a default-constructed config, without host or login.
SettingsManager::ProxyConfig SettingsManager::ProxyConfig::fromQNetworkProxy(const QNetworkProxy &proxy)
{
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
        return ProxyConfig(HttpProxy, proxy.hostName(), proxy.port(), proxy.user(), proxy.password());
    case QNetworkProxy::Socks5Proxy:
        return ProxyConfig(SocksProxy, proxy.hostName(), proxy.port(), proxy.user(), proxy.password());
    default:
        return ProxyConfig();
    }
}

void SettingsManager::getProxy(QNetworkProxy *proxy) const
{
    mProxyConfig.toQNetworkProxy(proxy);
}

// Sends the settings to the daemon first and changes mProxyConfig only once it has accepted every
// key. Until then the member still describes the previous settings, which is what makes the way
// back possible.
void SettingsManager::setProxy(const ProxyConfig &config)
{
    if (config == mProxyConfig)
        return;
    if (!writeProxySettings(config)) {
        // Half a proxy is worse than the old one: put that back.
        qWarning("the daemon refused the proxy settings; keeping the previous ones");
        writeProxySettings(mProxyConfig);
        return;
    }
    mProxyConfig = config;
    applyProxySettings();
}

// Fills mProxyConfig from the daemon's keys but does not apply it to Qt; that is left to
// applyProxySettings(). Custom settings are read into locals and assigned in one go at the end, so
// a failed read halfway leaves the member as it was and never mixes old and new values.
void SettingsManager::loadProxySettings()
{
    QString useProxy;
    if (!readKey("use_proxy", &useProxy) || useProxy.isNull()) {
        // A fresh daemon configuration: follow the system's proxy.
        mProxyConfig.type = SystemProxy;
        writeProxySettings(mProxyConfig);
        return;
    }
    // Any other text, "false" included, leaves mProxyConfig untouched and the remaining keys
    // unread.
    if (useProxy != QLatin1String("true"))
        return;
    QString useSystem;
    if (readKey("use_system_proxy", &useSystem) && useSystem == QLatin1String("true")) {
        mProxyConfig.type = SystemProxy;
        return;
    }
    DrovikRpcClient *client = rpc();
    QString addr, type, username, password;
    int port = 0;
    // The client is tested before it is used for the port, the one key read as a number.
    if (!readKey("proxy_addr", &addr) || !client
        || client->getConfigInt(QStringLiteral("proxy_port"), &port) < 0 || !readKey("proxy_type", &type))
        return;
    // An empty type is not an error but means that no custom proxy was set, so the config goes
    // back to its default.
    if (type.isEmpty()) {
        mProxyConfig = ProxyConfig();
        return;
    }
    if (type != QLatin1String("http") && type != QLatin1String("socks")) {
        qWarning("Unsupported proxy_type %s", qUtf8Printable(type));
        return;
    }
    if (!readKey("proxy_username", &username) || !readKey("proxy_password", &password))
        return;
    mProxyConfig = ProxyConfig(type == QLatin1String("http") ? HttpProxy : SocksProxy, addr, port,
                               username, password);
}

bool SettingsManager::writeProxySettings(const ProxyConfig &config)
{
    // The other keys keep their old values in the daemon; they do no harm because
    // loadProxySettings() stops at use_proxy before reading them.
    if (config.type == NoProxy)
        return sendConfig(QStringLiteral("use_proxy"), QStringLiteral("false")) >= 0;
    // In these lines the call stands to the left of "&& ok". The other way round, a first refusal
    // would keep the later keys from being sent.
    bool ok = sendConfig(QStringLiteral("use_proxy"), QStringLiteral("true")) >= 0;
    // Host and port are not known yet in this case; onSystemProxyPolled() sends them once a lookup
    // has found them.
    if (config.type == SystemProxy)
        return sendConfig(QStringLiteral("use_system_proxy"), QStringLiteral("true")) >= 0 && ok;
    ok = sendConfig(QStringLiteral("use_system_proxy"), QStringLiteral("false")) >= 0 && ok;
    return writeProxyDetails(config) && ok;
}

bool SettingsManager::writeProxyDetails(const ProxyConfig &config)
{
    DrovikRpcClient *client = rpc();
    // Every key is sent, also after a refusal, so the keys stay together.
    bool ok = sendConfig(QStringLiteral("proxy_type"),
                         config.type == HttpProxy ? QStringLiteral("http") : QStringLiteral("socks")) >= 0;
    ok = sendConfig(QStringLiteral("proxy_addr"), config.host) >= 0 && ok;
    ok = client && client->setConfigInt(QStringLiteral("proxy_port"), config.port) >= 0 && ok;
    ok = sendConfig(QStringLiteral("proxy_username"), config.username) >= 0 && ok;
    return sendConfig(QStringLiteral("proxy_password"), config.password) >= 0 && ok;
}

void SettingsManager::applyProxySettings()
{
    if (mProxyConfig.type == SystemProxy) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        // Starting a running timer again would begin its interval anew and put off the next poll.
        if (!mSystemProxyPollTimer->isActive())
            mSystemProxyPollTimer->start(kSystemProxyPollMsec);
        return;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    mSystemProxyPollTimer->stop();
    // With NoProxy chosen, this sets an application proxy of type NoProxy, which makes Qt connect
    // directly.
    QNetworkProxy proxy;
    getProxy(&proxy);
    QNetworkProxy::setApplicationProxy(proxy);
}

bool SettingsManager::isSystemProxyPolling() const
{
    return mSystemProxyPollTimer->isActive();
}

// Starts one lookup for the server's address and returns at once. It does nothing unless the
// system's proxy is chosen and a valid address can be had, since the system may pick its proxy by
// address.
void SettingsManager::checkSystemProxy()
{
    if (mProxyConfig.type != SystemProxy || !mServerUrl)
        return;
    const QUrl url = mServerUrl();
    if (!url.isValid())
        return;
    // One poller serves one lookup. The pool deletes it after run(), as is the default for a
    // QRunnable, so no pointer to it may be kept.
    auto *poller = new SystemProxyPoller(url);
    connect(poller, &SystemProxyPoller::systemProxyPolled, this, &SettingsManager::onSystemProxyPolled);
    QThreadPool::globalInstance()->start(poller);
}

void SettingsManager::onSystemProxyPolled(const QNetworkProxy &proxy)
{
    // The type is tested again because the user may have chosen another one while the lookup ran;
    // a late result would then overwrite the custom proxy's keys in the daemon. A result equal to
    // the last one is dropped, which spares the daemon the same writes at every poll.
    if (mProxyConfig.type != SystemProxy || proxy == mLastSystemProxy)
        return;
    mLastSystemProxy = proxy;
    // Without a proxy only proxy_type changes, to "none"; the address and login keys stay as they
    // were.
    const ProxyConfig config = ProxyConfig::fromQNetworkProxy(proxy);
    if (config.type != NoProxy)
        writeProxyDetails(config);
    else
        sendConfig(QStringLiteral("proxy_type"), QStringLiteral("none"));
}

void SettingsManager::writeSystemProxyInfo(const QUrl &url, const QString &path)
{
    QNetworkProxy proxy;
    // This lookup runs in the calling thread, unlike the poller's. A null pointer stands for
    // "nothing found" and becomes {"type": "none"}.
    const bool found = getSystemProxyForUrl(url, &proxy);
    const QByteArray text = systemProxyJson(found ? &proxy : nullptr);
    QFile file(path);
    // It may hold the proxy's password: the user's own, from creation on.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        return;
    file.setPermissions(ownerOnly); // an older file may have had wider rights
    file.write(text);
}
