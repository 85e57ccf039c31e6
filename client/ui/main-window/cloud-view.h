#pragma once
// The main panel, the bottom page of the main window: the header (which the
// window lifts above its page stack), the account view, the pages of five
// tabs, a drop area that starts a library from a local folder, the tab bar
// and a footer with the storage bar and the transfer rates. It follows the
// current account and refreshes the rates once a second while shown.
#include <QWidget>

class DrovikTabBar;
class DrovikTabWidget;
class QFrame;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;
class AccountView;
class AccountsTab;
class TabView;
class Account;
class CloneTasksDialog;
class DaemonQuery;
struct WindowServices;

class CloudView : public QWidget
{
    Q_OBJECT
public:
    enum TabIndex { StarredTab = 0, ActivitiesTab = 1, ReposTab = 2, AccountsTabIndex = 3, SearchTab = 4 };

    explicit CloudView(const WindowServices &services, QWidget *parent = nullptr);
    // Puts the focus on the tab bar, which shows no ring until the keyboard
    // moves it.
    void focusTabs();
    ~CloudView() override;

    QWidget *header() const { return mHeader; }
    QWidget *dropArea() const { return mDropArea; }
    DrovikTabWidget *tabWidget() const { return mTabWidget; }
    // The tab page at the index (the accounts tab is no TabView).
    QWidget *tabPage(int index) const;
    TabView *tab(int index) const;
    AccountView *accountView() const { return mAccountView; }
    AccountsTab *accountsTab() const { return mAccountsTab; }
    int panelHeight() const { return mPanelHeight; }
    QLabel *uploadRateLabel() const { return mUploadRate; }
    // The download rate, a button that opens the download tasks.
    QToolButton *downloadRateButton() const { return mDownloadRate; }
    QProgressBar *storageBar() const { return mStorageUsage; }
    QLabel *brandLabel() const { return mBrand; }

    // Creates the page that makes a library of the folder, once there is an
    // account to make it for.
    void createRepoFromFolder(const QString &path);
    // The storage bar for a quota.
    void showStorageUsage(bool valid, qint64 total, qint64 used);
    void updateStorageUsage(const Account &account);

public slots:
    void refreshStatusBar();
    void onRefreshClicked();
    void onMinimizeBtnClicked();
    void onCloseBtnClicked();
    void chooseFolderToSync();
    void onAccountChanged();
    void onTabChanged(int index);
    void refreshServerStatus();
    void showServerStatusDialog();
    // The download tasks window: made on first use, kept for the run.
    void showCloneTasksDialog();
    void showDone();
    void onAccountInfoUpdated(const Account &account);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QLabel *makeRateArrow(const QString &name, const QString &image);
    void buildHeader();
    void buildDropArea();
    void buildFooter();
    // The storage bar's own sheet, with theme roles: filled in again at a
    // theme switch.
    void setStorageSheet(const QString &sheet);
    void buildTabs();
    void resetHeader();
    void scaleToScreen();
    bool headerEvent(QEvent *event);
    bool dropAreaEvent(QEvent *event);
    void highlightDrop(bool on);
    void showTransferRates(int up, int down);
    bool canDropFolders() const;

    const WindowServices &mServices;
    QVBoxLayout *mLayout = nullptr;
    QWidget *mHeader = nullptr;
    QLabel *mLogo = nullptr;
    QLabel *mBrand = nullptr;
    QPushButton *mMinimizeBtn = nullptr;
    QPushButton *mCloseBtn = nullptr;
    AccountView *mAccountView = nullptr;
    AccountsTab *mAccountsTab = nullptr;
    QWidget *mDropArea = nullptr;
    QWidget *mDropContent = nullptr;
    QFrame *mDropInner = nullptr;
    QToolButton *mSelectFolderBtn = nullptr;
    QFrame *mFooter = nullptr;
    QProgressBar *mStorageUsage = nullptr;
    QString mStorageSheet;
    QToolButton *mServerStatusBtn = nullptr;
    QToolButton *mDownloadRate = nullptr;
    QLabel *mUploadRate = nullptr;
    QLabel *mUploadRateArrow = nullptr;
    QLabel *mDownloadRateArrow = nullptr;

    QTimer *mRefreshStatusBarTimer = nullptr;
    DaemonQuery *mRatesQuery = nullptr; // the status bar's transfer rates
    DrovikTabWidget *mTabWidget = nullptr;
    DrovikTabBar *mTabBar = nullptr;
    QWidget *mTabs[5] = {};
    int mPanelHeight = 80;
    QPoint mDragOrigin;
    CloneTasksDialog *mCloneTasksDialog = nullptr;
};
