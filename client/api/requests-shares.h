#pragma once
// Sharing a folder with users and groups, leaving a library shared with the
// user, and upload links.
#include <QList>
#include <QMetaType>

#include "client/api/account.h"
#include "client/api/api-request.h"
#include "client/api/requests-search.h"

enum SharePermission {
    READ_WRITE = 0,
    READ_ONLY = 1,
};

class GroupShareInfo
{
public:
    SharePermission permission = READ_WRITE;
    DrovikGroup group;
};

class UserShareInfo
{
public:
    SharePermission permission = READ_WRITE;
    DrovikUser user;
};

class UploadLinkInfo
{
public:
    QString username;
    QString repo_id;
    QString ctime;
    QString token;
    QString link;
    QString path;
};

class PrivateShareRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    enum ShareOperation {
        SHARE_ITEM = 0,
        UPDATE_SHARE_ITEM = 1,
        REMOVE_SHARE_ITEM = 2,
    };

    PrivateShareRequest(const Account &account, const QString &repoId, const QString &path, const DrovikUser &user,
                        int groupId, SharePermission permission, int toGroup, ShareOperation operation);
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class GetPrivateShareItemsRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    GetPrivateShareItemsRequest(const Account &account, const QString &repoId, const QString &path);
signals:
    void success(const QList<GroupShareInfo> &groupShares, const QList<UserShareInfo> &userShares);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class UnshareRepoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    UnshareRepoRequest(const Account &account, const QString &repoId, const QString &from);
    const QString &repoId() const { return mRepoId; }
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mRepoId;
};

class CreateFileUploadLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    // A null password sends none; an empty one is sent empty.
    CreateFileUploadLinkRequest(const Account &account, const QString &repoId, const QString &path,
                                const QString &password = QString());
signals:
    void success(const UploadLinkInfo &linkInfo);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class GetUploadFileLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit GetUploadFileLinkRequest(const QString &url);
signals:
    void success(const QString &url);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

Q_DECLARE_METATYPE(GroupShareInfo)
Q_DECLARE_METATYPE(UserShareInfo)
Q_DECLARE_METATYPE(UploadLinkInfo)
