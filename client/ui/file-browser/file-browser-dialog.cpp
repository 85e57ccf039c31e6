/*
 * Builds the file browser window and connects its widgets to the objects that do the work. The
 * constructor first makes the controller, transfers and sharing, then the widgets, then the page
 * stack and layouts that take those widgets in, and last the connections; later steps use pointers
 * set by earlier ones, so the order matters. User actions run from the buttons and table to the
 * controller, transfers, sharing or the window's own slots, and the controller's signals come back
 * to choose the page and redraw the path. The page shown is a stack index equal to a Page value,
 * and the handlers here branch on it.
 */
#include "client/ui/file-browser/file-browser-dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/filebrowser/data-manager.h"
#include "client/ui/file-browser/advanced-search-form.h"
#include "client/ui/file-browser/browser-sharing.h"
#include "client/ui/file-browser/browser-toast.h"
#include "client/ui/file-browser/browser-transfers.h"
#include "client/ui/file-browser/file-browser-resources.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/ui/file-browser/file-table-view.h"
#include "client/ui/file-browser/offline-note.h"
#include "client/ui/file-browser/search-results-model.h"
#include "client/ui/file-browser/search-results-view.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/tabs/logout-view.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/brand.h"
#include "client/utils/paths.h"
#include "client/widgets/control-name.h"
#include "client/widgets/custom-size-grip.h"
#include "client/widgets/frameless.h"
#include "client/widgets/keyboard-focus-ring.h"
#include "client/widgets/loading-view.h"
#include "client/widgets/search-bar.h"
#include "client/widgets/title-widget.h"

namespace {

// Used by home, upload and refresh in the status row; the mode and filter buttons take the smaller
// 32 pixel box, two of the filters and two of the modes through kModeButtonStyle.
const char kToolButtonStyle[] = "QToolButton { height: 36px; width: 36px; border: 0px; background: transparent; }";
const char kModeButtonStyle[] = "QToolButton { height: 32px; width: 32px; border: 0px; background: transparent; }";
// The buttons draw no border of their own: the keyboard's focus rings them
// in the theme's text colour. The focus a window hands its first button as
// it opens draws none (the application sheet's own focus rule included).
const char kFocusRing[] = "QToolButton:focus { border: 0px; }"
                          "QToolButton[keyboardFocus=\"true\"] { border: 2px solid palette(text); border-radius: 6px; }";

// A button of the window's bars, ringed only under keyboard focus.
void styleBarButton(QToolButton *button, const char *style)
{
    // setStyleSheet replaces the button's whole sheet, so its own style and the ring rules go in
    // as one string. The ring rules come last, so at equal weight their borders win over the
    // button's own.
    button->setStyleSheet(QLatin1String(style) + QLatin1String(kFocusRing));
    ringOnKeyboardFocus(button);
}

// Makes a button for the window's bars but leaves placing it to the caller. Back and forward are
// built by hand in createNavigationButtons instead, as they need a faded icon and a shortcut.
QToolButton *toolButton(const char *objectName, const QString &tooltip, const QString &icon, int iconSize,
                        const char *style, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    nameIconControl(button, tooltip);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(iconSize, iconSize));
    styleBarButton(button, style);
    return button;
}

// Qt derives a disabled icon by lightening it, which on the dark theme
// makes a disabled arrow stand out more than an enabled one: the disabled
// arrow is the same drawing, faded.
QIcon fadedWhenDisabled(const QString &file, int size)
{
    const QIcon drawing(file);
    QIcon icon;
    // Draws the icon for normal and for double density screens: at size 24 the pixmaps are 24 and
    // 48 pixels wide, so Qt need not scale one up on a dense screen.
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap normal = drawing.pixmap(QSize(size, size), ratio);
        icon.addPixmap(normal, QIcon::Normal);
        // size() counts device pixels, so the copy has as many pixels as the original at either
        // ratio.
        QPixmap faded(normal.size());
        // Set before painting, so that the painter works in the same logical units as the drawing.
        // At ratio 2 without it, the 48 pixel drawing would be painted 24 wide and fill just a
        // quarter of the copy.
        faded.setDevicePixelRatio(normal.devicePixelRatio());
        // A new pixmap's contents are undefined; the clear fill also gives it the alpha channel
        // the fading needs.
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.35);
        painter.drawPixmap(0, 0, normal);
        // Painting ends before the pixmap is copied into the icon, as a pixmap should not be
        // shared while a painter is active on it.
        painter.end();
        icon.addPixmap(faded, QIcon::Disabled);
    }
    return icon;
}

QString browserTitle()
{
    QString title = QObject::tr("Cloud File Browser");
    // A translation may carry a place for the brand name. A title without one, like the English
    // text, skips arg(), which would otherwise print a warning about a missing marker. For example
    // "%1 Files" becomes the brand name followed by "Files".
    if (title.contains(QLatin1Char('%')))
        title = title.arg(brandName());
    return title;
}

} // namespace

// Leaves the window fully wired but not shown. Child objects get this dialog as parent, directly
// or through a layout, and go with it.
FileBrowserDialog::FileBrowserDialog(const WindowServices &services, const Account &account, const ServerRepo &repo,
                                     const QString &path, QWidget *parent, bool repoDummy)
    : QDialog(parent), services_(services), data_mgr_(services.dataManager)
{
    ensureFileBrowserResources();
    qDebug("[FileBrowser] %s", repoDummy ? "Not repo" : "Repo");
    // Made before any widget: the navigation buttons connect to it, the status bar asks it whether
    // the library is read-only, and the table takes its model from it.
    controller_ = new FileBrowserController(*data_mgr_, prompts(), {account, repo, path, repoDummy}, this, this);
    createTransfers();
    // Like the transfers, needed by connectTable, which connects the table's signals straight to
    // it.
    sharing_ = new BrowserSharing(*controller_, services_.rpc, this, this);
    createOfficeLink();

    setWindowTitle(browserTitle());
    // CustomizeWindowHint switches off the default title bar hints, so each button wanted is named
    // here. The context help bit is cleared from the flags QDialog came with.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::Window | Qt::WindowSystemMenuHint |
                   Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);

    // Must precede createStatusBar and createLayout: the status row takes in the mode buttons and
    // the search widgets made here, and the top bar takes in the navigation bar and the filters.
    createToolBar();
    createStatusBar();
    createLoadingFailedView();
    createEmptyView();
    createFileTable();
    logout_view_ = new LogoutView(services_.accounts, this);

    createAdvanceSearch();
    createSearchView();
    // The office view's page: its web view is made with the first office
    // document shown.
    office_view_ = new QWidget(this);

    // By now each page widget exists. createLayout follows because it places the stack itself.
    createStack();
    createLayout();

    createSearch();
    connectTable();
    // Connected before the controller starts, so that the signals of the first listing find their
    // slots.
    connectController();

    // With repoDummy the controller starts at once and the table page is chosen here, with the
    // refresh left to the event loop. Otherwise the start itself waits for the event loop, so it
    // runs after the constructor has returned. Either timer is dropped if its receiver is
    // destroyed first.
    if (repoDummy) {
        controller_->start();
        stack_->setCurrentIndex(TABLE_VIEW);
        QTimer::singleShot(0, this, &FileBrowserDialog::onRefresh);
    } else {
        QTimer::singleShot(0, controller_, &FileBrowserController::start);
    }
    title_widget_->setTitle(browserTitle());
    // Closing from the title goes through reject() and so through done(), which announces
    // aboutToClose.
    connect(title_widget_, &TitleWidget::closeClicked, this, &QDialog::reject);
    showLibraryFilters();
    placeWindow();
    // The corner numbers are those of the table in resizeEvent: 0 top left, 1 top right, 2 bottom
    // left, 3 bottom right.
    for (int corner = 0; corner < 4; ++corner)
        size_grips_[corner] = new CustomSizeGrip(this, corner, kMinWidth, kMinHeight);
    resize(880, 735);
    // Frameless from the start: changing the flags of a shown window hides
    // it, and every resize applies the mask again.
    applyRoundedWindowMask(this);
}

FileBrowserDialog::~FileBrowserDialog()
{
    // Runs while the members and child widgets are still alive; QObject deletes the children only
    // after this body has finished.
    releaseOfficeView();
}

WindowPrompts &FileBrowserDialog::prompts() const
{
    return *services_.prompts;
}

void FileBrowserDialog::createStack()
{
    stack_ = new QStackedWidget(this);
    // The advanced search form scrolls in a window lower than the form: at
    // the window's smallest its date and size rows and its Search button
    // were cut off.
    auto *advancedArea = new QScrollArea;
    advancedArea->setObjectName(QStringLiteral("advancedSearchArea"));
    // The form follows the width of the viewport, which is why the horizontal scroll bar can be
    // switched off below; only the height scrolls.
    advancedArea->setWidgetResizable(true);
    advancedArea->setFrameShape(QFrame::NoFrame);
    advancedArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    advancedArea->viewport()->setAutoFillBackground(false);
    // The scroll area becomes the form's owner, and the area, not the form, is the page in the
    // stack. Code that wants to know whether the form is showing has to compare page indexes, as
    // toggleAdvancedSearch does.
    advancedArea->setWidget(advanced_search_);
    // addWidget numbers pages in the order they are added, and the Page values are those numbers:
    // the search view is sixth here and SEARCH_VIEW is 5. A page added or moved must change place
    // in both, or setCurrentIndex shows the wrong one. The casts give the list a single element
    // type.
    for (QWidget *page : {static_cast<QWidget *>(loading_view_), static_cast<QWidget *>(table_view_),
                          static_cast<QWidget *>(loading_failed_view_), static_cast<QWidget *>(empty_view_),
                          static_cast<QWidget *>(logout_view_), static_cast<QWidget *>(search_view_),
                          static_cast<QWidget *>(advancedArea), office_view_})
        stack_->addWidget(page);
    stack_->setContentsMargins(2, 0, 2, 0);
    // The filter brings the stack's events to eventFilter below. Accepting drops is needed too,
    // since Qt sends no drag or drop events to a widget that does not.
    stack_->installEventFilter(this);
    stack_->setAcceptDrops(true);
}

// The title, the status bar, the path bar with the library filters, the
// offline note and the pages, top to bottom.
void FileBrowserDialog::createLayout()
{
    title_widget_ = new TitleWidget(this, false, true);
    // The equal minimum and maximum height pin the title to 56 pixels while its width stays free.
    title_widget_->setMinimumSize(0, 56);
    title_widget_->setMaximumSize(16777215, 56);

    QWidget *topBar = createTopBar();

    auto *mainWidget = new QWidget(this);
    mainWidget->setObjectName(QStringLiteral("mainWidget"));
    auto *mainLayout = new QVBoxLayout(mainWidget);
    mainLayout->setContentsMargins(2, 0, 2, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(stack_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    layout->addWidget(title_widget_);
    layout->addWidget(status_bar_);
    layout->addWidget(topBar);
    offline_note_ = new OfflineNote(this);
    // Retry takes the same path as the refresh button and the link in the failure text.
    connect(offline_note_, &OfflineNote::retryClicked, this, &FileBrowserDialog::onRefresh);
    layout->addWidget(offline_note_);
    // The pages take the height the bars leave, whatever a page's own hint.
    layout->addWidget(mainWidget, 1);
}

QWidget *FileBrowserDialog::createTopBar()
{
    auto *topBar = new QWidget(this);
    topBar->setObjectName(QStringLiteral("topBar"));
    auto *topLayout = new QHBoxLayout(topBar);
    topLayout->setContentsMargins(20, 0, 20, 0);
    topLayout->setSpacing(0);
    // The navigation bar's expanding size policy takes the spare width and so pushes the three
    // filters, which never grow past their hint, to the right edge.
    topLayout->addWidget(nav_toolbar_);
    topLayout->addWidget(share_own_button_);
    topLayout->addWidget(shared_group_button_);
    topLayout->addWidget(shared_me_button_);
    return topBar;
}

// Makes the widgets without placing them all: createStatusBar later puts the mode and search
// widgets in its row, and createTopBar the navigation bar and filters in the one below. Until then
// they are plain children of the dialog.
void FileBrowserDialog::createToolBar()
{
    createNavigationButtons();
    createModeButtons();
    createLibraryFilterButtons();
    createSearchBar();
}

void FileBrowserDialog::createNavigationButtons()
{
    nav_toolbar_ = new QToolBar(this);
    nav_toolbar_->setMinimumHeight(45);
    nav_toolbar_->setIconSize(QSize(24, 24));
    nav_toolbar_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);

    backward_button_ = new QToolButton(this);
    backward_button_->setObjectName(QStringLiteral("backwardButton"));
    // A tool button shows only its icon by default, so this text is not drawn, but it gives the
    // control an accessible name.
    backward_button_->setText(tr("Back"));
    backward_button_->setIcon(fadedWhenDisabled(QStringLiteral(":/images/filebrowser/backward.svg"), 24));
    backward_button_->setEnabled(false);
    // Has to come after setText(), which replaces a button's shortcut with the mnemonic of the new
    // text, or with none. The standard key follows the platform, and does nothing while the button
    // is disabled.
    backward_button_->setShortcut(QKeySequence::Back);
    styleBarButton(backward_button_, "QToolButton { margin: 0px; margin-right: 4px; }");
    nav_toolbar_->addWidget(backward_button_);
    // Back goes through the window's own slot, while forward below goes directly to the
    // controller.
    connect(backward_button_, &QToolButton::clicked, this, &FileBrowserDialog::goBackward);

    forward_button_ = new QToolButton(this);
    forward_button_->setObjectName(QStringLiteral("forwardButton"));
    forward_button_->setText(tr("Forward"));
    forward_button_->setIcon(fadedWhenDisabled(QStringLiteral(":/images/filebrowser/forward.svg"), 24));
    forward_button_->setEnabled(false);
    forward_button_->setShortcut(QKeySequence::Forward);
    styleBarButton(forward_button_, "QToolButton { margin: 0px; margin-right: 12px; }");
    nav_toolbar_->addWidget(forward_button_);
    connect(forward_button_, &QToolButton::clicked, controller_, &FileBrowserController::goForward);

    path_button_group_ = new QButtonGroup(this);
    // The group passes on the id of the clicked button, so the id a path button is given must be
    // the part number goToPathPart expects.
    connect(path_button_group_, &QButtonGroup::idClicked, controller_, &FileBrowserController::goToPathPart);

    go_home_button_ = new QToolButton(this);
    go_home_button_->setObjectName(QStringLiteral("goHomeButton"));
    go_home_button_->setText(tr("Home"));
    go_home_button_->setIcon(QIcon(QStringLiteral(":/images/filebrowser/home.png")));
    go_home_button_->setEnabled(false);
    go_home_button_->hide();
}

void FileBrowserDialog::createModeButtons()
{
    list_mode_button_ = toolButton("listmodeButton", tr("List mode"), QStringLiteral(":/images/filebrowser/list-mode.svg"),
                                   24, "QToolButton { height: 32px; width: 32px; border: 0px; background: transparent }",
                                   this);
    medium_mode_button_ = toolButton("listmodeButton", tr("Medium mode"),
                                     QStringLiteral(":/images/filebrowser/medium-mode-inactive.svg"), 24,
                                     kModeButtonStyle, this);
    large_mode_button_ = toolButton("listmodeButton", tr("Large mode"),
                                    QStringLiteral(":/images/filebrowser/large-mode-inactive.svg"), 24,
                                    kModeButtonStyle, this);
    for (QToolButton *button : {list_mode_button_, medium_mode_button_, large_mode_button_}) {
        button->setText(tr("List"));
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    }
    // The views do not exist yet when this runs. The lambdas hold only this and setListMode reads
    // the view pointers at the click, so connecting early does no harm.
    connect(list_mode_button_, &QToolButton::clicked, this, [this] { setListMode(LIST_MODE); });
    connect(medium_mode_button_, &QToolButton::clicked, this, [this] { setListMode(MEDIUM_ICON_MODE); });
    connect(large_mode_button_, &QToolButton::clicked, this, [this] { setListMode(LARGE_ICON_MODE); });
}

void FileBrowserDialog::createLibraryFilterButtons()
{
    share_own_button_ = toolButton("shareOwnButton", tr("Own directories"),
                                   QStringLiteral(":/images/filebrowser/share-own.svg"), 24, kModeButtonStyle, this);
    shared_group_button_ = toolButton("sharedGroupButton", tr("Shared with groups"),
                                      QStringLiteral(":/images/filebrowser/share-group.svg"), 24, kModeButtonStyle,
                                      this);
    shared_me_button_ = toolButton(
        "sharedMeButton", tr("Shared with me"), QStringLiteral(":/images/filebrowser/share-me.svg"), 24,
        "QToolButton { height: 32px; width: 32px; border: 0px; background: transparent; margin-right: 48px; }", this);
    for (QToolButton *button : {share_own_button_, shared_group_button_, shared_me_button_})
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // The numbers 0 to 2 are used by toggleShareFilter both as LibraryFilter values and as indexes
    // into its button table, so the three orders have to agree.
    connect(share_own_button_, &QToolButton::clicked, this, [this] { toggleShareFilter(0); });
    connect(shared_group_button_, &QToolButton::clicked, this, [this] { toggleShareFilter(1); });
    connect(shared_me_button_, &QToolButton::clicked, this, [this] { toggleShareFilter(2); });
}

void FileBrowserDialog::createSearchBar()
{
    search_toolbar_ = new QToolBar(this);
    search_toolbar_->setFixedWidth(250);
    search_toolbar_->setFixedHeight(45);
    search_toolbar_->setIconSize(QSize(24, 24));
    search_bar_ = new SearchBar(this);
    search_bar_->setPlaceholderText(tr("Search files"));
    search_toolbar_->addWidget(search_bar_);

    advanced_search_button_ = toolButton(
        "advancedSearch_", tr("Advanced search"), QStringLiteral(":/images/filebrowser/search.svg"), 20,
        "QToolButton { height: 32px; width: 24px; border: 0px; background: transparent; margin-left:5px}", this);
    connect(advanced_search_button_, &QToolButton::clicked, this, &FileBrowserDialog::toggleAdvancedSearch);
}

// Needs controller_ and the widgets of createToolBar. Lays out one row: window actions and modes
// on the left, search on the right.
void FileBrowserDialog::createStatusBar()
{
    status_bar_ = new QWidget(this);
    status_bar_->setObjectName(QStringLiteral("statusBar"));
    status_bar_layout_ = new QHBoxLayout(status_bar_);
    status_bar_layout_->setContentsMargins(16, 16, 16, 0);
    status_bar_layout_->setSpacing(0);

    home_button_ = toolButton("homeButton", tr("Home"), QStringLiteral(":/images/tabs/library-normal.png"), 36,
                              kToolButtonStyle, status_bar_);
    connect(home_button_, &QToolButton::clicked, this, qOverload<>(&FileBrowserDialog::goHome));

    upload_button_ = toolButton("uploadButton", tr("Upload files"), QStringLiteral(":/images/filebrowser/add.svg"), 24,
                                kToolButtonStyle, status_bar_);
    // Asked once while the row is built. The tooltip tells the user why the button is disabled.
    if (controller_->isReadonly()) {
        upload_button_->setEnabled(false);
        upload_button_->setToolTip(tr("You don't have permission to upload files to this library"));
    }
    connect(upload_button_, &QToolButton::clicked, this, &FileBrowserDialog::uploadFileOrMkdir);

    refresh_button_ = toolButton("refreshButton", tr("Refresh"),
                                 QStringLiteral(":/images/toolbar/icon-new-refresh.svg"), 24, kToolButtonStyle,
                                 status_bar_);
    connect(refresh_button_, &QToolButton::clicked, this, &FileBrowserDialog::onRefresh);

    // Holds no text here; its expanding width separates the buttons on the left from the search
    // widgets on the right.
    stretch_label_ = new QLabel(status_bar_);
    stretch_label_->setAlignment(Qt::AlignCenter);
    stretch_label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The order of this list is the order from left to right. Adding a widget to the layout also
    // makes it a child of status_bar_, including those made earlier with the dialog as parent.
    for (QWidget *widget : {static_cast<QWidget *>(home_button_), static_cast<QWidget *>(upload_button_),
                            static_cast<QWidget *>(refresh_button_), static_cast<QWidget *>(list_mode_button_),
                            static_cast<QWidget *>(medium_mode_button_), static_cast<QWidget *>(large_mode_button_),
                            static_cast<QWidget *>(stretch_label_), static_cast<QWidget *>(search_toolbar_),
                            static_cast<QWidget *>(advanced_search_button_)})
        status_bar_layout_->addWidget(widget);

    upload_menu_ = new DrovMenu(this);
    upload_file_action_ = upload_menu_->addAction(tr("Upload files"));
    upload_directory_action_ = upload_menu_->addAction(tr("Upload a directory"));
    mkdir_action_ = upload_menu_->addAction(tr("Create a folder"));
    connect(upload_file_action_, &QAction::triggered, this, &FileBrowserDialog::chooseFileToUpload);
    connect(upload_directory_action_, &QAction::triggered, this, &FileBrowserDialog::chooseDirectoryToUpload);
    connect(mkdir_action_, &QAction::triggered, this, &FileBrowserDialog::onMkdirButtonClicked);
}

void FileBrowserDialog::createLoadingFailedView()
{
    loading_failed_view_ = new QLabel(this);
    loading_failed_view_->setObjectName(QStringLiteral("LoadingFailedText"));
    loading_failed_view_->setAlignment(Qt::AlignCenter);
    // The link has no real target: QLabel does not open links by itself unless told to, but emits
    // linkActivated, which is connected to onRefresh. Keeping the link out of the sentence lets a
    // translation place it anywhere.
    const QString link = QStringLiteral("<a style=\"color:#777\" href=\"#\">%1</a>").arg(tr("retry"));
    loading_failed_view_->setText(tr("Failed to get files information<br/>Please %1").arg(link));
    connect(loading_failed_view_, &QLabel::linkActivated, this, &FileBrowserDialog::onRefresh);
}

void FileBrowserDialog::createEmptyView()
{
    empty_view_ = new QLabel(this);
    empty_view_->setAlignment(Qt::AlignCenter);
    empty_view_->setText(tr("This folder is empty."));
}

void FileBrowserDialog::createFileTable()
{
    loading_view_ = new LoadingView(this);
    table_view_ = new FileTableView(controller_, services_.settings, this);
    // The model stays the controller's; a Qt view does not take ownership of the model it is
    // given.
    table_view_->setModel(controller_->model());
    table_view_->setAccessibleName(tr("Files"));
    // Tab leaves the table for the window's other controls; the arrows walk it.
    table_view_->setTabKeyNavigation(false);
}

// The form only gathers the input. Its two buttons are connected here, so starting the search and
// leaving the form are the window's work.
void FileBrowserDialog::createAdvanceSearch()
{
    advanced_search_ = new FileBrowserAdvanceSearch(this);
    connect(advanced_search_->mOkBtn, &QPushButton::clicked, this, &FileBrowserDialog::startAdvancedSearch);
    connect(advanced_search_->mSearchHide, &QPushButton::clicked, this, &FileBrowserDialog::hideAdvancedSearch);
}

void FileBrowserDialog::createSearchView()
{
    search_view_ = new FileBrowserSearchView(this);
    search_view_->setObjectName(QStringLiteral("searchResult"));
    search_view_->setAccessibleName(tr("Search results"));
    search_view_->setTabKeyNavigation(false);
    search_model_ = new FileBrowserSearchModel(this);
    search_view_->setModel(search_model_);
    // Widths are set after setModel, because the header has no columns to size until a model
    // provides them.
    search_view_->setColumnWidth(0, 250);
    search_view_->setColumnWidth(1, 160);
    search_view_->setColumnWidth(2, 95);
    connect(search_view_, &FileBrowserSearchView::resultOpened, this, &FileBrowserDialog::openSearchResult);
    connect(search_view_, &FileBrowserSearchView::folderOfResultRequested, this,
            &FileBrowserDialog::showSearchResultFolder);
    // Lets the view close its menu before the dialog ends; the table gets the same signal in
    // connectTable.
    connect(this, &FileBrowserDialog::aboutToClose, search_view_, &FileBrowserSearchView::closeMenu);
}

// Sorts the table's requests by who serves them: entry operations go to the controller, links and
// shares to sharing_, and cached copies and running downloads to transfers_. Those for which the
// window must first ask for a name or a file go to its own slots. It needs all of these objects to
// exist.
void FileBrowserDialog::connectTable()
{
    FileTableView *view = table_view_;
    FileBrowserController *controller = controller_;
    connect(view, &FileTableView::direntClicked, controller, &FileBrowserController::openEntry);
    connect(view, &FileTableView::direntSaveAs, this, &FileBrowserDialog::onDirentSaveAs);
    connect(view, &FileTableView::direntLock, controller, &FileBrowserController::toggleLock);
    connect(view, &FileTableView::direntRename, this, &FileBrowserDialog::onGetDirentRename);
    // direntRemove has two overloads with different meanings: a single entry asks to remove a
    // library, a list asks to remove entries within one. qOverload names the one meant, as the
    // compiler cannot choose.
    connect(view, qOverload<const DrovDirent &>(&FileTableView::direntRemove), controller,
            &FileBrowserController::removeLibrary);
    connect(view, qOverload<const QList<const DrovDirent *> &>(&FileTableView::direntRemove), controller,
            &FileBrowserController::removeEntries);
    connect(view, &FileTableView::direntShare, sharing_, &BrowserSharing::share);
    connect(view, &FileTableView::direntShareToUserOrGroup, sharing_, &BrowserSharing::shareToUserOrGroup);
    connect(view, &FileTableView::direntShareDrovik, sharing_, &BrowserSharing::showInternalLink);
    connect(view, &FileTableView::direntUploadLink, sharing_, &BrowserSharing::showUploadLink);
    connect(view, &FileTableView::direntUpdate, this, &FileBrowserDialog::onGetDirentUpdate);
    connect(view, &FileTableView::direntPaste, controller, &FileBrowserController::paste);
    connect(view, &FileTableView::cancelDownload, transfers_, &BrowserTransfers::cancelDownload);
    // Both sync requests end in makeSubLibrary; the flag is true only for syncing with an existing
    // folder.
    connect(view, &FileTableView::syncSubdirectory, controller,
            [controller](const QString &name) { controller->makeSubLibrary(name, false); });
    connect(view, &FileTableView::syncWithExisting, controller,
            [controller](const QString &name) { controller->makeSubLibrary(name, true); });
    connect(view, &FileTableView::deleteLocalVersion, transfers_, &BrowserTransfers::deleteLocalVersion);
    connect(view, &FileTableView::localVersionSaveAs, this, &FileBrowserDialog::onLocalVersionSaveAs);
    connect(view, &FileTableView::refused, this, [this](const QString &why) { prompts().message(why, table_view_); });
    connect(this, &FileBrowserDialog::aboutToClose, view, &FileTableView::closeMenus);
    // A drop onto a folder moves the selection there.
    connect(controller->model(), &FileTableModel::itemsDropped, this, [this](const QString &folderName) {
        // A drop is a cut of the selection followed by a move into the folder. If cutEntries
        // reports false, nothing is moved.
        if (table_view_->cutEntries())
            controller_->moveInto(folderName);
    });
}

void FileBrowserDialog::connectController()
{
    FileBrowserController *controller = controller_;
    connect(controller, &FileBrowserController::loading, this, &FileBrowserDialog::showLoading);
    connect(controller, &FileBrowserController::listed, this, &FileBrowserDialog::showListing);
    connect(controller, &FileBrowserController::listingFailed, this, &FileBrowserDialog::showListingFailed);
    // The signal is used only as a notice; the reason and the listing's time are read from the
    // controller when it arrives.
    connect(controller, &FileBrowserController::offlineChanged, this, [this] {
        offline_note_->showOffline(controller_->offlineReason(), controller_->offlineListingTime());
    });
    connect(controller, &FileBrowserController::locationChanged, this, &FileBrowserDialog::rebuildPathBar);
    connect(controller, &FileBrowserController::closeRequested, this, &QDialog::reject);
    connect(controller, &FileBrowserController::fileOpenRequested, this, &FileBrowserDialog::openFile);
    connect(controller, &FileBrowserController::renaming, this, &FileBrowserDialog::onRenaming);
    connect(controller, &FileBrowserController::notice, this, &showBrowserToast);
    connect(controller, &FileBrowserController::subLibraryMade, sharing_, &BrowserSharing::syncSubLibrary);
    // The account manager is optional here: without one the window still works but does not follow
    // account and server updates.
    if (services_.accounts) {
        connect(services_.accounts, &AccountManager::accountInfoUpdated, controller, &FileBrowserController::refresh);
        connect(services_.accounts, &AccountManager::serverInfoUpdated, controller,
                &FileBrowserController::takeServerInfo);
    }
}

// Opens below the main window when the screen is too short for the default
// size.
void FileBrowserDialog::placeWindow()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    MainWindow *mainWindow = services_.window();
    // Without a screen or a main window to measure against, the dialog keeps the geometry it has.
    if (!screen || !mainWindow)
        return;
    QRect mainGeometry = mainWindow->geometry();
    // A main window at exactly (0, 0) is taken as not placed yet, so its geometry is estimated
    // instead.
    if (mainGeometry.topLeft() == QPoint(0, 0))
        mainWindow->estimateGeometry(&mainGeometry);
    // Only a window reaching below the primary screen is changed, for example one whose bottom is
    // at 800 on a screen 768 high. It takes the main window's top and height and keeps its own
    // left edge and width.
    if (geometry().bottom() > screen->geometry().height())
        setGeometry(geometry().left(), mainGeometry.top(), geometry().width(), mainGeometry.height());
}

// accept(), reject() and closing the visible dialog all end here, which makes it the one place to
// announce the closing. The signal goes out before the base class hides the window, so open menus
// can be closed first.
void FileBrowserDialog::done(int result)
{
    emit aboutToClose();
    QDialog::done(result);
}

void FileBrowserDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int w = width(), h = height();
    // Listed in the order of the grips' corner numbers. Each grip is 20 pixels square, but the
    // right and bottom ones start 10 pixels from the edge: at width 900 a right grip begins at 890
    // and shows only its inner half.
    const QPoint corners[4] = {{0, 0}, {w - 10, 0}, {0, h - 10}, {w - 10, h - 10}};
    // A resize may come before the grips are made; the array starts out null and such entries are
    // passed over.
    for (int i = 0; i < 4; ++i)
        if (size_grips_[i])
            size_grips_[i]->setGeometry(QRect(corners[i], QSize(20, 20)));
    applyRoundedWindowMask(this);
}

bool FileBrowserDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Files can be dropped only while a folder's listing, full or empty, is on show. Every event
    // of the stack is handed on then, not just drops, and the result of handleFileDrop decides
    // whether the stack still gets it. On other pages the base class returns false and the event
    // takes its usual course.
    if (watched == stack_ && (stack_->currentIndex() == TABLE_VIEW || stack_->currentIndex() == EMPTY_VIEW))
        return handleFileDrop(watched, event);
    return QObject::eventFilter(watched, event);
}

int FileBrowserDialog::currentPage() const
{
    return stack_->currentIndex();
}

FileTableModel *FileBrowserDialog::tableModel() const
{
    return controller_->model();
}

QList<QToolButton *> FileBrowserDialog::shareFilterButtons() const
{
    // In the order of the numbers toggleShareFilter takes, so the button at index 1 belongs to
    // filter 1.
    return {share_own_button_, shared_group_button_, shared_me_button_};
}

QList<QToolButton *> FileBrowserDialog::modeButtons() const
{
    return {list_mode_button_, medium_mode_button_, large_mode_button_};
}

// Expects a FileTableMode value, which the cast below does not check.
void FileBrowserDialog::setListMode(int mode)
{
    // Picks the plain drawing for the chosen mode and the "-inactive" one for the rest:
    // MEDIUM_ICON_MODE gives list-mode-inactive, medium-mode and large-mode-inactive.
    const auto icon = [mode](int own, const char *name) {
        return QIcon(QStringLiteral(":/images/filebrowser/%1%2.svg")
                         .arg(QLatin1String(name), mode == own ? QString() : QStringLiteral("-inactive")));
    };
    list_mode_button_->setIcon(icon(LIST_MODE, "list-mode"));
    medium_mode_button_->setIcon(icon(MEDIUM_ICON_MODE, "medium-mode"));
    large_mode_button_->setIcon(icon(LARGE_ICON_MODE, "large-mode"));
    // Both views change together, so search results appear in the same mode as the folder they are
    // reached from.
    table_view_->setMode(FileTableMode(mode));
    search_view_->setMode(FileTableMode(mode));
}

// Flips one library filter and lists again. which must be 0, 1 or 2, as it indexes the table below
// unchecked.
void FileBrowserDialog::toggleShareFilter(int which)
{
    struct Filter {
        QToolButton *button;
        const char *icon;
    };
    const Filter filters[3] = {
        {share_own_button_, "share-own"}, {shared_group_button_, "share-group"}, {shared_me_button_, "share-me"}};
    const auto kind = FileBrowserController::LibraryFilter(which);
    // The controller holds the state and the button only mirrors it. If filter 1 is on, shown
    // becomes false, the controller is told so and the button gets share-group-inactive.svg.
    const bool shown = !controller_->libraryFilter(kind);
    controller_->setLibraryFilter(kind, shown);
    filters[which].button->setIcon(QIcon(QStringLiteral(":/images/filebrowser/%1%2.svg")
                                             .arg(QLatin1String(filters[which].icon),
                                                  shown ? QString() : QStringLiteral("-inactive"))));
    // Comes after setLibraryFilter, so that the refresh already finds the new setting.
    onRefresh();
}

void FileBrowserDialog::toggleAdvancedSearch()
{
    // A second click returns to the page the form was opened from: opened on the table, 1 is saved
    // and 6 shown, and the next click goes back to 1. The page is saved only when the form is not
    // showing, so the saved value can never be the form itself.
    if (stack_->currentIndex() == ADVANCED_SEARCH_VIEW) {
        stack_->setCurrentIndex(page_before_advanced_search_);
        return;
    }
    page_before_advanced_search_ = stack_->currentIndex();
    stack_->setCurrentIndex(ADVANCED_SEARCH_VIEW);
}
