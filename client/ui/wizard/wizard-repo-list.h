#pragma once
// The list of the account's server libraries that the wizard's pages embed
// to pick one library: name and icon per row, sorted by name, kept in step
// with the library service's list. Only one row can be selected.
#include <QWidget>
#include <vector>

#include "client/api/server-repo.h"

class QStandardItemModel;
class QTreeView;

class WizardRepoList : public QWidget
{
    Q_OBJECT
public:
    explicit WizardRepoList(QWidget *parent = nullptr);

    // Replaces the rows; the selected library stays selected while it is
    // still listed.
    void setRepos(const std::vector<ServerRepo> &repos);
    // The selected row's library, or null.
    const ServerRepo *selectedRepo() const;
    void selectRepo(const QString &repoId);
    void clearSelection();
    QTreeView *treeView() const { return mView; }

signals:
    // The rows were filled anew.
    void activeRepoChanged();
    // Another row (or none) is selected.
    void currentRepoChanged();

private:
    const ServerRepo *repoAt(int row) const;

    std::vector<ServerRepo> mRepos;
    QStandardItemModel *mModel;
    QTreeView *mView;
};
