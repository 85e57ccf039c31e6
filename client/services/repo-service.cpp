#include "client/services/repo-service.h"

#include "client/api/account-manager.h"
#include "client/api/requests-repos.h"
#include "client/core/applet.h"

RepoService *RepoService::instance()
{
    static RepoService service;
    return &service;
}

ServerRepo RepoService::getRepo(const QString &repoId) const
{
    QMutexLocker lock(&mMutex);
    for (const ServerRepo &repo : mRepos)
        if (repo.id == repoId)
            return repo;
    return ServerRepo();
}

std::vector<ServerRepo> RepoService::serverRepos() const
{
    QMutexLocker lock(&mMutex);
    return mRepos;
}

void RepoService::setServerRepos(const std::vector<ServerRepo> &repos)
{
    QMutexLocker lock(&mMutex);
    mRepos = repos;
}

void RepoService::refresh()
{
    if (mRequest || !gApplet || !gApplet->accountManager())
        return;
    const Account account = gApplet->accountManager()->currentAccount();
    if (!account.isValid())
        return;
    mRequest = new ListReposRequest(account);
    connect(mRequest, &ListReposRequest::success, this, [this](const std::vector<ServerRepo> &repos) {
        mRequest->deleteLater();
        setServerRepos(repos);
        emit refreshSuccess(repos);
    });
    connect(mRequest, &ListReposRequest::failed, this, [this](const ApiError &error) {
        mRequest->deleteLater();
        if (error.type() == ApiError::HTTP_ERROR && error.httpErrorCode() == 401 && gApplet)
            gApplet->accountManager()->invalidateCurrentLogin();
        emit refreshFailed(error);
    });
    mRequest->send();
}
