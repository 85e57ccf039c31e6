/*
 * Builds the main panel and keeps it current: header, account view, tab pages, drop area, tab bar
 * and footer, from top to bottom. Account signals, tab changes and a one-second timer drive the
 * updates; the timer's transfer rates are read on another thread and shown when they arrive. A
 * folder that is dropped or chosen ends in createRepoFromFolder(), which opens a wizard page whose
 * confirmation leads to showDone(). The header and the drop area are plain widgets, so
 * eventFilter() handles their mouse and drag events here.
 */
#include "client/ui/main-window/cloud-view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <climits>

#include "client/api/account-manager.h"
#include "client/services/server-status-service.h"
#include "client/ui/server-status/server-status-dialog.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/accounts/accounts-tab.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/daemon-query.h"
#include "client/ui/library-setup/create-repo-dialog.h"
#include "client/ui/library-setup/wizard-done.h"
#include "client/ui/repos/clone-tasks-dialog.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/main-window/panel-texts.h"
#include "client/ui/main-window/panel-tabs.h"
#include "client/ui/tabs/tab-view.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/brand.h"
#include "client/utils/style/icon-font.h"
#include "client/utils/style/theme.h"
#include "client/widgets/control-name.h"
#include "client/widgets/frameless.h"
#include "client/widgets/tab-bar.h"
#include "client/widgets/tab-widget.h"

namespace {

// A tool button as wide as its text and box: Qt pads a tool button's text
// with a space on each side, which would set the rate apart from its arrow.
class RateButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override
    {
        QSize size = QToolButton::sizeHint();
        size.rwidth() -= 2 * fontMetrics().horizontalAdvance(QLatin1Char(' '));
        return size;
    }
};

constexpr int kStatusBarMsec = 1000;
// While a folder is dragged over the drop area; otherwise the theme's sheet
// frames it.
const char kDropHighlight[] = "QFrame#mDropInner { border: 2px dashed <ZelvoColor>; }";

// The product's own hosted service, whose accounts show the product's name.
bool isOwnService(const QString &host)
{
    return host == QLatin1String("storage.zelvora.com") || host == QLatin1String("sync.zelvora.com");
}

// Null while the view sits in some other window or in none, so callers check the result.
MainWindow *mainWindowOf(const QWidget *view)
{
    return qobject_cast<MainWindow *>(view->window());
}

// Places the button by fixed geometry inside its parent, without a layout. The icon comes from the
// icon font if that is loaded, otherwise from the image resource.
QPushButton *headerButton(QWidget *parent, const IconFont *font, const char *name, const QString &tip, int glyph,
                          const char *image, const QRect &geometry)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setText(QString());
    button->setCursor(Qt::PointingHandCursor);
    // Tab focus only: a click leaves no focus ring on the title bar.
    nameIconControl(button, tip);
    if (font && font->isLoaded())
        button->setIcon(font->icon(glyph, {{QStringLiteral("color"), QStringLiteral("#808081")}}));
    else
        button->setIcon(QIcon(QLatin1String(image)));
    return button;
}

} // namespace

CloudView::CloudView(const WindowServices &services, QWidget *parent) : QWidget(parent), mServices(services)
{
    setObjectName(QStringLiteral("CloudView"));
    mLayout = new QVBoxLayout(this);
    mLayout->setSpacing(0);
    mLayout->setContentsMargins(0, 0, 0, 0);

    buildHeader();
    // The account view sits directly under the header.
    mAccountView = new AccountView(services, services.prompts ? *services.prompts : userPrompts());
    buildDropArea();
    buildFooter();
    // Needs the widgets of buildDropArea() and yields mPanelHeight, which the account view and
    // buildTabs() use next. Moved earlier it would meet null pointers; moved later the others
    // would get an unset height.
    scaleToScreen();
    mAccountView->setHeaderHeight(mPanelHeight);
    buildTabs();

    // This order, not the order of creation, decides what appears where. The tab bar is a widget
    // of its own and can therefore sit below the drop area, apart from its pages.
    mLayout->addWidget(mHeader);
    mLayout->addWidget(mAccountView);
    mLayout->addWidget(mTabWidget);
    mLayout->addWidget(mDropArea);
    mLayout->addWidget(mTabBar);
    mLayout->addWidget(mFooter);

    mRefreshStatusBarTimer = new QTimer(this);
    mRefreshStatusBarTimer->setInterval(kStatusBarMsec);
    mRatesQuery = new DaemonQuery(this);
    // Only connected here; the timer runs from showEvent() to hideEvent().
    connect(mRefreshStatusBarTimer, &QTimer::timeout, this, &CloudView::refreshStatusBar);
    // Connected after buildTabs() has picked the first tab, so that choice does not reach
    // onTabChanged(). The delayed onAccountChanged() below makes the first pass instead.
    connect(mTabWidget, &DrovikTabWidget::currentIndexChanged, this, &CloudView::onTabChanged);
    connect(mMinimizeBtn, &QPushButton::clicked, this, &CloudView::onMinimizeBtnClicked);
    connect(mCloseBtn, &QPushButton::clicked, this, &CloudView::onCloseBtnClicked);
    connect(mSelectFolderBtn, &QToolButton::clicked, this, &CloudView::chooseFolderToSync);
    connect(mAccountView, &AccountView::refresh, this, &CloudView::onRefreshClicked);
    // Without an account manager the panel still works and behaves as if no account were signed
    // in.
    if (AccountManager *accounts = services.accounts) {
        connect(accounts, &AccountManager::accountsChanged, this, &CloudView::onAccountChanged);
        connect(accounts, &AccountManager::accountInfoUpdated, this, &CloudView::onAccountInfoUpdated);
    }
    connect(ServerStatusService::instance(), &ServerStatusService::serverStatusChanged, this,
            &CloudView::refreshServerStatus);
    connect(mServerStatusBtn, &QToolButton::clicked, this, &CloudView::showServerStatusDialog);
    // Runs once the event loop is reached, when the constructor is done and the view can already
    // be inside its main window, whose title onAccountChanged() sets.
    QTimer::singleShot(0, this, &CloudView::onAccountChanged);
}

CloudView::~CloudView()
{
    // The dialog is created without a parent widget, so nothing else frees it. If it was never
    // opened the pointer is null and delete does nothing.
    delete mCloneTasksDialog;
}

void CloudView::buildHeader()
{
    mHeader = new QWidget(this);
    mHeader->setObjectName(QStringLiteral("mHeader"));
    mHeader->setFixedHeight(46);
    auto *row = new QHBoxLayout(mHeader);
    row->setSpacing(4);
    row->setContentsMargins(19, 4, 15, 6);
    mLogo = new QLabel(mHeader);
    mLogo->setObjectName(QStringLiteral("mLogo"));
    mLogo->setFixedSize(28, 28);
    mLogo->setScaledContents(true);
    mBrand = new QLabel(mHeader);
    mBrand->setObjectName(QStringLiteral("mBrand"));
    auto *buttons = new QWidget(mHeader);
    buttons->setObjectName(QStringLiteral("headerContainer"));
    // Exactly holds the two buttons: 24 wide at x = 0, a gap of 6, then 24 wide at x = 30,
    // together 54.
    buttons->setFixedWidth(54);
    mMinimizeBtn = headerButton(buttons, mServices.iconFont, "mMinimizeBtn", tr("Minimize"), 0xF068,
                                ":/images/minimize.svg", QRect(0, 2, 24, 24));
    mCloseBtn = headerButton(buttons, mServices.iconFont, "mCloseBtn", tr("Close"), 0xF00D, ":/images/close.svg",
                             QRect(30, 2, 24, 24));
    row->addWidget(mLogo);
    row->addWidget(mBrand);
    row->addStretch();
    row->addWidget(buttons);
    resetHeader();
    // Presses on the logo and the brand label reach the header too, since plain labels pass them
    // on to their parent; the whole strip except its buttons therefore drags the window.
    mHeader->installEventFilter(this);
}

void CloudView::buildDropArea()
{
    mDropArea = new QWidget(this);
    mDropArea->setObjectName(QStringLiteral("mDropArea"));
    mDropArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *outer = new QVBoxLayout(mDropArea);
    outer->setSpacing(0);
    mDropContent = new QWidget(mDropArea);
    mDropContent->setObjectName(QStringLiteral("mDropContent"));
    auto *content = new QHBoxLayout(mDropContent);
    mDropInner = new QFrame(mDropContent);
    mDropInner->setObjectName(QStringLiteral("mDropInner"));
    auto *inner = new QHBoxLayout(mDropInner);
    inner->setSpacing(12);
    mSelectFolderBtn = new QToolButton(mDropInner);
    mSelectFolderBtn->setObjectName(QStringLiteral("uploadButton"));
    nameIconControl(mSelectFolderBtn, tr("Select local folder"));
    mSelectFolderBtn->setIcon(QIcon(QStringLiteral(":/images/filebrowser/add.svg")));
    mSelectFolderBtn->setIconSize(QSize(50, 50));
    mSelectFolderBtn->setCursor(Qt::PointingHandCursor);
    inner->addWidget(mSelectFolderBtn, 0, Qt::AlignCenter);
    content->addWidget(mDropInner);
    outer->addWidget(mDropContent);
    // Qt delivers drag events only to widgets that accept drops; the filter then sees them in
    // dropAreaEvent().
    mDropArea->setAcceptDrops(true);
    mDropArea->installEventFilter(this);
}

void CloudView::buildFooter()
{
    mFooter = new QFrame(this);
    mFooter->setObjectName(QStringLiteral("mFooter"));
    mFooter->setFixedHeight(35);
    auto *row = new QHBoxLayout(mFooter);
    row->setSpacing(0);
    row->setContentsMargins(20, 7, 20, 0);
    mStorageUsage = new QProgressBar(mFooter);
    mStorageUsage->setObjectName(QStringLiteral("mStorageUsage"));
    mStorageUsage->setMinimumWidth(146);
    mStorageUsage->setTextVisible(false);
    mStorageUsage->setAccessibleName(tr("Storage used"));
    // The callback reads mStorageSheet when it runs, so a theme switch restyles the bar with
    // whichever sheet was set last.
    followTheme(mStorageUsage, [this] { mStorageUsage->setStyleSheet(themedStyleSheet(mStorageSheet)); });
    mServerStatusBtn = new QToolButton(mFooter);
    mServerStatusBtn->setObjectName(QStringLiteral("mServerStatusBtn"));
    mServerStatusBtn->setIconSize(QSize(18, 18));
    mServerStatusBtn->setAutoRaise(true);
    mServerStatusBtn->setFocusPolicy(Qt::TabFocus);
    // Stays hidden until refreshServerStatus() finds at least one server to report on.
    mServerStatusBtn->hide();
    // The download rate opens the list of downloads, by mouse or keyboard;
    // its description carries both rates for a screen reader.
    mDownloadRate = new RateButton(mFooter);
    mDownloadRate->setObjectName(QStringLiteral("mDownloadRate"));
    mDownloadRate->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mDownloadRate->setAutoRaise(true);
    mDownloadRate->setFocusPolicy(Qt::TabFocus);
    mDownloadRate->setCursor(Qt::PointingHandCursor);
    mDownloadRate->setToolTip(tr("Current download rate: shows the download tasks"));
    mDownloadRate->setAccessibleName(tr("Download tasks"));
    connect(mDownloadRate, &QToolButton::clicked, this, &CloudView::showCloneTasksDialog);
    mUploadRate = new QLabel(mFooter);
    mUploadRate->setObjectName(QStringLiteral("mUploadRate"));
    mUploadRate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mUploadRate->setToolTip(tr("Current upload rate"));
    // Both arrows are labels beside their rates: an icon inside the tool
    // button sat apart from its text by the button's slack.
    mDownloadRateArrow = makeRateArrow(QStringLiteral("mDownloadRateArrow"), QStringLiteral("download.svg"));
    mUploadRateArrow = makeRateArrow(QStringLiteral("mUploadRateArrow"), QStringLiteral("upload.svg"));
    // Gives both rates a text before the first answer from the daemon; it needs the two rate
    // widgets created above.
    showTransferRates(0, 0);
    row->addWidget(mStorageUsage, 0, Qt::AlignVCenter);
    row->addWidget(mServerStatusBtn);
    row->addStretch();
    auto *down = new QHBoxLayout;
    down->setSpacing(0);
    down->addWidget(mDownloadRate);
    down->addWidget(mDownloadRateArrow);
    auto *up = new QHBoxLayout;
    up->setSpacing(4);
    up->setContentsMargins(26, 0, 0, 0);
    up->addWidget(mUploadRate);
    up->addWidget(mUploadRateArrow);
    row->addLayout(down);
    row->addLayout(up);
    // Hides the bar until an account is known.
    showStorageUsage(false, 0, 0);
}

QLabel *CloudView::makeRateArrow(const QString &name, const QString &image)
{
    auto *arrow = new QLabel(mFooter);
    arrow->setObjectName(name);
    arrow->setFixedSize(12, 16);
    arrow->setPixmap(QIcon(QStringLiteral(":/images/main-panel/") + image).pixmap(12, 16));
    arrow->setAlignment(Qt::AlignVCenter);
    return arrow;
}

// Creates the five pages and their tabs. The bar is handed to the tab widget, which drives it,
// while the constructor places it in the panel. mPanelHeight must be set by now, as it becomes the
// height of the tabs.
void CloudView::buildTabs()
{
    mTabBar = new DrovikTabBar(this);
    mTabBar->setExpanding(true);
    mTabWidget = new DrovikTabWidget(this, mTabBar);
    struct TabSpec {
        QString text;
        const char *icon;
    };
    // The order must match the tab indices used for mTabs: the loop below pairs specs[i] with
    // mTabs[i], so an entry out of place would put the wrong text and icon on a page.
    const TabSpec specs[5] = {
        {tr("Starred"), "star"},
        {tr("Activities"), "history"},
        {tr("Directories"), "library"},
        {tr("Accounts"), "account"},
        {tr("Search"), "search"},
    };
    // Each tab's page comes from its own maker (panel-tabs.h).
    mTabs[StarredTab] = makeStarredTab(mServices);
    mTabs[ActivitiesTab] = makeActivitiesTab(mServices);
    mTabs[ReposTab] = makeReposTab(mServices);
    mTabs[AccountsTabIndex] = mAccountsTab = new AccountsTab(mServices.accounts);
    mTabs[SearchTab] = makeSearchTab(mServices);
    mTabs[StarredTab]->setMinimumHeight(100);
    for (int i = 0; i < 5; i++) {
        // "star" becomes ":/images/tabs/star-normal.png" and ":/images/tabs/star-pressed.png".
        const QString base = QStringLiteral(":/images/tabs/%1").arg(QLatin1String(specs[i].icon));
        mTabWidget->addTab(mTabs[i], specs[i].text, base + QStringLiteral("-normal.png"),
                           base + QStringLiteral("-pressed.png"));
    }
    mTabWidget->setCurrentIndex(ReposTab);
    mTabWidget->adjustTabsWidth(width());
    mTabBar->setTabHeight(mPanelHeight);
}

// Null for an index outside 0 to 4, such as the -1 that stands for no current tab.
QWidget *CloudView::tabPage(int index) const
{
    return index >= 0 && index < 5 ? mTabs[index] : nullptr;
}

// Null as well for a page that is not a TabView, so the result says whether the page can be
// refreshed.
TabView *CloudView::tab(int index) const
{
    return qobject_cast<TabView *>(tabPage(index));
}

// Puts the product's own logo and name in the header. onAccountChanged() calls it before it looks
// at the account, so the previous account's brand does not stay when there is no valid one.
void CloudView::resetHeader()
{
    mLogo->setText(QString());
    mLogo->setPixmap(QPixmap(QStringLiteral(":/images/zelvora.png")));
    mBrand->setText(brandName());
}

// Sizes the drop area from the first screen's physical density. The density is capped at 96 and
// the height has a floor of 60, so mPanelHeight lies between 60 and 80: 96 dpi or more gives 80,
// 84 dpi gives 70, 72 dpi and less gives 60. With no screen at all 96 is assumed.
void CloudView::scaleToScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    double dpi = screens.isEmpty() ? 96 : screens.first()->physicalDotsPerInch();
    if (dpi > 96)
        dpi = 96;
    mPanelHeight = std::max(60, int(80 * dpi / 96));
    mDropArea->setMinimumHeight(mPanelHeight);
    mDropArea->setMaximumHeight(mPanelHeight);
    // Margins and button size are given for a height of 100 and scaled down. At 80, s is 0.8: the
    // vertical margins become 11, 6 and 7, the button 25. Top and bottom together take 2 * (11 + 6
    // + 7) = 48 pixels and leave 32 for the button.
    const double s = mPanelHeight / 100.0;
    mDropArea->layout()->setContentsMargins(20, int(14 * s), 20, int(14 * s));
    mDropContent->layout()->setContentsMargins(6, int(8 * s), 6, int(8 * s));
    mDropInner->layout()->setContentsMargins(40, int(9 * s), 40, int(9 * s));
    mSelectFolderBtn->setStyleSheet(
        QStringLiteral("QToolButton { height: %1px; width : %1px; border: 0px; background-color : transparent; }"
                       "QToolButton:focus { border: 2px solid palette(window-text); border-radius: 6px; }")
            .arg(int(32 * s)));
}

void CloudView::focusTabs()
{
    mTabBar->setFocus(Qt::OtherFocusReason);
}

void CloudView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The rates are polled only while the view is shown. The first poll comes one interval after
    // this, not at once.
    mRefreshStatusBarTimer->start();
}

void CloudView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    mRefreshStatusBarTimer->stop();
}

void CloudView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    mTabWidget->adjustTabsWidth(width());
}

// True from a handler swallows the event; false lets the watched widget treat it in the usual way.
bool CloudView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mHeader && headerEvent(event))
        return true;
    if (watched == mDropArea && dropAreaEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// The dialog is created on first use and then kept, so a second click brings the same window back.
// Its list is updated before it shows, and it is raised because it may already be open behind
// other windows.
void CloudView::showCloneTasksDialog()
{
    if (!mCloneTasksDialog)
        mCloneTasksDialog = new CloneTasksDialog(mServices.rpc, *mServices.prompts);
    mCloneTasksDialog->updateTasks();
    mCloneTasksDialog->show();
    mCloneTasksDialog->raise();
    mCloneTasksDialog->activateWindow();
}

// Lets the user drag the window by its header. Where the system moves windows, the press starts
// that move and the MouseMove branch stays out of it; elsewhere each mouse move shifts the window
// by the distance since the last one.
bool CloudView::headerEvent(QEvent *event)
{
    QWidget *window = this->window();
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Wayland moves windows itself; it has to be asked to.
        if (windowMovesBySystem() && window->windowHandle() && mouse->button() == Qt::LeftButton)
            window->windowHandle()->startSystemMove();
        mDragOrigin = mouse->globalPosition().toPoint();
        return true;
    }
    if (event->type() == QEvent::MouseMove && !windowMovesBySystem()) {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        window->move(window->pos() + global - mDragOrigin);
        // The origin follows the pointer, so each step is counted once: from (100, 100) to (110,
        // 105) moves the window by (10, 5), and the next step is measured from (110, 105). With a
        // fixed origin the distances would add up and the window would run ahead of the mouse.
        mDragOrigin = global;
        return true;
    }
    return false;
}

// A click on the area opens the folder dialog; a drag goes through enter, then either leave or
// drop. The frame is highlighted only for a drag that was accepted, so it also tells the user that
// the drop will be taken.
bool CloudView::dropAreaEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        chooseFolderToSync();
        return false;
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        const QList<QUrl> urls = drag->mimeData()->urls();
        // Only a single local folder is accepted. Two folders, a plain file or a web address leave
        // the event unaccepted, and Qt then delivers no drop for that drag, which is why the Drop
        // case does not repeat the test.
        if (urls.size() == 1 && urls.first().scheme() == QLatin1String("file") &&
            QFileInfo(urls.first().toLocalFile()).isDir()) {
            highlightDrop(true);
            drag->acceptProposedAction();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        const QString path = urls.isEmpty() ? QString() : urls.first().toLocalFile();
        // Tells the source that its folder was copied, so that it does not remove the original as
        // it might after a move.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // No DragLeave follows a drop, so the highlight has to be taken off here as well.
        highlightDrop(false);
        createRepoFromFolder(path);
        return true;
    }
    case QEvent::DragLeave:
        highlightDrop(false);
        return true;
    default:
        return false;
    }
}

// Cleared after the drag, the area takes the theme's frame again (and
// follows a theme switch) instead of keeping the drag's.
void CloudView::highlightDrop(bool on)
{
    mDropInner->setStyleSheet(on ? themedStyleSheet(QLatin1String(kDropHighlight)) : QString());
}

// Cancelling the dialog gives an empty path, and nothing happens. Whether the account allows
// syncing a folder is checked in createRepoFromFolder(), as it is for a drop.
void CloudView::chooseFolderToSync()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Please Choose a folder to sync"), QDir::homePath(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!folder.isEmpty())
        createRepoFromFolder(folder);
}

// The order of the tests matters: first() must not be called on an empty list, so the manager and
// the presence of an account are checked before it.
bool CloudView::canDropFolders() const
{
    AccountManager *accounts = mServices.accounts;
    return accounts && accounts->hasAccount() && !accounts->accounts().first().isSyncWithAnyFolderDisabled();
}

// Common end of dropping and choosing a folder. It checks the account again because a click or
// drop says nothing about it, and gives up quietly without a path, a permitted account or a main
// window to hold the wizard page. The library itself is created from that page, not here.
void CloudView::createRepoFromFolder(const QString &path)
{
    if (path.isEmpty() || !canDropFolders())
        return;
    MainWindow *window = mainWindowOf(this);
    if (!window)
        return;
    auto *page = new CreateRepoDialog(mServices, mServices.accounts->accounts().first(), path,
                                      qobject_cast<TabView *>(mTabs[ReposTab]), daemonLibraryKeys(), window);
    // The page frees itself when it is closed; no pointer to it is kept here.
    page->setAttribute(Qt::WA_DeleteOnClose);
    connect(page, &CreateRepoDialog::confirm, this, &CloudView::showDone);
    window->pushWizardWidget(page, true);
}

// Follows the wizard page's confirmation: refreshes the tab in view, then opens the closing page.
// The refresh comes first and does not depend on the main window being found.
void CloudView::showDone()
{
    onRefreshClicked();
    MainWindow *window = mainWindowOf(this);
    if (!window)
        return;
    auto *page = new wizard_done();
    page->setAttribute(Qt::WA_DeleteOnClose);
    window->pushWizardWidget(page, true);
}

namespace {

// Upload and download rates, on the reading thread.
std::optional<QPair<int, int>> readTransferRates()
{
    // Runs away from the GUI thread, so it uses locals only and touches no widget or member. The
    // download rate is asked for only if the upload rate could be read, and a failure of either
    // gives no result, never half of one.
    int up = 0;
    int down = 0;
    if (!DaemonQuery::withReadingClient(
            [&](DrovikRpcClient &rpc) { return rpc.getUploadRate(&up) >= 0 && rpc.getDownloadRate(&down) >= 0; }))
        return std::nullopt;
    // Upload first, download second, the order in which refreshStatusBar() unpacks the pair for
    // showTransferRates().
    return QPair<int, int>(up, down);
}

} // namespace

// Called by the timer. It starts a query and returns; the callback updates the footer when the
// answer is there. If the daemon could not be read, the last rates stay on show.
void CloudView::refreshStatusBar()
{
    MainWindow *window = mainWindowOf(this);
    if (!window || !window->isVisible())
        return;
    mRatesQuery->ask(readTransferRates, [this](const std::optional<QPair<int, int>> &rates) {
        if (rates)
            showTransferRates(rates->first, rates->second);
    });
}

void CloudView::showTransferRates(int up, int down)
{
    mUploadRate->setText(formatTransferRate(up));
    mDownloadRate->setText(formatTransferRate(down));
    mDownloadRate->setAccessibleDescription(
        tr("Downloading at %1, uploading at %2").arg(formatTransferRate(down), formatTransferRate(up)));
}

// Refreshes the page in view. Indices 0 to 2 refresh their own page, the accounts page is left
// alone, and whatever remains falls to the search page.
void CloudView::onRefreshClicked()
{
    const int index = mTabWidget->currentIndex();
    if (index == AccountsTabIndex)
        return;
    if (TabView *current = tab(index >= 0 && index < 3 ? index : int(SearchTab)))
        current->refresh();
}

void CloudView::onMinimizeBtnClicked()
{
    window()->showMinimized();
}

void CloudView::onCloseBtnClicked()
{
    if (MainWindow *window = mainWindowOf(this))
        window->abandonFlowOrHide();
}

// Brings the whole panel in line with the current account: brand, pages, account view, drop area
// and storage bar. It also runs once at start-up and when no account is left; the storage bar then
// hides and the header keeps the product's name.
void CloudView::onAccountChanged()
{
    resetHeader();
    AccountManager *accounts = mServices.accounts;
    const Account account = accounts ? accounts->currentAccount() : Account();
    if (account.isValid()) {
        QString brand = brandName();
        const QString host = account.serverUrl.host(QUrl::FullyDecoded);
        // The product's own service keeps the product's name.
        if (!account.serverInfo.customBrand.isEmpty() && !isOwnService(host))
            brand = account.serverInfo.customBrand;
        mBrand->setText(brand);
        mBrand->setToolTip(brand);
        mLogo->setToolTip(brand);
        window()->setWindowTitle(brand);
        // The server's own logo joins here with the customisation service.
    }
    mTabWidget->adjustTabsWidth(width());
    // These three pages must be TabViews, since tab() gives null for anything else.
    for (int index : {int(ReposTab), int(StarredTab), int(ActivitiesTab)})
        tab(index)->refresh();
    mAccountView->onAccountChanged();
    mTabWidget->setCurrentIndex(ReposTab);
    // Called directly as well, so that the drop area matches the new account even if the libraries
    // tab was already the current one and no change is signalled.
    onTabChanged(mTabWidget->currentIndex());
    updateStorageUsage(account);
}

// News about an account other than the current one is ignored. The figures are then taken from the
// manager's own current account, not from the signal's argument.
void CloudView::onAccountInfoUpdated(const Account &account)
{
    AccountManager *accounts = mServices.accounts;
    if (!accounts || account != accounts->currentAccount())
        return;
    updateStorageUsage(accounts->currentAccount());
    mAccountView->onAccountChanged();
}

void CloudView::updateStorageUsage(const Account &account)
{
    showStorageUsage(account.isValid(), account.accountInfo.totalStorage, account.accountInfo.usedStorage);
}

// The drop area belongs to the libraries tab and shows only if the account may sync folders. The
// starred and activities pages are loaded again on each visit. The cast there is unchecked, so
// both pages have to be TabViews.
void CloudView::onTabChanged(int index)
{
    mDropArea->setVisible(canDropFolders() && index == ReposTab);
    QWidget *current = mTabWidget->currentWidget();
    if (current == mTabs[StarredTab] || current == mTabs[ActivitiesTab])
        static_cast<TabView *>(current)->refresh();
}

void CloudView::refreshServerStatus()
{
    ServerStatusService *status = ServerStatusService::instance();
    // The mixed case is the starting text, replaced if all or none of the servers are connected.
    // The icon knows two states only: anything short of all connected shows the error picture, and
    // the tool tip tells "some" from "none".
    QString text = tr("some servers not connected");
    if (status->allServersConnected())
        text = tr("all servers connected");
    else if (status->allServersDisconnected())
        text = tr("no server connected");
    if (!status->allServersConnected())
        mServerStatusBtn->setIcon(QIcon(QStringLiteral(":/images/main-panel/network-error.png")));
    else
        mServerStatusBtn->setIcon(ServerStatusDialog::connectedIcon());
    mServerStatusBtn->setToolTip(text);
    mServerStatusBtn->setAccessibleName(tr("Server status: %1").arg(text));
    // With no server known there is nothing to report, and the button hides.
    mServerStatusBtn->setVisible(!status->statuses().isEmpty());
}

void CloudView::showServerStatusDialog()
{
    ServerStatusDialog dialog(this);
    dialog.exec();
}

// Three outcomes: no valid account hides the bar, an account without a figure to show keeps an
// invisible bar in its place, and otherwise the bar fills up with the usage text as its tool tip.
void CloudView::showStorageUsage(bool valid, qint64 total, qint64 used)
{
    if (!valid) {
        mStorageUsage->hide();
        return;
    }
    mStorageUsage->show();
    const StorageBarState state = storageBarState(total, used);
    mStorageUsage->setTextVisible(false);
    if (!state.visible) {
        // Keeps its place in the footer, shows nothing.
        mStorageUsage->setMaximum(1);
        mStorageUsage->setValue(0);
        mStorageUsage->setToolTip(QString());
        setStorageSheet(QStringLiteral("QProgressBar, QProgressBar::chunk { background: transparent; border: 0; }"));
        return;
    }
    // The bar counts in int: very large quotas are scaled down together.
    const qint64 scale = state.maximum / INT_MAX + 1;
    // The divisor is large enough for the result to fit an int. Up to INT_MAX - 1 it is 1 and
    // changes nothing; a maximum of 10,000,000,000,000 gives 4656 + 1 = 4657 and so 2,147,305,132,
    // just below INT_MAX.
    mStorageUsage->setMaximum(int(state.maximum / scale));
    // Usage above the quota is cut to the maximum, because QProgressBar ignores a value outside
    // its range and would keep the old one. For the same reason the maximum is set first.
    mStorageUsage->setValue(int(std::min(state.value, state.maximum) / scale));
    mStorageUsage->setFormat(state.text);
    mStorageUsage->setToolTip(state.text);
    // The colour goes in as a placeholder and is resolved by setStorageSheet(), so the stored
    // sheet suits a later theme too.
    setStorageSheet(QStringLiteral("QProgressBar::chunk {background-color: %1; width: 3px; border-radius: 8px;}")
                        .arg(ColorManager::placeholder(state.colour)));
}

// Keeps the sheet with its placeholders unresolved, for the theme callback in buildFooter(), and
// applies the resolved form now. Setting the bar's style sheet directly would be undone by the
// next theme switch.
void CloudView::setStorageSheet(const QString &sheet)
{
    mStorageSheet = sheet;
    mStorageUsage->setStyleSheet(themedStyleSheet(sheet));
}
