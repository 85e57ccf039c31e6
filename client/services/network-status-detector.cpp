/*
 * Collects reports of failed requests in one flag and acts on it from a timer, so a burst of
 * failures costs a single reset. setNetworkFailure() sets the flag, detect() takes it and renews
 * the connections, and mMutex guards it between threads.
 */
#include "client/services/network-status-detector.h"

#include "client/api/api-client.h"
#include "client/services/server-status-service.h"

namespace {
constexpr int kCheckIntervalMsec = 10000;
}

NetworkStatusDetector *NetworkStatusDetector::instance()
{
    static NetworkStatusDetector detector;
    return &detector;
}

NetworkStatusDetector::NetworkStatusDetector()
{
    connect(&mTimer, &QTimer::timeout, this, &NetworkStatusDetector::detect);
}

void NetworkStatusDetector::start()
{
    qWarning("Starting the network status detector");
    mTimer.start(kCheckIntervalMsec);
}

void NetworkStatusDetector::stop()
{
    mTimer.stop();
}

void NetworkStatusDetector::setNetworkFailure(QNetworkReply::NetworkError error)
{
    // Any value other than these three sets the flag.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::SslHandshakeFailedError:
        return;
    default:
        break;
    }
    QMutexLocker lock(&mMutex);
    // Logs the first failure since the last look; later ones in the same interval add nothing.
    if (!mFailure)
        qWarning("[network detector] got a network failure: %d", int(error));
    mFailure = true;
}

bool NetworkStatusDetector::hasFailure() const
{
    QMutexLocker lock(&mMutex);
    return mFailure;
}

void NetworkStatusDetector::detect()
{
    {
        QMutexLocker lock(&mMutex);
        if (!mFailure)
            return;
        // Cleared before the reset and with the mutex released right after, so a failure reported
        // during the reset can get in and counts for the next tick.
        mFailure = false;
    }
    qWarning("[network detector] resetting the qt network access manager");
    DrovikApiClient::resetNetworkAccessManager();
    // The file transfers' manager is renewed here too once they exist.
    ServerStatusService::instance()->refreshUnconnected();
    emit networkReset();
}
