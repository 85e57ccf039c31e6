/*
 * Lists the starred entries and opens them, locally or on the web. A double click passes its entry
 * straight to openItem, while the menu works through two actions: updateActions stores the
 * selected entry in them as data, and openLocalFile and viewFileOnWeb take it from there when
 * triggered. entryAt gives null on an empty spot or with another kind of model, and then clicks,
 * menu and tool tips do nothing.
 */
#include "client/ui/starred/starred-files-view.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QStringList>

#include "client/api/account-manager.h"
#include "client/services/desktop-open.h"
#include "client/services/repo-service.h"
#include "client/services/service-hooks.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/menu/menu-choice.h"
#include "client/ui/starred/starred-file-delegate.h"
#include "client/ui/starred/starred-files-model.h"
#include "client/ui/tabs/card-painter.h"
#include "client/ui/tabs/tab-pages.h"
#include "client/ui/tabs/tab-resources.h"

namespace {

QString encoded(const QString &segment)
{
    // The slash is encoded too, "a/b" giving "a%2Fb", so this suits a single name; whole paths go
    // through encodedPath.
    return QString::fromUtf8(QUrl::toPercentEncoding(segment));
}

// "/a b/c#d" -> "/a%20b/c%23d": the slashes stay, the names are encoded.
QString encodedPath(const QString &path)
{
    // A leading slash yields an empty first part, which join turns back into the slash.
    QStringList parts = path.split(QLatin1Char('/'));
    for (QString &part : parts)
        part = encoded(part);
    return parts.join(QLatin1Char('/'));
}

QAction *menuAction(const QString &text, const char *icon, const QString &tip, QObject *parent)
{
    auto *action = new QAction(QIcon(QLatin1String(icon)), text, parent);
    action->setStatusTip(tip);
    action->setIconVisibleInMenu(true);
    return action;
}

} // namespace

StarredFilesListView::StarredFilesListView(AccountManager *accounts, QWidget *parent)
    : QListView(parent), mAccounts(accounts)
{
    ensureTabResources();
    setItemDelegate(new StarredFileItemDelegate(this));
    setUpCardList(this);
    mOpen = menuAction(tr("&Open"), ":/images/toolbar/file-gray.svg", tr("Open this file"), this);
    connect(mOpen, &QAction::triggered, this, &StarredFilesListView::openLocalFile);
    mViewOnWeb = menuAction(tr("view on &Web"), ":/images/cloud-gray.svg", tr("view this file on website"), this);
    connect(mViewOnWeb, &QAction::triggered, this, &StarredFilesListView::viewFileOnWeb);
    connect(this, &QAbstractItemView::doubleClicked, this, &StarredFilesListView::onItemDoubleClicked);
}

const StarredItem *StarredFilesListView::entryAt(const QModelIndex &index) const
{
    const auto *starred = qobject_cast<const StarredFilesListModel *>(model());
    return starred ? starred->itemAt(index) : nullptr;
}

QString StarredFilesListView::webPath(const StarredItem &item)
{
    const QString repo = encoded(item.repoId);
    // The values go in through a single arg call, which fills the markers in one pass. With
    // chained calls the "%20" of an encoded space would itself be taken for a marker.
    switch (item.type) {
    case StarredItem::REPO:
        return QStringLiteral("library/%1/%2").arg(repo, encoded(item.objName));
    case StarredItem::DIR:
        // No slash stands between %2 and %3 because the path brings its own: "/a b" in library "My
        // Lib" with id r gives "library/r/My%20Lib/a%20b".
        return QStringLiteral("library/%1/%2%3").arg(repo, encoded(item.repoName), encodedPath(item.path));
    default:
        return QStringLiteral("lib/%1/file%2").arg(repo, encodedPath(item.path));
    }
}

void StarredFilesListView::openItem(const StarredItem &item, QWidget *parent)
{
    // Drops the leading slash: "/docs/a.txt" becomes "docs/a.txt", and the root "/" becomes an
    // empty path.
    const QString path = item.path.mid(1);
    if (item.isFile())
        RepoService::instance()->openLocalFile(item.repoId, path, parent);
    else
        RepoService::instance()->openFolder(item.repoId, path);
}

void StarredFilesListView::onItemDoubleClicked(const QModelIndex &index)
{
    if (const StarredItem *item = entryAt(index))
        openItem(*item, this);
}

void StarredFilesListView::openLocalFile()
{
    const QVariant data = mOpen->data();
    // Without a selected entry the data is an invalid QVariant, which does not convert, so nothing
    // opens.
    if (data.canConvert<StarredItem>())
        openItem(data.value<StarredItem>(), this);
}

void StarredFilesListView::viewFileOnWeb()
{
    const QVariant data = mViewOnWeb->data();
    const Account account = mAccounts ? mAccounts->currentAccount() : Account();
    if (!account.isValid() || !data.canConvert<StarredItem>())
        return;
    openPageOrTell(account.getAbsoluteUrl(webPath(data.value<StarredItem>())), window());
}

void StarredFilesListView::updateActions()
{
    // A view has no selection model until a model is set.
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    const StarredItem *item = selected.isEmpty() ? nullptr : entryAt(selected.first());
    for (QAction *action : {mOpen, mViewOnWeb}) {
        // The action holds a copy and not the pointer, since the choice runs after the menu has
        // closed and a refresh in between deletes the model's items.
        action->setData(item ? QVariant::fromValue(*item) : QVariant());
        action->setEnabled(item != nullptr);
    }
}

void StarredFilesListView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!entryAt(indexAt(event->pos())))
        return;
    // The actions take the first selected entry, not the one at the event's position; this relies
    // on the mouse press having selected the row before the menu event arrives.
    updateActions();
    auto *menu = new DrovMenu(this);
    menu->addAction(mOpen);
    menu->addAction(mViewOnWeb);
    // Opening may ask (a download's progress, a library gone, no browser):
    // the action runs after the menu's events.
    triggerMenuChoiceLater(menu, viewport()->mapToGlobal(event->pos()), this);
}

bool StarredFilesListView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip && event->type() != QEvent::WhatsThis)
        return QListView::viewportEvent(event);
    const QModelIndex index = indexUnderCursor(this);
    if (const StarredItem *item = entryAt(index))
        showRowToolTip(this, index, item->name());
    // Reported as handled even where no entry lies under the pointer, so the base class adds no
    // tip of its own.
    return true;
}
