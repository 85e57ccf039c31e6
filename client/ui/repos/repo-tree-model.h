#pragma once
// The model behind the libraries tab's tree. Top-level rows are categories;
// every library of the server's list is a row of "All data" once. The
// server side rebuilds it (setRepos); the daemon side re-reads the local
// state of the rows of expanded categories once a second (refreshLocalRepos).
// A read that fails keeps the row as it was: a restarting daemon never makes
// a synced library look unsynced.
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStandardItemModel>
#include <functional>
#include <optional>
#include <vector>

#include "client/api/server-repo.h"
#include "client/ui/repos/repo-item.h"

class QTimer;
class RepoStateSource;

enum { RepoSyncAnimationRole = Qt::UserRole + 1 };

// What the model needs of the tree view that shows it (the view's model is a
// proxy over this one; indices passed here are the model's own).
class RepoTreeViewLink
{
public:
    virtual ~RepoTreeViewLink() = default;
    virtual bool isCategoryExpanded(const QModelIndex &sourceIndex) const = 0;
    // Whether a library row is on screen; rows off screen are read again
    // once they scroll into view.
    virtual bool isRowVisible(const QModelIndex &) const { return true; }
    // The rows on screen, top to bottom, when the view can list them without
    // a walk over the whole tree (a long list has thousands of rows).
    virtual std::optional<QList<QModelIndex>> rowsOnScreen() const { return std::nullopt; }
    // Off for the wizard's pages, which list only libraries not synced yet.
    virtual bool actionsEnabled() const = 0;
    // All data expanded, every other category collapsed.
    virtual void applyDefaultExpansion() = 0;
};

class RepoTreeModel : public QStandardItemModel
{
    Q_OBJECT
public:
    enum CategoryIndex {
        RECENTLY_UPDATED = 0,
        ALL,
        PERSONAL,
        SUB_LIBRARIES,
        GROUP,
        SHARED,
        SHARED_WITH_ALL,
        SYNCED,
        MAX_INDEX,
    };
    // Key of the visibility table: whether the tab's select menu shows the
    // sort entries. Survives rebuilds.
    static constexpr int SORT_MENU_EXPANDED = MAX_INDEX;
    static constexpr int kRefreshMsec = 1000;
    static constexpr int kAnimationMsec = 100;
    static constexpr int kAnimationSteps = 200;
    static constexpr int kRecentCount = 10;

    // source: the daemon to ask; the applet's when null.
    explicit RepoTreeModel(QObject *parent = nullptr, RepoStateSource *source = nullptr);
    ~RepoTreeModel() override;

    void setTreeView(RepoTreeViewLink *view) { mView = view; }
    // The daemon this tree reads.
    RepoStateSource *source() const { return mSource; }
    // The refresh pass runs only while this says so (the tab passes the main
    // window's visibility); always when unset.
    void setRefreshGate(std::function<bool()> gate) { mRefreshGate = std::move(gate); }
    // The user name of the account the list belongs to, for its permissions.
    void setCurrentUser(const QString &username) { mCurrentUser = username; }

    void setRepos(const std::vector<ServerRepo> &repos);
    // Without the server's list: the libraries synced here, each daemon
    // record standing in for its server record. The daemon's read-only marks
    // stay as they are, since the server's permissions are unknown. False
    // (nothing changed) when the daemon cannot list them.
    bool setLocalRepos();
    // Whether the tree holds any library row.
    bool hasRepos() const { return !mListedIds.isEmpty(); }
    void setFilterText(const QString &text);
    const QString &filterText() const { return mFilterText; }
    bool &categoryVisible(int key);
    QString categoryCountText(int categoryIndex) const;
    void markSyncInitializing(const QString &repoId);

    // Category items, also those that are not rows of the tree.
    RepoCategoryItem *category(int index) const { return mCategories.value(index); }
    int animationStep() const { return mAnimationStep; }
    // Tool-tips by row number, written by the delegate as it paints.
    void setRowToolTip(int row, const QString &text) { mToolTips[row] = text; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Every library row reachable from the root, depth first.
    void forEachRepoItem(const std::function<void(RepoItem *)> &visit) const;
    // The library rows the refresh pass reads: those on screen.
    QList<RepoItem *> itemsOnScreen() const;

public slots:
    void refreshLocalRepos();
    void updateVariable();

signals:
    void repoStatusChanged(const QModelIndex &index);
    void activeRepoChanged();
    void sortAgain();
    // The synced or matched counts of the categories may have changed.
    void categoryCountsChanged();
    // The daemon has a library (a clone task) that the tree does not list:
    // the server's list is older than it. Once per library.
    void unlistedRepoSeen(const QString &repoId);

private:
    void initialize();
    void rebuild(const std::vector<ServerRepo> &repos, const QHash<QString, LocalRepo> &local, bool syncMarks);
    void noticeUnlistedRepos(const QList<CloneTask> &tasks);
    void makeCategories();
    void appendTreeRows();
    void clearCategories();
    QHash<QString, LocalRepo> readLocalRepos() const;
    RepoItem *buildItem(const ServerRepo &repo, const QHash<QString, LocalRepo> &local);
    void fillAllData(const std::vector<ServerRepo> &repos, const QMap<QString, bool> &writable,
                     const QHash<QString, LocalRepo> &local);
    std::vector<ServerRepo> distinctRepos(const std::vector<ServerRepo> &repos,
                                          const QMap<QString, bool> &writable) const;
    void fillRecentlyUpdated(const std::vector<ServerRepo> &distinct,
                             const QHash<QString, LocalRepo> &local);
    void syncReadonlyMarks(const std::vector<ServerRepo> &distinct);
    QMap<QString, bool> mergePermissions(const std::vector<ServerRepo> &repos) const;
    void logRemovedRows(const std::vector<ServerRepo> &repos) const;
    bool isExpanded(const RepoItem *item) const;
    void refreshItem(RepoItem *item, const QList<CloneTask> &tasks);
    void announce(RepoItem *item);

    RepoStateSource *mSource;
    RepoTreeViewLink *mView = nullptr;
    std::function<bool()> mRefreshGate;
    QString mCurrentUser;
    QString mFilterText;
    QMap<int, RepoCategoryItem *> mCategories;
    QMap<int, bool> mVisible;
    QMap<int, QString> mToolTips;
    // Libraries the last rebuild found synced here.
    QSet<QString> mSyncedIds;
    // Libraries the tree lists, and those reported as unlisted since.
    QSet<QString> mListedIds;
    QSet<QString> mReportedUnlisted;
    // Before the first list every library is unlisted: nothing is reported.
    bool mRebuilt = false;
    // The daemon's read-only mark of each synced library, as last read or
    // written, so that a rebuild asks only about libraries it has not seen.
    QHash<QString, bool> mReadonlyMarks;
    QTimer *mRefreshTimer;
    QTimer *mAnimationTimer;
    int mAnimationStep = 0;
};
