/*
 * Runs the create-library page from the choice of a folder to the sync task in the daemon. A
 * folder comes from the constructor, the chooser or a drop, and createAction() checks the inputs
 * and puts a summary page on top. Confirming there sends the create request, for encrypted
 * libraries on newer servers only after the daemon has made the keys. The server's answer leads to
 * addCloneTask(), which hands the new library to the daemon and closes the page. The fields
 * localPath, repoName and password carry the checked choice between these steps and are filled in
 * by validateInputs().
 */
#include "client/ui/library-setup/create-repo-dialog.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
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
#include <QUuid>

#include "client/api/api-error.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/daemon-query.h"
#include "client/services/library-setup-service.h"
#include "client/ui/library-setup/clickable-widgets.h"
#include "client/ui/library-setup/drop-button-style.h"
#include "client/ui/library-setup/folder-checks.h"
#include "client/ui/library-setup/page-stack.h"
#include "client/ui/library-setup/wizard-summary.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/tabs/tab-view.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/process-utils.h"
#include "client/utils/scrollbar-style.h"
#include "client/utils/text-metrics.h"
#include "client/widgets/control-name.h"
#include "client/widgets/password-edit.h"

namespace {

// While a folder is dragged over the drop area its frame turns orange; the
// style sheet's theme colour returns when the sheet is cleared.
const char kDropBorderActive[] = "QFrame#mDropInner {border: 1.5px dashed #ED6C00;}";
// The %1 takes the dock's object name. Without that ID the rule would also match the widgets
// inside the dock and frame each of them.
const char kDoneBorder[] = "QWidget#%1 {border-color: #42D75F;}";

// Accepts exactly one URL, with the file scheme, that points to an existing folder. Two folders, a
// single file or a web link give false, as does null data.
bool isOneLocalFolder(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return false;
    const QUrl url = data->urls().first();
    return url.scheme() == QLatin1String("file") && QFileInfo(url.toLocalFile()).isDir();
}

} // namespace

// The services are kept by reference and must outlive the page. setupUi() comes first because
// every later line uses the widgets it creates.
CreateRepoDialog::CreateRepoDialog(const WindowServices &services, const Account &account, const QString &path,
                                   TabView *reposTab, MakeLibraryKeys makeKeys, QWidget *parent)
    : QDialog(parent), mServices(services), mMakeKeys(std::move(makeKeys)), account(account), localPath(path),
      reposTab(reposTab)
{
    setupUi(this);
    nameInfoButton(lISelectFolder, lSelectFolder->text());
    nameInfoButton(lISelectName, lSelectOnline->text());
    setWindowTitle(tr("Create a library"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    mStatusText->clear();

    // The page handles the drop area's drags and clicks in eventFilter(). mFolderName is watched
    // only for its size, on which the shortened labels depend.
    mDropArea->setAcceptDrops(true);
    mDropArea->installEventFilter(this);
    mFolderName->installEventFilter(this);

    mSelectFolderBtn->setObjectName("uploadButton");
    nameIconControl(mSelectFolderBtn, tr("Select a local folder"));
    mSelectFolderBtn->setIcon(QIcon(":/images/filebrowser/add.svg"));
    mSelectFolderBtn->setIconSize(QSize(50, 50));
    mSelectFolderBtn->setStyleSheet(kDropButtonStyle);

    connect(mSelectFolderBtn, &QToolButton::clicked, this, &CreateRepoDialog::chooseDirAction);
    connect(mOkBtn, &QPushButton::clicked, this, &CreateRepoDialog::createAction);
    // The result differs from the 1 that addCloneTask() leaves with, so a listener to finished()
    // can tell going back from success.
    connect(mCacnelBtn, &QPushButton::clicked, this, [this] { leave(100); });
    connect(mSection1_rb, &QRadioButton::clicked, this, &CreateRepoDialog::selection1Clicked);
    connect(mSection2_rb, &QRadioButton::clicked, this, &CreateRepoDialog::selection2Clicked);
    connect(mClickableWgt_1, &ClickableWidget::clicked, this, &CreateRepoDialog::clearFolder);
    connect(mEncrypteCheckBox, &QPushButton::clicked, this, &CreateRepoDialog::encryptClicked);
    // A click on the section's header acts like a click on its radio button, except that it can
    // also close an open section. setChecked() does not emit clicked, so the handler is called by
    // hand.
    connect(mClickableWidget_1, &ClickableWidget::clicked, this, [this] {
        mSection1_rb->setChecked(!mSection1_rb->isChecked());
        selection1Clicked();
    });
    connect(mClickableWidget_2, &ClickableWidget::clicked, this, [this] {
        mSection2_rb->setChecked(!mSection2_rb->isChecked());
        selection2Clicked();
    });
    lISelectFolder->setToolTip(tr("Select folder for upload"));
    lISelectName->setToolTip(tr("Name the new library"));

    mRepo->hide();
    lTrashIcon_1->setPixmap(QPixmap(":/images/svg/delete_red.svg")
                                .scaled(12, 12, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    mPassword->hide();
    mPasswordAgain->hide();
    mDirectory->hide();
    mDirectory->setText(path);

    if (path.isEmpty()) {
        mName->clear();
        mFolderName->hide();
        lFolderName3->hide();
        mDropArea->show();
    } else {
        showChosenFolder(path);
    }
    // Comes last because the frames depend on the folder and name filled in above.
    validateAccordion();
}

// A request may still be running when the page goes; deleteLater() leaves its deletion to the
// event loop.
CreateRepoDialog::~CreateRepoDialog()
{
    if (createRequest)
        createRequest->deleteLater();
}

// Fills in the library name from the last part of the path, so "/data/Photos" gives "Photos". This
// replaces a name typed earlier.
void CreateRepoDialog::showChosenFolder(const QString &path)
{
    const QString name = QDir(path).dirName();
    mName->setText(name);
    mFolderName->show();
    lFolderName3->show();
    showFolderLabels(path);
    mDropArea->hide();
}

void CreateRepoDialog::refreshFolderLabels()
{
    showFolderLabels(localPath);
}

// The chip takes the width of the folder's name, centred in its row: the
// name is cut short only where the whole row (less the chip's margins and
// its trash icon) cannot hold it.
void CreateRepoDialog::showFolderLabels(const QString &path)
{
    const QMargins row = folderChipLayout->contentsMargins();
    const QMargins chip = clearFolderChipLayout->contentsMargins();
    // The spacing counts twice, once for each side of the chip. With a width of 300, row margins
    // of 24, chip margins of 8, an icon of 12 and a spacing of 6, the name gets 300 - 48 - 16 - 12
    // - 12 = 212 pixels.
    const int room = mFolderName->contentsRect().width() - row.left() - row.right() - chip.left() - chip.right() -
                     lTrashIcon_1->width() - 2 * clearFolderRow->spacing();
    lClearFolderName_1->setText(elideText(QDir(path).dirName(), lClearFolderName_1->font(), room));
    lClearFolderName_1->setToolTip(path);
    lFolderPath->setText(elideText(path, lFolderPath->font(), lFolderPath->width()));
    lFolderPath->setToolTip(path);
}

// Only the other section is closed here. This section's radio button already has its new state, so
// both sections may end up closed.
void CreateRepoDialog::selection1Clicked()
{
    mSection2_rb->setChecked(false);
    validateAccordion();
}

void CreateRepoDialog::selection2Clicked()
{
    mSection1_rb->setChecked(false);
    validateAccordion();
}

// Works out the look of both sections from the radio buttons and the two text fields alone.
// Callers therefore change those first and then call this; calling it again does no harm.
void CreateRepoDialog::validateAccordion()
{
    // A closed section that is filled in gets a green frame; otherwise the
    // style sheet's theme border stays.
    const auto mark = [](QWidget *dock, bool done) {
        dock->setStyleSheet(done ? QString(kDoneBorder).arg(dock->objectName()) : QString());
    };
    mPath->setVisible(mSection1_rb->isChecked());
    mRepo->setVisible(mSection2_rb->isChecked());
    mark(mReposTab_dock, !mSection1_rb->isChecked() && !mDirectory->text().isEmpty());
    mark(mFolders_dock, !mSection2_rb->isChecked() && !mName->text().isEmpty());
    refreshFolderLabels();
}

void CreateRepoDialog::chooseDirAction()
{
    // The chooser opens at the current folder and returns an empty string when cancelled, in which
    // case the earlier choice stays. Symbolic links are kept as chosen, not replaced by their
    // targets.
    const QString dir = QFileDialog::getExistingDirectory(
        this, tr("Please choose a folder"), mDirectory->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (dir.isEmpty())
        return;
    localPath = dir;
    mDirectory->setText(dir);
    showChosenFolder(dir);
}

// Returning true stops an event here, while false lets it go on to the widget. A resize of
// mFolderName is only noticed and then takes the normal way through QDialog.
bool CreateRepoDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mFolderName && event->type() == QEvent::Resize)
        refreshFolderLabels();
    if (watched != mDropArea)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        chooseDirAction();
        return false;
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        // Qt sends a Drop only for a drag that was accepted, so this is where files and groups of
        // folders are turned away. Their frame does not turn orange either.
        if (isOneLocalFolder(drag->mimeData())) {
            mDropInner->setStyleSheet(kDropBorderActive);
            drag->acceptProposedAction();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!drop->mimeData()->hasUrls() || drop->mimeData()->urls().isEmpty())
            return true;
        const QString p = drop->mimeData()->urls().first().toLocalFile();
        // Reports a copy to the program the folder came from, so that one offering a move does not
        // remove the folder afterwards.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        mDropInner->setStyleSheet(QString());
        localPath = p;
        mDirectory->setText(p);
        showChosenFolder(p);
        return true;
    }
    case QEvent::DragLeave:
        dragLeaveEvent(static_cast<QDragLeaveEvent *>(event));
        mDropInner->setStyleSheet(QString());
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

// Empties the name as well, since it was derived from the folder. localPath keeps its old value,
// which does no harm to the checks: validateInputs() reads mDirectory and sets localPath anew.
void CreateRepoDialog::clearFolder()
{
    mDirectory->clear();
    mName->clear();
    mFolderName->hide();
    lFolderName3->hide();
    mDropArea->show();
    validateAccordion();
}

// Only shows or hides the password fields. Text typed before the switch was turned off stays in
// them, but validateInputs() then ignores it and uses an empty password.
void CreateRepoDialog::encryptClicked()
{
    const bool on = mEncrypteCheckBox->isChecked();
    mPassword->setVisible(on);
    mPasswordAgain->setVisible(on);
}

// Stops at the first failed check with one warning, and asks the daemon last, after the local
// checks. It runs for the Next button and again on confirmation, because the folder may have
// changed or vanished in between. repoName is only written once everything has passed.
bool CreateRepoDialog::validateInputs()
{
    const QString folder = mDirectory->text();
    if (folder.isEmpty()) {
        warn(tr("Please choose the folder to sync"));
        return false;
    }
    if (!QFileInfo(folder).isDir()) {
        warn(tr("The folder %1 does not exist").arg(folder));
        return false;
    }
    // An empty reason means that the folder may be used.
    const QString refused = refusedSyncTargetReason(folder, mServices.configFolder(), mServices.dataFolder());
    if (!refused.isEmpty()) {
        warn(refused);
        return false;
    }
    if (mName->text().trimmed().isEmpty()) {
        warn(tr("Please enter the name"));
        return false;
    }
    if (mEncrypteCheckBox->isChecked()) {
        // Passwords are used as typed; only an all-blank one counts as none.
        const QString first = mPassword->text();
        const QString second = mPasswordAgain->text();
        if (first.trimmed().isEmpty() || second.trimmed().isEmpty()) {
            warn(tr("Please enter the password"));
            return false;
        }
        if (first != second) {
            warn(tr("Passwords don't match"));
            return false;
        }
        password = first;
    } else {
        password = QString();
    }
    QString error;
    DrovikRpcClient *rpc = mServices.rpcClient();
    if (!rpc || rpc->checkPathForClone(folder, &error) < 0) {
        // Set before the warning because translateErrorMessage() puts localPath into its text.
        localPath = folder;
        warn(translateErrorMessage(error.isEmpty() ? tr("Unknown error") : error));
        return false;
    }
    repoName = mName->text().trimmed();
    localPath = folder;
    return true;
}

// Recognises two messages by their exact wording and adds the path to them. Any other text is
// returned unchanged, even an empty one.
QString CreateRepoDialog::translateErrorMessage(const QString &error) const
{
    const QString path = QDir::toNativeSeparators(localPath);
    if (error == QLatin1String("Worktree conflicts system path"))
        return QObject::tr("The path \"%1\" conflicts with system path").arg(path);
    if (error == QLatin1String("Worktree conflicts existing repo"))
        return QObject::tr("The path \"%1\" conflicts with an existing library").arg(path);
    return error;
}

// Next works in two steps: with the folder section open it moves on to the name section, otherwise
// it shows the summary. The full check comes before both, so even the first step needs a name,
// which showChosenFolder() has normally filled in.
void CreateRepoDialog::createAction()
{
    if (!validateInputs())
        return;
    if (mSection1_rb->isChecked()) {
        mSection2_rb->setChecked(true);
        selection2Clicked();
        return;
    }
    const QString folder = mDirectory->text();
    // The folder is passed twice, first as its last part ("Photos" for "/data/Photos") and then as
    // the full path.
    auto *summary = new wizard_summary(
        this, QIcon(":/images/main-panel/library-normal.svg").pixmap(40), mName->text(), tr("now"),
        folder.split('/').last(), wizard_summary::Upload, folder, nullptr);
    if (MainWindow *window = mServices.window())
        window->pushWidget(summary);
    summary->setAttribute(Qt::WA_DeleteOnClose);
    // Nothing has been created up to here; the work on the server starts only when the summary is
    // confirmed.
    connect(summary, &wizard_summary::confirm, this, &CreateRepoDialog::confirm_from_summary);
}

void CreateRepoDialog::warn(const QString &text)
{
    if (mServices.prompts)
        mServices.prompts->warning(text, this);
}

void CreateRepoDialog::confirm_from_summary()
{
    if (!validateInputs())
        return;
    // A folder on a network drive needs the user's consent. Without a prompts object nobody can be
    // asked, and that counts as a refusal.
    if (isNetworkPath(localPath)
        && !(mServices.prompts && mServices.prompts->yesOrCancel(
                 tr("File changes on network drives may not be synced automatically. You can set "
                    "sync intervals to enable periodic sync. Do you want to sync with this folder?"),
                 this)))
        return;
    mStatusText->setText(tr("Creating..."));
    setAllInputsEnabled(false);
    // The null character keeps the two parts apart. Without it, the name "ab" with password "c"
    // and the name "a" with password "bc" would both give "abc", and the wrong library could be
    // reused.
    const QString choice = repoName + QChar(0) + password;
    if (hasCreatedRepo && choice == createdFor) {
        // The server has this library already; only the daemon refused it.
        addCloneTask();
        return;
    }
    sendCreateRequest();
}

void CreateRepoDialog::sendCreateRequest()
{
    // A retry replaces the previous request, so createRequest holds at most one.
    if (createRequest) {
        createRequest->deleteLater();
        createRequest = nullptr;
    }
    // Servers from 4.4.0 on take key material made here; the password stays local.
    if (!password.isEmpty() && account.isAtLeastVersion(4, 4, 0)) {
        const ServerInfo &info = account.serverInfo;
        if (info.encryptedLibraryVersion < 2) {
            warn(tr("Creating a library with encryption version less than 2 is not supported"));
            setAllInputsEnabled(true);
            return;
        }
        // The library's id is made here because the keys and the later create request must carry
        // the same one; createEncrypted() takes it from this request.
        makeKeysThenCreate({info.encryptedLibraryVersion, QUuid::createUuid().toString(QUuid::WithoutBraces),
                            password, info.encryptedLibraryPwdHashAlgo, info.encryptedLibraryPwdHashParams});
        return;
    }
    // Reached for an unencrypted library, where the password is empty, and for an encrypted one on
    // a server older than 4.4.0.
    send(new CreateRepoRequest(account, repoName, repoName, password));
}

void CreateRepoDialog::send(CreateRepoRequest *request)
{
    createRequest = request;
    // Both outcomes are connected before sending, so neither can be missed.
    connect(createRequest, &CreateRepoRequest::success, this, &CreateRepoDialog::createSuccess);
    connect(createRequest, &CreateRepoRequest::failed, this, &CreateRepoDialog::createFailed);
    createRequest->send();
}

// The inputs stay disabled and the status says "Creating..." until the
// daemon has answered.
void CreateRepoDialog::makeKeysThenCreate(const LibraryKeyRequest &request)
{
    // An earlier query is given up first, so that only the newest answer counts.
    dropKeyQuery();
    auto *query = new DaemonQuery(this);
    mKeyQuery = query;
    // The job runs off the GUI thread, so it captures copies of the key maker and the request and
    // does not touch the page. An empty key maker gives no keys, which ends in the failure message
    // of createEncrypted().
    query->ask([make = mMakeKeys, request]() -> std::optional<LibraryKeys> {
        return make ? make(request) : std::nullopt;
    }, [this, query, request](const std::optional<LibraryKeys> &keys) {
        query->deleteLater();
        // dropKeyQuery() clears mKeyQuery and a newer query replaces it; in both cases the
        // pointers differ and this answer is ignored.
        if (mKeyQuery != query)
            return; // the page was left meanwhile
        mKeyQuery = nullptr;
        createEncrypted(request, keys);
    });
}

// Receives the same request the keys were made for, so that id, version and hash settings match
// them. Without keys nothing is sent and the inputs open again for another try.
void CreateRepoDialog::createEncrypted(const LibraryKeyRequest &request, const std::optional<LibraryKeys> &keys)
{
    if (!keys) {
        mStatusText->clear();
        warn(tr("Failed to generate encryption key for this library"));
        setAllInputsEnabled(true);
        return;
    }
    const int version = request.version;
    // Versions 3 and 4 also pass the salt to the request. Others, such as 2, use the constructor
    // without it.
    if (version == 3 || version == 4)
        send(new CreateRepoRequest(account, repoName, repoName, version, request.repoId, keys->magic,
                                   keys->randomKey, keys->salt, request.hashAlgo, request.hashParams, keys->pwdHash));
    else
        send(new CreateRepoRequest(account, repoName, repoName, version, request.repoId, keys->magic,
                                   keys->randomKey, request.hashAlgo, request.hashParams, keys->pwdHash));
}

void CreateRepoDialog::dropKeyQuery()
{
    if (mKeyQuery)
        mKeyQuery->deleteLater();
    // deleteLater() does not take effect at once, so the pointer is cleared now; an answer
    // arriving before the deletion then fails the comparison in makeKeysThenCreate().
    mKeyQuery = nullptr;
}

void CreateRepoDialog::createSuccess(const RepoDownloadInfo &info)
{
    // Remembered before the daemon is asked, so that a refusal in addCloneTask() still leaves the
    // library ready for a retry.
    createdRepo = info;
    hasCreatedRepo = true;
    createdFor = repoName + QChar(0) + password;
    addCloneTask();
}

// Takes the library from createdRepo but the folder from localPath. After a refusal the user can
// thus pick another folder and, with name and password unchanged, still get the same library.
void CreateRepoDialog::addCloneTask()
{
    LibrarySetupRequest request = LibrarySetupRequest::fromDownloadInfo(createdRepo);
    request.kind = LibrarySetupRequest::Clone;
    request.folder = localPath;
    request.password = password;
    QString error;
    LibrarySetupService *setup = mServices.librarySetup;
    if (!setup || setup->start(request, &error) < 0) {
        warn(tr("Failed to add download task:\n %1").arg(translateErrorMessage(error)));
        setAllInputsEnabled(true);
        return;
    }
    if (reposTab)
        reposTab->refresh();
    // Emitted while the page is still open; leave() closes it afterwards.
    emit confirm();
    leave(1);
}

void CreateRepoDialog::createFailed(const ApiError &error)
{
    mStatusText->clear();
    warn(tr("Failed to create library on the server:\n%1").arg(error.toString()));
    setAllInputsEnabled(true);
}

// The Back button is left out on purpose of the flow: the page can still be left while a request
// or the key making is under way.
void CreateRepoDialog::setAllInputsEnabled(bool enabled)
{
    mOkBtn->setEnabled(enabled);
    mSelectFolderBtn->setEnabled(enabled);
    mDirectory->setEnabled(enabled);
    mName->setEnabled(enabled);
    mEncrypteCheckBox->setEnabled(enabled);
}

// The key query is dropped first, so that a late answer cannot create a library for a page that
// has been left. Then the page comes off the stack, and done() ends the dialog with the result.
void CreateRepoDialog::leave(int result)
{
    dropKeyQuery();
    leavePageStack(this);
    done(result);
}

// QDialog also comes here when a visible dialog is closed by its window, so the same cleanup as in
// leave() is needed.
void CreateRepoDialog::reject()
{
    dropKeyQuery();
    leavePageStack(this);
    QDialog::reject();
}

// Keys are not passed on to QDialog, so its own handling, such as Escape closing the dialog, does
// not run on this page.
void CreateRepoDialog::keyPressEvent(QKeyEvent *event)
{
    if (isMainButtonKey(event))
        createAction();
}

void CreateRepoDialog::resizeEvent(QResizeEvent *event)
{
    refreshFolderLabels();
    applyScrollBarHandleStyle(scrollArea->verticalScrollBar());
    QDialog::resizeEvent(event);
}

// Before the page is shown its layout may not have its final widths, so the labels are shortened
// again here.
void CreateRepoDialog::showEvent(QShowEvent *event)
{
    refreshFolderLabels();
    applyScrollBarHandleStyle(scrollArea->verticalScrollBar());
    QDialog::showEvent(event);
}
