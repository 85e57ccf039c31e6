/*
 * Puts the daemon's RPC calls behind the RepoStateSource interface. The base class turns result
 * codes into the interface's answers and writes a caller's record, list or tasks only after
 * success; the subclass supplies the client and decides what happens to it after a failure. Each
 * call fetches the client anew, so no pointer to it is kept across a drop.
 */
#include "client/ui/repos/repo-state-source.h"

#include "client/daemon-link/rpc-client.h"
#include "client/daemon-link/worker-daemon-client.h"

namespace {

class DaemonStateSource : public RepoStateSource
{
public:
    Lookup getRepo(const QString &repoId, LocalRepo *repo) override
    {
        DrovikRpcClient *rpc = client();
        // No client means there is nothing to drop, so this returns directly instead of going
        // through failed().
        if (!rpc)
            return Failed;
        LocalRepo read;
        const int rc = rpc->lookupRepo(repoId, &read);
        if (rc < 0)
            return failed(Failed);
        *repo = read;
        // A negative code was handled above; 0 means that the daemon answered but has no such
        // library, which callers must keep apart from a failed call.
        return rc > 0 ? Found : Missing;
    }

    bool listRepos(QHash<QString, LocalRepo> *repos) override
    {
        DrovikRpcClient *rpc = client();
        QList<LocalRepo> read;
        // Reads into a local list first, so the caller's hash is cleared only once the answer is
        // complete.
        if (!rpc || rpc->getRepoList(&read) < 0)
            return failed(false);
        repos->clear();
        for (const LocalRepo &repo : read)
            repos->insert(repo.id, repo);
        return true;
    }

    bool getCloneTasks(QList<CloneTask> *tasks) override
    {
        DrovikRpcClient *rpc = client();
        QList<CloneTask> read;
        if (!rpc || rpc->getCloneTasks(&read) < 0)
            return failed(false);
        *tasks = read;
        return true;
    }

    int getRepoProperty(const QString &repoId, const QString &key, QString *value) override
    {
        DrovikRpcClient *rpc = client();
        // Any result but 0 counts as a failure, is reported as -1 and drops the client.
        return rpc && rpc->getRepoProperty(repoId, key, value) == 0 ? 0 : failed(-1);
    }

    int setRepoProperty(const QString &repoId, const QString &key, const QString &value) override
    {
        DrovikRpcClient *rpc = client();
        const int rc = rpc ? rpc->setRepoProperty(repoId, key, value) : -1;
        // Only a negative code drops the client; a positive one is passed on as it is, so callers
        // have to compare with 0 to know that the write succeeded.
        return rc < 0 ? failed(rc) : rc;
    }

protected:
    // May return null; every caller checks for that before using it.
    virtual DrovikRpcClient *client() = 0;
    // After a call that failed; answers its result.
    template <typename T> T failed(T result)
    {
        dropClient();
        return result;
    }
    // Does nothing by default, for a source whose client should outlive a failed call.
    virtual void dropClient() {}
};

class OwnConnectionSource : public DaemonStateSource
{
protected:
    DrovikRpcClient *client() override { return mClient.get(); }
    void dropClient() override { mClient.drop(); }

private:
    WorkerDaemonClient mClient;
};

} // namespace

std::unique_ptr<RepoStateSource> RepoStateSource::ownConnection()
{
    return std::make_unique<OwnConnectionSource>();
}
