/*
 * Runs the requests of one share link section and keeps the link, token and permission they yield.
 * Each operation creates a request, connects its handlers and gives it to hold(), which stores and
 * sends it. A handler first asks current() whether its request is still the held one, then
 * releases it, updates the state and emits changed(). Creating, deleting and changing the
 * permission are refused while a request runs; open() is not, and its new request takes the place
 * of the old one.
 */
#include "client/ui/sharing/link-section.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "client/api/api-error.h"
#include "client/api/requests-links.h"

LinkSection::LinkSection(Kind kind, const Account &account, const QString &repoId, const QString &path,
                         QObject *parent)
    : QObject(parent), mKind(kind), mAccount(account), mRepoId(repoId), mPath(path)
{
}

LinkSection::~LinkSection() = default;

// Callers must connect their own failure handlers before calling this. Qt runs handlers in the
// order of connection, so theirs still find the request current; the one added here then releases
// it. In the reverse order current() would be false and the error message would be lost.
void LinkSection::hold(DrovikApiRequest *request)
{
    mRequest.reset(request);
    connect(request, &DrovikApiRequest::failed, this, [this] {
        // current() relies on sender(), so it works only inside a handler called by the request's
        // signal, and must be asked before the reset.
        if (current()) {
            mRequest.reset();
            emit changed();
        }
    });
    request->send();
    // Tells listeners that the section is now busy.
    emit changed();
}

// Link and token change together, since deleting and updating need the token of the shown link.
// Nothing is emitted here; callers emit changed() themselves.
void LinkSection::showLink(const QString &link, const QString &token)
{
    mLink = link;
    mToken = token;
}

void LinkSection::fail(const QString &format, const ApiError &error, const QString &detail)
{
    // The server's own message says more than its status code: the code
    // stands in only when the server gave no message.
    emit failed(format.arg(detail.isEmpty() ? error.toString() : detail));
}

void LinkSection::open()
{
    // The cleared state is announced by the changed() in hold(), once the fetch has been sent.
    showLink(QString(), QString());
    mPermission = PreviewAndDownload;
    if (mKind == UploadLink)
        fetchUploadLink();
    else
        fetchSharedLink();
}

void LinkSection::close()
{
    // Emits nothing and keeps the link and token, which the next open() clears.
    mRequest.reset();
}

void LinkSection::fetchSharedLink()
{
    auto *request = new GetSharedLinkRequest(mAccount, mRepoId, mPath);
    connect(request, &GetSharedLinkRequest::success, this,
            [this](const QVector<GetSharedLinkRequest::ShareLinkInfo> &infos) {
                if (!current())
                    return;
                // Released before changed() is emitted, so listeners see busy() as false.
                mRequest.reset();
                // The reply may list links of several sorts, and the first fitting one is taken. A
                // link with download and upload fits only DownloadUploadLink; one with neither
                // fits DownloadLink and is shown as PreviewOnly. Editable links are skipped, and
                // without a match the section stays empty.
                for (const auto &info : infos) {
                    if (info.can_edit)
                        continue;
                    const bool fits = mKind == DownloadLink ? !info.can_upload
                                                            : info.can_download && info.can_upload;
                    if (!fits)
                        continue;
                    showLink(info.link, info.token);
                    mPermission = info.can_download ? PreviewAndDownload : PreviewOnly;
                    break;
                }
                emit changed();
            });
    connect(request, &DrovikApiRequest::failed, this, [this](const ApiError &error) {
        if (current())
            fail(tr("Failed to get the link: %1"), error);
    });
    hold(request);
}

void LinkSection::fetchUploadLink()
{
    auto *request = new GetUploadLinkRequest2(mAccount, mRepoId, mPath);
    connect(request, &GetUploadLinkRequest2::success, this,
            [this](const QVector<GetUploadLinkRequest2::UploadLinkInfo> &infos) {
                if (!current())
                    return;
                mRequest.reset();
                // Upload links need no filtering: the first is shown, and an empty reply leaves
                // the section without a link.
                if (!infos.isEmpty())
                    showLink(infos.first().link, infos.first().token);
                emit changed();
            });
    connect(request, &DrovikApiRequest::failed, this, [this](const ApiError &error) {
        if (current())
            fail(tr("Failed to get the link: %1"), error);
    });
    hold(request);
}

QString LinkSection::checkOptions(const Options &options) const
{
    if (!mAccount.isValid())
        return tr("Invalid account");
    // Reports the first problem found. Two empty password boxes match, so they pass this test and
    // are caught by the next.
    if (options.usePassword && options.password != options.passwordAgain)
        return tr("The passwords do not match");
    if (options.usePassword && options.password.isEmpty())
        return tr("Please enter a password");
    if (options.useExpiry) {
        if (options.expireDays.trimmed().isEmpty())
            return tr("Please enter expire days count");
        bool ok = false;
        // With the default limit of 36500, " 30 " passes, while "0", "1.5" and "36501" are
        // refused.
        const int days = options.expireDays.trimmed().toInt(&ok);
        if (!ok || days < 1 || days > mMaxExpireDays)
            return tr("The expire days must be between 1 and %1").arg(mMaxExpireDays);
    }
    return QString();
}

bool LinkSection::create(const Options &options)
{
    // A busy section returns false without a message, unlike refused options. True means only that
    // the request was sent; the outcome follows through changed() or failed().
    if (busy())
        return false;
    const QString refusal = checkOptions(options);
    if (!refusal.isEmpty()) {
        emit failed(refusal);
        return false;
    }
    // Text left in a box whose option is off is not sent.
    const QString password = options.usePassword ? options.password : QString();
    const QString days = options.useExpiry ? options.expireDays.trimmed() : QString();
    auto onCreated = [this](const QString &link, const QString &token) {
        if (!current())
            return;
        mRequest.reset();
        showLink(link, token);
        emit changed();
    };
    if (mKind == UploadLink) {
        auto *request = new CreateUploadLinkRequest(mAccount, mRepoId, mPath, password, days);
        connect(request, &CreateUploadLinkRequest::success, this, onCreated);
        // The server's message is read from the reply body. A body that is not a JSON object gives
        // an empty detail, and fail() then uses the error's own text.
        connect(request, &DrovikApiRequest::failed, this, [this](const ApiError &error, const QByteArray &body) {
            if (current())
                fail(tr("Failed to create the link:\n%1"), error,
                     QJsonDocument::fromJson(body).object().value("error_msg").toString());
        });
        hold(request);
        return true;
    }
    // A link for upload and download always allows downloading, whatever the permission option
    // says; a plain download link does so only for PreviewAndDownload.
    const bool canDownload = mKind == DownloadUploadLink || options.permission == PreviewAndDownload;
    auto *request = new CreateSharedLinkRequest(mAccount, mRepoId, mPath, password, days, false, canDownload,
                                                mKind == DownloadUploadLink);
    connect(request, &CreateSharedLinkRequest::success, this, onCreated);
    // Here the request itself supplies the server's message. It is still held at this point,
    // because the handler that releases it is connected later, in hold().
    connect(request, &DrovikApiRequest::failed, this, [this, request](const ApiError &error) {
        if (current())
            fail(tr("Failed to create the link:\n%1"), error, request->errorMsg());
    });
    // Set before hold(), so that the changed() emitted there already shows the chosen permission.
    mPermission = options.permission;
    hold(request);
    return true;
}

void LinkSection::remove()
{
    if (busy() || mToken.isEmpty() || mLink.isEmpty())
        return;
    auto onRemoved = [this] {
        if (!current())
            return;
        mRequest.reset();
        // The link is cleared before either signal, so listeners of changed() and removed() both
        // find the section empty.
        showLink(QString(), QString());
        emit changed();
        emit removed();
    };
    // Each success signal belongs to its own request class and is connected through the typed
    // pointer; the base pointer serves the shared failure handling and hold().
    DrovikApiRequest *request;
    if (mKind == UploadLink) {
        auto *remove = new DeleteUploadLinkRequest(mAccount, mToken);
        connect(remove, &DeleteUploadLinkRequest::success, this, onRemoved);
        request = remove;
    } else {
        auto *remove = new DeleteSharedLinkRequest(mAccount, mToken);
        connect(remove, &DeleteSharedLinkRequest::success, this, onRemoved);
        request = remove;
    }
    connect(request, &DrovikApiRequest::failed, this, [this](const ApiError &error) {
        if (current())
            fail(tr("Failed to delete the link:\n%1"), error);
    });
    hold(request);
}

void LinkSection::changePermission(Permission permission)
{
    // Only a shown download link has a permission to change.
    if (mKind != DownloadLink || mLink.isEmpty() || busy() || permission == mPermission)
        return;
    // The new permission shows at once, before the server has answered; the old one is kept for
    // the failure handler.
    const Permission previous = mPermission;
    mPermission = permission;
    auto *request = new UpdateSharedLinkRequest(mAccount, mToken, false, permission == PreviewAndDownload, false);
    connect(request, &UpdateSharedLinkRequest::success, this, [this] {
        if (!current())
            return;
        mRequest.reset();
        emit changed();
    });
    connect(request, &DrovikApiRequest::failed, this, [this, previous](const ApiError &error) {
        if (!current())
            return;
        // Restored before the failure handler in hold() emits changed(), so listeners then read
        // the old permission again.
        mPermission = previous;
        fail(tr("Failed to change the link's permission: %1"), error);
    });
    hold(request);
}
