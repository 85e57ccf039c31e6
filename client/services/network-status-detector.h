#pragma once
// Notices when requests start failing at the network level: every 10 s it
// looks whether a failure was reported since the last look and, if so,
// gives new requests fresh connections and pings the servers not known to
// be reachable.
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>

class NetworkStatusDetector : public QObject
{
    Q_OBJECT
public:
    static NetworkStatusDetector *instance();

    void start();
    void stop();
    // Safe from any thread. Refused connections, connections the server
    // closed and failed TLS handshakes are not network failures.
    void setNetworkFailure(QNetworkReply::NetworkError error);
    void setNetworkSuccess() {}
    bool hasFailure() const;

public slots:
    void detect();

signals:
    // After the connections were renewed (tests and logs follow it).
    void networkReset();

private:
    NetworkStatusDetector();

    mutable QMutex mMutex;
    bool mFailure = false;
    QTimer mTimer;
};
