/*
 * Turns a file's path in a library into a web address that opens it by way of a login token:
 * request asks the server for the token, then either ready carries the login URL or failed the
 * error.
 */
#include "client/ui/file-browser/office-link.h"

#include "client/api/requests-account.h"
#include "client/utils/url-helpers.h"

OfficeLink::OfficeLink(const Account &account, QObject *parent) : QObject(parent), account_(account)
{
}

void OfficeLink::request(const ServerRepo &repo, const QString &path)
{
    // The path must start with a slash: id "ab12" and "/a.docx" give "/lib/ab12/file/a.docx". Both
    // are filled in by one arg call, so a "%1" inside the path stays as it is.
    const QString next = QStringLiteral("/lib/%1/file%2").arg(repo.id, path);
    qInfo("[FileBrowser] opening an office document online");
    auto *request = new GetLoginTokenRequest(account_, next);
    connect(request, &GetLoginTokenRequest::success, this, [this, request](const QString &token) {
        // Deferred, because the request is still emitting its signal and its account and next URL
        // are read below.
        request->deleteLater();
        const QUrl login = request->account().getAbsoluteUrl(QStringLiteral("/client-login/"));
        emit ready(includeQueryParams(login, {{QStringLiteral("token"), token},
                                              {QStringLiteral("next"), request->nextUrl()}}));
    });
    connect(request, &DrovikApiRequest::failed, this, [this, request](const ApiError &error) {
        qWarning("[FileBrowser] openOfficeInWeb login token request failed: %s, http_code=%d",
                 qUtf8Printable(error.toString()), error.httpErrorCode());
        request->deleteLater();
        emit failed(error);
    });
    request->send();
}
