#pragma once
// The list of activity cards: the full change text as a row's tool tip, and
// a double click on a commit of a pro account opens its details.
#include <QListView>

#include "client/api/activity-records.h"

class Account;
class EventDetailsDialog;
class IconFont;
struct WindowServices;

class EventsListView : public QListView
{
    Q_OBJECT
public:
    explicit EventsListView(const WindowServices &services, QWidget *parent = nullptr);

    // A new, non-modal details window of the event's commit in a library of
    // the account, over the parent window, its marks drawn from `marks`.
    static EventDetailsDialog *openDetails(const DrovEvent &event, const Account &account, const IconFont *marks,
                                           QWidget *parent);

public slots:
    void onItemDoubleClicked(const QModelIndex &index);

protected:
    bool viewportEvent(QEvent *event) override;

private:
    const WindowServices &mServices;
};
