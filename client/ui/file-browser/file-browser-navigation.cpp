// Moving between folders, fetching and showing listings, the path bar, the
// histories, library passwords and library-list mode.
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <utility>

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/file-network-task.h"
#include "client/filebrowser/file-upload-task.h"
#include "client/services/repo-service.h"
#include "client/ui/file-browser/browser-peers.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/utils/paths.h"
#include "client/widgets/search-bar.h"

namespace {

const char kPathButtonStyle[] = "QPushButton{ padding-left: 2px; font-size: 14px; }";
const char kPathLabelStyle[] = "QLabel{ font-size: 14px; }";

// "/docs/" and "/docs" name the same folder.
QString folderKey(const QString &path)
{
    QString key = path.isEmpty() ? QStringLiteral("/") : path;
    while (key.size() > 1 && key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

QStringList pathParts(const QString &path)
{
    QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

} // namespace

bool FileBrowserDialog::isShownFolder(const QString &path) const
{
    return folderKey(path) == folderKey(current_path_);
}

void FileBrowserDialog::enterPath(const QString &path)
{
    qDebug("[FileBrowser] enter path %s", qUtf8Printable(path));
    // One spelling per folder ("/docs", never "/docs/"): the listing cache
    // and the file cache key on it.
    current_path_ = folderKey(path);
    if (!fetchDirents(false))
        return;
    rebuildPathBar();
}

void FileBrowserDialog::rebuildPathBar()
{
    current_path_parts_ = pathParts(current_path_);
    for (QAbstractButton *button : path_button_group_->buttons())
        path_button_group_->removeButton(button);
    path_labels_.clear();
    // Later: the clicked path button is still emitting its signal.
    for (QAction *action : std::as_const(path_actions_)) {
        nav_toolbar_->removeAction(action);
        action->deleteLater();
    }
    path_actions_.clear();

    const bool atRoot = current_path_ == QLatin1String("/");
    go_home_button_->setEnabled(!atRoot);
    home_button_->setEnabled(!(atRoot && repo_dummy_));

    const auto addLabel = [this](const QString &text, const char *style) {
        auto *label = new QLabel(text, this);
        if (style)
            label->setStyleSheet(QLatin1String(style));
        path_actions_.append(nav_toolbar_->addWidget(label));
        path_labels_.append(label);
    };
    const auto addButton = [this](const QString &text, int id) {
        auto *button = new QPushButton(text, this);
        button->setFlat(true);
        button->setObjectName(QStringLiteral("homeButton"));
        button->setStyleSheet(QLatin1String(kPathButtonStyle));
        button->setCursor(Qt::PointingHandCursor);
        path_actions_.append(nav_toolbar_->addWidget(button));
        path_button_group_->addButton(button, id);
    };

    if (!atRoot) {
        addButton(repo_.name, 0);
        for (int i = 1; i < current_path_parts_.size(); ++i) {
            addLabel(QStringLiteral(" > "), nullptr);
            if (i == current_path_parts_.size() - 1)
                addLabel(current_path_parts_.at(i), kPathLabelStyle);
            else
                addButton(current_path_parts_.at(i), i);
        }
    } else if (!repo_dummy_) {
        addLabel(repo_.name, kPathLabelStyle);
        backward_button_->setEnabled(true); // back to the library list
    }
}

bool FileBrowserDialog::askLibraryPassword()
{
    password_dialog_shown_ = true;
    QString password;
    if (!browserPeers()->askLibraryPassword(account_, repo_, this, &password))
        return false;
    password_dialog_shown_ = false;
    DataManager::setRepoPasswordSet(repo_.id, password);
    return true;
}

bool FileBrowserDialog::fetchDirents(bool force)
{
    if (!password_dialog_shown_ && !repo_dummy_ && repo_.encrypted && !DataManager::isRepoPasswordSet(repo_.id)) {
        if (!askLibraryPassword()) {
            reject();
            return false;
        }
    }
    if (repo_dummy_) {
        fetchDummyRepos();
        return true;
    }
    if (!force) {
        QList<DrovDirent> dirents;
        bool readonly = false;
        if (data_mgr_->getDirentsFromCache(repo_.id, current_path_, &dirents, &readonly)) {
            current_readonly_ = readonly;
            updateTable(dirents);
            return true;
        }
    }
    showLoading();
    data_mgr_->getDirents(repo_.id, current_path_);
    return true;
}

void FileBrowserDialog::forceRefresh()
{
    fetchDirents(true);
}

void FileBrowserDialog::showLoading()
{
    for (QToolButton *button : {forward_button_, backward_button_, upload_button_, go_home_button_})
        button->setEnabled(false);
    stack_->setCurrentIndex(LOADING_VIEW);
}

void FileBrowserDialog::updateTable(const QList<DrovDirent> &dirents)
{
    table_model_->setDirents(dirents);
    stack_->setCurrentIndex(TABLE_VIEW);
    forward_button_->setEnabled(!forward_history_.isEmpty());
    backward_button_->setEnabled(!backward_history_.isEmpty() ||
                                 (!repo_dummy_ && current_path_ == QLatin1String("/")));
    if (!current_readonly_)
        upload_button_->setEnabled(true);
    go_home_button_->setEnabled(current_path_ != QLatin1String("/"));
    if (!repo_dummy_)
        fixCachedFilesPermissions(dirents);
    if (!open_when_listed_.isEmpty() && !repo_dummy_) {
        const QString name = std::exchange(open_when_listed_, QString());
        if (const DrovDirent *dirent = table_model_->direntByName(name)) {
            const DrovDirent entry = *dirent;
            if (entry.isFile())
                openFile(entry);
        }
    }
}

void FileBrowserDialog::openWhenListed(const QString &name)
{
    if (stack_->currentIndex() == TABLE_VIEW && table_model_->direntByName(name)) {
        const DrovDirent entry = *table_model_->direntByName(name);
        if (entry.isFile())
            openFile(entry);
        return;
    }
    open_when_listed_ = name;
}

void FileBrowserDialog::onGetDirentsSuccess(bool current_readonly, const QList<DrovDirent> &dirents,
                                            const QString &path)
{
    if (repo_dummy_) {
        fetchDummyRepos();
        return;
    }
    // A reply for a folder the user has left is not shown: the table must
    // always be the folder that the path bar names, since rename, delete
    // and lock act on the entries shown there.
    if (!path.isNull() && !isShownFolder(path)) {
        qDebug("[FileBrowser] dropped the listing of %s", qUtf8Printable(path));
        return;
    }
    current_readonly_ = current_readonly;
    updateTable(dirents);
}

void FileBrowserDialog::onGetDirentsFailed(const ApiError &error, const QString &path)
{
    if (repo_dummy_ || (!path.isNull() && !isShownFolder(path)))
        return;
    open_when_listed_.clear();
    stack_->setCurrentIndex(error.httpErrorCode() == 401 ? LOGOUT_VIEW : LOADING_FAILED_VIEW);
}

void FileBrowserDialog::onRefresh()
{
    if (!gApplet->accountManager()->currentAccount().isValid()) {
        stack_->setCurrentIndex(LOGOUT_VIEW);
        return;
    }
    if (search_bar_->text().isEmpty()) {
        forceRefresh();
        return;
    }
    search_edit_time_ = 1; // search again at once
    doRealSearch();
}

void FileBrowserDialog::goBackward()
{
    if (office_return_page_ != -1) {
        stack_->setCurrentIndex(office_return_page_);
        setOfficeViewMode(false);
        return;
    }
    if (stack_->currentIndex() == SEARCH_VIEW) {
        forward_button_->setEnabled(!forward_history_.isEmpty());
        backward_button_->setEnabled(!backward_history_.isEmpty());
        search_bar_->clear();
        stack_->setCurrentIndex(TABLE_VIEW);
        return;
    }
    if (current_path_ == QLatin1String("/") && !repo_dummy_ && backward_history_.isEmpty()) {
        goHome(false);
        return;
    }
    if (backward_history_.isEmpty())
        return;
    const QString path = backward_history_.pop();
    forward_history_.push(current_path_);
    enterPath(path);
}

void FileBrowserDialog::goForward()
{
    if (forward_history_.isEmpty())
        return;
    const QString path = forward_history_.pop();
    backward_history_.push(current_path_);
    enterPath(path);
}

void FileBrowserDialog::goHome()
{
    goHome(false);
}

void FileBrowserDialog::goHome(bool underRepo)
{
    if (stack_->currentIndex() == SEARCH_VIEW) {
        search_bar_->clear();
        stack_->setCurrentIndex(TABLE_VIEW);
    }
    if (underRepo) {
        if (current_path_ == QLatin1String("/"))
            return;
        backward_history_.push(current_path_);
    } else {
        repo_dummy_ = true;
        updateShareButtonsVisibility();
        backward_history_.clear();
    }
    forward_history_.clear();
    enterPath(QStringLiteral("/"));
}

void FileBrowserDialog::onNavigatorClick(int id)
{
    QString path = QStringLiteral("/");
    for (int i = 1; i <= id && i < current_path_parts_.size(); ++i)
        path += current_path_parts_.at(i) + QLatin1Char('/');
    backward_history_.push(current_path_);
    forward_history_.clear();
    enterPath(path);
}

void FileBrowserDialog::onDirentClicked(const DrovDirent &dirent)
{
    if (dirent.isDir()) {
        backward_history_.push(current_path_);
        forward_history_.clear();
        enterPath(pathJoin(current_path_, dirent.name));
    } else if (dirent.isFile()) {
        openFile(dirent);
    } else if (dirent.isRepo() && repo_dummy_) {
        repo_ = dirent.repo;
        current_readonly_ = repo_.readonly;
        qDebug("[FileBrowser] opening library %s (%s)", qUtf8Printable(repo_.id), qUtf8Printable(repo_.name));
        repo_dummy_ = false;
        updateShareButtonsVisibility();
        if (!init())
            return;
        update();
    }
}

void FileBrowserDialog::fetchDummyRepos()
{
    showLoading();
    QTimer::singleShot(100, this, &FileBrowserDialog::refreshDummyAfterDelay);
}

void FileBrowserDialog::refreshDummyAfterDelay()
{
    if (!repo_dummy_)
        return; // a library was chosen meanwhile
    QList<DrovDirent> dirents;
    for (const ServerRepo &repo : RepoService::instance()->serverRepos()) {
        if ((repo.type == QLatin1String("repo") && !show_own_repos_) ||
            (repo.type == QLatin1String("srepo") && !show_shared_repos_) ||
            (repo.type == QLatin1String("grepo") && !show_group_repos_))
            continue;
        bool listed = false;
        for (const DrovDirent &entry : dirents)
            listed = listed || (entry.repo.id == repo.id && entry.repo.size == repo.size &&
                                entry.repo.parentRepoId == repo.parentRepoId);
        if (listed)
            continue;
        DrovDirent entry = DrovDirent::dir(repo.name, repo);
        entry.type = DrovDirent::REPO;
        entry.readonly = repo.readonly;
        dirents.append(entry);
    }
    updateTable(dirents);
    show();
}

bool FileBrowserDialog::askPasswordAndRetry(FileNetworkTask *task, bool is_file_locked)
{
    if (task->httpErrorCode() != 400)
        return false;
    // After a cancelled prompt the failure is the user's to hear about: it
    // is not taken over silently.
    if (password_dialog_shown_)
        return false;
    password_dialog_shown_ = true;
    QString password;
    if (!browserPeers()->askLibraryPassword(account_, repo_, this, &password))
        return false;
    password_dialog_shown_ = false;
    if (task->type() == FileNetworkTask::Download)
        downloadFile(task->path(), is_file_locked);
    else
        uploadOrUpdateFile(task->localFilePath());
    return true;
}

void FileBrowserDialog::onFileAutoUpdated(const QString &repo_id, const QString &)
{
    if (repo_id == repo_.id && !repo_dummy_)
        forceRefresh();
}

void FileBrowserDialog::onAccountInfoUpdated()
{
    forceRefresh();
}
