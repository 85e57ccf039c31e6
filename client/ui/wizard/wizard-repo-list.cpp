/*
 * Shows a sorted copy of the server libraries and ties each row to its entry in mRepos by an index
 * stored on the item. Each successful refresh of RepoService refills the rows through setRepos,
 * which carries the selection over by library id. selectedRepo hands out a pointer into mRepos, so
 * it is good only until the next setRepos.
 */
#include "client/ui/wizard/wizard-repo-list.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "client/services/repo-service.h"
#include "client/utils/display-texts.h"

namespace {

constexpr int kIndexRole = Qt::UserRole + 1;

} // namespace

WizardRepoList::WizardRepoList(QWidget *parent)
    : QWidget(parent), mModel(new QStandardItemModel(this)), mView(new QTreeView(this))
{
    setObjectName("WizardRepoList");
    mView->setObjectName("mRepoTree");
    mView->setAccessibleName(tr("Libraries"));
    mView->setModel(mModel);
    mView->setHeaderHidden(true);
    mView->setRootIsDecorated(false);
    mView->setSelectionMode(QAbstractItemView::SingleSelection);
    mView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mView->setIconSize(QSize(24, 24));
    mView->setMinimumHeight(180);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mView);
    // A click moves the current row before it selects; the selection is
    // what the pages read.
    connect(mView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &WizardRepoList::currentRepoChanged);

    RepoService *service = RepoService::instance();
    connect(service, &RepoService::refreshSuccess, this, &WizardRepoList::setRepos);
    // Shows the list the service already holds, without waiting for the next refresh.
    setRepos(service->serverRepos());
}

void WizardRepoList::setRepos(const std::vector<ServerRepo> &repos)
{
    const ServerRepo *selected = selectedRepo();
    // The id is copied because selected points into mRepos, which is replaced next.
    const QString keep = selected ? selected->id : QString();
    mRepos = repos;
    // Case is ignored, so "alpha" comes before "Beta". std::sort is not stable, so names that
    // differ only in case may come in either order.
    std::sort(mRepos.begin(), mRepos.end(), [](const ServerRepo &a, const ServerRepo &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    // Resetting the model drops the selection without a selectionChanged signal. When the kept
    // library is gone, activeRepoChanged is the only signal listeners get.
    mModel->clear();
    for (size_t i = 0; i < mRepos.size(); i++) {
        const ServerRepo &repo = mRepos[i];
        auto *item = new QStandardItem(repo.getIcon(), repo.name);
        item->setData(int(i), kIndexRole);
        item->setToolTip(timestampToText(repo.mtime));
        mModel->appendRow(item);
    }
    if (!keep.isEmpty())
        selectRepo(keep);
    emit activeRepoChanged();
}

const ServerRepo *WizardRepoList::repoAt(int row) const
{
    // The model gives null for a row it does not have.
    const QStandardItem *item = mModel->item(row);
    if (!item)
        return nullptr;
    const int index = item->data(kIndexRole).toInt();
    return index >= 0 && size_t(index) < mRepos.size() ? &mRepos[size_t(index)] : nullptr;
}

const ServerRepo *WizardRepoList::selectedRepo() const
{
    const QModelIndexList rows = mView->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : repoAt(rows.first().row());
}

void WizardRepoList::selectRepo(const QString &repoId)
{
    for (int row = 0; row < mModel->rowCount(); row++) {
        const ServerRepo *repo = repoAt(row);
        if (repo && repo->id == repoId) {
            // In single-selection mode this also selects the row, so currentRepoChanged follows
            // when the selection changes. An id that is not listed leaves the selection alone.
            mView->setCurrentIndex(mModel->index(row, 0));
            return;
        }
    }
}

void WizardRepoList::clearSelection()
{
    // The current index may remain, but selectedRepo reads the selection and returns null.
    mView->clearSelection();
}
