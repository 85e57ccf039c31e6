/*
 * The request classes here share one pattern: construct with an account, connect success and
 * failed, then call send(). Results arrive as signal arguments, except for the token requests,
 * whose success carries nothing and whose map is read from the object afterwards. The data for a
 * clone is held in RepoDownloadInfo, produced both by downloading and by creating a library.
 * GetRepoTokensRequest differs from the others in that it drives child requests instead of sending
 * itself.
 */
#pragma once
// Requests that list, read and create libraries, and fetch what the daemon
// needs to clone one: download information and sync tokens.
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <vector>

#include "client/api/account.h"
#include "client/api/api-request.h"
#include "client/api/server-repo.h"

class RepoDownloadInfo
{
public:
    int repo_version = 0;
    QString email;
    QString token;
    QString repo_id;
    QString repo_name;
    bool encrypted = false;
    bool readonly = false;
    // The 0 here marks an object that was not filled; fromDict stores 1 when the reply names no
    // version.
    int enc_version = 0;
    QString magic;
    QString random_key;
    // JSON object text handed to the daemon with the clone or download call.
    QString more_info;

    // The url only supplies the server address written into more_info; its path and query are
    // dropped. A null username is written as empty text.
    static RepoDownloadInfo fromDict(const QVariantMap &dict, const QUrl &url, bool readOnly,
                                     const QString &username);
};

class ListReposRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit ListReposRequest(const Account &account);
signals:
    // Emitted only if each element of the reply had a non-empty id, so an empty vector means the
    // server really listed no libraries.
    void success(const std::vector<ServerRepo> &repos);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class ListWebReposRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit ListWebReposRequest(const Account &account);
signals:
    void success(const QMap<QString, bool> &folderInfo);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class DownloadRepoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    // readOnly is not sent to the server. It is kept until the reply arrives and then copied into
    // RepoDownloadInfo.
    DownloadRepoRequest(const Account &account, const QString &repoId, bool readOnly);
    const Account &account() const { return mAccount; }
signals:
    void success(const RepoDownloadInfo &info);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    bool mReadOnly;
    Account mAccount;
};

class GetRepoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    GetRepoRequest(const Account &account, const QString &repoId);
    const QString &repoId() const { return mRepoId; }
signals:
    void success(const ServerRepo &repo);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mRepoId;
};

class CreateRepoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    // A password that is null makes a plain library.
    CreateRepoRequest(const Account &account, const QString &name, const QString &desc, const QString &passwd);
    CreateRepoRequest(const Account &account, const QString &name, const QString &desc, int encVersion,
                      const QString &repoId, const QString &magic, const QString &randomKey,
                      const QString &pwdHashAlgo, const QString &pwdHashParams, const QString &pwdHash);
    // Differs from the overload above only by the salt, placed before the hash texts. Leaving out
    // one text argument still compiles, picks the shorter overload and shifts the salt into
    // pwdHashAlgo.
    CreateRepoRequest(const Account &account, const QString &name, const QString &desc, int encVersion,
                      const QString &repoId, const QString &magic, const QString &randomKey, const QString &salt,
                      const QString &pwdHashAlgo, const QString &pwdHashParams, const QString &pwdHash);
    const Account &account() const { return mAccount; }
signals:
    void success(const RepoDownloadInfo &info);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    // Shared by the two overloads that take ready-made key material. It sets no passwd and no
    // salt; the salt is added by the constructor that has one.
    void setKeyParams(const QString &name, const QString &desc, int encVersion, const QString &repoId,
                      const QString &magic, const QString &randomKey, const QString &pwdHashAlgo,
                      const QString &pwdHashParams, const QString &pwdHash);
    Account mAccount;
};

class CreateSubrepoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    // An encrypted library must be unlocked first (SetRepoPasswordRequest):
    // a password never travels in a URL.
    CreateSubrepoRequest(const Account &account, const QString &name, const QString &repoId, const QString &path);
signals:
    void success(const QString &subRepoId);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class GetDefaultRepoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit GetDefaultRepoRequest(const Account &account);
signals:
    // repoId is null text when exists is false.
    void success(bool exists, const QString &repoId);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class CreateDefaultRepoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit CreateDefaultRepoRequest(const Account &account);
signals:
    void success(const QString &repoId);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class SetRepoPasswordRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    SetRepoPasswordRequest(const Account &account, const QString &repoId, const QString &password);
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class SingleBatchRepoTokensRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    SingleBatchRepoTokensRequest(const Account &account, const QStringList &repoIds);
    const QStringList &repoIds() const { return mRepoIds; }
    // Filled just before success is emitted and empty until then. The reference lives no longer
    // than the request, so copy what must outlast it.
    const QMap<QString, QString> &repoTokens() const { return mRepoTokens; }
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QStringList mRepoIds;
    QMap<QString, QString> mRepoTokens;
};

// Tokens of many libraries, asked for in batches; an empty list succeeds
// without a call.
class GetRepoTokensRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    // remainingRetries is only stored for the caller to read back; nothing in this class counts it
    // down or sends a batch again.
    GetRepoTokensRequest(const Account &account, const QStringList &repoIds, int remainingRetries,
                         int batchSize = 50);
    // Starts the first batch in place of a call of its own, so the address given to the base class
    // is not requested by this override.
    void send() override;

    const Account &account() const { return mAccount; }
    const QStringList &repoIds() const { return mRepoIds; }
    const QMap<QString, QString> &repoTokens() const { return mRepoTokens; }
    int remainingRetries() const { return mRemainingRetries; }
signals:
    // Emitted once all batches have been answered. Ids for which the server gave no token are
    // missing from repoTokens().
    void success();
protected slots:
    // Empty because replies arrive at the child batches, and batchSuccess collects them.
    void requestSuccess(QNetworkReply &) override {}
private slots:
    void batchSuccess();
private:
    void startNextBatch();

    Account mAccount;
    QStringList mRepoIds;
    QMap<QString, QString> mRepoTokens;
    int mRemainingRetries;
    // Index of the first id not yet answered. It is not reset, so send() after a failure asks for
    // the failed batch again, and after a finished run it emits success at once.
    int mBatchOffset = 0;
    int mBatchSize;
    // A QPointer turns null when the batch is destroyed, so the test in batchSuccess never sees a
    // dangling address.
    QPointer<SingleBatchRepoTokensRequest> mBatch;
};
