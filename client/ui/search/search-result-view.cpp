/*
 * Shows the hits and offers one action, opening the folder that holds a hit. updateAction copies
 * the record of the first selected row into the action, and openParentDir later works from that
 * copy alone, so updateAction must run before the action is triggered.
 */
#include "client/ui/search/search-result-view.h"

#include <QAction>
#include <QContextMenuEvent>

#include "client/api/requests-search.h"
#include "client/services/repo-service.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/menu/menu-choice.h"
#include "client/ui/search/search-result-model.h"
#include "client/ui/tabs/card-painter.h"
#include "client/ui/tabs/tab-resources.h"
#include "client/utils/paths.h"

SearchResultListView::SearchResultListView(QWidget *parent) : QListView(parent)
{
    ensureTabResources();
    setObjectName(QStringLiteral("searchResult"));
    setUpCardList(this);
    mShowInFolder = new QAction(QIcon(QStringLiteral(":/images/toolbar/file-gray.svg")), tr("&Show in folder"), this);
    mShowInFolder->setStatusTip(tr("Show in folder"));
    mShowInFolder->setIconVisibleInMenu(true);
    connect(mShowInFolder, &QAction::triggered, this, &SearchResultListView::openParentDir);
}

void SearchResultListView::updateAction()
{
    // A view has no selection model until a model is set.
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    const QVariant hit = selected.isEmpty() ? QVariant() : selected.first().data(Qt::UserRole);
    mShowInFolder->setData(hit);
    // The placeholder row carries no record, so the action is disabled on it.
    mShowInFolder->setEnabled(hit.canConvert<FileSearchResult>());
}

void SearchResultListView::contextMenuEvent(QContextMenuEvent *event)
{
    const auto *results = qobject_cast<const SearchResultListModel *>(model());
    // A click on the empty area below the rows opens no menu.
    if (!results || !results->itemAt(indexAt(event->pos())))
        return;
    updateAction();
    auto *menu = new DrovMenu(this);
    menu->addAction(mShowInFolder);
    // The action may tell of a library gone: it runs after the menu's events.
    triggerMenuChoiceLater(menu, viewport()->mapToGlobal(event->pos()), this);
}

void SearchResultListView::openParentDir()
{
    const QVariant data = mShowInFolder->data();
    if (!data.canConvert<FileSearchResult>())
        return;
    const FileSearchResult hit = data.value<FileSearchResult>();
    // The record holds the path of the hit itself, so its parent is what gets opened.
    RepoService::instance()->openFolder(hit.repo_id, getParentPath(hit.fullpath));
}
