#pragma once
// The window in which the user shares a library, folder or file of the
// server: external links (download, upload, both) with password, lifetime
// and QR code, and internal sharing (the internal link, shares with users
// and with groups). One section is open at a time; opening a section
// fetches its state anew. Every request uses the dialog's account; the
// item's path is a plain library path.
#include <QDialog>
#include <QHash>

#include "client/api/account.h"
#include "client/ui/sharing/request-holder.h"
#include "client/ui/sharing/share-dialog-form.h"

class CustomSizeGrip;
class DrovikUserNameCompleter;
class GetSmartLinkRequest;
class LinkSection;
class PopUp;
class ShareTargets;
struct WindowServices;
class SharedItemsTableView;

class ShareDialog : public QDialog, public ShareDialogForm
{
    Q_OBJECT
public:
    enum ShareSection {
        USER_SHARE = 2,
        GROUP_SHARE = 3,
        INTERNAL_LINK = 4,
        DOWNLOAD_LINK = 5,
        UPLOAD_LINK = 6,
        DOWNLOAD_UPLOAD_LINK = 7,
        NO_SECTION = 8,
    };
    enum OpenMode { MODE_BASE = 0, MODE_EXTERNAL = 1, MODE_INTERNAL = 2, MODE_EXTERNAL_DOWNLOAD_LINK = 3 };

    ShareDialog(const WindowServices &services, const Account &account, const QString &repoId,
                const QString &repoName, const QString &path, bool isFile, OpenMode mode, QWidget *parent = nullptr);
    ~ShareDialog() override;

    int currentSection() const { return mCurrentSection; }
    LinkSection *linkSection(int section) const { return mLinkSections.value(section); }
    ShareTargets *targets() const { return mTargets; }
    DrovikUserNameCompleter *completer() const { return mCompleter; }
    bool isInProgress() const;

public slots:
    void openSection(int section);
    void showDownloadLinkWidget() { openSection(DOWNLOAD_LINK); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct SectionParts {
        ShareFormSection *form = nullptr;
        ShareFormLinkControls *controls = nullptr; // link sections only
    };
    void connectSections();
    void connectLinkSection(int id);
    void showLinkState(int id);
    void generateOrDelete(int id);
    void copyWithToast(const QString &text, const QString &message);
    void generateQr(int id, bool copy);
    QString plainLink(int id) const;
    void showPage(QWidget *page);
    void fetchSmartLink();
    void shareWithUser();
    void shareWithGroup();
    int chosenGroupId() const;
    void warn(const QString &text);
    // Grows the dialog for what its open section shows, down to the main
    // window's bottom edge at most; never shrinks it.
    void adjustHeight();
    void placeDownloadLinkControls();
    void applyTheme();
    int wantedHeight() const;

    QString mFormStyle; // the form's own sheet, under the theme's
    CustomSizeGrip *mGrips[4] = {};
    QPoint mDragOrigin;
    bool mDragging = false;
    const WindowServices &mServices;
    Account mAccount;
    QString mRepoId;
    QString mPath;
    bool mIsFile;
    int mCurrentSection = -1;
    QHash<int, SectionParts> mSections;
    QHash<int, LinkSection *> mLinkSections;
    ShareTargets *mTargets;
    SharedItemsTableView *mUserSharesView;
    SharedItemsTableView *mGroupSharesView;
    DrovikUserNameCompleter *mCompleter = nullptr;
    PopUp *mToast;
    RequestHolder<GetSmartLinkRequest> mSmartLinkRequest;
};
