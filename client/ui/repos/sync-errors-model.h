#pragma once
// The daemon's file sync errors as a table (library and error, time,
// actions, spacer), re-read every 3 s off the GUI thread. A newest error id that differs from
// the one last reported is stored and announced once (the tray shows it).
// Row view state (expanded, expandable, tool tip) survives a poll for rows
// that did not change. The row heights the rows need are worked out here;
// the dialog applies them.
#include <QAbstractTableModel>
#include <QFont>
#include <QVector>
#include <functional>
#include <optional>

#include "client/daemon-link/sync-error.h"

class DaemonQuery;
class QTimer;

enum {
    SyncErrorPathRole = Qt::UserRole + 1,
    SyncErrorTextRole,
    SyncErrorIdRole,
    SyncErrorExpandedRole,
    SyncErrorExpandableRole,
};

class SyncErrorsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kRefreshMsec = 3000;
    static constexpr int kTimeColumnMsec = 60000;
    static constexpr int kRowHeight = 105;
    static constexpr int kFixedColumnsWidth = 308;

    struct Row {
        SyncError error;
        QString tooltip;
    };

    // fetch: the daemon's list (false when the call failed); runs on the
    // reading thread.
    using Fetch = std::function<bool(QList<SyncError> *)>;
    SyncErrorsTableModel(QObject *parent, Fetch fetch);
    // Through the reading thread's own daemon connection.
    static Fetch daemonErrors();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    SyncError errorAt(int row) const;
    void setExpanded(int row, bool expanded);
    void setToolTip(int row, const QString &text);
    int lastErrorId() const { return mLastErrorId; }
    bool isReading() const;

    // Sets the name column's width from the viewport's, updates the rows'
    // expanded/expandable flags and gives the height each row needs with its
    // texts in font (the cards').
    QVector<int> layoutRows(int viewportWidth, const QFont &font);
    int nameColumnWidth() const { return mNameColumnWidth; }

public slots:
    void updateErrors();

signals:
    void sigSyncErrorUpdated();

private:
    void refreshTimeColumn();
    void showErrors(const std::optional<QList<SyncError>> &read);

    Fetch mFetch;
    DaemonQuery *mQuery;
    QVector<Row> mRows;
    QTimer *mRefreshTimer;
    int mNameColumnWidth = 0;
    int mLastErrorId = 0;
};

// The seven help texts shown for the metadata error (id 39).
QStringList metadataErrorHelpTexts();
