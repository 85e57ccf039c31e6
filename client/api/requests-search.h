#pragma once
// File search on the server, and the users and groups the share dialogs
// offer.
#include <QList>
#include <QMetaType>
#include <vector>

#include "client/api/account.h"
#include "client/api/api-request.h"

class FileSearchResult
{
public:
    QString repo_id;
    // From the client's own list of server libraries, not from the reply.
    QString repo_name;
    QString name;
    QString oid;
    qint64 mtime = 0;
    QString fullpath;
    qint64 size = 0;
    bool is_dir = false;
    QString mtime_text;
};

class DrovikUser
{
public:
    QString avatar_url;
    QString email;
    QString contact_email;
    QString name;
};

class DrovikGroup
{
public:
    int id = 0;
    QString name;
    QString owner;
};

class FileSearchRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    // Mode 0: the whole account, with paging and filters; any other mode:
    // inside one library (only "q" and "repo_id" are sent).
    FileSearchRequest(const Account &account, const QString &keyword, int mode, int page, int perPage,
                      const QString &repoId = QString(), const QString &searchPath = QString(),
                      const QString &fileTypes = QString(), const QString &fileType = QString(),
                      const QString &timeFrom = QString(), const QString &timeTo = QString(),
                      const QString &sizeFrom = QString(), const QString &sizeTo = QString());
signals:
    void success(const std::vector<FileSearchResult> &result, bool isLoadingMore, bool hasMore);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    int mPage;
    int mMode;
};

class SearchUsersRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    SearchUsersRequest(const Account &account, const QString &pattern);
    QString pattern() const { return mPattern; }
signals:
    void success(const QList<DrovikUser> &users);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mPattern;
};

class FetchGroupsRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit FetchGroupsRequest(const Account &account);
signals:
    void success(const QList<DrovikGroup> &groups);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class FetchGroupsAndContactsRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit FetchGroupsAndContactsRequest(const Account &account);
signals:
    void success(const QList<DrovikGroup> &groups, const QList<DrovikUser> &contacts);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

Q_DECLARE_METATYPE(FileSearchResult)
Q_DECLARE_METATYPE(DrovikUser)
Q_DECLARE_METATYPE(DrovikGroup)
