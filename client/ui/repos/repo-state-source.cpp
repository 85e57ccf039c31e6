#include "client/ui/repos/repo-state-source.h"

#include "client/core/applet.h"
#include "client/daemon-link/rpc-client.h"

namespace {

class DaemonStateSource : public RepoStateSource
{
public:
    Lookup getRepo(const QString &repoId, LocalRepo *repo) override
    {
        DrovikRpcClient *rpc = client();
        if (!rpc)
            return Failed;
        LocalRepo read;
        const int rc = rpc->lookupRepo(repoId, &read);
        if (rc < 0)
            return Failed;
        *repo = read;
        return rc > 0 ? Found : Missing;
    }

    bool listRepos(QHash<QString, LocalRepo> *repos) override
    {
        DrovikRpcClient *rpc = client();
        QList<LocalRepo> read;
        if (!rpc || rpc->getRepoList(&read) < 0)
            return false;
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
            return false;
        *tasks = read;
        return true;
    }

    int getRepoProperty(const QString &repoId, const QString &key, QString *value) override
    {
        DrovikRpcClient *rpc = client();
        return rpc ? rpc->getRepoProperty(repoId, key, value) : -1;
    }

    int setRepoProperty(const QString &repoId, const QString &key, const QString &value) override
    {
        DrovikRpcClient *rpc = client();
        return rpc ? rpc->setRepoProperty(repoId, key, value) : -1;
    }

private:
    static DrovikRpcClient *client() { return gApplet ? gApplet->rpcClient() : nullptr; }
};

} // namespace

RepoStateSource *RepoStateSource::daemon()
{
    static DaemonStateSource source;
    return &source;
}
