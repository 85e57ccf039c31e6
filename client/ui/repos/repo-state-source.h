#pragma once
// What the library tree reads from and writes to the daemon, behind one
// small interface so that the tree can be driven by a fake daemon in tests
// and benchmarks. A reading thread reads the daemon through a connection of
// its own (ownConnection).
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

#include "client/daemon-link/clone-task.h"
#include "client/daemon-link/local-repo.h"

class RepoStateSource
{
public:
    enum Lookup { Failed = -1, Missing = 0, Found = 1 };

    virtual ~RepoStateSource() = default;
    // Failed leaves *repo untouched: the caller keeps what it knew.
    virtual Lookup getRepo(const QString &repoId, LocalRepo *repo) = 0;
    // Every library synced here, by id, in one call (records without their
    // sync task state). false when the call failed; *repos is then untouched.
    virtual bool listRepos(QHash<QString, LocalRepo> *repos) = 0;
    // false when the call failed; *tasks is then untouched.
    virtual bool getCloneTasks(QList<CloneTask> *tasks) = 0;
    virtual int getRepoProperty(const QString &repoId, const QString &key, QString *value) = 0;
    virtual int setRepoProperty(const QString &repoId, const QString &key,
                                const QString &value) = 0;

    // The daemon through a connection of its own, for one thread.
    static std::unique_ptr<RepoStateSource> ownConnection();
};
