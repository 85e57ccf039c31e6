/*
 * Carries out the actions on a single error: delete it, open its library's folder, open its web
 * page, unfold its card. Keys arrive through keyPressEvent() and button presses through the
 * dialog, and both end in the same methods. These look the error up in the model by the index's
 * row, and the two that open something first ask the daemon whether the library is still synced.
 * The web page also needs a server request, so its result arrives later, when the row or even the
 * view may be gone. Deleting leaves the rows alone and emits refreshModel instead.
 */
#include "client/ui/repos/sync-errors-view.h"

#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "client/api/account-manager.h"
#include "client/api/requests-dirents.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/auto-login-service.h"
#include "client/services/desktop-open.h"
#include "client/ui/repos/sync-errors-delegate.h"
#include "client/ui/repos/sync-errors-model.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/user-prompts.h"
#include "client/utils/sync-error-texts.h"

// Anything but the type "file" gets the library form, which also carries the library's name.
// Slashes inside the path are encoded too: library r1 and docs/a.txt give
// /lib/r1/file/docs%2Fa.txt.
QString syncErrorWebPath(const QString &repoId, const QString &repoName, const QString &path,
                         const QString &type)
{
    const auto encoded = [](const QString &text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    // All values go into one arg() call because it fills the places in a single pass. In chained
    // calls the %2 of an encoded %2F would be taken for a placeholder.
    if (type == QLatin1String("file"))
        return QStringLiteral("/lib/%1/file/%2").arg(encoded(repoId), encoded(path));
    return QStringLiteral("/library/%1/%2/%3").arg(encoded(repoId), encoded(repoName), encoded(path));
}

SyncErrorsTableView::SyncErrorsTableView(const WindowServices &services, QWidget *parent)
    : QTableView(parent), mServices(services)
{
    setObjectName(QStringLiteral("SyncErrorsTableView"));
    verticalHeader()->hide();
    horizontalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(0);
    // Rows have this height until the dialog applies the computed ones.
    verticalHeader()->setDefaultSectionSize(kCollapsedHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setGridStyle(Qt::NoPen);
    setShowGrid(false);
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Lets mouse moves without a pressed button reach the table, and through it the delegate.
    setMouseTracking(true);
    setAccessibleDescription(tr("Delete removes the current error, Enter opens its local folder, Ctrl+Enter its "
                                "web page, Space shows or hides its details."));
}

// Null when no model is set or it is of another type, so the callers check the result.
SyncErrorsTableModel *SyncErrorsTableView::errorsModel() const
{
    return qobject_cast<SyncErrorsTableModel *>(model());
}

void SyncErrorsTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The dialog lays the rows out again once the new size is settled.
}

// The empty body swallows the event: no menu appears and the parent does not get the request
// either.
void SyncErrorsTableView::contextMenuEvent(QContextMenuEvent *) {}

void SyncErrorsTableView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex index = currentIndex();
    // Enter on the numeric keypad carries KeypadModifier, so that one is let through along with
    // Ctrl. With Shift, Alt or Meta held, or without a current cell, the key gets the table's
    // normal handling.
    if (!index.isValid() || (event->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier))) {
        QTableView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
        deleteSyncError(index);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ControlModifier)
            openInBrowser(index);
        else
            openLocalFolder(index);
        return;
    case Qt::Key_Space:
        toggleExpanded(index);
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}

// True only if the daemon can be reached, finds the library and fills in its id. An empty id is
// turned down before the daemon is asked.
bool SyncErrorsTableView::localRepo(const QString &repoId, LocalRepo *local) const
{
    DrovikRpcClient *rpc = mServices.rpcClient();
    return !repoId.isEmpty() && rpc && rpc->lookupRepo(repoId, local) > 0 && !local->id.isEmpty();
}

// The process's when a test hands in none.
UserPrompts &SyncErrorsTableView::prompts() const
{
    return mServices.prompts ? *mServices.prompts : userPrompts();
}

void SyncErrorsTableView::deleteSyncError(const QModelIndex &index)
{
    SyncErrorsTableModel *errors = errorsModel();
    if (!errors)
        return;
    DrovikRpcClient *rpc = mServices.rpcClient();
    if (rpc && rpc->delFileSyncErrorById(errors->errorAt(index.row()).id)) {
        // The row stays until the list read in response comes back without it.
        emit refreshModel();
        return;
    }
    prompts().message(tr("Delete file sync error failed"));
}

// The library of the error is no longer synced here (unsynced since, or
// the daemon is away): there is no folder or page to go to.
void SyncErrorsTableView::tellLibraryGone(const SyncError &error)
{
    prompts().warning(tr("The library of \"%1\" is not synced on this computer any more.\n"
                         "Clear the error, or sync the library again to see it.")
                          .arg(error.path),
                      window());
}

void SyncErrorsTableView::openLocalFolder(const QModelIndex &index)
{
    SyncErrorsTableModel *errors = errorsModel();
    if (!errors)
        return;
    LocalRepo local;
    // Opens the root of the library's local folder, not the subfolder the error's path points to.
    if (localRepo(errors->errorAt(index.row()).repoId, &local))
        openFolderOrTell(local.worktree, window());
    else
        tellLibraryGone(errors->errorAt(index.row()));
}

void SyncErrorsTableView::openInBrowser(const QModelIndex &index)
{
    SyncErrorsTableModel *errors = errorsModel();
    if (!errors || !mServices.accounts)
        return;
    // A copy, because the server's answer comes later and a poll may have replaced the row by
    // then.
    const SyncError error = errors->errorAt(index.row());
    LocalRepo local;
    const Account account = mServices.accounts->getAccountByRepo(error.repoId);
    if (!localRepo(error.repoId, &local) || !account.isValid()) {
        tellLibraryGone(error);
        return;
    }
    // The request gets the path from the library's root, so docs/a.txt is sent as /docs/a.txt.
    auto *request = new GetFileDetailRequest(account, error.repoId, QStringLiteral("/") + error.path);
    connect(request, &GetFileDetailRequest::success, this,
            [request, local, error](const QString &type) {
                request->deleteLater();
                AutoLoginService::instance()->startAutoLogin(
                    syncErrorWebPath(error.repoId, local.name, error.path, type));
            });
    // The failure handler is bound to the request rather than to the view, so it can run after the
    // view is gone. The guarded pointer then gives a null parent for the message, and the prompts
    // are looked up now because that needs the view. They have to outlive the request.
    QPointer<SyncErrorsTableView> view(this);
    UserPrompts *asked = &prompts();
    connect(request, &DrovikApiRequest::failed, request, [request, view, asked, error](const ApiError &failure) {
        request->deleteLater();
        asked->warning(tr("The page of \"%1\" could not be looked up on the server: %2\n"
                          "Check the connection and try again.")
                           .arg(error.path, failure.toString()),
                       view ? view->window() : nullptr);
    });
    // Sent last, when both handlers are connected, so no outcome can be missed.
    request->send();
}

void SyncErrorsTableView::toggleExpanded(const QModelIndex &index)
{
    SyncErrorsTableModel *errors = errorsModel();
    if (!errors || index.row() < 0 || index.row() >= errors->rowCount())
        return;
    const int row = index.row();
    const bool expanded = !errors->errorAt(row).isExpanded;
    // The flag is set before the row height, so the repaint caused by the new height already sees
    // the new state.
    errors->setExpanded(row, expanded);
    if (!expanded) {
        setRowHeight(row, kCollapsedHeight);
        return;
    }
    // Same font and same 24 px margin as in the model's layoutRows(), so that lines wrap alike in
    // both.
    const QFont font = SyncErrorsViewDelegate::cardFont(errors->index(row, 0));
    const QFontMetrics metrics(font);
    const int width = columnWidth(0) - 24;
    const auto height = [&](const QString &text) {
        return metrics.boundingRect(QRect(0, 0, width, 0), Qt::AlignLeft | Qt::TextWordWrap, text)
            .height();
    };
    const SyncError error = errors->errorAt(row);
    // The metadata error also lists its help texts, each measured with its own wrapping, plus 45
    // px in all around them.
    int extra = 0;
    if (error.errorId == kMetadataSyncErrorId) {
        for (const QString &text : metadataErrorHelpTexts())
            extra += height(text);
        extra += 45;
    }
    // Text heights of 20 and 40 give 20 + 40 + 74 = 134. For a metadata error with 140 px of help
    // texts, extra is 185 and the row becomes 319 high.
    setRowHeight(row, height(error.errorStr) + height(QDir::toNativeSeparators(error.path)) + extra + 74);
}
