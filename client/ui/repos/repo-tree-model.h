#pragma once
// The model behind the libraries tab's tree. Top-level rows are categories;
// every library of the server's list is a row of "All data" once. The
// server side rebuilds it (setRepos); the daemon side re-reads the local
// state of the rows on screen once a second (refreshLocalRepos).
// The daemon is read on a thread of its own (repo-state-reader.h): the GUI
// thread asks, and applies the reply when it lands; a reply older than one
// already applied is dropped. A read that fails keeps the row as it was: a
// restarting daemon never makes a synced library look unsynced.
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
#include "client/ui/repos/repo-state-reader.h"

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

    // source: the daemon to ask, from the reading thread; the daemon
    // through a connection of the reading thread's own when null.
    explicit RepoTreeModel(QObject *parent = nullptr, RepoStateSource *source = nullptr);
    ~RepoTreeModel() override;

    void setTreeView(RepoTreeViewLink *view) { mView = view; }
    // The daemon this tree reads; null for the daemon.
    RepoStateSource *source() const { return mSource; }
    // The refresh pass runs only while this says so (the tab passes the main
    // window's visibility); always when unset.
    void setRefreshGate(std::function<bool()> gate) { mRefreshGate = std::move(gate); }
    // The period of the refresh passes (kRefreshMsec); 0 stops them, for
    // tests and benchmarks that run each pass themselves.
    void setRefreshIntervalForTests(int msec);
    // The user name of the account the list belongs to, for its permissions.
    void setCurrentUser(const QString &username) { mCurrentUser = username; }

    // Builds the tree now, each row with the local record it had; the
    // daemon's list follows (and brings its read-only marks in line).
    void setRepos(const std::vector<ServerRepo> &repos);
    // Without the server's list: the libraries synced here, each daemon
    // record standing in for its server record, once the daemon has listed
    // them (localReposListed). The daemon's read-only marks stay as they
    // are, since the server's permissions are unknown. When the daemon
    // cannot list them nothing changes.
    void setLocalRepos();
    // Whether a daemon read is out; its reply is applied when it lands.
    bool isReading() const { return mOutstanding > 0; }
    // Whether the tree holds any library row.
    bool hasRepos() const { return !mListedIds.isEmpty(); }
    // Whether the rows' daemon records can be trusted: the daemon has listed
    // its libraries since this tree exists and answered the last pass.
    bool localStateKnown() const { return mEverListed && mDaemonAnswered; }
    // The server's list could not be renewed: the rows show its last known
    // state (and the rows that only the list feeds say so). A new list
    // (setRepos) ends it.
    void setListLastKnown(bool lastKnown);
    bool listLastKnown() const { return mListLastKnown; }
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
    // Asks for the rows on screen (after the read that is out, if any).
    void refreshLocalRepos();
    void updateVariable();
    // A reply of the reading thread (queued). One older than a reply
    // already applied, or a list older than the last one asked for, is
    // dropped.
    void applyReply(const RepoStateReply &reply);

signals:
    void repoStatusChanged(const QModelIndex &index);
    void activeRepoChanged();
    // A pass changed a row: rows may have moved between status groups.
    void sortAgain();
    // The synced or matched counts of the categories may have changed.
    void categoryCountsChanged();
    // The daemon has a library (a clone task) that the tree does not list:
    // the server's list is older than it. Once per library.
    void unlistedRepoSeen(const QString &repoId);
    // The answer to setLocalRepos: whether the daemon listed its libraries.
    void localReposListed(bool listed);
    // A reply of the daemon has been applied.
    void localStateApplied();

private:
    void initialize();
    // Answers the server's read-only flag of each library listed.
    QHash<QString, bool> rebuild(const std::vector<ServerRepo> &repos, const QHash<QString, LocalRepo> &local);
    RepoStateQuery newQuery(bool list);
    void send(const RepoStateQuery &query);
    void applyLocalBuild(const RepoStateReply &reply);
    // Whether a row changed.
    bool applyList(const RepoStateReply &reply);
    void applyRows(const RepoStateReply &reply, bool changed);
    // Every library item, also those of categories that are no rows.
    void forEachListedItem(const std::function<void(RepoItem *)> &visit) const;
    void setItemLocal(RepoItem *item, const LocalRepo &local);
    void noticeUnlistedRepos(const QList<CloneTask> &tasks);
    void makeCategories();
    void appendTreeRows();
    void clearCategories();
    // The local records the rows hold; the list merged with them, which
    // keeps the sync task state the list lacks.
    QHash<QString, LocalRepo> knownLocalRepos() const;
    QHash<QString, LocalRepo> mergeListed(QHash<QString, LocalRepo> listed) const;
    RepoItem *buildItem(const ServerRepo &repo, const QHash<QString, LocalRepo> &local);
    void fillAllData(const std::vector<ServerRepo> &repos, const QMap<QString, bool> &writable,
                     const QHash<QString, LocalRepo> &local);
    std::vector<ServerRepo> distinctRepos(const std::vector<ServerRepo> &repos,
                                          const QMap<QString, bool> &writable) const;
    void fillRecentlyUpdated(const std::vector<ServerRepo> &distinct,
                             const QHash<QString, LocalRepo> &local);
    QMap<QString, bool> mergePermissions(const std::vector<ServerRepo> &repos) const;
    void logRemovedRows(const std::vector<ServerRepo> &repos) const;
    bool isExpanded(const RepoItem *item) const;
    // Whether the row changed.
    bool refreshItem(RepoItem *item, const RepoStateReply &reply);
    void announce(RepoItem *item);

    RepoStateSource *mSource;
    RepoTreeViewLink *mView = nullptr;
    std::function<bool()> mRefreshGate;
    QString mCurrentUser;
    QString mFilterText;
    QMap<int, RepoCategoryItem *> mCategories;
    QMap<int, bool> mVisible;
    QMap<int, QString> mToolTips;
    // Libraries the tree lists, and those reported as unlisted since.
    QSet<QString> mListedIds;
    QSet<QString> mReportedUnlisted;
    // Before the first list every library is unlisted: nothing is reported.
    bool mRebuilt = false;
    bool mEverListed = false;
    bool mDaemonAnswered = false;
    // The daemon's read-only mark of each synced library, as last read or
    // written, so that a rebuild asks only about libraries it has not seen.
    QHash<QString, bool> mReadonlyMarks;
    RepoStateThread *mReads;
    quint64 mNextPass = 0;
    quint64 mLastApplied = 0;
    // The last list asked for, and the last one asked for by setLocalRepos.
    quint64 mListPass = 0;
    quint64 mLocalBuildPass = 0;
    int mOutstanding = 0;
    // A refresh asked for while a read was out: made when it lands.
    bool mRefreshWanted = false;
    bool mListLastKnown = false;
    QTimer *mRefreshTimer;
    QTimer *mAnimationTimer;
    int mAnimationStep = 0;
};
