#pragma once
// One link section of the share dialog: the download link, the upload link
// or the link for upload and download of one library item. It holds its own
// link and token, fetches the item's existing link when the section opens,
// creates and deletes it, and changes a download link's permission. Replies
// of a request that was released (the section closed or reopened) are
// dropped. Every request uses the section's account.
#include <QObject>

#include "client/api/account.h"
#include "client/api/api-request.h"
#include "client/ui/sharing/request-holder.h"

class ApiError;

class LinkSection : public QObject
{
    Q_OBJECT
public:
    enum Kind { DownloadLink = 5, UploadLink = 6, DownloadUploadLink = 7 };
    // The choices of a download link's permission.
    enum Permission { PreviewAndDownload = 0, PreviewOnly = 1 };

    struct Options {
        bool usePassword = false;
        QString password;
        QString passwordAgain;
        bool useExpiry = false;
        QString expireDays;
        Permission permission = PreviewAndDownload;
    };

    LinkSection(Kind kind, const Account &account, const QString &repoId, const QString &path,
                QObject *parent = nullptr);
    ~LinkSection() override;

    Kind kind() const { return mKind; }
    const QString &link() const { return mLink; }
    const QString &token() const { return mToken; }
    Permission permission() const { return mPermission; }
    // A request of the section runs; its generate button waits for it.
    bool busy() const { return mRequest.running(); }
    // The largest lifetime in days the server accepts.
    void setMaxExpireDays(int days) { mMaxExpireDays = days; }

    // The section opens: forget the shown link and fetch the item's one.
    void open();
    // The section closes: replies still on their way are dropped.
    void close();
    // Creates a link; false, with `failed` emitted, when the options are
    // refused before anything is sent.
    bool create(const Options &options);
    void remove();
    // The user changed the shown download link's permission.
    void changePermission(Permission permission);

    // Why the options cannot make a link; empty when they can.
    QString checkOptions(const Options &options) const;

signals:
    // The link, its token or the busy state changed.
    void changed();
    // The link was deleted on the server.
    void removed();
    void failed(const QString &message);

private:
    void hold(DrovikApiRequest *request);
    bool current() const { return mRequest.holds(sender()); }
    void showLink(const QString &link, const QString &token);
    void fail(const QString &format, const ApiError &error, const QString &detail = QString());
    void fetchSharedLink();
    void fetchUploadLink();

    Kind mKind;
    Account mAccount;
    QString mRepoId;
    QString mPath;
    QString mLink;
    QString mToken;
    Permission mPermission = PreviewAndDownload;
    int mMaxExpireDays = 36500;
    RequestHolder<DrovikApiRequest> mRequest;
};
