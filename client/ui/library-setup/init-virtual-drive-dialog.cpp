/*
 * Finds or creates the default library through a chain of server requests. start asks for the
 * library list; a match goes straight to downloadDefaultRepo, otherwise a create request leads
 * there with the new id, and defaultRepoReady passes that id on. A failure of either request ends
 * in finishWithError, which brings the dialog up. mRunning covers the whole chain and is cleared
 * at both ends.
 */
#include "client/ui/library-setup/init-virtual-drive-dialog.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "client/api/api-error.h"
#include "client/api/requests-repos.h"
#include "client/api/server-repo.h"
#include "client/ui/library-setup/page-stack.h"
#include "client/utils/brand.h"

namespace {

// Free functions have no tr() of their own, so the dialog's translation context is named
// explicitly.
QString driveDialogText(const char *text)
{
    return QCoreApplication::translate("InitVirtualDriveDialog", text);
}

// The name is translated, so look-up and creation both take it from here; two separate texts could
// miss the library just created.
QString defaultRepoName()
{
    return driveDialogText("My data");
}

} // namespace

InitVirtualDriveDialog::InitVirtualDriveDialog(const Account &account, QWidget *parent)
    : QDialog(parent), mAccount(account)
{
    setupUi(this);
    setWindowTitle(tr("Download the default library"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStatusText(tr("%1 organizes files by libraries.<br/>Do you like to download your default library?")
                      .arg(brandName()));
    setStatusIcon(":/images/download-48.png");
    mOkBtn->setDefault(true); // "Yes" is the main answer, not the focused "Skip"
    connect(mOkBtn, &QPushButton::clicked, this, &InitVirtualDriveDialog::start);
    connect(mSkipBtn, &QPushButton::clicked, this, &InitVirtualDriveDialog::onCancel);
    // This button only closes the dialog after a failure, so it stays hidden until finishWithError
    // shows it.
    connect(mSubmitBtn, &QPushButton::clicked, this, &InitVirtualDriveDialog::reject);
    mRunInBackgroundBtn->hide();
    mSubmitBtn->hide();
    mOpenBtn->hide();
}

// The requests are created without being given this dialog as parent, so they are released here. A
// reply arriving later finds no slot, because Qt drops the connections of a destroyed receiver.
InitVirtualDriveDialog::~InitVirtualDriveDialog()
{
    if (mCreateRequest)
        mCreateRequest->deleteLater();
    if (mListRequest)
        mListRequest->deleteLater();
}

// Both ways of closing leave the page stack first, while the dialog has not yet been closed by
// QDialog.
void InitVirtualDriveDialog::accept()
{
    leavePageStack(this);
    QDialog::accept();
}

void InitVirtualDriveDialog::reject()
{
    leavePageStack(this);
    QDialog::reject();
}

void InitVirtualDriveDialog::onCancel()
{
    reject();
}

void InitVirtualDriveDialog::start()
{
    // One look-up at a time: a second click or call while the server is
    // asked must not lead to a second "My data".
    if (mRunning)
        return;
    // Stays set through the list and create requests, until downloadDefaultRepo or finishWithError
    // clears it.
    mRunning = true;
    mOkBtn->hide();
    mSkipBtn->hide();
    mOkBtn->setEnabled(false);
    checkDefaultRepo();
}

// Compares names exactly, including case, and the first of several equal names wins. The result
// points into the caller's vector and is valid only as long as that vector is unchanged; nullptr
// means no match.
const ServerRepo *InitVirtualDriveDialog::findDefaultRepo(const std::vector<ServerRepo> &repos)
{
    const QString name = defaultRepoName();
    for (const ServerRepo &repo : repos) {
        if (repo.name == name)
            return &repo;
    }
    return nullptr;
}

void InitVirtualDriveDialog::checkDefaultRepo()
{
    // The library list held by the client may not be fetched yet; the
    // server's own list decides whether "My data" exists.
    setStatusText(tr("Looking for the default library..."));
    // A run after a failure still finds the previous request here and releases it before the
    // pointer is overwritten.
    if (mListRequest)
        mListRequest->deleteLater();
    mListRequest = new ListReposRequest(mAccount);
    connect(mListRequest, &ListReposRequest::success, this, &InitVirtualDriveDialog::onListSuccess);
    connect(mListRequest, &ListReposRequest::failed, this, [this](const ApiError &error) {
        finishWithError(tr("Failed to get the library list:\n%1").arg(error.toString()));
    });
    mListRequest->send();
}

void InitVirtualDriveDialog::onListSuccess(const std::vector<ServerRepo> &repos)
{
    const ServerRepo *found = findDefaultRepo(repos);
    // Only the id is taken from the found entry, so nothing keeps pointing into the list after
    // this call.
    if (found)
        downloadDefaultRepo(found->id);
    else
        createDefaultRepo();
}

void InitVirtualDriveDialog::downloadDefaultRepo(const QString &repoId)
{
    // The id is stored and the run marked as finished before the signal, so a connected slot can
    // already read repoId() or call start() again.
    mRepoId = repoId;
    mRunning = false;
    // The wizard's download page takes it from here.
    emit defaultRepoReady(repoId);
}

void InitVirtualDriveDialog::createDefaultRepo()
{
    setStatusText(tr("Creating the default library..."));
    const QString name = defaultRepoName();
    if (mCreateRequest)
        mCreateRequest->deleteLater();
    mCreateRequest = new CreateRepoRequest(mAccount, name, name, QString());
    connect(mCreateRequest, &CreateRepoRequest::success, this,
            &InitVirtualDriveDialog::onCreateDefaultRepoSuccess);
    connect(mCreateRequest, &CreateRepoRequest::failed, this,
            &InitVirtualDriveDialog::onCreateDefaultRepoFailure);
    mCreateRequest->send();
}

void InitVirtualDriveDialog::onCreateDefaultRepoSuccess(const RepoDownloadInfo &info)
{
    // Joins the path of a library that was found, so listeners get the same signal in both cases.
    downloadDefaultRepo(info.repo_id);
}

void InitVirtualDriveDialog::onCreateDefaultRepoFailure(const ApiError &error)
{
    // A 404 on the create request is reported as a server too old for it; other errors show their
    // own text.
    if (error.type() == ApiError::HTTP_ERROR && error.httpErrorCode() == 404)
        finishWithError(tr("Failed to create default library:\n\n"
                           "The server version must be 2.1 or higher to support this."));
    else
        finishWithError(tr("Failed to create default library:\n%1").arg(error.toString()));
}

// start() does not show the dialog, so it may still be invisible and has to be brought up for the
// message to be seen. The question's two buttons remain hidden after start(), which leaves
// mSubmitBtn as the way out.
void InitVirtualDriveDialog::finishWithError(const QString &text)
{
    mRunning = false;
    showWindow();
    setStatusText(text);
    // Not the download arrow of the question: the set-up failed.
    setStatusIcon(QStringLiteral(":/images/drovik_warning.svg"));
    mSubmitBtn->show();
}

void InitVirtualDriveDialog::setStatusText(const QString &text)
{
    mStatusText->setText(text);
}

void InitVirtualDriveDialog::setStatusIcon(const QString &path)
{
    // One size for the question's image and the failure's drawing.
    mStatusIcon->setPixmap(QIcon(path).pixmap(QSize(96, 96)));
}

void InitVirtualDriveDialog::showWindow()
{
    show();
    raise();
    activateWindow();
}
