/*
 * Holds the entries of a folder or of the library list and presents them to Qt's views as one row
 * per entry or as a grid of tiles. A listing enters through setDirents and is sorted, a long one
 * on a pool thread, after which a long one appears slice by slice. mShown counts the entries
 * visible so far; edits of single entries complete the fill first, so positions stay valid.
 * Generation counters expose sort results that arrive too late. A one-second timer compares
 * download progress and cache status and announces the cells that changed. The proxy passes
 * sorting on to the model.
 */
#include "client/ui/file-browser/file-table-model.h"

#include <QDataStream>
#include <QFutureWatcher>
#include <QIcon>
#include <QMimeData>
#include <QPixmapCache>
#include <QSet>
#include <QTableView>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <utility>

#include "client/filebrowser/auto-update-manager.h"
#include "client/filebrowser/file-download-task.h"
#include "client/filebrowser/thumbnail-service.h"
#include "client/filebrowser/transfer-manager.h"
#include "client/ui/file-browser/dirent-order.h"
#include "client/ui/file-browser/file-table-host.h"
#include "client/ui/file-browser/table-header.h"
#include "client/utils/file-types.h"
#include "client/utils/paths.h"
#include "client/utils/text-metrics.h"

namespace {

// The name is that of Qt's own item format, but mimeData writes plain strings under it, not Qt's
// records of row, column and roles. Code that decodes the standard layout cannot read them.
const char kItemListFormat[] = "application/x-qabstractitemmodeldatalist";

// Icons are read from the resources once per size, not on every paint.
QPixmap iconPixmap(const QString &path, int size)
{
    // The size is part of the key because the same icon is wanted at 40 in the list and at 128 or
    // 192 in the tiles.
    const QString key = QStringLiteral("fb-icon:%1:%2").arg(path).arg(size);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QIcon(path).pixmap(size, size);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QString shareType(const ServerRepo &repo)
{
    if (repo.isPersonalRepo() && !repo.isSubfolder() && !repo.isVirtual)
        return QStringLiteral("share-own");
    if (repo.isSharedRepo())
        return QStringLiteral("share-me");
    if (repo.isGroupRepo() && repo.groupId != 0)
        return QStringLiteral("share-group");
    return QString();
}

// Carries a sort's result from the pool thread to the GUI thread. generation and isNewListing are
// filled in by startBackgroundSort alone; the callers that sort on the spot do not read them.
struct SortedListing {
    quint64 generation = 0;
    bool isNewListing = false;
    QList<DrovDirent> dirents;
    // newPosition[i]: the row the entry at row i before the sort goes to.
    QList<int> newPosition;
};

// Frees a large list on a pool thread: a hundred thousand entries take
// long enough to free that the window would stall.
void releaseLater(QList<DrovDirent> &&dirents)
{
    // Nothing has been moved out yet, so a short list is simply freed by the caller when its
    // temporary ends.
    if (dirents.size() < FileTableModel::kBackgroundSortRows)
        return;
    // The list is moved into the lambda, so the GUI thread keeps no reference of its own. If the
    // data is still shared elsewhere, clear() just drops one reference.
    QThreadPool::globalInstance()->start([old = std::move(dirents)]() mutable { old.clear(); });
}

// The entries in that order, and where each one went.
SortedListing sortListing(const QList<DrovDirent> &dirents, int column, Qt::SortOrder order)
{
    SortedListing sorted;
    const QList<int> rows = sortedDirentOrder(dirents, column, order);
    sorted.dirents.reserve(dirents.size());
    sorted.newPosition.resize(rows.size());
    // rows says which old row comes next, newPosition is its inverse. Entries b, c, a sorted by
    // name give rows 2, 0, 1 and newPosition 1, 2, 0: b moves to row 1, c to 2 and a to 0.
    for (int i = 0; i < rows.size(); ++i) {
        sorted.dirents.append(dirents.at(rows[i]));
        sorted.newPosition[rows[i]] = i;
    }
    return sorted;
}

} // namespace

// Decides which files get a thumbnail, by the text after the last dot: photo.JPG counts,
// photo.jpg.zip does not, and neither does a name without a dot.
bool FileTableModel::isImageName(const QString &name)
{
    static const QSet<QString> suffixes{"gif", "png", "jpg", "jpeg", "ico"};
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && suffixes.contains(name.mid(dot + 1).toLower());
}

FileTableModel::FileTableModel(FileTableHost *host, QObject *parent) : QAbstractTableModel(parent), mHost(host)
{
    mRefreshTimer.setInterval(1000);
    connect(&mRefreshTimer, &QTimer::timeout, this, &FileTableModel::updateDownloadInfo);
    connect(&mRefreshTimer, &QTimer::timeout, this, &FileTableModel::updateFileCacheStatus);
    connect(ThumbnailService::instance(), &ThumbnailService::thumbnailUpdated, this, &FileTableModel::updateThumbnail);
    mRefreshTimer.start();
    // With an interval of zero the timer fires once per turn of the event loop, so input is still
    // handled during a fill. resetWith starts it when needed.
    mFillTimer.setInterval(0);
    connect(&mFillTimer, &QTimer::timeout, this, &FileTableModel::fillSlice);
}

FileTableModel::~FileTableModel() = default;

QString FileTableModel::repoId() const
{
    return mHost ? mHost->tableRepo().id : QString();
}

QString FileTableModel::entryPath(const DrovDirent &dirent) const
{
    return pathJoin(mHost ? mHost->tablePath() : QStringLiteral("/"), dirent.name);
}

// ---- geometry -----------------------------------------------------------------

int FileTableModel::tileColumns(int viewWidth) const
{
    // 40 pixels of the width are set aside. A view 800 wide holds 760 / 140 = 5 medium tiles or
    // 760 / 210 = 3 large ones; qMax keeps a view narrower than 40 from giving a negative count.
    const int cell = tileCellSize(mMode);
    return cell > 0 ? qMax(0, viewWidth - 40) / cell : 0;
}

int FileTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return mMode == LIST_MODE ? FILE_MAX_COLUMN : mTileColumns;
}

// Counts mShown, not all entries, so the views do not learn of entries that are still waiting.
// Tiles round up: 10 shown in 4 columns make (10 + 3) / 4 = 3 rows. No columns means no rows,
// which also avoids a division by zero.
int FileTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (mMode == LIST_MODE)
        return int(mShown);
    const int columns = columnCount();
    return columns > 0 ? int((mShown + columns - 1) / columns) : 0;
}

// Tiles are numbered along the rows: with 4 columns, row 2, column 1 is position 9. The blank
// cells of the last row give positions past the end, for which direntAt returns null.
int FileTableModel::toDirentIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    return mMode == LIST_MODE ? index.row() : columnCount() * index.row() + index.column();
}

// The inverse of toDirentIndex: position 9 in 4 columns is row 2, column 1. An entry not shown yet
// gives an invalid index, so callers may walk all of mDirents.
QModelIndex FileTableModel::indexOfPosition(int position) const
{
    if (position < 0 || position >= mShown)
        return QModelIndex();
    if (mMode == LIST_MODE)
        return index(position, 0);
    const int columns = columnCount();
    return columns > 0 ? index(position / columns, position % columns) : QModelIndex();
}

const DrovDirent *FileTableModel::direntAt(int position) const
{
    return position >= 0 && position < mShown ? &mDirents.at(position) : nullptr;
}

const DrovDirent *FileTableModel::direntByName(const QString &name) const
{
    for (const DrovDirent &dirent : mDirents)
        if (dirent.name == name)
            return &dirent;
    return nullptr;
}

void FileTableModel::onResize(const QSize &size)
{
    mNameColumnWidth = size.width() - 390;
    if (mMode == LIST_MODE)
        return; // the view repaints the resized columns itself
    // Tiles fill the view's own width (the event gives the viewport's).
    const int columns = tileColumns(mView ? mView->width() : size.width());
    // A reset costs the views their selection and current entry, so it is kept for widths that
    // change the number of columns.
    if (columns == mTileColumns)
        return;
    beginResetModel();
    mTileColumns = columns;
    endResetModel();
}

void FileTableModel::setMode(FileTableMode mode)
{
    beginResetModel();
    mMode = mode;
    // tileColumns reads mMode, so the mode has to be set before this line.
    mTileColumns = tileColumns(mView ? mView->width() : 0);
    endResetModel();
}

// ---- data ---------------------------------------------------------------------

QVariant FileTableModel::decoration(const DrovDirent &dirent, int column) const
{
    const double ratio = globalDevicePixelRatio();
    if (mMode == LIST_MODE) {
        if (column == FILE_COLUMN_MENU) {
            // The decoration of the menu column is a string such as share-own, not a picture, so
            // whatever paints that column must expect text.
            const QString type = dirent.isRepo() ? shareType(dirent.repo) : QString();
            return type.isEmpty() ? QVariant() : QVariant(type);
        }
        if (column != FILE_COLUMN_NAME)
            return QVariant();
        if (dirent.isRepo())
            return iconPixmap(dirent.repo.iconPath(), 40);
        if (dirent.isDir())
            return iconPixmap(folderIconPath(), 40);
        // The size is in device pixels: at a ratio of 1.5 a 40 pixel thumbnail is asked for at 60.
        // When the service announces a picture later, updateThumbnail has the cell painted again.
        if (FileTableModel::isImageName(dirent.name))
            return ThumbnailService::instance()->getThumbnail(
                repoId(), entryPath(dirent), dirent.id, iconPixmap(QStringLiteral(":/images/files_v2/file_image.png"), 36),
                int(40 * ratio));
        return iconPixmap(fileIconPath(dirent.name), 40);
    }
    const int size = tileIconSize(mMode);
    if (dirent.isRepo())
        return iconPixmap(dirent.repo.iconPath(), size);
    if (dirent.isDir())
        return iconPixmap(folderIconPath(), size);
    if (FileTableModel::isImageName(dirent.name)) {
        const int fallback = mMode == MEDIUM_ICON_MODE ? 116 : 180;
        return ThumbnailService::instance()->getThumbnail(
            repoId(), entryPath(dirent), dirent.id,
            iconPixmap(QStringLiteral(":/images/files_v2/file_image.png"), fallback), int(size * ratio));
    }
    return iconPixmap(fileIconPath(dirent.name), size);
}

QVariant FileTableModel::data(const QModelIndex &index, int role) const
{
    // This one lookup covers invalid indexes, the blank cells of a tile row and entries that are
    // not shown yet.
    const DrovDirent *dirent = direntAt(toDirentIndex(index));
    if (!dirent)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DecorationRole:
        return decoration(*dirent, column);
    case Qt::SizeHintRole:
        if (mMode != LIST_MODE)
            return QSize(tileIconSize(mMode), tileIconSize(mMode));
        return QSize(column == FILE_COLUMN_NAME ? mNameColumnWidth : 120, 72);
    case FileLockStateRole:
        return dirent->locked_by_me ? 1 : dirent->is_locked ? 2 : 0;
    case FileLockOwnerRole:
        return dirent->lock_owner;
    case FileStarredRole:
        return dirent->starred;
    case Qt::ToolTipRole:
        if (dirent->lock_owner.isEmpty())
            return QVariant();
        return tr("locked by %1").arg(dirent->getLockOwnerDisplayString());
    case FileCacheStatusRole: {
        // An entry without a known status gives an invalid value, so callers can tell it from 0,
        // which means in sync.
        const auto it = mCacheStatus.constFind(dirent->name);
        return it == mCacheStatus.constEnd() ? QVariant() : QVariant(*it);
    }
    case Qt::DisplayRole:
        if (mMode != LIST_MODE)
            return dirent->name;
        switch (column) {
        case FILE_COLUMN_NAME:
            return dirent->name;
        case FILE_COLUMN_MTIME:
            return direntMtime(*dirent);
        case FILE_COLUMN_SIZE:
            if (dirent->isDir())
                return QString();
            return dirent->isRepo() ? QVariant(dirent->repo.size) : QVariant(dirent->size);
        case FILE_COLUMN_MODIFIER:
            return dirent->isDir() ? QString() : dirent->modifier_name;
        case FILE_COLUMN_PROGRESS:
            return progressText(*dirent);
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    TableHeaderLook look;
    look.mode = mMode;
    look.titles = {tr("Name"), tr("Last Modified"), tr("Size"), tr("Modifier")};
    look.foreground = TextColor;
    look.empty = mDirents.isEmpty();
    look.nameColumnWidth = mNameColumnWidth;
    return tableHeaderData(section, orientation, role, look);
}

QString FileTableModel::progressText(const DrovDirent &dirent) const
{
    return mProgress.value(dirent.name);
}

// ---- changes ------------------------------------------------------------------

void FileTableModel::resetWith(QList<DrovDirent> dirents, qsizetype shown)
{
    // Swaps in a whole new list, of which the first shown entries are visible at once and the
    // timer brings the rest. Progress and cache status are kept by name, so those of the previous
    // folder must go too.
    mFillTimer.stop();
    beginResetModel();
    releaseLater(std::exchange(mDirents, std::move(dirents)));
    mShown = qMin(shown, mDirents.size());
    mProgress.clear();
    mCacheStatus.clear();
    endResetModel();
    if (fillPending())
        mFillTimer.start();
}

// One slice per turn of the event loop: the views lay out and paint
// between slices.
void FileTableModel::fillSlice()
{
    const qsizetype count = qMin<qsizetype>(kFillSliceRows, mDirents.size() - mShown);
    if (count <= 0) {
        mFillTimer.stop();
        return;
    }
    // Tiles fill rows of cells: a partly filled last row gets more tiles.
    const int rowsBefore = rowCount();
    // Finds the last row if it still has blank cells. With 4 columns, 10 tiles shown and 6 to
    // come, row 2 is partly filled and the rows go from 3 to 4: row 3 is inserted, and row 2 is
    // announced as changed.
    const int partialRow = mMode != LIST_MODE && columnCount() > 0 && mShown % columnCount() ? rowsBefore - 1 : -1;
    const int rowsAfter = mMode == LIST_MODE ? int(mShown + count)
                          : columnCount() > 0 ? int((mShown + count + columnCount() - 1) / columnCount())
                                              : 0;
    // The range has to be announced before mShown grows, since rowCount depends on it; that is why
    // rowsAfter is worked out by hand. A slice that fits into the partly filled row inserts
    // nothing.
    if (rowsAfter > rowsBefore)
        beginInsertRows(QModelIndex(), rowsBefore, rowsAfter - 1);
    mShown += count;
    if (rowsAfter > rowsBefore)
        endInsertRows();
    if (partialRow >= 0)
        emit dataChanged(index(partialRow, 0), index(partialRow, columnCount() - 1));
    emit sliceFilled(int(count));
    // A change of the entries meanwhile may have shown the rest already.
    if (fillPending() || !mFillTimer.isActive())
        return;
    mFillTimer.stop();
    afterNewListing();
    emit sortFinished();
}

void FileTableModel::finishFill()
{
    // Shows all remaining entries at once. Edits call this first, so that mShown equals the size
    // of mDirents and each position they touch is visible to the views. Once the fill is complete
    // it does nothing.
    if (!fillPending())
        return;
    mFillTimer.stop();
    beginResetModel();
    mShown = mDirents.size();
    endResetModel();
    afterNewListing();
    emit sortFinished();
}

void FileTableModel::afterNewListing()
{
    // Looks both states up right away instead of waiting for the next tick; the restarted timer
    // then counts a full second from here.
    updateFileCacheStatus();
    updateDownloadInfo();
    mRefreshTimer.start();
}

void FileTableModel::setDirents(const QList<DrovDirent> &dirents)
{
    // Raising both counters makes any sort still running stale, whichever kind it is. Deleting the
    // watcher also cuts its finished handler, but does not stop the worker, whose result is then
    // dropped unread.
    ++mGeneration;
    ++mListingGeneration;
    delete mSortWatcher;
    mSortWatcher = nullptr;
    // A short listing is complete when this returns, so sortFinished is not emitted for it; the
    // long way emits it after the last slice.
    if (dirents.size() < kBackgroundSortRows) {
        QList<DrovDirent> sorted = sortListing(dirents, mSortColumn, mSortOrder).dirents;
        const qsizetype count = sorted.size();
        resetWith(std::move(sorted), count);
        afterNewListing();
        return;
    }
    // Nothing of the previous folder stays on screen while the new one is
    // being sorted.
    resetWith({}, 0);
    startBackgroundSort(dirents, true);
}

void FileTableModel::sortEntries(int column, Qt::SortOrder order)
{
    // The wanted order is stored before the early return, because the finished handler compares it
    // with the order it sorted by.
    mSortColumn = column;
    mSortOrder = order;
    if (mSortWatcher)
        return; // the running sort sorts again when it lands
    finishFill();
    if (mDirents.size() < kBackgroundSortRows) {
        SortedListing sorted = sortListing(mDirents, column, order);
        applyOrder(std::move(sorted.dirents), sorted.newPosition);
        return;
    }
    startBackgroundSort(mDirents, false);
}

void FileTableModel::startBackgroundSort(const QList<DrovDirent> &dirents, bool isNewListing)
{
    delete mSortWatcher;
    auto *watcher = new QFutureWatcher<SortedListing>(this);
    mSortWatcher = watcher;
    // A listing is dropped only by a newer listing; a new order also by
    // any change of the entries.
    const quint64 generation = isNewListing ? ++mListingGeneration : mGeneration;
    const int column = mSortColumn;
    const Qt::SortOrder order = mSortOrder;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, column, order] {
        SortedListing sorted = watcher->result();
        watcher->deleteLater();
        if (mSortWatcher == watcher)
            mSortWatcher = nullptr;
        // If an order was started at mGeneration 7 and a rename has raised it to 8, the result
        // still carries 7 and is dropped.
        if (sorted.generation != (sorted.isNewListing ? mListingGeneration : mGeneration))
            return; // superseded meanwhile
        if (sorted.isNewListing) {
            if (column != mSortColumn || order != mSortOrder)
                startBackgroundSort(sorted.dirents, true); // the user chose another order meanwhile
            else
                resetWith(std::move(sorted.dirents), 0); // sortFinished once filled
            return;
        }
        applyOrder(std::move(sorted.dirents), sorted.newPosition);
        if (column != mSortColumn || order != mSortOrder)
            sortEntries(mSortColumn, mSortOrder);
        else
            emit sortFinished();
    });
    // QPromise can be moved but not copied; the shared pointer gives the worker's lambda something
    // it can copy.
    auto promise = std::make_shared<QPromise<SortedListing>>();
    // Set after the connect above, so that the finished signal cannot be missed.
    watcher->setFuture(promise->future());
    // The worker uses its captured values and no member of the model. Its list shares data with
    // the original until one is written to, so the GUI thread may go on editing mDirents.
    QThreadPool::globalInstance()->start([promise, dirents, generation, column, order, isNewListing] {
        promise->start();
        SortedListing sorted = sortListing(dirents, column, order);
        sorted.generation = generation;
        sorted.isNewListing = isNewListing;
        promise->addResult(std::move(sorted));
        promise->finish();
    });
}

// The GUI thread only swaps the sorted entries in and moves the persistent
// indexes (the selection) along: the copying is done by the sort.
void FileTableModel::applyOrder(QList<DrovDirent> sorted, const QList<int> &newPosition)
{
    if (sorted.size() != mDirents.size() || newPosition.size() != mDirents.size())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    releaseLater(std::exchange(mDirents, std::move(sorted)));
    mShown = mDirents.size();
    // Each saved index is turned into its old position, sent through newPosition and turned back.
    // With newPosition 1, 2, 0 a selected row 2 becomes row 0. In tiles of 4 columns, row 2,
    // column 1 is position 9; if that entry moves to position 2, its index becomes row 0, column
    // 2.
    for (const QModelIndex &index : before) {
        const int old = mMode == LIST_MODE ? index.row() : columnCount() * index.row() + index.column();
        const int moved = old >= 0 && old < newPosition.size() ? newPosition[old] : -1;
        const QModelIndex target = indexOfPosition(moved);
        // indexOfPosition returns column 0 in the list, so the index's own column is put back.
        after.append(mMode == LIST_MODE && target.isValid() ? this->index(target.row(), index.column()) : target);
    }
    changePersistentIndexList(before, after);
    ++mGeneration;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileTableModel::insertDirent(int row, const DrovDirent &dirent)
{
    finishFill();
    if (row < 0 || row > mDirents.size())
        return;
    ++mGeneration;
    // Among tiles an insertion shifts each later entry by one cell, which Qt's row signals cannot
    // express, hence the reset.
    if (mMode != LIST_MODE) {
        beginResetModel();
        mDirents.insert(row, dirent);
        mShown++;
        endResetModel();
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    mDirents.insert(row, dirent);
    mShown++;
    endInsertRows();
}

void FileTableModel::replaceDirent(const QString &name, const DrovDirent &dirent)
{
    finishFill();
    for (int i = 0; i < mDirents.size(); ++i) {
        if (mDirents.at(i).name != name)
            continue;
        // The first entry of that name is replaced where it stands; the list is not sorted again,
        // even if the sort key changed.
        mDirents[i] = dirent;
        ++mGeneration;
        const QModelIndex cell = indexOfPosition(i);
        if (mMode == LIST_MODE)
            emit dataChanged(index(i, 0), index(i, FILE_MAX_COLUMN - 1), {});
        else if (cell.isValid())
            emit dataChanged(cell, cell, {});
        return;
    }
}

void FileTableModel::removeDirent(const QString &name)
{
    finishFill();
    for (int i = 0; i < mDirents.size(); ++i) {
        if (mDirents.at(i).name != name)
            continue;
        ++mGeneration;
        if (mMode != LIST_MODE) {
            beginResetModel();
            mDirents.removeAt(i);
            mShown--;
            endResetModel();
            return;
        }
        beginRemoveRows(QModelIndex(), i, i);
        mDirents.removeAt(i);
        mShown--;
        endRemoveRows();
        return;
    }
}

void FileTableModel::renameDirent(const QString &name, const QString &newName)
{
    finishFill();
    for (int i = 0; i < mDirents.size(); ++i) {
        if (mDirents.at(i).name != name)
            continue;
        mDirents[i].name = newName;
        ++mGeneration;
        notifyPosition(i);
        if (mMode == LIST_MODE)
            emit dataChanged(index(i, 0), index(i, FILE_MAX_COLUMN - 1), {});
        return;
    }
}

void FileTableModel::notifyPosition(int position, int column)
{
    // Positions beyond mShown give an invalid cell and are skipped. The column matters in the list
    // alone, since a tile has one cell per entry.
    QModelIndex cell = indexOfPosition(position);
    if (!cell.isValid())
        return;
    if (mMode == LIST_MODE)
        cell = index(position, column);
    emit dataChanged(cell, cell);
}

// ---- periodic state -----------------------------------------------------------

void FileTableModel::updateDownloadInfo()
{
    QHash<QString, QString> progress;
    if (mHost && !mHost->tableListsLibraries()) {
        const QList<FileDownloadTask *> tasks =
            TransferManager::instance()->getDownloadTasks(repoId(), mHost->tablePath());
        for (const FileDownloadTask *task : tasks)
            progress.insert(getBaseName(task->path()), task->progress().toString());
    }
    if (progress == mProgress)
        return;
    // Only the rows whose progress changed are repainted: a folder of many
    // entries is not walked every second.
    QSet<QString> changed;
    // The first pass finds new and changed downloads, the second those that have ended and whose
    // text must disappear. From {a: 40%} to {b: 10%} the passes collect b and then a.
    for (auto it = progress.cbegin(); it != progress.cend(); ++it)
        if (mProgress.value(it.key()) != it.value())
            changed.insert(it.key());
    for (auto it = mProgress.cbegin(); it != mProgress.cend(); ++it)
        if (!progress.contains(it.key()))
            changed.insert(it.key());
    mProgress = std::move(progress);
    for (int i = 0; i < mDirents.size() && !changed.isEmpty(); ++i)
        if (changed.remove(mDirents.at(i).name))
            notifyPosition(i, FILE_COLUMN_SIZE);
}

void FileTableModel::updateFileCacheStatus()
{
    if (mDirents.isEmpty() || !mHost || mHost->tableListsLibraries())
        return;
    const QHash<QString, int> status = AutoUpdateManager::instance()->getFileCacheStatus(
        mHost->tableAccount().getSignature(), repoId(), mHost->tablePath(), mDirents);
    if (status == mCacheStatus)
        return;
    for (int i = 0; i < mDirents.size(); ++i) {
        const QString &name = mDirents.at(i).name;
        // -1 stands for no status, so an entry that goes from unknown to 0 counts as changed too.
        if (status.value(name, -1) != mCacheStatus.value(name, -1))
            notifyPosition(i);
    }
    mCacheStatus = status;
}

// Entries are matched by the last part of the path alone. A picture of the same name from another
// folder merely causes one extra repaint.
void FileTableModel::updateThumbnail(const QPixmap &, const QString &filePath)
{
    const QString name = getBaseName(filePath);
    for (int i = 0; i < mDirents.size(); ++i) {
        if (mDirents.at(i).name == name) {
            notifyPosition(i);
            return;
        }
    }
}

// ---- drag and drop ------------------------------------------------------------

Qt::ItemFlags FileTableModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // An invalid index stands for the blank space of the view; the flag lets a drag move over it,
    // though dropMimeData takes no drop there.
    if (!index.isValid())
        return base | Qt::ItemIsDropEnabled;
    return base | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

Qt::DropActions FileTableModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QStringList FileTableModel::mimeTypes() const
{
    return {QString::fromLatin1(kItemListFormat)};
}

QMimeData *FileTableModel::mimeData(const QModelIndexList &indexes) const
{
    auto *mime = new QMimeData;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (const QModelIndex &index : indexes)
        if (index.isValid())
            stream << data(index, Qt::DisplayRole).toString();
    mime->setData(QString::fromLatin1(kItemListFormat), bytes);
    return mime;
}

// The payload is not read back: the receiver of itemsDropped learns just the name of the folder
// dropped on. A drop on blank space or on something that is not a folder returns false.
bool FileTableModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                  const QModelIndex &parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !data->hasFormat(QString::fromLatin1(kItemListFormat)))
        return false;
    int target = -1;
    if (parent.isValid())
        target = toDirentIndex(parent);
    else if (row >= 0 && row < rowCount())
        target = row;
    const DrovDirent *dirent = direntAt(target);
    if (!dirent || !dirent->isDir())
        return false;
    emit itemsDropped(dirent->name);
    return true;
}

// ---- the proxy ----------------------------------------------------------------

FileTableSortFilterProxyModel::FileTableSortFilterProxyModel(FileTableModel *parent)
    : QSortFilterProxyModel(parent), mModel(parent)
{
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setDynamicSortFilter(false);
}

// The base class is not called: the model puts its own entries in order and the proxy follows it.
// Columns after the modifier cannot be sorted by and are ignored.
void FileTableSortFilterProxyModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column > FILE_COLUMN_MODIFIER)
        return;
    mModel->sortEntries(column, order);
}

bool FileTableSortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const DrovDirent *a = mModel->direntAt(mModel->toDirentIndex(left));
    const DrovDirent *b = mModel->direntAt(mModel->toDirentIndex(right));
    const bool aDir = a && a->isDir();
    const bool bDir = b && b->isDir();
    const Qt::SortOrder order = mModel->sortOrder();
    // Folders come first in both directions. For a descending sort Qt asks with the two sides
    // swapped, so the answer has to be swapped as well: bDir then means that the entry Qt wants to
    // place first is the folder.
    if (aDir != bDir)
        return order == Qt::AscendingOrder ? aDir : bDir;
    if (!a || !b || (mModel->mode() == LIST_MODE && (left.column() != 0 || right.column() != 0)))
        return QSortFilterProxyModel::lessThan(left, right);
    return direntBefore(*a, *b, FILE_COLUMN_NAME, Qt::AscendingOrder);
}

// The numbers are those of FileCacheStatusRole: 2, for example, gives
// :/images/sync/exclamation.png.
QIcon getCacheStatusIcon(int status)
{
    QString name;
    switch (status) {
    case 0:
        name = QStringLiteral("status-done");
        break;
    case 1:
        name = QStringLiteral("status-syncing");
        break;
    case 2:
        name = QStringLiteral("exclamation");
        break;
    default:
        break;
    }
    return QIcon(QStringLiteral(":/images/sync/") + name + QStringLiteral(".png"));
}
