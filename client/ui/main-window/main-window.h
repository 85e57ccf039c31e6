#pragma once
// The client's one top-level window: frameless, with its own rounded frame,
// a resize grip in each corner, the panel's header above a page stack whose
// bottom page is the cloud view. Flows show their dialogs as pages on the
// stack; the header's close button abandons a flow as a whole. Closing the
// window hides it (or, with no tray to come back from, minimises it).
#include <QMainWindow>
#include <functional>

class CloudView;
struct WindowServices;
class QRect;
class QStackedLayout;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(const WindowServices &services);
    ~MainWindow() override;

    void showWindow();
    void hideWindow();

    void pushWidget(QWidget *page);
    void pushWizardWidget(QWidget *page, bool markStart);
    void popWidget(QWidget *page);
    QWidget *currentPage() const;
    int currentPageIndex() const;
    int pageCount() const;
    bool hasPage(QWidget *page) const;
    int wizardStartIndex() const { return mWizardStartIndex; }
    void resetWizardStartIndex() { mWizardStartIndex = -1; }
    // The header's close button: pops the pages of the open flow, or hides
    // the window when no flow is open.
    void abandonFlowOrHide();

    void readSettings();
    void writeSettings();
    // The rectangle the window would take, for windows that place
    // themselves like it; the window is not moved.
    void estimateGeometry(QRect *out) const;

    CloudView *cloudView() const { return mCloudView; }

    // Asked before the window hides: false when there is no tray icon to
    // bring it back, and the window then only minimises. True by default.
    void setTrayCheck(std::function<bool()> check) { mTrayCheck = std::move(check); }

public slots:
    void refreshQss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool canHide() const;
    void focusCurrentPage();
    void fitMinimumToPages();

    const WindowServices &mServices;
    CloudView *mCloudView = nullptr;
    QStackedLayout *mPageStack = nullptr;
    QWidget *mMainWrapper = nullptr;
    int mWizardStartIndex = -1;
    bool mQuitting = false;
    std::function<bool()> mTrayCheck;
};
