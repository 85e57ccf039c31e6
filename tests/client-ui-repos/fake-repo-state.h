#pragma once
// A daemon held in memory for the library tree: synced libraries, clone
// tasks and library properties, with a switch that makes every call fail
// (a daemon restarting) and a call counter.
#include <QHash>

#include "client/ui/repos/repo-state-source.h"

class FakeRepoState : public RepoStateSource
{
public:
    QHash<QString, LocalRepo> repos;
    QList<CloneTask> tasks;
    QHash<QString, QString> properties; // "id/key"
    bool failing = false;
    int calls = 0;

    Lookup getRepo(const QString &repoId, LocalRepo *repo) override
    {
        calls++;
        if (failing)
            return Failed;
        auto it = repos.constFind(repoId);
        *repo = it == repos.constEnd() ? LocalRepo() : *it;
        return it == repos.constEnd() ? Missing : Found;
    }
    bool listRepos(QHash<QString, LocalRepo> *out) override
    {
        calls++;
        if (failing)
            return false;
        *out = repos;
        return true;
    }
    bool getCloneTasks(QList<CloneTask> *out) override
    {
        calls++;
        if (failing)
            return false;
        *out = tasks;
        return true;
    }
    int getRepoProperty(const QString &repoId, const QString &key, QString *value) override
    {
        calls++;
        if (failing)
            return -1;
        *value = properties.value(repoId + "/" + key);
        return 0;
    }
    int setRepoProperty(const QString &repoId, const QString &key, const QString &value) override
    {
        calls++;
        if (failing)
            return -1;
        properties.insert(repoId + "/" + key, value);
        return 0;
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
};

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
