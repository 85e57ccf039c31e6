// The login dialog's single sign-on: the server address, then either the
// server's sign-on page in a web view, or a one-time link opened in the
// system browser and a status poll until the server reports the outcome.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

#include "client/api/requests-server.h"
#include "client/api/requests-sso.h"
#include "client/services/login-flow.h"
#include "client/services/service-hooks.h"
#include "client/services/settings-manager.h"
#include "client/ui/login/login-dialog.h"
#include "client/ui/login/server-address.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/brand.h"
#include "client/widgets/yes-no-box.h"
#ifdef ZELVORA_HAVE_WEBENGINE
#include "client/ui/login/shib-login-dialog.h"
#endif

// Prepares the link but leaves it hidden. The translated text goes into rich text, so it is
// escaped: a "<" or "&" in a translation would otherwise be read as markup. The "#" target only
// makes the label emit linkActivated, which starts loginWithShib().
void LoginDialog::setupShibLoginLink()
{
    mShibLoginLink->setText(
        QStringLiteral("<a style=\"color:#777\" href=\"#\">%1</a>").arg(tr("Single Sign On").toHtmlEscaped()));
    mShibLoginLink->hide();
    connect(mShibLoginLink, &QLabel::linkActivated, this, &LoginDialog::loginWithShib);
}

// Settles the server address, then asks that server how it wants sign-on done. A usable
// preconfigured address skips the prompt; otherwise the user is asked, starting from the address
// used last. Nothing is sent or stored until the address is valid and plain http, if used, has
// been agreed to. The answer arrives later in serverInfoSuccess() or serverInfoFailed().
void LoginDialog::loginWithShib()
{
    SettingsManager *settings = mServices.settings;
    QUrl url;
    const QString preconfigured =
        mServices.preconfigured
            ? mServices.preconfigured(QStringLiteral("PreconfigureShibbolethLoginUrl")).toString().trimmed()
            : QString();
    if (!preconfigured.isEmpty()) {
        url = QUrl(preconfigured, QUrl::TolerantMode);
        if (url.isValid()) {
            qWarning("Using preconfigured shibboleth login url: %s\n", qUtf8Printable(preconfigured));
        } else {
            qWarning("Invalid preconfigured shibboleth login url: %s\n", qUtf8Printable(preconfigured));
            // An empty QUrl counts as invalid, so a bad preconfigured address leads to the prompt
            // below instead of ending the sign-on.
            url = QUrl();
        }
    }
    if (!url.isValid() && !getShibLoginUrl(settings ? settings->getLastShibUrl() : QString(), &url))
        return;
    // A preconfigured http:// address needs the user's consent like any.
    if (!confirmPlainHttp(url))
        return;
    // Stored before the server has answered: after a failure the next prompt starts with this
    // address, ready to be corrected.
    if (settings)
        settings->setLastShibUrl(url.toString());
    // The later steps (web view, link request, status polls and the finished account) take the
    // server from this member.
    mShibServerUrl = url;
    auto *request = new ServerInfoRequest(mShibServerUrl);
    connect(request, &ServerInfoRequest::success, this, &LoginDialog::serverInfoSuccess);
    connect(request, &ServerInfoRequest::failed, this, &LoginDialog::serverInfoFailed);
    // The request has no other owner here, so either outcome frees it. deleteLater() waits for the
    // event loop, so the object outlives the emission of its own signal.
    connect(request, &ServerInfoRequest::success, request, &QObject::deleteLater);
    connect(request, &ServerInfoRequest::failed, request, &QObject::deleteLater);
    request->send();
}

bool LoginDialog::getShibLoginUrl(const QString &lastUrl, QUrl *url)
{
    QString text = lastUrl;
    while (mServices.prompts) {
        bool ok = false;
        text = mServices.prompts->getText(this, tr("Single Sign On"), tr("%1 Server Address").arg(brandName()),
                                          QLineEdit::Normal, text, &ok);
        if (!ok)
            return false;
        text = text.trimmed();
        if (text.isEmpty()) {
            showWarning(tr("Server address must not be empty"));
            continue;
        }
        text = normalizeServerAddress(text);
        if (!text.startsWith(QLatin1String("https://"))) {
            showWarning(tr("%1 is not a valid server address. It has to start with 'https://'").arg(text));
            continue;
        }
        // Strict parsing refuses malformed text, where the tolerant mode would try to repair it.
        const QUrl candidate(text, QUrl::StrictMode);
        if (!candidate.isValid()) {
            showWarning(tr("%1 is not a valid server address").arg(text));
            continue;
        }
        *url = candidate;
        return true;
    }
    return false;
}

// Picks the way to sign on. The web view is tried only if the server did not ask for the local
// browser; if it cannot run, the browser link is requested after all.
void LoginDialog::serverInfoSuccess(const ServerInfo &info)
{
    if (!info.clientSSOViaLocalBrowser && runWebViewSignOn())
        return;
    qInfo("begin sso login via local browser");
    auto *request = new ClientSSOLinkRequest(mShibServerUrl, mComputerName->text());
    connect(request, &ClientSSOLinkRequest::success, this, &LoginDialog::clientSSOLinkSuccess);
    connect(request, &ClientSSOLinkRequest::failed, this, &LoginDialog::clientSSOLinkFailed);
    connect(request, &ClientSSOLinkRequest::success, request, &QObject::deleteLater);
    connect(request, &ClientSSOLinkRequest::failed, request, &QObject::deleteLater);
    request->send();
}

// True means the web view had its turn, even if the user closed it without signing in, so that
// serverInfoSuccess() does not open a browser as well. False means no web view could run, and the
// user has been told that the browser follows.
bool LoginDialog::runWebViewSignOn()
{
#ifdef ZELVORA_HAVE_WEBENGINE
    if (ShibLoginDialog::webViewUsable()) {
        ShibLoginDialog dialog(mServices.accounts, mShibServerUrl, mComputerName->text(), this);
        // The dialog has already made the account current by the time exec() returns, so all that
        // is left is to close this one.
        if (dialog.exec() == QDialog::Accepted)
            accept();
        return true;
    }
#endif
    showWarning(tr("The sign-on page cannot be shown in this window. You will sign in with your web browser "
                   "instead."));
    return false;
}

void LoginDialog::serverInfoFailed(const ApiError &)
{
    showWarning(tr("Failed to get server info. Please check the server address."));
}

// Opens the link and takes the poll token from it: "/client-sso/abc123/" gives "abc123", the part
// up to the next slash. Without a token there is nothing to ask the server about, so no poll
// starts. The same holds if no browser opened and the user declined to copy the link.
void LoginDialog::clientSSOLinkSuccess(const QString &link)
{
    // The link carries a one-time secret: it never goes to the log.
    qInfo("open sso link in browser");
    const bool opened = serviceHooks().desktop->openUrl(QUrl(link));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("/client-sso/([^/]+)")).match(link);
    if (!match.hasMatch() || match.captured(1).isEmpty()) {
        qWarning("failed to parse token from client sso link");
        return;
    }
    if (!opened && !offerSsoLinkCopy(link))
        return;
    // The token is set before the timer starts, because each poll sends it. From here on a running
    // mSsoPollTimer is what tells the status handlers that a sign-on is under way.
    mSsoToken = match.captured(1);
    mSsoPollTimer.start(kSsoPollMsec);
    mSsoDeadline.start(mSsoTimeoutMsec);
    mSsoDone = false;
}

// No browser took the link. Whoever has it signs in as the user, so it is
// neither shown nor logged: on request it goes to the clipboard, for the user
// to paste into a browser, and leaves it when the sign-on ends.
bool LoginDialog::offerSsoLinkCopy(const QString &link)
{
    qWarning("no web browser could be opened for the sso link");
    YesNoBox box(this, false, false);
    box.setText(tr("No web browser could be opened to sign in.\n"
                   "Copy the sign-in link, paste it into a web browser's address bar and sign in there. "
                   "The link is good for this sign-in only; keep it to yourself."));
    box.setYesButtonText(tr("Copy link"));
    box.setNoButtonText(tr("Cancel"));
    if (box.exec() != QMessageBox::Yes)
        return false;
    QGuiApplication::clipboard()->setText(link);
    // Remembered so that stopSsoPoll() can tell this link from anything the user copies later.
    mSsoCopiedLink = link;
    return true;
}

void LoginDialog::clientSSOLinkFailed(const ApiError &)
{
    showWarning(tr("Failed to get client sso link."));
}

// Sends one status request and returns without waiting. A slow server can leave several unanswered
// at once, which is why both handlers first look at the timer.
void LoginDialog::checkClientSSOStatus()
{
    auto *request = new ClientSSOStatusRequest(mShibServerUrl, mSsoToken);
    connect(request, &ClientSSOStatusRequest::success, this, &LoginDialog::clientSSOStatusSuccess);
    connect(request, &ClientSSOStatusRequest::failed, this, &LoginDialog::clientSSOStatusFailed);
    connect(request, &ClientSSOStatusRequest::success, request, &QObject::deleteLater);
    connect(request, &ClientSSOStatusRequest::failed, request, &QObject::deleteLater);
    request->send();
}

void LoginDialog::clientSSOStatusSuccess(const ClientSSOStatus &status)
{
    // Answers that come after the poll ended (given up, closed, or an
    // earlier success) change nothing.
    if (!mSsoPollTimer.isActive())
        return;
    // The timer keeps running, so the next poll asks again.
    if (status.status == QLatin1String("waiting")) {
        qInfo("waiting for client sso login");
        return;
    }
    // Any answer other than "waiting" is final, and the poll ends before the outcome is handled;
    // whatever is not "success" counts as a failure.
    stopSsoPoll();
    if (status.status != QLatin1String("success")) {
        qWarning("client sso login failed: %s", qUtf8Printable(status.status));
        showWarning(tr("SSO login failed."));
        return;
    }
    // Overlapping polls may both report success: one account only.
    if (mSsoDone)
        return;
    mSsoDone = true;
    qInfo("client sso login success %s", qUtf8Printable(status.username));
    mFlow->finishSignOn(Account(mShibServerUrl, status.username, status.apiToken, 0, false, true),
                        mAutomaticLogin->isChecked());
}

void LoginDialog::clientSSOStatusFailed(const ApiError &)
{
    // Once given up (or the dialog closed), late answers show nothing.
    if (!mSsoPollTimer.isActive())
        return;
    // One failed request ends the sign-on; it is not tried again.
    stopSsoPoll();
    showWarning(tr("Failed to get client sso status."));
}

// Ends polling and takes a copied link back off the clipboard. Calling it with nothing running is
// harmless: stopping an idle timer does nothing, and an empty mSsoCopiedLink returns early.
void LoginDialog::stopSsoPoll()
{
    mSsoPollTimer.stop();
    mSsoDeadline.stop();
    if (mSsoCopiedLink.isEmpty())
        return;
    // Unless the user has copied something else since.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->text() == mSsoCopiedLink)
        clipboard->clear();
    mSsoCopiedLink.clear();
}
