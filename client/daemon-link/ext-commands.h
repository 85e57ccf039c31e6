#pragma once
// The twelve commands of the shell-extension socket, answered on the
// connection's own thread. "list-repos", "get-file-status" and
// "account-pro-info" are questions answered from the library-list cache;
// the other nine are actions on a local path inside a synced library: the
// library and the path in it are found here and handed on to the GUI thread
// (ExtActionSink), and the reply is empty at once.
#include <QString>
#include <QStringList>
#include <QUrl>

class ReposInfoCache;

// Where the actions go; the GUI thread's handler queues each to itself.
class ExtActionSink
{
public:
    virtual ~ExtActionSink() = default;
    virtual void generateShareLink(const QString &repoId, const QString &pathInRepo, bool isFile,
                                   bool internal) = 0;
    virtual void lockFile(const QString &repoId, const QString &pathInRepo, bool lock) = 0;
    virtual void privateShare(const QString &repoId, const QString &pathInRepo, bool toGroup) = 0;
    virtual void openUrlWithAutoLogin(const QUrl &url) = 0;
    virtual void showLockedBy(const QString &repoId, const QString &pathInRepo) = 0;
    virtual void getUploadLink(const QString &repoId, const QString &pathInRepo) = 0;
};

class ExtCommandsHandler
{
public:
    ExtCommandsHandler(ReposInfoCache *cache, ExtActionSink *sink) : mCache(cache), mSink(sink) {}

    // One request, its command first; the reply ("" for actions, argument
    // errors and commands outside the list).
    QString handle(QStringList request);

private:
    QString handleListRepos(const QStringList &args);
    void handleGenShareLink(const QStringList &args, bool internal);
    QString handleGetFileStatus(const QStringList &args);
    QString handleAccountProInfo(const QStringList &args);
    void handleLockFile(const QStringList &args, bool lock);
    void handlePrivateShare(const QStringList &args, bool toGroup);
    void handleShowHistory(const QStringList &args);
    void handleShowLockedBy(const QStringList &args);
    void handleGetUploadLink(const QStringList &args);

    ReposInfoCache *mCache;
    ExtActionSink *mSink;
};
