#pragma once
// The list of a commit's changed files and folders. A double click opens an
// item that still exists; the menu opens it or the folder that holds it,
// from the synced folder when the library is synced here, else through the
// cloud file browser.
#include <QListView>
#include <QPersistentModelIndex>

#include "client/api/activity-records.h"

class DrovMenu;
class EventDetailsFileItem;
class QAction;

class EventDetailsListView : public QListView
{
    Q_OBJECT
public:
    EventDetailsListView(const DrovEvent &event, QWidget *parent = nullptr);

    QAction *openAction() const { return mOpen; }
    QAction *openParentAction() const { return mOpenParent; }
    // Sets the menu's target to the row at pos (viewport coordinates) and
    // its actions to fit; false, with no target, on an empty spot.
    bool prepareMenu(const QPoint &pos);

public slots:
    void onItemDoubleClicked(const QModelIndex &index);
    void onOpen();
    void onOpenInFileBrowser();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    EventDetailsFileItem *itemAt(const QModelIndex &index) const;

    DrovEvent mEvent;
    DrovMenu *mMenu;
    QAction *mOpen;
    QAction *mOpenParent;
    // The row the menu was opened on; it goes invalid with the row.
    QPersistentModelIndex mTarget;
};
