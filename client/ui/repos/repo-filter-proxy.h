#pragma once
// Sort and filter between the library tree model and its view: hides the
// categories switched off, filters library rows by the typed text, and
// orders rows: libraries with something to report first, then synchronized,
// then synced here, then server-only ones, each group in the chosen order.
// Comparisons use only what the rows hold: no daemon call while sorting.
#include <QSortFilterProxyModel>

class RepoFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    enum SortMode {
        SORT_NAME_ASC = 0,
        SORT_NAME_DESC = 1,
        SORT_MTIME_ASC = 2,
        SORT_MTIME_DESC = 3,
    };

    explicit RepoFilterProxyModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;
    void setFilterText(const QString &text);
    void setSortMode(int mode) { sort_mode = mode; }
    int sortMode() const { return sort_mode; }
    bool isFiltering() const { return filtering; }

    Qt::ItemFlags flags(const QModelIndex &index) const override;

public slots:
    void onRepoStatusChanged(const QModelIndex &source_index);

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex &source_parent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    int sort_mode = SORT_MTIME_DESC;
    bool filtering = false;
};
