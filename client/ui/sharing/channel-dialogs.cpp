/*
 * Opens the sharing dialogs for one library item. The two link methods create a request, connect
 * their own success and failure handlers and pass it to sendOnce, which adds the clean-up and
 * sends it; the reply later opens a dialog or reports an error through the prompts. The share and
 * private share dialogs open at once, with no request made here. Every dialog goes through
 * showChannelDialog, which leaves its deletion to Qt.
 */
#include "client/ui/sharing/channel-dialogs.h"

#include <QCoreApplication>
#include <QDialog>

#include "client/api/api-error.h"
#include "client/api/requests-links.h"
#include "client/ui/sharing/drovik-link-dialog.h"
#include "client/ui/sharing/private-share-dialog.h"
#include "client/ui/sharing/share-dialog.h"
#include "client/ui/sharing/shared-link-dialog.h"
#include "client/ui/sharing/upload-link-dialog.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/user-prompts.h"

namespace {

// Looks texts up in the "LinkOpeners" context, also for the lambdas and free functions here; under
// another context name the existing translations would not be found.
QString tr(const char *text)
{
    return QCoreApplication::translate("LinkOpeners", text);
}

// Each request lives until it has reported, through either signal.
template <typename Request>
Request *sendOnce(Request *request)
{
    // deleteLater waits for the event loop, so the other handlers of the same signal still see a
    // live request. Sending comes last, when every connection is in place.
    QObject::connect(request, &DrovikApiRequest::failed, request, &QObject::deleteLater);
    QObject::connect(request, &Request::success, request, &QObject::deleteLater);
    request->send();
    return request;
}

void warnLinkFailure(const QString &format, const ApiError &error, LinkKind kind)
{
    // Only an HTTP error carries a status code; other kinds of failure pass 0.
    const int status = error.type() == ApiError::HTTP_ERROR ? error.httpErrorCode() : 0;
    channelHooks().prompts->warning(format.arg(linkErrorText(status, kind)));
}

// A folder's internal link names it with a trailing "/".
QString smartLinkPath(const ShellItem &item)
{
    // A folder "/docs" becomes "/docs/"; "/docs/" and files stay as they are.
    if (item.isDir && !item.pathInRepo.endsWith(QLatin1Char('/')))
        return item.pathInRepo + QLatin1Char('/');
    return item.pathInRepo;
}

} // namespace

void showChannelDialog(QDialog *dialog)
{
    // show() returns at once and closing deletes the dialog, so callers must pass one made with
    // new and must not keep the pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void LinkOpeners::openShareDialog(const Account &account, const ShellItem &item)
{
    const QString repoName = channelHooks().accounts->serverRepo(item.repoId).name;
    showChannelDialog(new ShareDialog(mServices, account, item.repoId, repoName, item.pathInRepo, !item.isDir,
                                      ShareDialog::MODE_EXTERNAL_DOWNLOAD_LINK));
}

void LinkOpeners::showShareLink(const Account &account, const ShellItem &item, bool internal)
{
    if (internal) {
        auto *request = new GetSmartLinkRequest(account, item.repoId, smartLinkPath(item), item.isDir);
        QObject::connect(request, &GetSmartLinkRequest::success, [](const QString &web, const QString &protocol) {
            // The last argument leaves out the desktop link row: only the web link is shown,
            // though both are passed.
            showChannelDialog(new DrovikLinkDialog(web, protocol, nullptr, false));
        });
        QObject::connect(request, &DrovikApiRequest::failed, [](const ApiError &error) {
            warnLinkFailure(tr("Failed to get internal link: %1"), error, LinkKind::InternalLink);
        });
        sendOnce(request);
        return;
    }
    auto *request = new GetSharedLinkRequest(account, item.repoId, item.pathInRepo);
    QObject::connect(request, &GetSharedLinkRequest::success,
                     [this, account, item](const QVector<GetSharedLinkRequest::ShareLinkInfo> &infos) {
                         // An item without a link gets the dialog that creates one; otherwise the
                         // first link of the reply is shown. The account and item are captured by
                         // value because the reply arrives after this method has returned.
                         if (infos.isEmpty()) {
                             openShareDialog(account, item);
                             return;
                         }
                         showChannelDialog(new SharedLinkDialog(*mServices.prompts, infos.first().link,
                                                                item.repoId, item.pathInRepo, account));
                     });
    QObject::connect(request, &DrovikApiRequest::failed, [](const ApiError &error) {
        warnLinkFailure(tr("failed to get share link: %1"), error, LinkKind::SharedLink);
    });
    sendOnce(request);
}

// Unlike showShareLink, this shows the reply's link without checking for an existing one, and
// reports a failure with message() instead of warning().
void LinkOpeners::showUploadLink(const Account &account, const ShellItem &item)
{
    auto *request = new GetUploadLinkRequest(account, item.repoId, item.pathInRepo);
    QObject::connect(request, &GetUploadLinkRequest::success,
                     [](const QString &link) { showChannelDialog(new UploadLinkDialog(link, nullptr)); });
    QObject::connect(request, &DrovikApiRequest::failed, [](const ApiError &error) {
        const int status = error.type() == ApiError::HTTP_ERROR ? error.httpErrorCode() : 0;
        channelHooks().prompts->message(
            tr("Failed to get upload link: %1").arg(linkErrorText(status, LinkKind::UploadLink)));
    });
    sendOnce(request);
}

void PrivateShareOpener::openPrivateShare(const Account &account, const ShellItem &item, const QString &repoName,
                                          bool toGroup)
{
    showChannelDialog(new PrivateShareDialog(*mServices.prompts, account, item.repoId, repoName, item.pathInRepo,
                                             toGroup, nullptr));
}
