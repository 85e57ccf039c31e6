/*
 * Draws the account strip and runs the actions on stored accounts. The menu entries carry an
 * account in their data and the accounts tab passes a row number; both are resolved to an Account
 * copy, then meet in the same private helpers, which ask the user where needed and call the
 * account store. Removal is the one action with a wait: the account sits in mRemoving while a
 * DaemonQuery unsyncs its libraries, and is taken out of the store once the answer is in. The
 * account button is painted and its left press handled through the event filter, not by a
 * subclass.
 */
#include "client/ui/accounts/account-view.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/daemon-query.h"
#include "client/services/desktop-open.h"
#include "client/ui/accounts/account-settings-dialog.h"
#include "client/ui/settings-opener.h"
#include "client/ui/accounts/default-avatar.h"
#include "client/ui/file-browser/file-browser-manager.h"
#include "client/ui/login/login-dialog.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/menu/menu-choice.h"
#include "client/ui/window-services.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/widgets/control-name.h"

namespace {

// The view built last. The static setWizardOpener reaches the live view through it, and the
// destructor clears it.
AccountView *gAccountView = nullptr;
// Kept outside the view so that an opener set before the view exists is not lost: the constructor
// calls updateWizardButton, which reads it.
std::function<void()> gOpenWizard;
constexpr int kAvatarSize = 40;

// The name, else the contact e-mail, else the e-mail; the login name until
// the server's information has come.
QString displayName(const Account &account)
{
    if (!account.accountInfo.name.isEmpty())
        return account.accountInfo.name;
    return account.displayEmail().isEmpty() ? account.username : account.displayEmail();
}

// The object name does double duty: the style sheet in buildForm picks the button's image by it,
// and AccountView::button() finds the button by it. Renaming one means changing the other places
// too.
QPushButton *toolbarButton(QWidget *parent, const char *name, const QString &tip)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    nameIconControl(button, tip);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    button->setMaximumSize(48, 48);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString urlForDaemon(QUrl url)
{
    url.setPath(QStringLiteral("/"));
    return url.toString();
}

// "ann@example.org on files.example.org", escaped for a rich-text box.
QString accountPhrase(const Account &account)
{
    // Both values go into one arg() call, which fills the places in a single pass. With two
    // chained calls, a login name containing "%2" would itself be replaced by the host.
    return AccountView::tr("<b>%1</b> on %2")
        .arg(account.username.toHtmlEscaped(), account.serverUrl.host(QUrl::FullyDecoded).toHtmlEscaped());
}

} // namespace

// The result is rich text whose names accountPhrase has escaped already; escaping the whole again
// would show the tags as text.
QString AccountView::removeQuestion(const Account &account)
{
    return tr("Remove the account %1 from this computer?").arg(accountPhrase(account)) + QStringLiteral("<br><br>") +
           tr("Its libraries stop syncing here. The account on the server is not affected.");
}

QString AccountView::logoutQuestion(const Account &account)
{
    return tr("Log out of %1?").arg(accountPhrase(account)) + QStringLiteral("<br><br>") +
           tr("Its libraries stop syncing until you log in again.");
}

// The order matters: buildForm makes the widgets that the later lines connect and hide, and the
// menu and the add action must exist before onAccountChanged, which fills the menu at once. A null
// account store is allowed; the view then shows "No account".
AccountView::AccountView(const WindowServices &services, UserPrompts &prompts, Unsync unsync, QWidget *parent)
    : QWidget(parent), mServices(services), mPrompts(prompts), mUnsync(std::move(unsync))
{
    buildForm();
    mAccountMenu = new DrovMenu;
    // Owned by the view, not by the menu: rebuildAccountMenu clears the menu and adds this same
    // action again, and QMenu::clear() would delete an action that the menu owned.
    mAddAccountAction = new QAction(QIcon(QStringLiteral(":/images/add-account.png")), tr("Add an account"), this);
    mAddAccountAction->setIconVisibleInMenu(true);
    connect(mAddAccountAction, &QAction::triggered, this, &AccountView::showAddAccountWidget);
    // The button opens the menu itself (a press, as an instant popup does,
    // or a key): the menu's choice has to run after the menu has closed.
    connect(mAccountBtn, &QToolButton::clicked, this, &AccountView::openAccountMenu);
    mAccountBtn->setFixedSize(kAvatarSize + 16, kAvatarSize + 16);
    onAccountChanged();
    // The server's link and the avatar's ring take the new theme's colours.
    followTheme(this, [this] { updateAccountInfoDisplay(); });
    mAccountBtn->setCursor(Qt::PointingHandCursor);
    mAccountBtn->installEventFilter(this);
    mAccountMenu->installEventFilter(this);
    if (AccountManager *accounts = mServices.accounts) {
        connect(accounts, &AccountManager::requireAddAccount, this, &AccountView::showAddAccountWidget);
        connect(accounts, &AccountManager::loginPageRequested, this, &AccountView::onLoginPageRequested);
    }
    connect(mServerAddr, &QLabel::linkActivated, this, &AccountView::visitServerInBrowser);
    mServerAddr->hide();
    connect(mRefreshPushButton, &QPushButton::clicked, this, &AccountView::refresh);
    connect(mSettingsPushButton, &QPushButton::clicked, this, &AccountView::slotShowSettingsDialog);
    connect(mwebbtn, &QPushButton::clicked, this, [this] { visitServerInBrowser(mServerAddr->text()); });
    // Reads the opener at the time of the click, so a later setWizardOpener needs no new
    // connection. The check matters because calling an empty std::function throws.
    connect(mwizbtn, &QPushButton::clicked, this, [] {
        if (gOpenWizard)
            gOpenWizard();
    });
    gAccountView = this;
    mAccountBtn->hide();
    mEmail->hide();
    // The cloud browser opens on the current account's library list; the
    // sync-errors list gets its button once that window exists, the wizard's
    // once its opener is set.
    connect(mfbbtn, &QPushButton::clicked, this, [this] {
        if (mServices.accounts)
            FileBrowserManager::instance()->openOrActivateDialog(mServices.accounts->currentAccount(), ServerRepo(),
                                                                 QStringLiteral("/"), true);
    });
    mnotifybtn->hide();
    updateWizardButton();
    SettingsOpener *settings = SettingsOpener::instance();
    // Sets the present state by hand, since the signal connected next reports only later changes.
    mSettingsPushButton->setVisible(settings->available());
    connect(settings, &SettingsOpener::availabilityChanged, mSettingsPushButton, &QPushButton::setVisible);
}

AccountView::~AccountView()
{
    // Only the registered view clears the pointer. If a second view has been built since,
    // destroying the first must leave the second one registered.
    if (gAccountView == this)
        gAccountView = nullptr;
    // The menu was created without a parent, so Qt does not delete it along with the view.
    delete mAccountMenu;
}

AccountView *AccountView::instance()
{
    return gAccountView;
}

// Can be null, so callers test the result before they push a page.
MainWindow *AccountView::mainWindow() const
{
    return mServices.window();
}

// Builds the widgets and the layout only; the signals are connected in the constructor. The label
// texts "server" and "email" are placeholders that updateAccountInfoDisplay replaces.
void AccountView::buildForm()
{
    setObjectName(QStringLiteral("AccountView"));
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    // The two spacers are kept as members because setHeaderHeight resizes them; the layout owns
    // them once they are added.
    mTopSpacer = new QSpacerItem(20, 11, QSizePolicy::Minimum, QSizePolicy::Fixed);
    mBottomSpacer = new QSpacerItem(20, 11, QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout;
    row->setSpacing(5);
    mServerAddr = new QLabel(QStringLiteral("server"), this);
    mServerAddr->setObjectName(QStringLiteral("mServerAddr"));
    mAccountBtn = new QToolButton(this);
    mAccountBtn->setObjectName(QStringLiteral("mAccountBtn"));
    mAccountBtn->setAutoRaise(true);
    mEmail = new QLabel(QStringLiteral("email"), this);
    mEmail->setObjectName(QStringLiteral("mEmail"));
    mAccountBtn->setAccessibleName(tr("Accounts"));
    mwebbtn = toolbarButton(this, "mwebbtn", tr("Open the server in the browser"));
    mfbbtn = toolbarButton(this, "mfbbtn", tr("Open the cloud file browser"));
    mnotifybtn = toolbarButton(this, "mnotifybtn", tr("Sync errors"));
    mwizbtn = toolbarButton(this, "mwizbtn", tr("Open the set-up wizard"));
    mRefreshPushButton = toolbarButton(this, "mRefreshPushButton", tr("Refresh"));
    mSettingsPushButton = toolbarButton(this, "mSettingsPushButton", tr("Settings"));
    setStyleSheet(QStringLiteral("AccountView QPushButton#mfbbtn { image: url(:/images/toolbar/icon-new-fb.svg); }\n"
                                 "AccountView QPushButton#mSettingsPushButton { image: "
                                 "url(:/images/toolbar/icon-new-settings.svg); }\n"
                                 "AccountView QPushButton#mRefreshPushButton { image: "
                                 "url(:/images/toolbar/icon-new-refresh.svg); }\n"
                                 "AccountView QPushButton#mwizbtn { image: url(:/images/toolbar/icon-new-wizard.svg); }\n"
                                 "AccountView QPushButton#mnotifybtn { image: url(:/images/info_red.png); }"));
    row->addWidget(mServerAddr);
    row->addWidget(mAccountBtn);
    row->addWidget(mEmail);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Maximum, QSizePolicy::Minimum));
    row->addStretch();
    for (QPushButton *button : {mwebbtn, mfbbtn, mnotifybtn, mwizbtn, mRefreshPushButton, mSettingsPushButton})
        row->addWidget(button, 0, Qt::AlignVCenter);
    row->addStretch();
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Maximum, QSizePolicy::Minimum));
    outer->addItem(mTopSpacer);
    outer->addLayout(row);
    outer->addItem(mBottomSpacer);
}

QPushButton *AccountView::button(const char *name) const
{
    return findChild<QPushButton *>(QLatin1String(name));
}

void AccountView::setSyncErrorsButtonVisible(bool visible)
{
    // Without its dialog the sync-errors button stays hidden, and the
    // wizard's button keeps its place.
    mnotifybtn->setVisible(false);
    (void)visible;
    updateWizardButton();
}

void AccountView::setWizardOpener(std::function<void()> open)
{
    // The function is stored first, since updateWizardButton decides by it. With no view yet,
    // storing it is enough.
    gOpenWizard = std::move(open);
    if (gAccountView)
        gAccountView->updateWizardButton();
}

// The wizard's button and the sync-errors button share one place.
void AccountView::updateWizardButton()
{
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false while
    // the window is not shown yet, and the wizard's button would then claim the place wrongly.
    mwizbtn->setVisible(gOpenWizard && mnotifybtn->isHidden());
}

// Scales the strip from a design height of 80: at 80 the buttons get a side of 40, a padding of 6
// and a gap of 11. The products are cut to whole pixels, so a height of 60 (scale 0.75) gives 30,
// 4 and 8. Equal minimum and maximum fix the height.
void AccountView::setHeaderHeight(int height)
{
    const double scale = height / 80.0;
    const int side = int(40 * scale);
    const int padding = int(6 * scale);
    const int gap = int(11 * scale);
    setMinimumHeight(height);
    setMaximumHeight(height);
    mTopSpacer->changeSize(20, gap, QSizePolicy::Minimum, QSizePolicy::Minimum);
    mBottomSpacer->changeSize(20, gap, QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Each button gets a sheet of its own that sets sizes only. The images come from the view's
    // sheet and still apply, as Qt merges the sheets of a widget and its ancestors.
    const QString style = QStringLiteral("QPushButton { min-height: %1px; min-width : %1px; max-height: %1px; "
                                         "max-width : %1px; padding: %2px;}")
                              .arg(side)
                              .arg(padding);
    for (QPushButton *button : {mwebbtn, mwizbtn, mfbbtn, mRefreshPushButton, mSettingsPushButton, mnotifybtn})
        button->setStyleSheet(style);
    // A layout does not notice changeSize() on a spacer it already holds; without this the old
    // gaps would stay until something else caused a new layout.
    if (layout())
        layout()->invalidate();
}

// The labels and the avatar are updated at once even when the menu has to wait. The stale flag is
// set only while the menu shows, and openAccountMenu picks it up.
void AccountView::onAccountChanged()
{
    // The entries do not change under the user's pointer: the menu is
    // rebuilt when it next opens.
    mAccountMenuStale = mAccountMenu->isVisible();
    if (!mAccountMenuStale)
        rebuildAccountMenu();
    updateAccountInfoDisplay();
}

void AccountView::openAccountMenu()
{
    // The left press comes here through the event filter, so the disabled state is tested
    // explicitly. This is what keeps the menu shut while a removal runs.
    if (!mAccountBtn->isEnabled())
        return;
    if (mAccountMenuStale)
        rebuildAccountMenu();
    // Choosing an account rebuilds this menu, removal and log-out ask while
    // the window may close: the chosen entry runs once the menu has closed.
    runMenuChoiceLater(mAccountMenu, mAccountBtn->mapToGlobal(QPoint(0, mAccountBtn->height())), this,
                       [](QAction *action) { action->trigger(); });
}

// Each account has a submenu that owns its entries; the old ones go later,
// since the entry whose slot changed the accounts may still be under way.
void AccountView::rebuildAccountMenu()
{
    mAccountMenuStale = false;
    // Gathered before the clear, which takes out the entries but leaves the submenu objects, as
    // these are children of the menu. Without the later deletion each rebuild would leave a set
    // behind.
    const QList<QMenu *> old = mAccountMenu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    mAccountMenu->clear();
    for (QMenu *submenu : old)
        submenu->deleteLater();
    const QList<Account> accounts = mServices.accounts ? mServices.accounts->accounts() : QList<Account>();
    for (int i = 0; i < accounts.size(); i++) {
        const Account &account = accounts.at(i);
        // For example "Ann (files.example.org)", followed by ", not logged in" when the account is
        // not valid.
        QString title = displayName(account) + QStringLiteral(" (") + account.serverUrl.host(QUrl::FullyDecoded) +
                        QLatin1Char(')');
        if (!account.isValid())
            title += QStringLiteral(", ") + tr("not logged in");
        auto *submenu = new DrovMenu(title, mAccountMenu);
        submenu->setIcon(QIcon(i == 0 ? QStringLiteral(":/images/account-checked.png")
                                      : QStringLiteral(":/images/account-else.png")));
        // The entries carry a copy of the account instead of its row, so an entry still means the
        // same account if the store's list is reordered before its slot runs.
        const QVariant data = QVariant::fromValue(account);
        submenu->menuAction()->setData(data);
        // This makes the submenu's own title act as "Choose". QMenu alone would just open the
        // submenu on a click; eventFilter passes the click on to this action.
        connect(submenu->menuAction(), &QAction::triggered, this, &AccountView::onAccountItemClicked);
        // Makes an entry whose slot finds its account through sender() and the action's data. An
        // entry added without that data would give its slot a default Account.
        auto add = [&](const QString &text, const char *icon, void (AccountView::*slot)()) {
            auto *action = new QAction(QIcon(QLatin1String(icon)), text, submenu);
            action->setIconVisibleInMenu(true);
            action->setData(data);
            connect(action, &QAction::triggered, this, slot);
            submenu->addAction(action);
            return action;
        };
        submenu->setDefaultAction(
            add(tr("Choose"), ":/images/account-checked.png", &AccountView::onAccountItemClicked));
        add(tr("Account settings"), ":/images/account-settings.png", &AccountView::editAccountSettings);
        add(account.isValid() ? tr("Log out") : tr("Log in"), ":/images/logout.png",
            &AccountView::toggleAccount);
        // Removal sits apart from log-out, so that one is not hit for the other.
        submenu->addSeparator();
        add(tr("Remove account"), ":/images/delete-account.png", &AccountView::deleteAccount);
        mAccountMenu->addMenu(submenu);
    }
    if (!accounts.isEmpty())
        mAccountMenu->addSeparator();
    mAccountMenu->addAction(mAddAccountAction);
}

// Shows the store's current account, or the "No account" state when there is no store or it holds
// none. Also runs on a theme change, because the link's colour is written into the label's text
// and does not follow the theme by itself.
void AccountView::updateAccountInfoDisplay()
{
    if (mServices.accounts && mServices.accounts->hasAccount()) {
        const Account account = mServices.accounts->currentAccount();
        mEmail->setText(displayName(account));
        mServerAddr->setToolTip(tr("click to open the website"));
        // The address and host come from the user and the server: escaped.
        // The link is a secondary text of the theme (followed in the constructor).
        const QString link = QStringLiteral("<a style=\"color:%1; text-decoration: none;\" href=\"%2\">%3</a>")
                                 .arg(themeColor(SecondaryForegroundColor).name(),
                                      account.serverUrl.toString().toHtmlEscaped(),
                                      account.serverUrl.host(QUrl::FullyDecoded).toHtmlEscaped());
        mServerAddr->setText(account.isPro() ? QStringLiteral("%1 <small>%2<small>").arg(link, tr("pro version"))
                                             : link);
    } else {
        mEmail->setText(tr("No account"));
        mServerAddr->setText(QString());
    }
    updateAvatar();
}

// An account that is not valid, which includes the case without a store, gets the plain icon.
// Otherwise the picture is made from the display name at twice the shown size, 80 pixels for 40,
// so it stays sharp on dense screens.
void AccountView::updateAvatar()
{
    mAccountBtn->setIconSize(QSize(kAvatarSize, kAvatarSize));
    const Account account = mServices.accounts ? mServices.accounts->currentAccount() : Account();
    if (!account.isValid()) {
        mAccountBtn->setIcon(QIcon(QStringLiteral(":/images/toolbar/icon-account.svg")));
        return;
    }
    QPixmap avatar = QPixmap::fromImage(defaultAvatar(displayName(account), 2 * kAvatarSize));
    QPainter painter(&avatar);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(themeColor(ZelvoColor), 2));
    // The pen is 2 wide and centred on the outline, so the ellipse is moved in by 1 on each side;
    // otherwise half of the ring would be cut off at the pixmap's edge.
    painter.drawEllipse(QRect(0, 0, avatar.width(), avatar.height()).adjusted(1, 1, -1, -1));
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    mAccountBtn->setIcon(QIcon(avatar));
}

// Turns a row of the store's list into a copy of the account. Writes to the output only on
// success; without a store, or with a row outside 0 to size - 1, it returns false and the callers
// do nothing.
bool AccountView::accountAt(int row, Account *account) const
{
    if (!mServices.accounts || row < 0 || row >= mServices.accounts->accounts().size())
        return false;
    *account = mServices.accounts->accounts().at(row);
    return true;
}

bool AccountView::isRemovingRow(int row) const
{
    Account account;
    return accountAt(row, &account) && mRemoving.contains(account);
}

// Works only inside a slot that a QAction's signal has called. If such a slot is called directly,
// sender() is null, this returns false and nothing happens.
bool AccountView::accountOfSender(Account *account) const
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return false;
    *account = action->data().value<Account>();
    return true;
}

void AccountView::showAddAccountWidget()
{
    pushLoginPage(nullptr);
}

// Both the server and the login name must be empty for a blank page. An account with either of
// them set is passed on to fill in the form.
void AccountView::onLoginPageRequested(const Account &account)
{
    if (account.serverUrl.isEmpty() && account.username.isEmpty())
        pushLoginPage(nullptr);
    else
        pushLoginPage(&account);
}

void AccountView::pushLoginPage(const Account *relogin)
{
    MainWindow *window = mainWindow();
    if (!window)
        return;
    // One login page at a time: expired tokens of several requests ask for
    // it together.
    for (LoginDialog *open : window->findChildren<LoginDialog *>()) {
        // A dialog that is still a child of the window but no longer one of its pages does not
        // count, so a new page is opened then. When one is open, its contents stay as they are and
        // the window is just brought up.
        if (window->hasPage(open)) {
            window->showWindow();
            return;
        }
    }
    auto *dialog = new LoginDialog(mServices, nullptr, true);
    if (relogin)
        dialog->initFromAccount(*relogin);
    // No pointer to the dialog is kept here, so closing it has to delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &LoginDialog::confirm, this, &AccountView::showDone);
    window->pushWidget(dialog);
    window->showWindow();
}

// The row is resolved once, before the dialog is made. The dialog works on its own copy of the
// account, so later changes to the list do not make it edit another one.
void AccountView::showEditAccountWidget(int row)
{
    Account account;
    MainWindow *window = mainWindow();
    if (!accountAt(row, &account) || !window)
        return;
    auto *dialog = new AccountSettingsDialog(mServices, account, nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &AccountSettingsDialog::confirm, this, &AccountView::showDone);
    window->pushWidget(dialog);
}

void AccountView::editAccountSettings()
{
    Account account;
    if (!accountOfSender(&account))
        return;
    // Modal and on the stack, unlike the page that showEditAccountWidget pushes: exec() returns
    // when the dialog closes, and the dialog goes with the scope.
    AccountSettingsDialog dialog(mServices, account, nullptr);
    dialog.exec();
}

void AccountView::showDeleteAccount(int row)
{
    Account account;
    if (accountAt(row, &account))
        removeAccount(account);
}

void AccountView::deleteAccount()
{
    Account account;
    if (accountOfSender(&account))
        removeAccount(account);
}

AccountView::Unsync AccountView::daemonUnsync()
{
    return [](const QUrl &server, const QString &email, QString *error) {
        // The RPC reports success as 0, which becomes true here; otherwise the reason is passed
        // back through error.
        return DaemonQuery::withSlowCallClient(
            [&](DrovikRpcClient &rpc) { return rpc.unsyncReposByAccount(server, email, error) == 0; });
    };
}

// Each removal has a query of its own: two accounts removed in a row are
// both unsynced; an account already on its way is not asked about again.
// A view that goes meanwhile takes its queries, and their answers, with it.
void AccountView::removeAccount(const Account &account)
{
    if (mRemoving.contains(account) || !mPrompts.yesOrNo(removeQuestion(account), this, false))
        return;
    // Runs after the user has agreed and before the daemon is asked, so no browser window of this
    // account stays open while its libraries are being unsynced.
    FileBrowserManager::instance()->closeAllDialogByAccount(account);
    auto *query = new DaemonQuery(this);
    // Recorded before the query starts, so that the busy state shows and a repeated request for
    // this account is turned away from the start.
    mRemoving.append(account);
    showRemoving();
    // The first function runs on the reading thread, so it holds copies of all it needs and does
    // not touch the view. An empty unsync function counts as a refusal with no reason text.
    query->ask(
        [unsync = mUnsync, server = QUrl(urlForDaemon(account.serverUrl)), email = account.username] {
            QString error;
            const bool unsynced = unsync && unsync(server, email, &error);
            return std::make_pair(unsynced, error);
        },
        [this, query, account](const std::pair<bool, QString> &outcome) {
            // Deleted later, not at once, because this function is running on behalf of the query.
            query->deleteLater();
            // Taken off the list before showRemoving, which reads it. With two removals under way,
            // the first answer leaves the other account listed and the view stays busy; the second
            // one frees it. The warning comes last, when the state is already up to date.
            mRemoving.removeOne(account);
            showRemoving();
            finishRemoval(account, outcome.first, outcome.second);
        });
}

// The account goes even when the daemon refused: the user asked for it,
// and is told that its libraries may still sync.
void AccountView::finishRemoval(const Account &account, bool unsynced, const QString &error)
{
    if (!unsynced)
        mPrompts.warning(tr("Failed to unsync libraries of this account: %1").arg(error), this);
    if (mServices.accounts)
        mServices.accounts->removeAccount(account);
}

// While the daemon unsyncs, the account menu cannot start another action;
// the avatar dims and the view shows the wait, as does the account's card
// in the accounts tab.
void AccountView::showRemoving()
{
    const bool busy = isRemoving();
    mAccountBtn->setEnabled(!busy);
    mAccountBtn->setToolTip(busy ? tr("Removing the account...") : QString());
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // Sent even if the overall busy state did not change, as when a second removal starts: a card
    // asks isRemovingRow for its own account and may have to change.
    emit removingChanged();
}

void AccountView::showToggleAccount(int row)
{
    Account account;
    if (accountAt(row, &account))
        toggle(account);
}

void AccountView::toggleAccount()
{
    Account account;
    if (accountOfSender(&account))
        toggle(account);
}

// Decides by the state of the account passed in: a valid one is logged out after a question, an
// invalid one goes straight to a new login without one.
void AccountView::toggle(const Account &account)
{
    if (!mServices.accounts)
        return;
    if (account.isValid()) {
        if (!mPrompts.yesOrNo(logoutQuestion(account), this, false))
            return;
        qWarning("Logging out current account %s", account.username.toUtf8().constData());
        // The account's browser windows close. Nothing is sent to the
        // server.
        FileBrowserManager::instance()->closeAllDialogByAccount(account);
        mServices.accounts->logoutAccount(account);
        return;
    }
    mServices.accounts->reloginAccount(account);
}

void AccountView::showSelectAccount(int row)
{
    Account account;
    if (accountAt(row, &account))
        select(account);
}

void AccountView::onAccountItemClicked()
{
    Account account;
    if (accountOfSender(&account))
        select(account);
}

// An account that is not logged in is not made current here; choosing it asks the store for a new
// login instead.
void AccountView::select(const Account &account)
{
    if (!mServices.accounts)
        return;
    if (account.isValid())
        mServices.accounts->setCurrentAccount(account);
    else
        mServices.accounts->reloginAccount(account);
}

// The link's text is ignored. The label and the web button both lead here, and the address is
// built from the current account at the time of the click, with its path replaced by "/".
void AccountView::visitServerInBrowser(const QString &)
{
    // Opens the current account's web pages; the automatic login into them
    // joins here once it exists.
    if (!mServices.accounts || !mServices.accounts->hasAccount())
        return;
    QUrl url = mServices.accounts->currentAccount().serverUrl;
    url.setPath(QStringLiteral("/"));
    openPageOrTell(url, mPrompts, window());
}

void AccountView::slotShowSettingsDialog()
{
    SettingsOpener::instance()->open();
}

// The login and settings pages report success here, and the view passes it on as the same refresh
// signal that the refresh button sends.
void AccountView::showDone()
{
    emit refresh();
}

void AccountView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Without a colour manager nothing is drawn here. Otherwise the background fill comes first,
    // as it would cover the border lines.
    ColorManager *colors = themeColorManager();
    if (!colors)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(colors->getColor(SecondaryBackgroundColor)));
    painter.setPen(QPen(QColor(colors->getColor(BorderColor)), 1));
    painter.drawLine(0, 0, width(), 0);
    painter.drawLine(0, height() - 2, width(), height() - 2);
}

bool AccountView::eventFilter(QObject *watched, QEvent *event)
{
    // A click on an account's own entry chooses the account, where QMenu
    // would only open its submenu.
    if (watched == mAccountMenu && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        QAction *action = mAccountMenu->actionAt(mouse->position().toPoint());
        // "Add an account", separators and empty space have no submenu, so QMenu handles them as
        // usual.
        if (!action || !action->menu())
            return false;
        chooseMenuEntry(mAccountMenu, action);
        return true;
    }
    // The press is swallowed, so the tool button never counts it as a click and the menu does not
    // open twice. The clicked connection in the constructor thus serves the keyboard.
    if (watched == mAccountBtn && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        openAccountMenu();
        return true;
    }
    // Swallowing the event replaces the button's own look completely. Painting on another widget
    // works here because the filter runs while that widget's paint event is being delivered.
    if (watched == mAccountBtn && event->type() == QEvent::Paint) {
        paintAccountButton();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Composes the round avatar and the menu badge in an image measured in device pixels, then draws
// it on the button. At a ratio of 1 the avatar is 40 wide, the canvas 62, and the badge starts at
// 62 - 1 - 40 = 21 with a size of 20, so it overlaps the avatar's lower right.
void AccountView::paintAccountButton()
{
    const qreal r = devicePixelRatioF();
    const int a = kAvatarSize;
    const QPixmap avatar =
        mAccountBtn->icon().pixmap(a, a).scaled(QSize(a, a) * r, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QPixmap badge = QIcon(QStringLiteral(":/images/toolbar/icon-menu.svg")).pixmap(20);
    const QRect avatarRect(0, 0, int(a * r), int(a * r));
    const int canvas = int(a * r + 22 * r);
    QImage image(canvas, canvas, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the composition below depends on the alpha outside
    // the circle being zero.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The white circle is a mask: SourceIn then keeps the avatar only where the circle is opaque,
    // with a smooth edge. The mode must go back to SourceOver before the badge, or the badge would
    // show only where something is already painted.
    p.drawEllipse(avatarRect);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.drawPixmap(avatarRect, avatar);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int badgeOffset = int(40 * r);
    p.drawPixmap(QRect(QPoint(canvas - 1 - badgeOffset, canvas - 1 - badgeOffset), QSize(int(20 * r), int(20 * r))),
                 badge);
    p.end();
    // Set after the composing, so that the drawing above counts in device pixels while the button
    // draws the image at its logical size.
    image.setDevicePixelRatio(r);
    QPainter button(mAccountBtn);
    button.setRenderHint(QPainter::Antialiasing);
    // The button is disabled only during a removal, so this is the dimming that goes with
    // showRemoving.
    if (!mAccountBtn->isEnabled())
        button.setOpacity(0.4);
    button.drawImage(QPoint(0, 0), image);
}
