#pragma once
// The list of starred cards. A double click opens an entry (a file from the
// synced folder or through the cloud file browser, a folder or library root
// in the file manager or the browser window); its menu opens it or shows it
// on the server's web pages.
#include <QListView>

#include "client/api/activity-records.h"

class AccountManager;
class QAction;

class StarredFilesListView : public QListView
{
    Q_OBJECT
public:
    explicit StarredFilesListView(AccountManager *accounts, QWidget *parent = nullptr);

    QAction *openAction() const { return mOpen; }
    QAction *viewOnWebAction() const { return mViewOnWeb; }
    // Gives both actions the first selected entry (enabled), or disables
    // them when nothing is selected.
    void updateActions();

    // The page of the entry on the server's web pages, relative to the
    // server's address; every name and path segment percent-encoded.
    static QString webPath(const StarredItem &item);
    // The entry as the library service opens it.
    static void openItem(const StarredItem &item, QWidget *parent);

public slots:
    void onItemDoubleClicked(const QModelIndex &index);
    void openLocalFile();
    void viewFileOnWeb();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    const StarredItem *entryAt(const QModelIndex &index) const;

    AccountManager *mAccounts;
    QAction *mOpen;
    QAction *mViewOnWeb;
};
