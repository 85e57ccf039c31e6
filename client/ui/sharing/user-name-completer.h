#pragma once
// Turns a line edit into a search field for the server's users: after a
// pause in typing it asks the server of its account for matching users (or
// reuses an answer for the same text under 5 s old) and lists them in a
// popup under the field. Choosing one puts the name into the field,
// remembers the user and makes the field emit returnPressed.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include "client/api/account.h"
#include "client/api/requests-search.h"

class ApiError;
class QLineEdit;
class QTimer;
class QTreeWidget;

class DrovikUserNameCompleter : public QObject
{
    Q_OBJECT
public:
    DrovikUserNameCompleter(const Account &account, QLineEdit *editor);
    ~DrovikUserNameCompleter() override;

    // The user chosen last; no e-mail when none is.
    const DrovikUser &selectedUser() const { return mSelectedUser; }
    QTreeWidget *popup() const { return mPopup; }

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onSearchUsersSuccess(const QList<DrovikUser> &contacts);
    void onSearchUsersFailed(const ApiError &error);
    void doneCompletion();
    void preventSuggest();
    void autoSuggest();
    void showCompletion(const QList<DrovikUser> &users, const QString &pattern);
    void onAvatarUpdated(const QString &email, const QImage &avatar);

private:
    struct Answer {
        QList<DrovikUser> users;
        qint64 receivedMsec = 0;
    };
    void hidePopup();
    void placePopup();

    Account mAccount;
    QLineEdit *mEditor;
    QTreeWidget *mPopup;
    QTimer *mTimer;
    QSet<QString> mPendingPatterns;
    QHash<QString, Answer> mAnswers;
    DrovikUser mSelectedUser;
};
