/*
 * Narrows the process's default TLS configuration when the single instance is built, then keeps a
 * list of network managers and passes proxy changes on to them. applyProxy() is the one place that
 * changes the proxy, and shouldRetry() goes through it to apply the current one again. mMutex
 * guards the list, the proxy and the retry flag. It is not recursive, so it has to be released
 * before calling another method that locks it or emitting a signal.
 */
#include "client/services/network-manager.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QStringList>

namespace {

// Suites taken whatever their components say. 3DES and static-RSA key
// exchange (no forward secrecy) are left out on purpose.
const char *const kAllowedCiphers[] = {
    "ECDHE-ECDSA-CHACHA20-POLY1305", "ECDHE-RSA-CHACHA20-POLY1305", "ECDHE-RSA-AES256-GCM-SHA384",
    "ECDHE-RSA-AES128-GCM-SHA256",   "DHE-RSA-AES256-GCM-SHA384",   "DHE-RSA-AES128-GCM-SHA256",
    "ECDHE-RSA-AES256-SHA384",       "ECDHE-RSA-AES128-SHA256",     "ECDHE-RSA-AES256-SHA",
    "ECDHE-RSA-AES128-SHA",          "DHE-RSA-AES256-SHA256",       "DHE-RSA-AES128-SHA256",
    "DHE-RSA-AES256-SHA",            "DHE-RSA-AES128-SHA",
};

const char *const kWeakComponents[] = {"RC4", "PSK", "CBC", "MD5", "DES", "DSS", "EXP", "NULL"};

bool isAllowListed(const QString &name)
{
    for (const char *allowed : kAllowedCiphers)
        if (name == QLatin1String(allowed))
            return true;
    return false;
}

// Compares whole dash-separated parts, not substrings: ECDHE-RSA-DES-CBC3-SHA is caught by its DES
// part, while CBC3 alone would not match CBC.
bool hasWeakComponent(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('-'));
    for (const QString &part : parts)
        for (const char *weak : kWeakComponents)
            if (part == QLatin1String(weak))
                return true;
    return false;
}

// A proxy asking for authentication falls under default, so it does not use up the retry.
bool isProxyError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return true;
    default:
        return false;
    }
}

} // namespace

NetworkManager *NetworkManager::instance()
{
    static NetworkManager manager;
    return &manager;
}

NetworkManager::NetworkManager()
{
    // Starts from the current default so that settings not touched here are kept. Connections that
    // take the default configuration get the limits only if they are set up after this.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCiphers(restrictCiphers(QSslConfiguration::supportedCiphers()));
    config.setProtocol(QSsl::TlsV1_2OrLater);
    QSslConfiguration::setDefaultConfiguration(config);
}

// Keeps the order of the input, which Qt reads as the order of preference. For example
// AES128-GCM-SHA256 is not on the allow-list and reports RSA key exchange, so it is dropped.
QList<QSslCipher> NetworkManager::restrictCiphers(const QList<QSslCipher> &supported)
{
    QList<QSslCipher> result;
    for (const QSslCipher &cipher : supported) {
        const QString name = cipher.name();
        if (isAllowListed(name)) {
            result << cipher;
            continue;
        }
        // Static RSA key exchange has no forward secrecy; TLS 1.3 suites
        // report no key exchange of their own and stay.
        if (cipher.encryptionMethod().isEmpty() || cipher.authenticationMethod().isEmpty() ||
            cipher.keyExchangeMethod() == QLatin1String("RSA") || hasWeakComponent(name))
            continue;
        result << cipher;
    }
    return result;
}

void NetworkManager::addWatch(QNetworkAccessManager *manager)
{
    QMutexLocker lock(&mMutex);
    // The duplicate check also keeps it to one destroyed connection per listed manager. The list
    // does not own the managers.
    if (!manager || mWatched.contains(manager))
        return;
    mWatched.append(manager);
    // Direct: the manager may die on another thread, and must leave the list
    // before its memory goes.
    connect(manager, &QObject::destroyed, this, [this, manager] { forget(manager); }, Qt::DirectConnection);
}

// Runs while the manager is being destroyed, so the pointer is compared but not dereferenced.
// Waiting for the mutex here holds up the destruction while applyProxy() walks the list.
void NetworkManager::forget(QNetworkAccessManager *manager)
{
    QMutexLocker lock(&mMutex);
    mWatched.removeAll(manager);
}

void NetworkManager::applyProxy(const QNetworkProxy &proxy)
{
    QMutexLocker lock(&mMutex);
    mProxy = proxy;
    mRetry = true;
    QNetworkProxy::setApplicationProxy(proxy);
    // Each manager takes the proxy on its own thread; holding the mutex keeps
    // every listed manager alive while the call is posted.
    for (QNetworkAccessManager *manager : std::as_const(mWatched))
        QMetaObject::invokeMethod(manager, [manager, proxy] { manager->setProxy(proxy); });
    // Slots run directly may call currentProxy() or applyProxy(), which would deadlock on a mutex
    // still held here.
    lock.unlock();
    emit proxyChanged(proxy);
}

void NetworkManager::reapplyProxy()
{
    applyProxy(currentProxy());
}

bool NetworkManager::shouldRetry(QNetworkReply::NetworkError error)
{
    {
        QMutexLocker lock(&mMutex);
        if (!isProxyError(error) || !mRetry)
            return false;
    }
    // The block above has released the mutex, which applyProxy() needs to take.
    reapplyProxy();
    QMutexLocker lock(&mMutex);
    // Has to follow reapplyProxy(), since applyProxy() sets the flag again. The first proxy
    // timeout thus returns true and a second returns false, until a proxy is next applied from
    // elsewhere.
    mRetry = false;
    return true;
}

QNetworkProxy NetworkManager::currentProxy() const
{
    QMutexLocker lock(&mMutex);
    return mProxy;
}

int NetworkManager::watchedCount() const
{
    QMutexLocker lock(&mMutex);
    return int(mWatched.size());
}
