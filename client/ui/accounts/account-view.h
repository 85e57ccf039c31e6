#pragma once
// The strip under the panel's header: buttons for the server's web pages,
// refresh and, as their windows exist, the cloud browser, sync errors, the
// set-up wizard and the settings. It also carries the per-account actions
// that the accounts tab and the account menu offer: add, edit, delete, log
// out or in, and switch. One per process (instance()). Removing an account
// has the daemon unsync its libraries first, off the GUI thread; the view
// shows it is busy until the daemon has answered.
#include <QWidget>
#include <functional>

#include "client/api/account.h"
#include "client/utils/user-prompts.h"

class DaemonQuery;
class DrovMenu;
class MainWindow;
class QAction;
class QLabel;
class QPushButton;
class QSpacerItem;
class QToolButton;
struct WindowServices;

class AccountView : public QWidget
{
    Q_OBJECT
public:
    // Runs on the reading thread: stops syncing the account's libraries;
    // false with the daemon's reason.
    using Unsync = std::function<bool(const QUrl &server, const QString &email, QString *error)>;

    explicit AccountView(const WindowServices &services, UserPrompts &prompts = userPrompts(),
                         Unsync unsync = daemonUnsync(), QWidget *parent = nullptr);
    ~AccountView() override;

    static AccountView *instance();
    // Through the reading thread's connection for slow calls.
    static Unsync daemonUnsync();
    // The questions that removal and log-out ask (rich text, names escaped).
    static QString removeQuestion(const Account &account);
    static QString logoutQuestion(const Account &account);

    void setSyncErrorsButtonVisible(bool visible);
    // What the wizard button opens, for every account view of the process;
    // the button shows while there is one (an empty function hides it).
    static void setWizardOpener(std::function<void()> open);
    void setHeaderHeight(int height);
    DrovMenu *accountMenu() const { return mAccountMenu; }
    QLabel *emailLabel() const { return mEmail; }
    QLabel *serverLabel() const { return mServerAddr; }
    QPushButton *button(const char *name) const;
    QToolButton *accountButton() const { return mAccountBtn; }
    // An account is being removed: the daemon has not answered its unsync.
    bool isRemoving() const { return !mRemoving.isEmpty(); }
    // The same for the account of the row (the accounts tab's card).
    bool isRemovingRow(int row) const;

signals:
    void refresh();
    // An account's removal started or ended.
    void removingChanged();

public slots:
    void onAccountChanged();
    void showAddAccountWidget();
    void showDeleteAccount(int row);
    void showEditAccountWidget(int row);
    void showToggleAccount(int row);
    void showSelectAccount(int row);
    void deleteAccount();
    void editAccountSettings();
    void onAccountItemClicked();
    void updateAccountInfoDisplay();
    void updateAvatar();
    void toggleAccount();
    void visitServerInBrowser(const QString &link);
    void slotShowSettingsDialog();
    void showDone();
    // The account store asks for the login page: a re-login of the account,
    // or a new account when it names no server.
    void onLoginPageRequested(const Account &account);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildForm();
    void openAccountMenu();
    void rebuildAccountMenu();
    bool accountAt(int row, Account *account) const;
    bool accountOfSender(Account *account) const;
    void removeAccount(const Account &account);
    void finishRemoval(const Account &account, bool unsynced, const QString &error);
    void showRemoving();
    void toggle(const Account &account);
    void select(const Account &account);
    void pushLoginPage(const Account *relogin);
    void paintAccountButton();
    void updateWizardButton();
    MainWindow *mainWindow() const;

    const WindowServices &mServices;
    UserPrompts &mPrompts;
    Unsync mUnsync;
    QList<Account> mRemoving; // their unsyncs are out
    QLabel *mServerAddr = nullptr;
    QToolButton *mAccountBtn = nullptr;
    QLabel *mEmail = nullptr;
    QPushButton *mwebbtn = nullptr;
    QPushButton *mfbbtn = nullptr;
    QPushButton *mnotifybtn = nullptr;
    QPushButton *mwizbtn = nullptr;
    QPushButton *mRefreshPushButton = nullptr;
    QPushButton *mSettingsPushButton = nullptr;
    QSpacerItem *mTopSpacer = nullptr;
    QSpacerItem *mBottomSpacer = nullptr;
    DrovMenu *mAccountMenu = nullptr;
    QAction *mAddAccountAction = nullptr;
    bool mAccountMenuStale = false; // the accounts changed while it showed
};
