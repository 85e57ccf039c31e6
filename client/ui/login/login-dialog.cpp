/*
 * Runs the login form around a LoginFlow. doLogin() has validateInputs() check the fields and copy
 * them into members, settles the question of plain http, and starts the flow with credentials
 * built from those members. The flow's signals then lock the form, open the two-factor panel, move
 * on to the next built-in server, report a failure or finish. Standing alone, the dialog has a
 * fixed height, so showing or hiding a row must add or take its height; embedded, it leaves the
 * height alone. Two timers serve the browser sign-on, and every way of closing the dialog stops
 * them.
 */
#include "client/ui/login/login-dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "client/services/login-flow.h"
#include "client/services/settings-manager.h"
#include "client/ui/login/server-address.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/process-utils.h"
#include "client/widgets/frameless.h"
#include "client/widgets/title-widget.h"
#include "ui_login-dialog.h"

namespace {

// Neither Accepted nor Rejected, so QDialog emits finished() but not accepted() or rejected().
constexpr int kResultDone = 100;
const char kUsedAddressesKey[] = "UsedServerAddresses/main";

// Keeps the latest address first and each one once: saving b into [a, b] gives [b, a].
void saveUsedServerAddress(const QString &address)
{
    QSettings settings;
    QStringList list = settings.value(QLatin1String(kUsedAddressesKey)).toStringList();
    list.removeAll(address);
    list.prepend(address);
    settings.setValue(QLatin1String(kUsedAddressesKey), list);
}

} // namespace

// The form is the .ui file's; the dialog keeps the widgets its flows use.
void LoginDialog::buildForm()
{
    // The form object only holds pointers. The widgets belong to the dialog, so the members stay
    // valid after it goes out of scope.
    Ui::LoginDialog form;
    form.setupUi(this);
    mTitleWidget = form.titlewidget;
    mContainer = form.container;
    mLogo = form.mLogo;
    mTitle = form.mTitle;
    mUsername = form.mUsername;
    mPasswordWidget = form.mPasswordWidget;
    mPassword = form.mPassword;
    mPassCheck = form.mPassCheck;
    mEnterpriseLogin = form.mEnterpriseLogin;
    mShibLoginLink = form.mShibLoginLink;
    mServerRow = form.vl_server;
    mServerAddr = form.mServerAddr;
    mComputerNameRow = form.vl_cname;
    mComputerName = form.mComputerName;
    mComputerNameHint = form.hint_3;
    mAutomaticLogin = form.mAutomaticLogin;
    mTwoFactorPanel = form.verticalFrame_2fa;
    mRemeberDevice = form.mRemeberDevice;
    mStatusText = form.mStatusText;
    mCancelBtn = form.mCancelBtn;
    mSubmitBtn = form.mSubmitBtn;
    // The style sheet draws the field's frame around the password and its eye.
    mPasswordWidget->setAttribute(Qt::WA_StyledBackground);

    // List order is digit order: focus moves, Backspace and the joined code all go by the index.
    mTwoFactorEdits = {form.m2fa_0, form.m2fa_1, form.m2fa_2, form.m2fa_3, form.m2fa_4, form.m2fa_5};
    for (int i = 0; i < mTwoFactorEdits.size(); i++)
        mTwoFactorEdits[i]->setAccessibleName(tr("Two-factor code, digit %1 of 6").arg(i + 1));
    // Tab runs from the enterprise box through the six digits in order, then to the device box and
    // Cancel.
    setTabOrder(mEnterpriseLogin, mTwoFactorEdits.first());
    for (int i = 0; i + 1 < mTwoFactorEdits.size(); i++)
        setTabOrder(mTwoFactorEdits[i], mTwoFactorEdits[i + 1]);
    setTabOrder(mTwoFactorEdits.last(), mRemeberDevice);
    setTabOrder(mRemeberDevice, mCancelBtn);
}

LoginDialog::LoginDialog(const WindowServices &services, QWidget *parent, bool embedded)
    : QDialog(parent), mServices(services), mEmbedded(embedded)
{
    buildForm();
    setWindowTitle(tr("Add an account"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    mFlow = new LoginFlow(services.accounts, this);
    connect(mFlow, &LoginFlow::started, this, &LoginDialog::showLoggingIn);
    connect(mFlow, &LoginFlow::twoFactorNeeded, this, &LoginDialog::showTwoFactorPanel);
    connect(mFlow, &LoginFlow::nextServer, this, &LoginDialog::tryNextServer);
    connect(mFlow, &LoginFlow::failed, this, &LoginDialog::showFailure);
    connect(mFlow, &LoginFlow::succeeded, this, &LoginDialog::finishLogin);
    connect(&mSsoPollTimer, &QTimer::timeout, this, &LoginDialog::checkClientSSOStatus);
    mSsoDeadline.setSingleShot(true);
    // Polling stops before the warning, so no status check fires while the message is open.
    connect(&mSsoDeadline, &QTimer::timeout, this, [this] {
        stopSsoPoll();
        showWarning(tr("Single sign-on did not finish in time. Please try again."));
    });

    mStatusText->clear();
    mLogo->setPixmap(QPixmap(QStringLiteral(":/images/drovik-32.png")));
    mUsername->clear();
    mPassword->clear();
    // The digits stay locked until the server asks for a code.
    setTwoFactorFieldsEnabled(false);
    mAutomaticLogin->setChecked(true);
    if (services.settings)
        mComputerName->setText(services.settings->getComputerName());
    connectForm();

    const QRect screen = screenGeometry(0);
    if (!screen.isNull())
        move(screen.center() - rect().center());
    // The filter sees Backspace and Return before the digit field does.
    for (QLineEdit *digit : mTwoFactorEdits)
        digit->installEventFilter(this);
    setupShibLoginLink();
    mLogo->hide();
    mTwoFactorPanel->hide();
    mServerRow->hide();
    mRemeberDevice->hide();

    if (mEmbedded) {
        mTitleWidget->hide();
        connect(mCancelBtn, &QPushButton::clicked, this, [this] {
            // Off the page stack first, then reject(), which ends in done() and stops the sign-on
            // polling.
            if (MainWindow *window = mServices.window())
                window->popWidget(this);
            reject();
        });
    } else {
        // Takes back the height of the two rows just hidden: 100 for the server row, as in
        // SetEnterprise(), and 80 for the two-factor panel, as in showTwoFactorPanel().
        growFixedHeight(-180, this);
        connect(mTitleWidget, &TitleWidget::closeClicked, this, &QDialog::reject);
        connect(mCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
        if (screenGeometry(0).isValid())
            centerOnPrimaryScreen(this);
    }
}

LoginDialog::~LoginDialog()
{
    stopSsoPoll();
}

void LoginDialog::connectForm()
{
    connect(mSubmitBtn, &QPushButton::clicked, this, [this] {
        // An earlier login may have moved on to the second built-in server; the button starts
        // again at the first.
        mServerIndex = 0;
        doLogin();
    });
    connect(mEnterpriseLogin, &QCheckBox::stateChanged, this, &LoginDialog::SetEnterprise);
    connect(mRemeberDevice, &QCheckBox::stateChanged, this, &LoginDialog::SetRememberDev);
    // textEdited comes from typing only, not from setText(). So edit2fa() can rewrite its own
    // field without being called again, and a name filled in by initFromAccount() does not reset
    // the two-factor state.
    for (QLineEdit *digit : mTwoFactorEdits)
        connect(digit, &QLineEdit::textEdited, this, &LoginDialog::edit2fa);
    connect(mUsername, &QLineEdit::textEdited, this, &LoginDialog::userNameChanged);
    connect(mPassCheck, &QCheckBox::stateChanged, this, &LoginDialog::slotShowPasswordCheckBoxClicked);
}

// Call it after construction, which clears the name and checks automatic login.
void LoginDialog::initFromAccount(const Account &account)
{
    setWindowTitle(tr("Re-login"));
    mTitle->setText(tr("Re-login"));
    mFlow->setRelogin(true);
    // An account without a display email is shown by its user name.
    mUsername->setText(account.displayEmail().isEmpty() ? account.username : account.displayEmail());
    mPassword->setFocus();
    mAutomaticLogin->setChecked(account.isAutomaticLogin);
    // The password goes to the server the account lives on, never to a
    // built-in server the user did not choose.
    if (account.serverUrl.isValid() && !isBuiltinServer(account.serverUrl)) {
        // Check the box before setting the address: the change runs SetEnterprise() at once, and
        // that clears the address field.
        mEnterpriseLogin->setChecked(true);
        mServerAddr->setText(account.serverUrl.toString());
    }
}

void LoginDialog::SetEnterprise(int state)
{
    const bool on = state == Qt::Checked;
    // A repeated state must not change the height or clear the address a second time.
    if (on == mEnterprise)
        return;
    mEnterprise = on;
    mServerRow->setVisible(on);
    mShibLoginLink->setVisible(on);
    if (on) {
        mServerAddr->clear();
        mServerAddr->setPlaceholderText(tr("e.g. https://files.example.com"));
    }
    if (!mEmbedded)
        growFixedHeight(on ? 100 : -100, this);
}

void LoginDialog::SetRememberDev(int state)
{
    mTrustDevice = state == Qt::Checked;
}

void LoginDialog::slotShowPasswordCheckBoxClicked(int state)
{
    mPassword->setEchoMode(state == Qt::Checked ? QLineEdit::Normal : QLineEdit::Password);
}

// Covers the device box too, since it belongs to the same panel.
void LoginDialog::setTwoFactorFieldsEnabled(bool enabled)
{
    for (QLineEdit *digit : mTwoFactorEdits)
        digit->setEnabled(enabled);
    mRemeberDevice->setEnabled(enabled);
}

// Cancel is not in the list, so the user can still leave during a login.
void LoginDialog::disableInputs()
{
    for (QWidget *w : std::initializer_list<QWidget *>{mServerAddr, mUsername, mPassword, mSubmitBtn, mComputerName})
        w->setEnabled(false);
}

void LoginDialog::enableInputs()
{
    for (QWidget *w : std::initializer_list<QWidget *>{mServerAddr, mUsername, mPassword, mSubmitBtn, mComputerName})
        w->setEnabled(true);
}

void LoginDialog::showWarning(const QString &text)
{
    // Without a prompt service the text is dropped.
    if (mServices.prompts)
        mServices.prompts->warning(text, this);
}

// Handles typing in one digit field: moves the focus on and reduces the field to a single digit.
// The index is taken before the focus moves, so the text still goes back to the field that was
// typed in.
void LoginDialog::edit2fa(const QString &text)
{
    int focused = -1;
    for (int i = 0; i < mTwoFactorEdits.size(); i++)
        if (mTwoFactorEdits[i]->hasFocus())
            focused = i;
    if (focused < 0)
        return;
    if (!text.isEmpty() && focused + 1 < mTwoFactorEdits.size())
        mTwoFactorEdits[focused + 1]->setFocus();
    QString digits;
    // The last ASCII digit wins: "12" becomes "2" and "a7" becomes "7". Digits of other scripts
    // are dropped, though isDigit() accepts them.
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            digits = c;
    mTwoFactorEdits[focused]->setText(digits);
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // -1 for a widget that is not a digit field; its keys go on to the base class.
    const int index = mTwoFactorEdits.indexOf(qobject_cast<QLineEdit *>(watched));
    if (key->key() == Qt::Key_Backspace && index >= 0) {
        // In an empty third field Backspace only moves to the second, whose digit stays until the
        // next Backspace. The first field has nowhere to go back to.
        if (mTwoFactorEdits[index]->text().isEmpty() && index > 0)
            mTwoFactorEdits[index - 1]->setFocus();
        mTwoFactorEdits[index]->clear();
        return true;
    }
    // Taking the key here keeps it from also reaching keyPressEvent(), which would start the login
    // a second time.
    if (key->key() == Qt::Key_Return && index >= 0) {
        doLogin();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close the dialog; Enter and Return log in.
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return)
        doLogin();
}

// A code belongs to the user it was asked for, so another name drops the code and the demand for
// one.
void LoginDialog::userNameChanged(const QString &)
{
    mTwoFactorRequired = false;
    mTwoFactorCode.clear();
    for (QLineEdit *digit : mTwoFactorEdits)
        digit->clear();
    // Ask before hiding the panel; afterwards it is no longer visible and the height would stay.
    if (!mEmbedded && mTwoFactorPanel->isVisible())
        growFixedHeight(-80, this);
    mTwoFactorPanel->hide();
}

// Checks the fields in order and stops with a warning at the first problem. The members that
// doLogin() reads are set only after the address, name, password and computer name have passed.
bool LoginDialog::validateInputs()
{
    QString address = mServerAddr->text();
    if (mEnterprise && address.isEmpty()) {
        showWarning(tr("Please enter the server address"));
        return false;
    }
    address = normalizeServerAddress(address);
    if (mEnterprise && !address.startsWith(QLatin1String("http://")) &&
        !address.startsWith(QLatin1String("https://"))) {
        showWarning(tr("%1 is not a valid server address").arg(address));
        return false;
    }
    // Without enterprise login the address field does not count: the server comes from the
    // built-in list by index.
    if (!mEnterprise)
        address = builtinServerUrls().value(mServerIndex);
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        showWarning(tr("%1 is not a valid server address").arg(address));
        return false;
    }
    if (mUsername->text().isEmpty()) {
        showWarning(tr("Please enter the username"));
        return false;
    }
    if (mPassword->text().isEmpty()) {
        showWarning(tr("Please enter the password"));
        return false;
    }
    if (mComputerName->text().trimmed().isEmpty()) {
        showWarning(tr("Please enter the computer name"));
        return false;
    }
    mServerUrl = url;
    mUsernameText = mUsername->text();
    mPasswordText = mPassword->text();
    mComputerNameText = mComputerName->text();
    // The digits are read only once the server has asked for a code, and are joined afresh on each
    // try.
    if (mTwoFactorRequired) {
        mTwoFactorCode.clear();
        for (QLineEdit *digit : mTwoFactorEdits)
            mTwoFactorCode += digit->text();
        if (mTwoFactorCode.isEmpty()) {
            showWarning(tr("Please enter the 2FA token"));
            return false;
        }
    }
    if (mServices.settings)
        mServices.settings->setComputerName(mComputerNameText);
    return true;
}

// True when the login may go on. A server that plainHttpAllowed() accepts raises no question.
// Where nobody can be asked, the answer is no.
bool LoginDialog::confirmPlainHttp(const QUrl &server)
{
    if (plainHttpAllowed(server))
        return true;
    const QString question =
        tr("%1 does not use an encrypted connection (http). Your password and your files would travel readable "
           "by anyone on the network. Log in anyway?")
            .arg(server.host(QUrl::FullyDecoded).toHtmlEscaped());
    if (!mServices.prompts || !mServices.prompts->yesOrNo(question, this, false))
        return false;
    allowPlainHttp(server);
    return true;
}

void LoginDialog::doLogin()
{
    mStatusText->clear();
    // Must come first: it fills the members used below.
    if (!validateInputs())
        return;
    if (!confirmPlainHttp(mServerUrl))
        return;
    // Reached only after both checks, so an address the user declined over plain http is not
    // remembered.
    saveUsedServerAddress(mServerUrl.toString());
    LoginCredentials credentials;
    credentials.server = mServerUrl;
    credentials.username = mUsernameText;
    credentials.password = mPasswordText;
    credentials.computerName = mComputerNameText;
    credentials.twoFactorCode = mTwoFactorCode;
    credentials.trustDevice = mTrustDevice;
    credentials.automaticLogin = mAutomaticLogin->isChecked();
    // The account may live on the second built-in server.
    credentials.anotherServerLeft = !mEnterprise && mServerIndex < 1;
    mFlow->start(credentials);
}

void LoginDialog::showLoggingIn()
{
    // Also runs for a repeated login, so the digits lock together with the rest until the flow
    // answers.
    mStatusText->setText(tr("Logging in..."));
    disableInputs();
    setTwoFactorFieldsEnabled(false);
}

void LoginDialog::showTwoFactorPanel(const QString &problem)
{
    // From now on validateInputs() demands a code.
    mTwoFactorRequired = true;
    // Only a hidden panel adds height. If the server asks again while it is open, the dialog does
    // not grow by another 80.
    if (!mEmbedded && mTwoFactorPanel->isHidden())
        growFixedHeight(80, this);
    mTwoFactorPanel->show();
    // Enable before focusing, as a disabled field cannot take the focus.
    setTwoFactorFieldsEnabled(true);
    mTwoFactorEdits.first()->setFocus();
    enableInputs();
    mStatusText->clear();
    if (!problem.isEmpty())
        showWarning(problem);
}

// Repeats the login from the same fields. From index 0 the flow is told that another server is
// left; this step makes it 1, and the next start says that none is, so the chain ends there.
void LoginDialog::tryNextServer()
{
    mServerIndex++;
    doLogin();
}

void LoginDialog::showFailure(const QString &text)
{
    showWarning(text);
    // The texts are still in the fields, so the user can correct them and try again.
    enableInputs();
    mStatusText->clear();
}

void LoginDialog::finishLogin()
{
    // The page leaves the main window before confirm(), whose handlers may change what the window
    // shows. done() comes last, so they run before the result is set.
    if (MainWindow *window = mServices.window())
        window->popWidget(this);
    emit confirm();
    done(kResultDone);
}

// accept() and reject() end here too, so Cancel and the title bar's close button also stop the
// polling.
void LoginDialog::done(int result)
{
    // A closed dialog polls nothing more.
    stopSsoPoll();
    QDialog::done(result);
}

// After initFromAccount() the name is filled, so a re-login starts in the password field.
void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Typing starts in the first empty field.
    (mUsername->text().isEmpty() ? mUsername : mPassword)->setFocus();
}

void LoginDialog::hideEvent(QHideEvent *event)
{
    // Hidden with the main window, the page keeps waiting for the browser;
    // taken off the page stack (the header's close button), it is closed.
    MainWindow *window = mServices.window();
    // Covers only an embedded page whose window still exists; on its own, the dialog stops polling
    // in done() or the destructor.
    if (mEmbedded && window && !window->hasPage(this))
        stopSsoPoll();
    QDialog::hideEvent(event);
}
