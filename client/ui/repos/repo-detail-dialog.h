#pragma once
// Details of one library: icon, name, owner, last change and size as the
// server lists them, the local folder when synced here, the live sync
// status (re-read every second) and the library's sync interval. Server
// and daemon texts are shown as plain text.
#include <QDialog>

#include "client/api/server-repo.h"
#include "client/daemon-link/rpc-source.h"

class QFormLayout;
class QLabel;
class QTimer;

class RepoDetailDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRefreshMsec = 1000;

    RepoDetailDialog(const ServerRepo &repo, RpcSource rpc, QWidget *parent = nullptr);

    QLabel *statusLabel() const { return mStatus; }
    QLabel *localPathLabel() const { return mLocalPath; }
    QLabel *syncIntervalLabel() const { return mSyncInterval; }

public slots:
    void updateRepoStatus();

private:
    void hideIntervalRow();

    ServerRepo mRepo;
    RpcSource mRpc;
    QFormLayout *mForm;
    QLabel *mLocalPath;
    QLabel *mStatus;
    QLabel *mSyncInterval;
};
