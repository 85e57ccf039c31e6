/*
 * Loads the server's sign-in page and watches the cookies it sets until one carries the login. The
 * constructor connects the cookie signal before it starts the load, so no early cookie is missed.
 * onWebEngineCookieAdded() then checks name and host, parses the value, hands the account to the
 * manager and closes the dialog. The web view, its page and its profile live as long as the
 * dialog.
 */
#include "client/ui/login/shib-login-dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "client/api/account-manager.h"
#include "client/api/account-manager.h"
#include "client/ui/login/sso-cookie.h"
#include "client/utils/device-info.h"
#include "client/utils/url-helpers.h"

ShibLoginDialog::ShibLoginDialog(AccountManager *accounts, const QUrl &serverUrl, const QString &computerName,
                                 QWidget *parent)
    : QDialog(parent), mAccounts(accounts), mServerUrl(serverUrl)
{
    setWindowTitle(tr("SSO Login"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);

    mAddressText = new QLineEdit(mServerUrl.toString());
    mAddressText->setObjectName(QStringLiteral("addressText"));
    mAddressText->setReadOnly(true);
    layout->addWidget(mAddressText, 0);

    mWebView = new QWebEngineView;
    // No storage name: cookies live in memory only and go with the dialog.
    mProfile = new QWebEngineProfile;
    mPage = new QWebEnginePage(mProfile);
    mWebView->setPage(mPage);
    connect(mProfile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
            &ShibLoginDialog::onWebEngineCookieAdded);
    connect(mWebView, &QWebEngineView::urlChanged, this, &ShibLoginDialog::updateAddressBar);
    layout->addWidget(mWebView, 0);
    mWebView->load(signInUrl(mServerUrl, computerName));
    setMinimumSize(720, 650);
}

ShibLoginDialog::~ShibLoginDialog()
{
    // The page goes before its profile.
    delete mPage;
    delete mProfile;
}

// Appends "shib-login" to the server's path: "/files" and "/files/" both give "/files/shib-login",
// an empty path "/shib-login". The path is read and written decoded, so a "%20" in it is not
// encoded a second time.
QUrl ShibLoginDialog::signInUrl(const QUrl &serverUrl, const QString &computerName)
{
    QUrl url = serverUrl;
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("shib-login"), QUrl::DecodedMode);
    return includeQueryParams(url, getDeviceInfoParams(computerName, QStringLiteral("shib_")));
}

// Checked before a dialog is built. The helper process counts as present if it is executable in
// Qt's own directory or if QTWEBENGINEPROCESS_PATH names a place for it.
bool ShibLoginDialog::webViewUsable()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    const QString helper = QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath))
                               .filePath(QStringLiteral("QtWebEngineProcess"));
    return QFileInfo(helper).isExecutable() || !qEnvironmentVariableIsEmpty("QTWEBENGINEPROCESS_PATH");
}

void ShibLoginDialog::onWebEngineCookieAdded(const QNetworkCookie &cookie)
{
    if (mLoginDone || !isServerLoginCookie(cookie, mServerUrl))
        return;
    const SsoCredentials credentials = parseSsoCookieValue(QString::fromUtf8(cookie.value()));
    // An unusable value is only logged; the dialog stays open for a later cookie.
    if (!credentials.isValid()) {
        qWarning("wrong account information from server");
        return;
    }
    // Set first, so that further cookies arriving while the dialog closes cannot set an account
    // again.
    mLoginDone = true;
    const Account account(mServerUrl, credentials.username, credentials.token, 0, true, true);
    if (mAccounts)
        mAccounts->setCurrentAccount(account);
    accept();
}

void ShibLoginDialog::updateAddressBar(const QUrl &url)
{
    mAddressText->setText(url.toString());
    // Shows the start of a long address, where the host is, instead of its end.
    mAddressText->setCursorPosition(0);
}
