#pragma once
// Details of one library: icon, name, owner, last change and size as the
// server lists them, the local folder when synced here, the live sync
// status (re-read every second, off the GUI thread) and the library's sync
// interval. Server and daemon texts are shown as plain text.
#include <QDialog>
#include <functional>

#include "client/api/server-repo.h"
#include "client/daemon-link/clone-task.h"
#include "client/daemon-link/local-repo.h"

class DaemonQuery;
class QFormLayout;
class QLabel;

// One read of what the dialog shows of a library.
struct RepoDetailReading {
    bool answered = false; // the daemon answered the lookup
    bool synced = false; // and has the library: local is its record
    LocalRepo local;
    bool transferRead = false; // while it syncs: its transfer
    int rate = 0;
    int percent = 0;
    bool intervalRead = false;
    int intervalSeconds = 0;
    bool taskFound = false; // not synced: its clone task, if any
    CloneTask task;
};

class RepoDetailDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRefreshMsec = 1000;
    // Runs on the reading thread; none reads nothing.
    using Read = std::function<RepoDetailReading(const QString &repoId)>;

    // local: the library's record as last known (its folder shows until
    // the first read).
    RepoDetailDialog(const ServerRepo &repo, const LocalRepo &local, Read read, QWidget *parent = nullptr);
    // Through the reading thread's own daemon connection.
    static Read daemonRead();

    bool isReading() const;

    QLabel *statusLabel() const { return mStatus; }
    QLabel *localPathLabel() const { return mLocalPath; }
    QLabel *syncIntervalLabel() const { return mSyncInterval; }

public slots:
    void updateRepoStatus();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    void hideIntervalRow();
    void showReading(const RepoDetailReading &reading);
    void showLocalPath(const LocalRepo &local);
    void showStatus(const QString &text, bool error);
    void showSyncedStatus(const RepoDetailReading &reading);

    ServerRepo mRepo;
    Read mRead;
    DaemonQuery *mQuery;
    QFormLayout *mForm;
    QLabel *mLocalPath;
    QLabel *mStatus;
    QLabel *mSyncInterval;
};
