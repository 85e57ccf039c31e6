#pragma once
// A daemon held in memory for the library tree: synced libraries, clone
// tasks and library properties, with a switch that makes every call fail
// (a daemon restarting), a call counter and a count of the calls made on
// the GUI thread. The tree reads it from its reading thread: a test changes
// the fields while no read is out (after settled()) or through edit(), and
// every call takes the lock.
#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <atomic>

#include "client/ui/repos/repo-state-source.h"
#include "client/ui/repos/repo-tree-model.h"

class FakeRepoState : public RepoStateSource
{
public:
    QHash<QString, LocalRepo> repos;
    QList<CloneTask> tasks;
    QHash<QString, QString> properties; // "id/key"
    bool failing = false;
    std::atomic<int> calls{0};
    std::atomic<int> guiThreadCalls{0};
    // When set, each list call waits for one of its permits first.
    QSemaphore *listGate = nullptr;
    std::atomic<int> listCalls{0};

    Lookup getRepo(const QString &repoId, LocalRepo *repo) override
    {
        QMutexLocker lock(&mMutex);
        count();
        if (failing)
            return Failed;
        auto it = repos.constFind(repoId);
        *repo = it == repos.constEnd() ? LocalRepo() : *it;
        return it == repos.constEnd() ? Missing : Found;
    }
    bool listRepos(QHash<QString, LocalRepo> *out) override
    {
        listCalls++;
        if (listGate)
            listGate->acquire();
        QMutexLocker lock(&mMutex);
        count();
        if (failing)
            return false;
        *out = repos;
        return true;
    }
    bool getCloneTasks(QList<CloneTask> *out) override
    {
        QMutexLocker lock(&mMutex);
        count();
        if (failing)
            return false;
        *out = tasks;
        return true;
    }
    int getRepoProperty(const QString &repoId, const QString &key, QString *value) override
    {
        QMutexLocker lock(&mMutex);
        count();
        if (failing)
            return -1;
        *value = properties.value(repoId + "/" + key);
        return 0;
    }
    int setRepoProperty(const QString &repoId, const QString &key, const QString &value) override
    {
        QMutexLocker lock(&mMutex);
        count();
        if (failing)
            return -1;
        properties.insert(repoId + "/" + key, value);
        return 0;
    }

    // A change while the tree may be reading (its timer's passes).
    template <typename F> void edit(F change)
    {
        QMutexLocker lock(&mMutex);
        change();
    }

    void count()
    {
        calls++;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            guiThreadCalls++;
    }

    // A library synced here in the given state.
    LocalRepo &sync(const QString &id, int state = LocalRepo::SYNC_STATE_DONE)
    {
        LocalRepo &local = repos[id];
        local.id = id;
        local.name = id;
        local.worktree = "/tmp/" + id;
        local.syncState = state;
        return local;
    }

private:
    QMutex mMutex;
};

// Runs the event loop until the tree's daemon reads have landed.
inline bool settled(const RepoTreeModel &model)
{
    return QTest::qWaitFor([&] { return !model.isReading(); }, 10000);
}

inline ServerRepo serverRepo(const QString &id, const QString &name, qint64 mtime = 0,
                             const QString &permission = "rw", const QString &type = "repo",
                             const QString &owner = "other@example.com")
{
    ServerRepo repo;
    repo.id = id;
    repo.name = name;
    repo.mtime = mtime;
    repo.permission = permission;
    repo.type = type;
    repo.owner = owner;
    return repo;
}
