#pragma once
// "Modification details": the files and folders one commit of a library
// changed, fetched from the server behind a spinner. An encrypted library
// whose password the server lacks asks for it and asks again; any other
// failure says so, with a retry link.
#include <QDialog>
#include <QPointer>

#include "client/api/account.h"
#include "client/api/activity-records.h"
#include "client/api/api-error.h"

class EventDetailsListModel;
class EventDetailsListView;
class GetCommitDetailsRequest;
class IconFont;
class QLabel;
class QStackedLayout;

class EventDetailsDialog : public QDialog
{
    Q_OBJECT
public:
    enum Page { PageLoading = 0, PageList, PageFailed };

    // The event is one of the account's libraries; the rows' marks are
    // drawn from `marks`.
    EventDetailsDialog(const DrovEvent &event, const Account &account, const IconFont *marks,
                       QWidget *parent = nullptr);

    EventDetailsListView *listView() const { return mView; }
    EventDetailsListModel *model() const { return mModel; }
    QStackedLayout *pages() const { return mStack; }
    QLabel *failedText() const { return mFailedText; }

public slots:
    void updateContent(const CommitDetails &details);
    void getCommitDetailsFailed(const ApiError &error);
    void sendRequest();

private:
    DrovEvent mEvent;
    Account mAccount;
    QStackedLayout *mStack;
    EventDetailsListView *mView;
    EventDetailsListModel *mModel;
    QLabel *mFailedText;
    QPointer<GetCommitDetailsRequest> mRequest;
};
