#include "client/ui/main-window/main-window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSettings>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "client/services/configurator.h"
#include "client/ui/main-window/cloud-view.h"
#include "client/ui/main-window/window-geometry.h"
#include "client/ui/window-services.h"
#include "client/utils/brand.h"
#include "client/widgets/custom-size-grip.h"

namespace {

constexpr int kMinWidth = 450;
constexpr int kMinHeight = 510;
const char kSettingsGroup[] = "MainWindow";

// The first layout of a run may ignore the stored geometry (first use).
bool gReadSettingsFirstRun = true;

bool configCreatedThisRun(const WindowServices &services)
{
    return services.configurator && services.configurator->firstUse();
}

} // namespace

MainWindow::MainWindow(const WindowServices &services) : QMainWindow(nullptr), mServices(services)
{
    setWindowIcon(QIcon(QStringLiteral(":/images/zelvora_taskbar.png")));
    setWindowTitle(brandName());
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::FramelessWindowHint);

    mCloudView = new CloudView(services, this);

    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(5, 0, 5, 5);
    layout->setSpacing(0);
    auto *topRow = new QHBoxLayout;
    topRow->addWidget(new CustomSizeGrip(this, 0, kMinWidth, kMinHeight), 0, Qt::AlignLeft | Qt::AlignTop);
    topRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    topRow->addWidget(new CustomSizeGrip(this, 1, kMinWidth, kMinHeight), 0, Qt::AlignRight | Qt::AlignTop);
    layout->addLayout(topRow);
    layout->addWidget(mCloudView->header());

    mPageStack = new QStackedLayout;
    mPageStack->setContentsMargins(0, 0, 0, 0);
    mPageStack->addWidget(mCloudView);
    layout->addLayout(mPageStack);

    auto *bottomRow = new QHBoxLayout;
    bottomRow->addWidget(new CustomSizeGrip(this, 2, kMinWidth, kMinHeight), 0, Qt::AlignLeft | Qt::AlignBottom);
    bottomRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottomRow->addWidget(new CustomSizeGrip(this, 3, kMinWidth, kMinHeight), 0, Qt::AlignRight | Qt::AlignBottom);
    layout->addLayout(bottomRow);

    mMainWrapper = new QWidget;
    mMainWrapper->setObjectName(QStringLiteral("mainWrapper"));
    mMainWrapper->setLayout(layout);
    setAttribute(Qt::WA_TranslucentBackground);
    setCentralWidget(mMainWrapper);
    fitMinimumToPages();
    // Quitting closes every window first; see closeEvent.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        mQuitting = true;
    return QMainWindow::eventFilter(watched, event);
}

MainWindow::~MainWindow() = default;

void MainWindow::showWindow()
{
    // A window without a focus would give it to the first title-bar button,
    // ringed as if the keyboard had put it there.
    if (!focusWidget() && mPageStack->currentWidget() == mCloudView)
        mCloudView->focusTabs();
    showNormal();
    show();
    raise();
    activateWindow();
}

bool MainWindow::canHide() const
{
    // Without a tray icon a hidden window could not be found again.
    return !mTrayCheck || mTrayCheck();
}

void MainWindow::hideWindow()
{
    writeSettings();
    if (!canHide()) {
        showMinimized();
        return;
    }
    hide();
}

void MainWindow::pushWidget(QWidget *page)
{
    mPageStack->addWidget(page);
    mPageStack->setCurrentIndex(mPageStack->count() - 1);
    fitMinimumToPages();
    focusCurrentPage();
}

// The window's smallest size holds what its pages need at least (the login
// page's form, the libraries tab with the panel): below it the layouts
// squeeze their fields and texts onto each other.
void MainWindow::fitMinimumToPages()
{
    // The wrapper's layout keeps the minimum it last computed until told.
    mMainWrapper->layout()->invalidate();
    const QSize needed = mMainWrapper->minimumSizeHint();
    setMinimumSize(qMax(kMinWidth, needed.width()), qMax(kMinHeight, needed.height()));
}

// The focus goes into the page shown, not to the first title-bar button:
// to a page's first field, else to the page itself, which draws no ring.
void MainWindow::focusCurrentPage()
{
    QWidget *page = mPageStack->currentWidget();
    if (page == mCloudView) {
        mCloudView->focusTabs();
        return;
    }
    if (!page)
        return;
    for (QWidget *next = page->nextInFocusChain(); next != page && page->isAncestorOf(next);
         next = next->nextInFocusChain()) {
        if (qobject_cast<QLineEdit *>(next) && next->isVisibleTo(page) && next->isEnabled()) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    page->setFocus(Qt::OtherFocusReason);
}

void MainWindow::pushWizardWidget(QWidget *page, bool markStart)
{
    if (markStart && mWizardStartIndex < 0)
        mWizardStartIndex = mPageStack->currentIndex();
    pushWidget(page);
}

void MainWindow::popWidget(QWidget *page)
{
    // The cloud view never leaves the stack.
    if (page && page != mCloudView && mPageStack->indexOf(page) >= 0)
        mPageStack->removeWidget(page);
    mPageStack->setCurrentIndex(mPageStack->count() - 1);
    fitMinimumToPages();
    focusCurrentPage();
}

QWidget *MainWindow::currentPage() const
{
    return mPageStack->currentWidget();
}

int MainWindow::currentPageIndex() const
{
    return mPageStack->currentIndex();
}

bool MainWindow::hasPage(QWidget *page) const
{
    return page && mPageStack->indexOf(page) >= 0;
}

int MainWindow::pageCount() const
{
    return mPageStack->count();
}

void MainWindow::abandonFlowOrHide()
{
    if (mWizardStartIndex < 0) {
        hideWindow();
        return;
    }
    while (currentPageIndex() > mWizardStartIndex && currentPage() != mCloudView)
        popWidget(currentPage());
    resetWizardStartIndex();
}

void MainWindow::readSettings()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    const bool firstRun = gReadSettingsFirstRun && configCreatedThisRun(mServices);
    const WindowPlacement placement =
        restoredPlacement(ScreenLayout::current(), settings, firstRun, width(), height());
    settings.endGroup();
    gReadSettingsFirstRun = false;
    move(placement.pos);
    resize(placement.size);
}

void MainWindow::writeSettings()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    settings.setValue(QStringLiteral("size"), size());
    settings.setValue(QStringLiteral("pos"), pos());
    settings.endGroup();
}

void MainWindow::estimateGeometry(QRect *out) const
{
    // Unlike readSettings it never clears its first-run test: during a first
    // run every estimate is the default size.
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    const ScreenLayout screens = ScreenLayout::current();
    const WindowPlacement placement =
        restoredPlacement(screens, settings, configCreatedThisRun(mServices), width(), height());
    settings.endGroup();
    const int screenWidth = screens.primary.width();
    *out = QRect(QPoint((screenWidth - placement.size.width()) / 2, 100), placement.size);
}

void MainWindow::refreshQss()
{
    if (mServices.reloadStyle)
        mServices.reloadStyle();
}

bool MainWindow::event(QEvent *event)
{
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        if (change->oldState() != Qt::WindowMinimized)
            writeSettings();
    } else if (event->type() == QEvent::Hide) {
        writeSettings();
    }
    return result;
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        refreshQss();
        return;
    }
    // F6 prints the watched cloud-file cache once the cloud browser's cache
    // exists.
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A close only hides the window: when there is no way back to a hidden
    // window it is refused and the window minimises instead. The close of
    // every window that quitting the application makes is accepted.
    if (!mQuitting && !canHide()) {
        event->ignore();
        hideWindow();
        return;
    }
    event->accept();
    writeSettings();
}

void MainWindow::showEvent(QShowEvent *event)
{
    readSettings();
    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    QMainWindow::showEvent(event);
}

void MainWindow::changeEvent(QEvent *)
{
    // Change events are deliberately not passed on.
}
