#include "client/services/daemon-query.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include "client/daemon-link/worker-daemon-client.h"

// The link from the reading thread back to its query: cut, under the lock,
// when the query goes, so that no answer is posted to it after that.
struct DaemonQuery::Receiver {
    QMutex mutex;
    DaemonQuery *query = nullptr;
};

namespace {

QThread *gThread = nullptr;
QObject *gWorker = nullptr;

// Ends the thread once the reads and writes asked before have been made
// (a Clear just clicked is not lost); the thread's connection closes with
// it.
void endReadingThread()
{
    if (!gThread)
        return;
    QMetaObject::invokeMethod(gWorker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    gThread->wait();
    delete gThread;
    gThread = nullptr;
    gWorker = nullptr;
}

// Started on first use, ended with the application.
QObject *readingWorker()
{
    if (gWorker)
        return gWorker;
    gThread = new QThread;
    gThread->setObjectName(QStringLiteral("daemon-reads"));
    gWorker = new QObject;
    gWorker->moveToThread(gThread);
    QObject::connect(gThread, &QThread::finished, gWorker, &QObject::deleteLater);
    gThread->start();
    qAddPostRoutine(endReadingThread);
    return gWorker;
}

WorkerDaemonClient &threadClient()
{
    thread_local WorkerDaemonClient client;
    return client;
}

WorkerDaemonClient &slowCallClient()
{
    thread_local WorkerDaemonClient client(DrovikRpcClient::kDefaultTimeouts);
    return client;
}

bool callWith(WorkerDaemonClient &worker, const std::function<bool(DrovikRpcClient &)> &call)
{
    DrovikRpcClient *client = worker.get();
    if (client && call(*client))
        return true;
    worker.drop();
    return false;
}

} // namespace

DaemonQuery::DaemonQuery(QObject *parent) : QObject(parent), mReceiver(std::make_shared<Receiver>())
{
    mReceiver->query = this;
}

DaemonQuery::~DaemonQuery()
{
    QMutexLocker lock(&mReceiver->mutex);
    mReceiver->query = nullptr;
    // An answer already posted goes with this object's pending events.
}

DrovikRpcClient *DaemonQuery::readingClient()
{
    return threadClient().get();
}

void DaemonQuery::dropReadingClient()
{
    threadClient().drop();
}

bool DaemonQuery::withReadingClient(const std::function<bool(DrovikRpcClient &)> &call)
{
    return callWith(threadClient(), call);
}

bool DaemonQuery::withSlowCallClient(const std::function<bool(DrovikRpcClient &)> &call)
{
    return callWith(slowCallClient(), call);
}

void DaemonQuery::start(Job job)
{
    if (mOut) {
        mNext = std::move(job);
        return;
    }
    run(job);
}

void DaemonQuery::run(const Job &job)
{
    mOut = true;
    Post post = [receiver = mReceiver](std::function<void()> answer) {
        QMutexLocker lock(&receiver->mutex);
        if (DaemonQuery *query = receiver->query)
            QMetaObject::invokeMethod(query, [query, answer] { query->answered(answer); }, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(readingWorker(), [job, post] { job(post); }, Qt::QueuedConnection);
}

void DaemonQuery::answered(const std::function<void()> &answer)
{
    mOut = false;
    QPointer<DaemonQuery> self(this);
    answer();
    // The answer may have closed the window, or asked again.
    if (!self || mOut || !mNext)
        return;
    Job next = std::move(mNext);
    mNext = nullptr;
    run(next);
}
