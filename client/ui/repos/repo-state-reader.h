#pragma once
// The library tree's daemon reads, made on a thread of their own so that
// the GUI thread never waits for the daemon. The tree asks with a query
// (readRequested, queued to the thread); the reader answers each query with
// one reply (replied, queued back); the GUI thread only applies replies.
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <memory>

#include "client/daemon-link/clone-task.h"
#include "client/daemon-link/local-repo.h"

class RepoStateSource;

// One pass's reads: the clone tasks always, the records of some libraries
// (the rows on screen), and for a rebuild the list of every library synced
// here with the daemon's read-only marks brought in line with the server.
struct RepoStateQuery {
    quint64 pass = 0;
    QStringList rowIds;
    bool list = false;
    // With list: each library of the server's list and whether the server
    // gives it read-only, and the daemon's marks as last known.
    QHash<QString, bool> serverReadonly;
    QHash<QString, bool> knownMarks;
};

struct RepoStateReply {
    quint64 pass = 0;
    bool haveTasks = false;
    QList<CloneTask> tasks;
    // The records read, by id; an invalid record for a library the daemon
    // does not have. A read that failed has no entry.
    QHash<QString, LocalRepo> rows;
    bool list = false; // the query asked for the list
    bool listed = false; // and the daemon answered it
    QHash<QString, LocalRepo> repos;
    // The daemon's read-only mark of each synced library, as now known.
    QHash<QString, bool> marks;
};

Q_DECLARE_METATYPE(RepoStateQuery)
Q_DECLARE_METATYPE(RepoStateReply)

class RepoStateReader : public QObject
{
    Q_OBJECT
public:
    explicit RepoStateReader(RepoStateSource *source) : mSource(source) {}

    // What a query reads; runs on the calling thread.
    static RepoStateReply readNow(RepoStateSource *source, const RepoStateQuery &query);

public slots:
    void read(const RepoStateQuery &query);

signals:
    void replied(const RepoStateReply &reply);

private:
    RepoStateSource *mSource;
};

// The reader on its thread, for the life of its owner. The thread ends
// (after the read it is in, if any) when this is destroyed.
class RepoStateThread : public QObject
{
    Q_OBJECT
public:
    // source: used on the thread only from now on, unless it is safe for
    // concurrent use; owned elsewhere when `owned` is null.
    RepoStateThread(RepoStateSource *source, std::unique_ptr<RepoStateSource> owned, QObject *parent);
    ~RepoStateThread() override;

signals:
    void readRequested(const RepoStateQuery &query);
    void replied(const RepoStateReply &reply);

private:
    std::unique_ptr<RepoStateSource> mOwned;
    QThread mThread;
};
