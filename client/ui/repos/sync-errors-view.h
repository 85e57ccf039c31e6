#pragma once
// The table of file sync errors and the actions of a card's buttons:
// delete the error, open the library's local folder, open the file or
// folder in the web interface, fold or unfold the card. The buttons are
// painted, so the keyboard reaches the same actions on the current card:
// Delete, Enter (the folder), Ctrl+Enter (the web page) and Space.
#include <QTableView>

#include "client/daemon-link/local-repo.h"

class SyncErrorsTableModel;
class SyncError;
class UserPrompts;
struct WindowServices;

class SyncErrorsTableView : public QTableView
{
    Q_OBJECT
public:
    static constexpr int kCollapsedHeight = 105;

    // services: the daemon, the account store and the prompts; they outlive
    // the view.
    explicit SyncErrorsTableView(const WindowServices &services, QWidget *parent = nullptr);

    void deleteSyncError(const QModelIndex &index);
    void openLocalFolder(const QModelIndex &index);
    void openInBrowser(const QModelIndex &index);
    void toggleExpanded(const QModelIndex &index);

signals:
    // A row was deleted: the list should be read again.
    void refreshModel();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    SyncErrorsTableModel *errorsModel() const;
    void tellLibraryGone(const SyncError &error);
    bool localRepo(const QString &repoId, LocalRepo *local) const;
    UserPrompts &prompts() const;

    const WindowServices &mServices;
};

// The web page of a sync error's file or folder, as a path on the server;
// in each part every byte but the unreserved characters is percent-encoded
// ("/" of the path included).
QString syncErrorWebPath(const QString &repoId, const QString &repoName, const QString &path,
                         const QString &type);
