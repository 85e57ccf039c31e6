/*
 * Keeps the list of sync errors and refreshes it on a timer without disturbing rows that stayed
 * the same. updateErrors() hands a copy of the fetch function to the query, and showErrors() takes
 * the result, announces a new first error and then either resets the table or replaces single
 * rows. layoutRows() sets the name column's width and the expandable flags that data() hands out,
 * so both are meaningful only after it has run. The setters for view state emit no signal; the
 * caller updates the view.
 */
#include "client/ui/repos/sync-errors-model.h"

#include <QDir>
#include <QFontMetrics>
#include <QSize>
#include <QTimer>

#include "client/daemon-link/rpc-client.h"
#include "client/services/daemon-query.h"
#include "client/ui/repos/sync-error-store.h"
#include "client/utils/display-texts.h"
#include "client/utils/sync-error-texts.h"

namespace {

// Entry 0 is a placeholder: data() uses mNameColumnWidth for that column, as it varies with the
// window.
const int kColumnWidths[] = {0, 128, 160, 20};

// Leaves out the view flags on purpose of the poll: a freshly read error does not carry what the
// user unfolded, so comparing them would replace an unchanged row and fold it.
bool sameError(const SyncError &a, const SyncError &b)
{
    return a.id == b.id && a.repoId == b.repoId && a.repoName == b.repoName && a.path == b.path
           && a.errorId == b.errorId && a.timestamp == b.timestamp;
}

// The rectangle's height of 0 is no limit; the bounding rectangle grows downwards by as many
// wrapped lines as the text needs.
int textHeight(const QFontMetrics &metrics, int width, const QString &text)
{
    return metrics.boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, text).height();
}

} // namespace

QStringList metadataErrorHelpTexts()
{
    return {
        QObject::tr("What to do if there are errors in the metadata:"),
        QObject::tr("1. Disconnect synchronization."),
        QObject::tr("2. Rename the local folder, e.g., MyData -> MyData-old"),
        QObject::tr("3. Download the library again into a new folder (set-up wizard, option 2)."),
        QObject::tr("4. Disconnect synchronization again and delete the library."),
        QObject::tr("5. Upload the newly downloaded folder to the cloud and synchronize it (set-up "
                    "wizard, option 1)."),
        QObject::tr("6. Compare the number of files between the old and new local folders and check "
                    "whether the most recently updated files are up to date in the new local "
                    "folder."),
    };
}

SyncErrorsTableModel::Fetch SyncErrorsTableModel::daemonErrors()
{
    return [](QList<SyncError> *errors) {
        return DaemonQuery::withReadingClient(
            [errors](DrovikRpcClient &rpc) { return rpc.getFileSyncErrors(errors, 0, -1); });
    };
}

SyncErrorsTableModel::SyncErrorsTableModel(QObject *parent, Fetch fetch)
    : QAbstractTableModel(parent),
      mFetch(std::move(fetch)),
      mQuery(new DaemonQuery(this)),
      mRefreshTimer(new QTimer(this))
{
    connect(mRefreshTimer, &QTimer::timeout, this, &SyncErrorsTableModel::updateErrors);
    mRefreshTimer->start(kRefreshMsec);
    auto *timeTimer = new QTimer(this);
    connect(timeTimer, &QTimer::timeout, this, &SyncErrorsTableModel::refreshTimeColumn);
    timeTimer->start(kTimeColumnMsec);
    SyncErrorStore::instance()->open();
    // Must be known before the first read, or an error already announced in an earlier run would
    // count as new.
    mLastErrorId = SyncErrorStore::instance()->getLastErrorId();
    updateErrors();
}

int SyncErrorsTableModel::rowCount(const QModelIndex &) const
{
    return mRows.size();
}

int SyncErrorsTableModel::columnCount(const QModelIndex &) const
{
    return 4;
}

QVariant SyncErrorsTableModel::data(const QModelIndex &index, int role) const
{
    // Also covers an index kept from before the list became shorter.
    if (!index.isValid() || index.row() >= mRows.size())
        return QVariant();
    const Row &row = mRows.at(index.row());
    const SyncError &e = row.error;
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return e.repoName;
        if (index.column() == 1)
            return e.readableTimeStamp;
        return QVariant();
    case Qt::ToolTipRole:
        return row.tooltip;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::SizeHintRole:
        return QSize(index.column() == 0 ? mNameColumnWidth : kColumnWidths[index.column()],
                     kRowHeight);
    case SyncErrorPathRole:
        return QDir::toNativeSeparators(e.path);
    case SyncErrorTextRole:
        return e.errorStr;
    case SyncErrorIdRole:
        return e.errorId;
    case SyncErrorExpandedRole:
        return e.isExpanded;
    case SyncErrorExpandableRole:
        return e.isExpandable;
    default:
        return QVariant();
    }
}

SyncError SyncErrorsTableModel::errorAt(int row) const
{
    // A row out of range gives a default error, so callers need no check of their own before
    // reading a field.
    return row >= 0 && row < mRows.size() ? mRows.at(row).error : SyncError();
}

void SyncErrorsTableModel::setExpanded(int row, bool expanded)
{
    if (row >= 0 && row < mRows.size())
        mRows[row].error.isExpanded = expanded;
}

void SyncErrorsTableModel::setToolTip(int row, const QString &text)
{
    if (row >= 0 && row < mRows.size())
        mRows[row].tooltip = text;
}

bool SyncErrorsTableModel::isReading() const
{
    return mQuery->isReading();
}

void SyncErrorsTableModel::updateErrors()
{
    // The function is copied into the job, so the reading thread does not reach into the model.
    mQuery->ask([fetch = mFetch] { return readInto(fetch); },
                [this](const std::optional<QList<SyncError>> &errors) { showErrors(errors); });
}

void SyncErrorsTableModel::showErrors(const std::optional<QList<SyncError>> &read)
{
    // A failed read keeps the rows as they are; an empty list, by contrast, is a valid result and
    // clears them.
    if (!read) {
        qDebug("failed to get sync errors");
        return;
    }
    const QList<SyncError> &errors = *read;
    // An empty list leaves the stored id alone: if 12 was last announced, the list empties and 12
    // then comes back first, nothing is announced.
    if (!errors.isEmpty() && errors.first().id != mLastErrorId) {
        mLastErrorId = errors.first().id;
        SyncErrorStore::instance()->setLastErrorId(mLastErrorId);
        emit sigSyncErrorUpdated();
    }
    // A different count resets the whole table and drops the view state of every row. With equal
    // counts rows are compared by position, and just the differing ones are replaced.
    if (errors.size() != mRows.size()) {
        beginResetModel();
        mRows.clear();
        for (const SyncError &e : errors)
            mRows.append({e, QString()});
        endResetModel();
        return;
    }
    for (int i = 0; i < errors.size(); i++) {
        if (sameError(errors.at(i), mRows.at(i).error))
            continue;
        mRows[i] = {errors.at(i), QString()};
        // The empty role list tells views that all roles may have changed.
        emit dataChanged(index(i, 0), index(i, 3), {});
    }
}

void SyncErrorsTableModel::refreshTimeColumn()
{
    // Without rows the last row would be -1, which makes no valid index.
    if (!mRows.isEmpty())
        emit dataChanged(index(0, 1), index(mRows.size() - 1, 1), {Qt::DisplayRole});
}

QVector<int> SyncErrorsTableModel::layoutRows(int viewportWidth, const QFont &font)
{
    mNameColumnWidth = viewportWidth - kFixedColumnsWidth;
    QVector<int> heights;
    const QFontMetrics metrics(font);
    // Takes 24 px of margin off the column, and stays at 1 or more for viewports of 332 px or
    // less. A viewport of 1108 px gives a column of 800 and a text width of 776.
    const int width = qMax(1, mNameColumnWidth - 24);
    // Measured once before the loop, since it depends on width and font but not on the row.
    int helpHeight = 0;
    for (const QString &text : metadataErrorHelpTexts())
        helpHeight += textHeight(metrics, width, text);
    for (Row &row : mRows) {
        SyncError &e = row.error;
        const int extra = e.errorId == kMetadataSyncErrorId ? helpHeight : 0;
        // With text heights of 20 and 40 and no help text, content is 155. That exceeds 105, so
        // the row can be unfolded, and is then 175 high; folded it stays at 105.
        const int content = textHeight(metrics, width, e.errorStr) + textHeight(metrics, width, e.path)
                            + 95 + extra;
        int height = kRowHeight;
        if (content > kRowHeight) {
            e.isExpandable = true;
        } else {
            e.isExpandable = false;
            // A row that now fits is folded as well, so it does not spring open when the window
            // gets narrow again.
            e.isExpanded = false;
        }
        if (e.isExpanded)
            height = content + 20;
        heights.append(height);
    }
    return heights;
}
