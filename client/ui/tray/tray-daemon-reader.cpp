/*
 * Carries each daemon read through a queued round trip: TrayDaemonReader::read emits
 * readRequested, the worker asks the source on the reading thread, and its done signal comes back
 * to onAnswer, which emits answered. The flags mOut, mAgain and mAgainRates are touched only on
 * the reader's side, so they need no lock.
 */
#include "client/ui/tray/tray-daemon-reader.h"

#include "client/daemon-link/rpc-client.h"
#include "client/daemon-link/worker-daemon-client.h"

namespace {

class TrayDaemonConnection : public TrayDaemonSource
{
public:
    int transferRates(int *upload, int *download) override
    {
        DrovikRpcClient *rpc = mClient.get();
        if (!rpc || rpc->getUploadRate(upload) < 0 || rpc->getDownloadRate(download) < 0)
            return failed();
        return 0;
    }

    int hasSyncErrors(bool *has) override
    {
        DrovikRpcClient *rpc = mClient.get();
        QList<SyncError> errors;
        if (!rpc || !rpc->getFileSyncErrors(&errors, 0, 1))
            return failed();
        *has = !errors.isEmpty();
        return 0;
    }

private:
    int failed()
    {
        mClient.drop();
        return -1;
    }

    WorkerDaemonClient mClient;
};

} // namespace

void TrayReadWorker::read(bool rates)
{
    TrayReading reading;
    if (rates)
        reading.ratesRead = mSource->transferRates(&reading.uploadRate, &reading.downloadRate) == 0;
    // The upload rate may already be written when the download call fails, so a failed read sets
    // both back to zero.
    if (!reading.ratesRead)
        reading.uploadRate = reading.downloadRate = 0;
    reading.errorsRead = mSource->hasSyncErrors(&reading.hasSyncErrors) == 0;
    if (!reading.errorsRead)
        reading.hasSyncErrors = false;
    emit done(reading);
}

std::unique_ptr<TrayDaemonSource> TrayDaemonSource::ownConnection()
{
    return std::make_unique<TrayDaemonConnection>();
}

TrayDaemonReader::TrayDaemonReader(std::unique_ptr<TrayDaemonSource> source, QObject *parent)
    : QObject(parent), mSource(std::move(source))
{
    qRegisterMetaType<TrayReading>();
    auto *worker = new TrayReadWorker(mSource.get());
    worker->moveToThread(&mThread);
    connect(&mThread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &TrayDaemonReader::readRequested, worker, &TrayReadWorker::read, Qt::QueuedConnection);
    connect(worker, &TrayReadWorker::done, this, &TrayDaemonReader::onAnswer, Qt::QueuedConnection);
    mThread.setObjectName(QStringLiteral("tray-reads"));
    mThread.start();
}

TrayDaemonReader::~TrayDaemonReader()
{
    // The thread must have ended before the members go, because the worker reads mSource through a
    // plain pointer.
    mThread.quit();
    mThread.wait();
}

void TrayDaemonReader::read(bool rates)
{
    // Requests made meanwhile merge into one follow-up: read(false) and then read(true) while one
    // is out lead to a single further read, with rates.
    if (mOut) {
        mAgain = true;
        mAgainRates |= rates;
        return;
    }
    mOut = true;
    emit readRequested(rates);
}

void TrayDaemonReader::onAnswer(const TrayReading &reading)
{
    mOut = false;
    emit answered(reading);
    if (!mAgain)
        return;
    const bool rates = mAgainRates;
    // Cleared before read(), so that the follow-up does not ask for yet another one.
    mAgain = mAgainRates = false;
    read(rates);
}
