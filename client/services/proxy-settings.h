#pragma once
// The system's proxy for the server: the lookup, and the pool task that
// polls it while the user has chosen the system's proxy.
#include <QNetworkProxy>
#include <QObject>
#include <QRunnable>
#include <QUrl>

// The system's proxy for url; false when there is none usable (no proxy,
// an FTP proxy, no host or no port).
bool getSystemProxyForUrl(const QUrl &url, QNetworkProxy *out);

// The JSON text of system-proxy.txt for a proxy found (or {"type": "none"}).
QByteArray systemProxyJson(const QNetworkProxy *proxy);

class SystemProxyPoller : public QObject, public QRunnable
{
    Q_OBJECT
public:
    explicit SystemProxyPoller(const QUrl &url) : mUrl(url) {}
    void run() override;

signals:
    void systemProxyPolled(const QNetworkProxy &proxy);

private:
    QUrl mUrl;
};
