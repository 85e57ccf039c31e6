#pragma once
// Single sign-on in a web view: the server's "shib-login" page in a private
// (off-the-record) browser profile. When the page sets the login cookie for
// the server's own host, the account it names becomes the current one and
// the dialog closes accepted.
#include <QDialog>
#include <QNetworkCookie>
#include <QUrl>

#include "client/api/account.h"

class AccountManager;
class QLineEdit;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

class ShibLoginDialog : public QDialog
{
    Q_OBJECT
public:
    // The account signed in becomes the current one of `accounts`.
    ShibLoginDialog(AccountManager *accounts, const QUrl &serverUrl, const QString &computerName,
                    QWidget *parent = nullptr);
    ~ShibLoginDialog() override;

    // False where no web engine can run (no display, or its helper process
    // is missing).
    static bool webViewUsable();
    // The sign-in page with the device fields as its query.
    static QUrl signInUrl(const QUrl &serverUrl, const QString &computerName);

    QWebEngineView *view() const { return mWebView; }
    QWebEngineProfile *profile() const { return mProfile; }
    bool loginDone() const { return mLoginDone; }

private slots:
    void onWebEngineCookieAdded(const QNetworkCookie &cookie);
    void updateAddressBar(const QUrl &url);

private:
    AccountManager *mAccounts;
    QUrl mServerUrl;
    QLineEdit *mAddressText = nullptr;
    QWebEngineView *mWebView = nullptr;
    QWebEngineProfile *mProfile = nullptr;
    QWebEnginePage *mPage = nullptr;
    bool mLoginDone = false;
};
