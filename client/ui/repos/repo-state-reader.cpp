/*
 * Reads the daemon on a separate thread and hands the results back as one reply per query.
 * RepoStateThread queues each request to a RepoStateReader living on its thread, and the reply is
 * queued back the same way, so the two sides share no data but the source. Within a query the
 * order is list, read-only marks, clone tasks, single rows. A failed read is left out of the reply
 * or flagged in it, so the receiver can keep what it had.
 */
#include "client/ui/repos/repo-state-reader.h"

#include "client/ui/repos/repo-state-source.h"

namespace {

const QString kReadonlyMarkKey = QStringLiteral("is-readonly");

// The daemon keeps its own read-only mark of a synced library; brings it in
// line with the server's permission. Asks only about marks not known yet.
QHash<QString, bool> alignReadonlyMarks(RepoStateSource *source, const QHash<QString, LocalRepo> &synced,
                                        const RepoStateQuery &query)
{
    QHash<QString, bool> marks;
    for (auto it = query.serverReadonly.cbegin(); it != query.serverReadonly.cend(); ++it) {
        const QString &id = it.key();
        if (!synced.contains(id))
            continue; // a library synced anew is asked about again
        bool mark = false;
        // A mark known from an earlier pass saves a call to the daemon for each library.
        if (auto known = query.knownMarks.constFind(id); known != query.knownMarks.cend()) {
            mark = *known;
        } else {
            QString value;
            // Without an entry in the result the library stays unknown, so the next list asks for
            // its mark again.
            if (source->getRepoProperty(id, kReadonlyMarkKey, &value) < 0)
                continue;
            mark = value == QLatin1String("true");
        }
        // Stored before the write so that a failed write leaves the old mark in place. With mark
        // false and the server saying read-only, "true" is written; the mark turns true only if
        // that returns 0, otherwise the next list finds the difference and tries again.
        marks.insert(id, mark);
        if (mark == it.value())
            continue;
        if (source->setRepoProperty(id, kReadonlyMarkKey, it.value() ? QStringLiteral("true") : QStringLiteral("false"))
            == 0)
            marks.insert(id, it.value());
        qWarning("repo %s %s permission changed to %s", qUtf8Printable(id),
                 qUtf8Printable(synced.value(id).name.left(40)), it.value() ? "r" : "rw");
    }
    return marks;
}

} // namespace

// The list first, the rows last: a row's own read is the freshest record.
RepoStateReply RepoStateReader::readNow(RepoStateSource *source, const RepoStateQuery &query)
{
    RepoStateReply reply;
    reply.pass = query.pass;
    // The known marks are the default, so a failed list hands them back unchanged instead of
    // emptying them.
    reply.marks = query.knownMarks;
    if (query.list) {
        reply.list = true;
        reply.listed = source->listRepos(&reply.repos);
        // With no server permissions to compare, aligning would return an empty set and lose the
        // known marks.
        if (reply.listed && !query.serverReadonly.isEmpty())
            reply.marks = alignReadonlyMarks(source, reply.repos, query);
    }
    reply.haveTasks = source->getCloneTasks(&reply.tasks);
    for (const QString &id : query.rowIds) {
        LocalRepo local;
        const RepoStateSource::Lookup found = source->getRepo(id, &local);
        // Missing is stored as an invalid record, which tells the receiver that the library is
        // gone; Failed stores nothing.
        if (found != RepoStateSource::Failed)
            reply.rows.insert(id, found == RepoStateSource::Found ? local : LocalRepo());
    }
    return reply;
}

void RepoStateReader::read(const RepoStateQuery &query)
{
    emit replied(readNow(mSource, query));
}

RepoStateThread::RepoStateThread(RepoStateSource *source, std::unique_ptr<RepoStateSource> owned,
                                 QObject *parent)
    : QObject(parent), mOwned(std::move(owned))
{
    // Queued connections copy their arguments into events, which needs both types registered with
    // Qt before the first signal.
    qRegisterMetaType<RepoStateQuery>();
    qRegisterMetaType<RepoStateReply>();
    // Made without a parent because Qt does not move an object that has one to another thread; it
    // is deleted through the finished signal instead.
    auto *reader = new RepoStateReader(source);
    reader->moveToThread(&mThread);
    connect(&mThread, &QThread::finished, reader, &QObject::deleteLater);
    connect(this, &RepoStateThread::readRequested, reader, &RepoStateReader::read, Qt::QueuedConnection);
    connect(reader, &RepoStateReader::replied, this, &RepoStateThread::replied, Qt::QueuedConnection);
    mThread.setObjectName(QStringLiteral("repo-state"));
    mThread.start();
}

RepoStateThread::~RepoStateThread()
{
    // quit() only asks the event loop to end, so wait() must follow: it blocks until the read
    // under way is over. Only then may the members go, since the reader uses the source that
    // mOwned may hold.
    mThread.quit();
    mThread.wait();
}
