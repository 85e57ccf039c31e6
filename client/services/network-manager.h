#pragma once
// The owner of the proxy of every QNetworkAccessManager that talks to the
// server, of the one retry the API client may make after a proxy error, and
// of the TLS settings (cipher suites, protocol versions) of the process.
#include <QList>
#include <QMutex>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QSslCipher>

class QNetworkAccessManager;

class NetworkManager : public QObject
{
    Q_OBJECT
public:
    // Created on first use; the first call restricts the TLS settings.
    static NetworkManager *instance();

    // Registers a manager once; it leaves the list when destroyed. Safe from
    // any thread (the file transfers create theirs on a worker thread).
    void addWatch(QNetworkAccessManager *manager);
    // Stores the proxy, re-arms the retry, sets it application-wide and on
    // every watched manager, and emits proxyChanged.
    void applyProxy(const QNetworkProxy &proxy);
    void reapplyProxy();
    // True once per applied proxy for a proxy failure: the proxy is applied
    // again and the caller sends its request once more.
    bool shouldRetry(QNetworkReply::NetworkError error);

    QNetworkProxy currentProxy() const;
    int watchedCount() const;

    // The suites a TLS connection may offer: the allow-list, plus suites with
    // forward secrecy and no weak component.
    static QList<QSslCipher> restrictCiphers(const QList<QSslCipher> &supported);

signals:
    void proxyChanged(const QNetworkProxy &proxy);

private:
    NetworkManager();
    void forget(QNetworkAccessManager *manager);

    mutable QMutex mMutex;
    QList<QNetworkAccessManager *> mWatched;
    bool mRetry = true;
    QNetworkProxy mProxy;
};
