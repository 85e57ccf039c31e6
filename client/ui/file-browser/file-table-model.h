#pragma once
// The entries of the folder a browser window shows, as a list of six
// columns or a grid of tiles. Besides the entries it keeps, refreshed once a
// second, the download progress of this folder's files and the state of
// their cached copies. The model keeps its entries in the order the view
// asked for: a large folder is sorted on a pool thread, and then reaches
// the views in slices of rows, one per turn of the event loop, so the
// window never waits for it.
#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>

#include "client/api/dirent.h"
#include "client/ui/file-browser/file-table-mode.h"

class FileTableHost;

class FileTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // From this many entries on, sorting runs on a pool thread.
    static constexpr int kBackgroundSortRows = 4000;
    // A sorted large listing is shown this many rows at a time.
    static constexpr int kFillSliceRows = 2000;
    // Whether the server makes thumbnails for a file of this name.
    static bool isImageName(const QString &name);

    explicit FileTableModel(FileTableHost *host, QObject *parent = nullptr);
    ~FileTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // A new listing. A large one is shown once it is sorted (the table is
    // empty until then; sortPending() tells), slice by slice (fillPending();
    // sortFinished once every row is in).
    void setDirents(const QList<DrovDirent> &dirents);
    // Every entry of the listing, also those not yet shown.
    const QList<DrovDirent> &dirents() const { return mDirents; }
    bool sortPending() const { return mSortWatcher != nullptr; }
    bool fillPending() const { return mShown < mDirents.size(); }
    const DrovDirent *direntAt(int position) const;
    // The first entry with that exact name, or null.
    const DrovDirent *direntByName(const QString &name) const;
    void insertDirent(int row, const DrovDirent &dirent);
    void replaceDirent(const QString &name, const DrovDirent &dirent);
    void removeDirent(const QString &name);
    void renameDirent(const QString &name, const QString &newName);

    // Keeps the entries in this order from now on.
    void sortEntries(int column, Qt::SortOrder order);
    int sortColumn() const { return mSortColumn; }
    Qt::SortOrder sortOrder() const { return mSortOrder; }

    // The view was resized: the name column follows the width; the grid's
    // column count too, which is the only change that resets the model.
    void onResize(const QSize &size);
    void setMode(FileTableMode mode);
    FileTableMode mode() const { return mMode; }
    void setTableView(QTableView *view) { mView = view; }
    int nameColumnWidth() const { return mNameColumnWidth; }

    // The list position of an index (row, or the cell of a tile).
    int toDirentIndex(const QModelIndex &index) const;
    // The index that shows the entry at that list position.
    QModelIndex indexOfPosition(int position) const;
    QString progressText(const DrovDirent &dirent) const;

    // The refresh period of progress and cache states (1000 ms).
    void setRefreshIntervalForTests(int msec) { mRefreshTimer.setInterval(msec); }

signals:
    void itemsDropped(const QString &targetDirName);
    // A large listing or sort has been applied.
    void sortFinished();
    // A slice of a large listing has reached the views.
    void sliceFilled(int rows);

public slots:
    void updateDownloadInfo();
    void updateFileCacheStatus();
    void updateThumbnail(const QPixmap &thumbnail, const QString &filePath);

private:
    int tileColumns(int viewWidth) const;
    QString entryPath(const DrovDirent &dirent) const;
    QString repoId() const;
    QVariant decoration(const DrovDirent &dirent, int column) const;
    void notifyPosition(int position, int column = 0);
    // shown: how many of the entries the views get at once.
    void resetWith(QList<DrovDirent> dirents, qsizetype shown);
    void fillSlice();
    // Shows the rest of the listing now: a change of the entries works on
    // all of them.
    void finishFill();
    void applyOrder(QList<DrovDirent> sorted, const QList<int> &newPosition);
    void startBackgroundSort(const QList<DrovDirent> &dirents, bool isNewListing);
    void afterNewListing();

    FileTableHost *mHost;
    QList<DrovDirent> mDirents;
    QHash<QString, QString> mProgress;
    QHash<QString, int> mCacheStatus;
    int mNameColumnWidth = 200;
    FileTableMode mMode = LIST_MODE;
    int mTileColumns = 0;
    QTimer mRefreshTimer;
    QTimer mFillTimer;
    // The entries the views know: the first mShown of mDirents.
    qsizetype mShown = 0;
    QPointer<QTableView> mView;
    // By name until the view sorts the model in the order the user keeps.
    int mSortColumn = 0;
    Qt::SortOrder mSortOrder = Qt::AscendingOrder;
    // Bumped by every change of the entries: a background sort whose
    // generation is gone is dropped.
    quint64 mGeneration = 0;
    quint64 mListingGeneration = 0;
    QObject *mSortWatcher = nullptr;
};

// Folders first, names in natural order; the order itself is the model's
// (FileTableModel::sortEntries), so sorting a large folder never blocks.

class FileTableSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit FileTableSortFilterProxyModel(FileTableModel *parent);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    FileTableModel *mModel;
};

// The emblem of a cached copy's state (0 in sync, 1 uploading, 2 needs
// attention).
QIcon getCacheStatusIcon(int status);
