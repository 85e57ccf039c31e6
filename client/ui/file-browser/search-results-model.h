#pragma once
// The hits of a server search, for the browser window's results page: a
// list of three columns (name, last modified, size) or a grid of tiles,
// folders first in both directions and names in natural order.
#include <QAbstractTableModel>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <vector>

#include "client/api/requests-search.h"
#include "client/ui/file-browser/file-table-mode.h"


class FileBrowserSearchModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit FileBrowserSearchModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setSearchResults(const std::vector<FileSearchResult> &results);
    const std::vector<FileSearchResult> &results() const { return results_; }
    void setMode(FileTableMode mode);
    FileTableMode mode() const { return mode_; }
    void setView(QTableView *view) { view_ = view; }
    void onResize(const QSize &size);
    int toResultIndex(const QModelIndex &index) const;
    const FileSearchResult *resultAt(int n) const;

    // Folders by their flag or a trailing "/" of the path.
    static bool isFolder(const FileSearchResult &result);

private:
    std::vector<FileSearchResult> results_;
    int name_column_width_ = 200;
    FileTableMode mode_ = LIST_MODE;
    QPointer<QTableView> view_;
};

class FileSearchSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit FileSearchSortFilterProxyModel(FileBrowserSearchModel *parent);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    FileBrowserSearchModel *mModel;
};
