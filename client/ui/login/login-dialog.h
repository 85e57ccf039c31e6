#pragma once
// Adds a server account or logs an existing one in again: user name,
// password and computer name, one of the built-in servers or (with
// "Enterprise login") the user's own, a six-digit two-factor panel when the
// server asks for a code, and single sign-on through the browser or a web
// view. The login itself is a LoginFlow's; the page shows its states. On
// success the account is the current one and confirm() is emitted. Shown as
// a page of the main window (embedded) or on its own.
#include <QDialog>
#include <QList>
#include <QTimer>
#include <QUrl>

#include "client/api/account.h"
#include "client/api/api-error.h"

class ClientSSOStatus;
class LoginFlow;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TitleWidget;
struct WindowServices;

class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    // How long a sign-on in the browser may take before the dialog gives up.
    static constexpr int kSsoPollMsec = 3000;
    static constexpr int kSsoTimeoutMsec = 10 * 60 * 1000;

    LoginDialog(const WindowServices &services, QWidget *parent, bool embedded);
    ~LoginDialog() override;

    // Re-login of the account: its name, and its server when it is not a
    // built-in one, so that the password goes where the account lives.
    void initFromAccount(const Account &account);

    // The widgets, for the flows that fill or read them.
    QLineEdit *serverField() const { return mServerAddr; }
    QLineEdit *usernameField() const { return mUsername; }
    QLineEdit *passwordField() const { return mPassword; }
    QLineEdit *computerNameField() const { return mComputerName; }
    QCheckBox *enterpriseBox() const { return mEnterpriseLogin; }
    QCheckBox *automaticLoginBox() const { return mAutomaticLogin; }
    QPushButton *submitButton() const { return mSubmitBtn; }
    QPushButton *cancelButton() const { return mCancelBtn; }
    QLabel *statusLabel() const { return mStatusText; }
    QLabel *ssoLink() const { return mShibLoginLink; }
    QFrame *twoFactorPanel() const { return mTwoFactorPanel; }
    const QList<QLineEdit *> &twoFactorFields() const { return mTwoFactorEdits; }
    bool ssoPolling() const { return mSsoPollTimer.isActive(); }
    int serverIndex() const { return mServerIndex; }
    void setSsoTimeout(int msec) { mSsoTimeoutMsec = msec; }

signals:
    void confirm();

public slots:
    void doLogin();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void showLoggingIn();
    void showTwoFactorPanel(const QString &problem);
    void tryNextServer();
    void showFailure(const QString &text);
    void finishLogin();
    void edit2fa(const QString &text);
    void userNameChanged(const QString &name);
    void loginWithShib();
    void serverInfoSuccess(const ServerInfo &info);
    void serverInfoFailed(const ApiError &error);
    void clientSSOLinkSuccess(const QString &link);
    void clientSSOLinkFailed(const ApiError &error);
    void checkClientSSOStatus();
    void clientSSOStatusSuccess(const ClientSSOStatus &status);
    void clientSSOStatusFailed(const ApiError &error);
    void SetEnterprise(int state);
    void SetRememberDev(int state);
    void slotShowPasswordCheckBoxClicked(int state);

private:
    void buildForm();
    void connectForm();
    bool validateInputs();
    void disableInputs();
    void enableInputs();
    void setTwoFactorFieldsEnabled(bool enabled);
    void showWarning(const QString &text);
    bool confirmPlainHttp(const QUrl &server);
    void setupShibLoginLink();
    bool getShibLoginUrl(const QString &lastUrl, QUrl *url);
    // False when no web view can run here.
    bool runWebViewSignOn();
    void stopSsoPoll();
    // When no browser opens the sign-on link; false when the user cancels.
    bool offerSsoLinkCopy(const QString &link);

    const WindowServices &mServices;

    // Form.
    TitleWidget *mTitleWidget = nullptr;
    QWidget *mContainer = nullptr;
    QLabel *mLogo = nullptr;
    QLabel *mTitle = nullptr;
    QLineEdit *mUsername = nullptr;
    QWidget *mPasswordWidget = nullptr;
    QLineEdit *mPassword = nullptr;
    QCheckBox *mPassCheck = nullptr;
    QCheckBox *mEnterpriseLogin = nullptr;
    QLabel *mShibLoginLink = nullptr;
    QWidget *mServerRow = nullptr;
    QLineEdit *mServerAddr = nullptr;
    QWidget *mComputerNameRow = nullptr;
    QLineEdit *mComputerName = nullptr;
    QLabel *mComputerNameHint = nullptr;
    QCheckBox *mAutomaticLogin = nullptr;
    QFrame *mTwoFactorPanel = nullptr;
    QCheckBox *mRemeberDevice = nullptr;
    QLabel *mStatusText = nullptr;
    QPushButton *mCancelBtn = nullptr;
    QPushButton *mSubmitBtn = nullptr;
    QList<QLineEdit *> mTwoFactorEdits;

    // State.
    QUrl mServerUrl;
    QUrl mShibServerUrl;
    QString mUsernameText;
    QString mPasswordText;
    QString mComputerNameText;
    QString mSsoToken;
    // The sign-on link the user copied, taken off the clipboard at the end.
    QString mSsoCopiedLink;
    QString mTwoFactorCode;
    bool mTrustDevice = false;
    bool mTwoFactorRequired = false;
    bool mEnterprise = false;
    bool mEmbedded = false;
    int mServerIndex = 0;
    LoginFlow *mFlow = nullptr;
    QTimer mSsoPollTimer;
    QTimer mSsoDeadline;
    bool mSsoDone = false;
    int mSsoTimeoutMsec = kSsoTimeoutMsec;
};
