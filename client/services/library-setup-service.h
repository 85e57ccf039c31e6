#pragma once
// Hands a server library to the daemon, which then syncs it into a folder
// here: downloaded into a new folder the daemon names after the library, or
// cloned into a folder chosen for it (made when missing, merged when not).
// The one caller of the daemon's download and clone functions.
#include <QObject>
#include <QString>
#include <functional>

class DrovikRpcClient;
class RepoDownloadInfo;

struct LibrarySetupRequest {
    enum Kind {
        // `folder` is the parent; the daemon makes the library's own folder
        // in it from `repoName`.
        Download,
        // `folder` is the library's own folder.
        Clone,
    };

    // The fields of the server's download information; the rest is left to
    // the caller.
    static LibrarySetupRequest fromDownloadInfo(const RepoDownloadInfo &info);

    Kind kind = Clone;
    QString repoId;
    int repoVersion = 0;
    QString repoName;
    QString folder;
    QString token;
    // Empty for a library without encryption.
    QString password;
    QString magic;
    QString email;
    QString randomKey;
    int encVersion = 0;
    // A JSON object's text the daemon keeps with the library.
    QString moreInfo;
};

class LibrarySetupService : public QObject
{
    Q_OBJECT
public:
    // Asked on every request: the client is replaced when the daemon restarts.
    using RpcSource = std::function<DrovikRpcClient *()>;

    explicit LibrarySetupService(RpcSource rpc, QObject *parent = nullptr);

    // 0 once the daemon has the task; -1 with the reason in *errorText: a
    // request refused here, the daemon's own words, or nothing when no daemon
    // could be asked.
    int start(const LibrarySetupRequest &request, QString *errorText) const;

    // Why the request cannot go to the daemon; empty when it can.
    static QString refusal(const LibrarySetupRequest &request);

private:
    RpcSource mRpc;
};
