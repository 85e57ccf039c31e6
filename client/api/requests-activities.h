#pragma once
// Requests for the user's activity (events, activities, a library's
// history), the changes of one commit, starred items, avatars and images.
#include <QImage>
#include <QPointer>
#include <vector>

#include "client/api/account.h"
#include "client/api/activity-records.h"
#include "client/api/api-request.h"

class GetEventsRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    // repoHistory set: the history of one library; clear: the event list.
    GetEventsRequest(const Account &account, int start, int repoHistory, const QString &repoId);
    bool isRepoHistory() const { return mRepoHistory; }
    const QString &repoId() const { return mRepoId; }
signals:
    // moreOffset: where the next page starts, -1 when there is none.
    void success(const std::vector<DrovEvent> &events, int moreOffset);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    bool mRepoHistory;
    QString mRepoId;
};

class GetEventsRequestV2 : public DrovikApiRequest
{
    Q_OBJECT
public:
    // perPage is the caller's page size; the server's own is the same (25).
    GetEventsRequestV2(const Account &account, int page, int perPage, int avatarSize);
signals:
    void success(const std::vector<DrovEvent> &events);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class GetCommitDetailsRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    GetCommitDetailsRequest(const Account &account, const QString &repoId, const QString &commitId);
signals:
    void success(const CommitDetails &result);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class GetStarredFilesRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit GetStarredFilesRequest(const Account &account);
signals:
    void success(const std::vector<StarredItem> &starredFiles);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class GetStarredFilesRequestV2 : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit GetStarredFilesRequestV2(const Account &account);
signals:
    void success(const std::vector<StarredItem> &starredFiles);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class FetchImageRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit FetchImageRequest(const QString &imgUrl);
signals:
    void success(const QImage &avatar);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class GetAvatarRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    // mtime: the time of the caller's copy, -1 when it has none.
    GetAvatarRequest(const Account &account, const QString &email, qint64 mtime, int size);
    const QString &email() const { return mEmail; }
    const Account &account() const { return mAccount; }
    qint64 mtime() const { return mMtime; }
signals:
    // A null image: the caller's copy is current.
    void success(const QImage &avatar);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mEmail;
    Account mAccount;
    qint64 mMtime;
    QPointer<FetchImageRequest> mImageRequest;
};
