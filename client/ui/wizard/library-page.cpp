/*
 * Runs a page of two sections whose radio buttons, mSection1_rb for the library and mSection2_rb
 * for the folder, are the real state. Slots that open or close a section change those buttons and
 * then call updateSections, which derives the visible panels, the two "chosen" flags and the
 * frames from them. doSubmit fixes the account and library in mAccount and mRepo, runs
 * validateInputs, tests the password of an encrypted library and opens the summary. Confirming the
 * summary asks for the download information again and hands it to the subclass. The inputs are
 * disabled while a request is under way, and its failure handler enables them again.
 */
#include "client/ui/wizard/library-page.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/api/api-error.h"
#include "client/services/configurator.h"
#include "client/ui/library-setup/clickable-widgets.h"
#include "client/ui/library-setup/drop-button-style.h"
#include "client/ui/library-setup/download-repo-dialog.h"
#include "client/ui/library-setup/page-stack.h"
#include "client/ui/library-setup/wizard-summary.h"
#include "client/ui/window-services.h"
#include "client/ui/wizard/library-password-check.h"
#include "client/ui/wizard/wizard-folders.h"
#include "client/ui/wizard/wizard-page.h"
#include "client/ui/wizard/wizard-repo-list.h"
#include "client/utils/display-texts.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/utils/text-metrics.h"
#include "client/widgets/control-name.h"
#include "client/widgets/password-edit.h"

namespace {

// The cut fits the label's width at this moment only, so it has to be redone whenever the width
// changes; refreshElidedLabels does that.
QString elided(const QLabel *label, const QString &text)
{
    return elideText(text, label->font(), label->width());
}

} // namespace

WizardLibraryPage::WizardLibraryPage(QWidget *parent, const ServerRepo *repo, bool fromLibraryTree,
                                     Variant variant)
    : QDialog(parent), mFromLibraryTree(fromLibraryTree)
{
    // The name is set before setupUi because code generated by uic names the form itself only when
    // its name is still empty.
    setObjectName(variant == SyncForm ? QStringLiteral("WizardSync") : QStringLiteral("Wizard_download"));
    setupUi(this);
    fitVariant(variant);
    nameControls();
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    if (repo)
        mRepo = *repo;
    // The list exists only where the user picks the library.
    if (!mFromLibraryTree) {
        // With a fixed library mReposTab stays null, so code that reaches the list must test
        // mFromLibraryTree or the pointer first.
        mReposTab = new WizardRepoList(mPass);
        mPass_vl->insertWidget(0, mReposTab);
        mReposTab->treeView()->setContextMenuPolicy(Qt::NoContextMenu);
        connect(mReposTab, &WizardRepoList::currentRepoChanged, this, &WizardLibraryPage::onCurrentRowChanged);
    }
    connectSections();
    if (repo && repo->encrypted) {
        passContainer->show();
    } else {
        // Without an encrypted library from the opener the password field starts hidden;
        // onCurrentRowChanged shows it again when the user selects an encrypted row.
        passContainer->hide();
        if (mReposTab)
            connect(mReposTab, &WizardRepoList::activeRepoChanged, this, &WizardLibraryPage::activeRepoChangedSlot);
    }
    setupPictures();
    // The casts give the braced list a single element type, which a range-for over mixed widget
    // classes could not deduce.
    for (QWidget *widget : {mPath, static_cast<QWidget *>(mFolders_dock2), static_cast<QWidget *>(mReposTab_dock2),
                            static_cast<QWidget *>(mDirectory), mFolderName, static_cast<QWidget *>(lFolderName3)})
        widget->hide();
    cantSyncText->hide(); // only the download page has a folder to refuse
    // Qt sends drag events only to a widget that accepts drops. They are then handled in
    // eventFilter, as the drop area has no handlers of its own here.
    mDropArea->setAcceptDrops(true);
    mDropArea->installEventFilter(this);
    mSelectFolderBtn->setObjectName("uploadButton");
    nameIconControl(mSelectFolderBtn, tr("Select local folder"));
    mSelectFolderBtn->setIcon(QIcon(":/images/filebrowser/add.svg"));
    mSelectFolderBtn->setIconSize(QSize(50, 50));
    mSelectFolderBtn->setStyleSheet(kDropButtonStyle);
    if (mFromLibraryTree)
        showFixedRepo();
    else {
        // setChecked does not emit clicked, so the slot connected to that signal is called by hand
        // to bring the panels in line.
        mSection1_rb->setChecked(true);
        changeLabel_1();
    }
    followTheme(this, [this] { frameSections(); });
}

WizardLibraryPage::~WizardLibraryPage() = default;

void WizardLibraryPage::fitVariant(Variant variant)
{
    const bool sync = variant == SyncForm;
    setWindowTitle(sync ? tr("Synchronize a library") : tr("Download a library"));
    mTitle->setText(sync ? tr("Synchronize a local folder with a library")
                         : tr("Download and synchronize a library"));
    // The sizes below are for the download page only; the synchronise page keeps those of the
    // form.
    if (sync)
        return;
    // The download page holds the chosen library's and folder's panels and
    // the password field at their own heights.
    mRepoName->setMaximumHeight(120);
    mFolderName->setMaximumHeight(120);
    passContainer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    mPasswordLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The controls without words of their own are named by their titles.
void WizardLibraryPage::nameControls()
{
    // The names are copied from the labels' texts once, so this must run after setupUi has filled
    // them in.
    mSection1_rb->setAccessibleName(lSelectOnline->text());
    nameInfoButton(lISelectName, lSelectOnline->text());
    mSection2_rb->setAccessibleName(lSelectFolder->text());
    nameInfoButton(lISelectFolder, lSelectFolder->text());
    mPassword->setAccessibleName(mPasswordLabel->text());
    mDirectory->setAccessibleName(lSelectFolder->text());
}

void WizardLibraryPage::connectSections()
{
    connect(mSubmitBtn, &QPushButton::clicked, this, &WizardLibraryPage::doSubmit);
    connect(mCacnelBtn, &QPushButton::clicked, this, [this] { finishPage(this, kPageResult); });
    connect(mSelectFolderBtn, &QToolButton::clicked, this, &WizardLibraryPage::chooseDirAction);
    connect(mFolderClear, &ClickableWidget::clicked, this, &WizardLibraryPage::clearFolder);
    // A fixed library has no list selection to clear, so its clear control is left unconnected.
    if (!mFromLibraryTree)
        connect(mRepoClear, &ClickableWidget::clicked, this, &WizardLibraryPage::clearRepo);
    connect(mSection1_rb, &QRadioButton::clicked, this, &WizardLibraryPage::changeLabel_1);
    // The header toggles its radio button in code, which emits no clicked signal, hence the direct
    // call of the slot. The folder header below works the same way.
    connect(mRepoHeader, &ClickableWidget::clicked, this, [this] {
        mSection1_rb->setChecked(!mSection1_rb->isChecked());
        changeLabel_1();
    });
    connect(mSection2_rb, &QRadioButton::clicked, this, &WizardLibraryPage::changeLabel_2);
    connect(mFolderHide, &QPushButton::clicked, this, &WizardLibraryPage::showDock2);
    connect(mFolderHeader, &ClickableWidget::clicked, this, [this] {
        mSection2_rb->setChecked(!mSection2_rb->isChecked());
        changeLabel_2();
    });
}

void WizardLibraryPage::setupPictures()
{
    mLogo->setPixmap(QIcon(":/images/wizard/lock.svg").pixmap(32, 32));
    // QIcon may return a pixmap smaller than asked for, so the picture is stretched to exactly 40
    // by 30.
    lFolder2->setPixmap(QIcon(":/images/main-panel/folder.svg").pixmap(40, 30).scaled(40, 30, Qt::IgnoreAspectRatio));
    // This is only the starting picture. showFixedRepo and updateSections replace it with the
    // library's own, so setupPictures has to run before them.
    lRepo2->setPixmap(QIcon(":/images/main-panel/library-normal.svg").pixmap(40, 40));
    const QPixmap trash =
        QIcon(":/images/svg/delete_red.svg").pixmap(12, 12).scaled(12, 12, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    lTrashIcon_1->setPixmap(trash);
    lTrashIcon_2->setPixmap(trash);
}

// An encrypted library opens on section 1, where updateSections shows the password panel. Any
// other library needs nothing there, so the page goes straight to the folder section.
void WizardLibraryPage::showFixedRepo()
{
    mPass->hide();
    lRepo2->setPixmap(mRepo.getPixmap(40));
    lFolderName2->setText(mRepo.name);
    lFolderMDate2->setText(timestampToText(mRepo.mtime));
    if (mRepo.encrypted) {
        mSection1_rb->setChecked(true);
        changeLabel_1();
    } else {
        mSection2_rb->setChecked(true);
        changeLabel_2();
    }
}

void WizardLibraryPage::onCurrentRowChanged()
{
    const ServerRepo *selected = mReposTab->selectedRepo();
    // With no row selected mRepo keeps its previous value. That is why doSubmit reads the
    // selection again instead of relying on mRepo.
    if (!selected)
        return;
    mRepo = *selected;
    passContainer->setVisible(mRepo.encrypted);
}

void WizardLibraryPage::activeRepoChangedSlot()
{
    if (mFromLibraryTree) {
        mSection2_rb->setChecked(true);
        changeLabel_2();
    } else {
        mSection1_rb->setChecked(true);
        changeLabel_1();
    }
}

// Unchecks only the other section. Its own button has already been set by the click or the header
// toggle, and forcing it on here would make it impossible for the header to close the section.
// showDock1 is the variant that opens the section whatever its state.
void WizardLibraryPage::changeLabel_1()
{
    mSection2_rb->setChecked(false);
    updateSections();
}

void WizardLibraryPage::changeLabel_2()
{
    mSection1_rb->setChecked(false);
    updateSections();
}

void WizardLibraryPage::showDock1()
{
    mSection1_rb->setChecked(true);
    mSection2_rb->setChecked(false);
    updateSections();
}

void WizardLibraryPage::showDock2()
{
    mSection2_rb->setChecked(true);
    mSection1_rb->setChecked(false);
    updateSections();
}

// Undoes setChosenFolder: the emptied mDirectory means "no folder", the name panels go and the
// drop area returns. updateSections then turns mFolderChosen off.
void WizardLibraryPage::clearFolder()
{
    mDirectory->setText(QString());
    mFolderName->hide();
    lFolderName3->hide();
    mDropArea->show();
    updateSections();
}

// Clears the selection but not mRepo; updateSections and doSubmit go by the selection when there
// is a list.
void WizardLibraryPage::clearRepo()
{
    if (mReposTab)
        mReposTab->clearSelection();
    updateSections();
}

// Derives everything from the radio buttons, the list selection and the text of mDirectory, so it
// can be called at any time and as often as needed. For example, with a list, section 1 open and
// no row selected, the list panel shows; once a row is selected, the library's name panel takes
// its place. When section 1 closes with a row selected, the name, date and picture are filled in
// and mRepoChosen becomes true.
void WizardLibraryPage::updateSections()
{
    mPass->hide();
    mRepoName->hide();
    const ServerRepo *selected = mFromLibraryTree ? nullptr : mReposTab->selectedRepo();
    if (mFromLibraryTree) {
        lClearRepoName->setToolTip(mRepo.name);
        if (mSection1_rb->isChecked()) {
            mRepoName->show();
            mPass->setVisible(mRepo.encrypted);
        }
    } else if (mSection1_rb->isChecked()) {
        mRepoName->setVisible(selected != nullptr);
        mPass->setVisible(selected == nullptr);
    } else if (selected) {
        mRepo = *selected;
        lRepo2->setPixmap(mRepo.getPixmap(40));
        lFolderName2->setText(mRepo.name);
        lFolderMDate2->setText(timestampToText(mRepo.mtime));
        lClearRepoName->setToolTip(mRepo.name);
    }
    // A selection counts as made only once section 1 is closed; while it is open the library can
    // still change.
    mRepoChosen = !mSection1_rb->isChecked() && (mFromLibraryTree || selected);
    // An open section 2 shows the path panel. A closed one hides it if a folder is set, and
    // otherwise leaves the decision to the subclass.
    if (mSection2_rb->isChecked())
        mPath->show();
    else if (mDirectory->text().isEmpty())
        mPath->setVisible(showsEmptyFolderPanel());
    else
        mPath->hide();
    mFolderChosen = !mSection2_rb->isChecked() && !mDirectory->text().isEmpty();
    // The frames are drawn from mRepoChosen and mFolderChosen, so both must be up to date by now.
    frameSections();
    refreshElidedLabels();
}

// Called again at each theme change: an open section's frame is in the
// theme's border colour.
void WizardLibraryPage::frameSections()
{
    mReposTab_dock->setStyleSheet(mRepoChosen ? doneSectionStyleSheet() : openSectionStyleSheet());
    mFolders_dock->setStyleSheet(mFolderChosen ? doneSectionStyleSheet() : openSectionStyleSheet());
}

// Cuts from the full strings in mRepo and mDirectory, not from what the labels show. Text
// shortened in a narrow window therefore comes back in full when the window grows.
void WizardLibraryPage::refreshElidedLabels()
{
    lClearRepoName->setText(elided(lClearRepoName, mRepo.name));
    lClearFolderName_1->setText(elided(lClearFolderName_1, QDir(chosenFolder()).dirName()));
    lFolderPath->setText(elided(lFolderPath, chosenFolder()));
}

// mDirectory is the only store of the chosen folder, so text put into it by any route counts at
// once.
QString WizardLibraryPage::chosenFolder() const
{
    return mDirectory->text();
}

// Leaves mFolderChosen and the frames as they are until the next updateSections. The tooltips
// carry the full path because the labels may show a cut one. The drop area stays hidden until
// clearFolder brings it back.
void WizardLibraryPage::setChosenFolder(const QString &path)
{
    mDirectory->setText(path);
    mFolderName->show();
    lFolderName3->show();
    lClearFolderName_1->setText(elided(lClearFolderName_1, QDir(path).dirName()));
    lClearFolderName_1->setToolTip(path);
    lFolderPath->setText(elided(lFolderPath, path));
    lFolderPath->setToolTip(path);
    mDropArea->hide();
}

// The base class takes any folder. When an override returns false, chooseDirAction leaves the
// earlier choice untouched.
bool WizardLibraryPage::acceptPickedFolder(const QString &)
{
    return true;
}

void WizardLibraryPage::chooseDirAction()
{
    QString start = mDirectory->text();
    if (start.isEmpty())
        start = defaultSetupFolder(wizardServices().configurator);
    // DontResolveSymlinks returns a linked folder under the path the user picked, not that of its
    // target.
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Please choose a folder"), start,
                                                          QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog returns an empty string, and the current folder then stays.
    if (dir.isEmpty() || !acceptPickedFolder(dir))
        return;
    setChosenFolder(dir);
}

// While a folder is dragged over it the drop area is framed in orange;
// otherwise the theme's sheet frames it, in the theme in use.
void WizardLibraryPage::highlightDrop(bool on)
{
    mDropInner->setStyleSheet(on ? QStringLiteral("QFrame#mDropInner {border: 1.5px solid #ED6C00;}") : QString());
}

// Accepts exactly one local directory: two folders at once, a plain file or a web link are turned
// down. Qt delivers a drop only after an accepted drag, so handleDrop relies on the test made
// here.
bool WizardLibraryPage::handleDragEnter(QEvent *event)
{
    auto *drag = static_cast<QDragEnterEvent *>(event);
    const QMimeData *data = drag->mimeData();
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return false;
    const QUrl url = data->urls().first();
    if (url.scheme() != QLatin1String("file") || !QFileInfo(url.toLocalFile()).isDir())
        return false;
    highlightDrop(true);
    drag->acceptProposedAction();
    return true;
}

void WizardLibraryPage::handleDrop(QEvent *event)
{
    auto *drop = static_cast<QDropEvent *>(event);
    const QList<QUrl> urls = drop->mimeData()->urls();
    // Forces a copy, because a source told that its data was moved may delete the original.
    // accept() is used since acceptProposedAction() would put the proposed action back.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    // No DragLeave follows a drop, so the highlight has to be removed here as well.
    highlightDrop(false);
    if (!urls.isEmpty())
        setChosenFolder(urls.first().toLocalFile());
}

// Returning true stops the event from reaching the drop area. Drag events end here, while a mouse
// press opens the picker and is then passed on.
bool WizardLibraryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != mDropArea)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        chooseDirAction();
        return QDialog::eventFilter(watched, event);
    case QEvent::DragEnter:
        handleDragEnter(event);
        return true;
    case QEvent::Drop:
        handleDrop(event);
        return true;
    case QEvent::DragLeave:
        highlightDrop(false);
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void WizardLibraryPage::warn(const QString &text)
{
    showWarning(text, this);
}

void WizardLibraryPage::doSubmit()
{
    AccountManager *accounts = wizardServices().accounts;
    // The account is fixed at submit; the policy check and the later download requests use this
    // copy.
    mAccount = accounts ? accounts->currentAccount() : Account();
    if (!mAccount.isValid()) {
        showMessage(tr("Please log in to your account first."), this);
        return;
    }
    if (!mFromLibraryTree) {
        const ServerRepo *selected = mReposTab->selectedRepo();
        if (!selected) {
            warn(tr("Please select a library to synchronize."));
            return;
        }
        mRepo = *selected;
    }
    // With section 1 still open, submitting only moves on to the folder section. The checks start
    // at the next submit, when section 1 is closed.
    if (mSection1_rb->isChecked()) {
        showDock2();
        return;
    }
    if (!validateInputs())
        return;
    if (mRepo.encrypted)
        checkPasswordThenSummarize();
    else
        openSummary();
}

// A wrong password is refused here, while the user is at it, rather than
// after the summary when the daemon is asked to download.
void WizardLibraryPage::checkPasswordThenSummarize()
{
    // The inputs stay disabled until a verdict arrives or onDownloadRepoRequestFailed runs; both
    // paths enable them again.
    setInputsEnabled(false);
    const QString typed = password();
    // The information fetched here serves the password check only. confirm_from_summary requests
    // it afresh for the actual download.
    requestDownloadInfo([this, typed](const RepoDownloadInfo &info) {
        checkLibraryPasswordLater(info, typed, this, [this](PasswordVerdict verdict) {
            setInputsEnabled(true);
            // Only Wrong holds the user back; Unknown goes on to the summary just as Right does.
            if (verdict != PasswordVerdict::Wrong) {
                openSummary();
                return;
            }
            warn(tr("The password is incorrect. Please check it and try again."));
            mPassword->setFocus();
            mPassword->selectAll();
        });
    });
}

// Takes the library's name and date from the section 1 labels. They are filled in by showFixedRepo
// or by closing section 1 with a row selected, and doSubmit gets here only when section 1 is
// closed.
void WizardLibraryPage::openSummary()
{
    auto *summary = new wizard_summary(this, summaryPicture(), lFolderName2->text(), lFolderMDate2->text(),
                                       summaryFolderName(), summaryKind(), summaryFolder(), &mRepo);
    // The summary frees itself on closing, and each submit builds a new one.
    summary->setAttribute(Qt::WA_DeleteOnClose);
    connect(summary, &wizard_summary::confirm, this, &WizardLibraryPage::confirm_from_summary);
    pushPage(summary);
}

QString WizardLibraryPage::summaryFolderName() const
{
    return QDir(summaryFolder()).dirName();
}

// Drops one trailing slash, so "/home/me/" becomes "/home/me". The root "/" is kept, as cutting it
// would leave an empty path that reads as no folder.
void WizardLibraryPage::setDirectoryText(const QString &path)
{
    QString text = path;
    if (text.endsWith('/') && text != QLatin1String("/"))
        text.chop(1);
    mDirectory->setText(text);
}

bool WizardLibraryPage::checkFolderExists()
{
    // isDir follows links, so a link to a directory passes, while a plain file at this path is
    // refused.
    if (QFileInfo(chosenFolder()).isDir())
        return true;
    warn(tr("The folder does not exist"));
    return false;
}

// Needs mAccount and mRepo as doSubmit set them. The path is normalised first because every later
// check reads it back, and validateTarget comes last so that subclasses can count on an existing
// folder. The first failed check shows its message and ends the run.
bool WizardLibraryPage::validateInputs()
{
    setDirectoryText(mDirectory->text().trimmed());
    if (chosenFolder().isEmpty()) {
        warn(tr("Please choose the folder to sync"));
        return false;
    }
    Configurator *configurator = wizardServices().configurator;
    const QString policy =
        folderPolicyRefusal(mAccount, chosenFolder(), configurator ? configurator->worktreeDir() : QString());
    if (!policy.isEmpty()) {
        warn(policy);
        return false;
    }
    // The password is used as typed; only an all-blank one is refused.
    if (mRepo.encrypted && mPassword->text().trimmed().isEmpty()) {
        warn(tr("Please enter the password"));
        return false;
    }
    if (!checkFolderExists())
        return false;
    return validateTarget();
}

// An unencrypted library gives an empty password even if text typed for another library is still
// in the field.
QString WizardLibraryPage::password() const
{
    return mRepo.encrypted ? mPassword->text() : QString();
}

void WizardLibraryPage::setInputsEnabled(bool enabled)
{
    mDirectory->setEnabled(enabled);
    mSelectFolderBtn->setEnabled(enabled);
    mPassword->setEnabled(enabled);
    mSubmitBtn->setEnabled(enabled);
}

void WizardLibraryPage::confirm_from_summary()
{
    setInputsEnabled(false);
    requestDownloadInfo([this](const RepoDownloadInfo &info) { onDownloadRepoRequestSuccess(info); });
}

// Uses mAccount and mRepo, which must be set by now. The request has no parent and deletes itself
// after either signal. With the page as receiver, neither handler is called once the page is gone.
void WizardLibraryPage::requestDownloadInfo(std::function<void(const RepoDownloadInfo &)> onSuccess)
{
    auto *request = new DownloadRepoRequest(mAccount, mRepo.id, mRepo.readonly);
    connect(request, &DownloadRepoRequest::success, this, std::move(onSuccess));
    connect(request, &DownloadRepoRequest::failed, this, &WizardLibraryPage::onDownloadRepoRequestFailed);
    connect(request, &DownloadRepoRequest::success, request, &QObject::deleteLater);
    connect(request, &DownloadRepoRequest::failed, request, &QObject::deleteLater);
    request->send();
}

// Ends both the password check's request and the one made after the summary, so it must enable the
// inputs again in either case.
void WizardLibraryPage::onDownloadRepoRequestFailed(const ApiError &error)
{
    warn(tr("Failed to get repo download information:\n%1").arg(error.toString()));
    setInputsEnabled(true);
}

void WizardLibraryPage::resizeEvent(QResizeEvent *event)
{
    refreshElidedLabels();
    refreshScrollHandle(scrollArea);
    QDialog::resizeEvent(event);
}

// The labels get their real widths from the layout, so cuts made while the page was being built
// are done again here.
void WizardLibraryPage::showEvent(QShowEvent *event)
{
    refreshElidedLabels();
    refreshScrollHandle(scrollArea);
    QDialog::showEvent(event);
}

// QDialog's own handler is not called, so Enter does not also press a default button and Escape
// does not close the page through it.
void WizardLibraryPage::keyPressEvent(QKeyEvent *event)
{
    if (isMainButtonKey(event))
        doSubmit();
}

// QDialog also calls reject() when its window is closed, so the page leaves the stack on that path
// too.
void WizardLibraryPage::reject()
{
    leavePageStack(this);
    QDialog::reject();
}
