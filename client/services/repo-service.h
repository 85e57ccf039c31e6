#pragma once
// The current account's list of server libraries, as last fetched. Lookups
// read only the list in memory and are safe from any thread (the shell
// extension's handler threads ask too).
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <vector>

#include "client/api/api-error.h"
#include "client/api/server-repo.h"

class ListReposRequest;

class RepoService : public QObject
{
    Q_OBJECT
public:
    static RepoService *instance();

    // A copy of the library with that id, or a default (invalid) record.
    ServerRepo getRepo(const QString &repoId) const;
    std::vector<ServerRepo> serverRepos() const;
    void setServerRepos(const std::vector<ServerRepo> &repos);

public slots:
    // Asks the server for the current account's libraries; a rejected token
    // ends the login.
    void refresh();

signals:
    void refreshSuccess(const std::vector<ServerRepo> &repos);
    void refreshFailed(const ApiError &error);

private:
    RepoService() = default;

    mutable QMutex mMutex;
    std::vector<ServerRepo> mRepos;
    QPointer<ListReposRequest> mRequest;
};
