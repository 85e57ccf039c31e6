#pragma once
// Shares one folder of a library (or the whole library) with a user or with
// a group, fixed when the dialog is made, and lists the folder's existing
// shares of that kind for changes and removal.
#include <QDialog>

#include "client/api/account.h"
#include "client/api/requests-shares.h"
#include "ui_private-share-dialog.h"

class DrovikUserNameCompleter;
class QLineEdit;
class ShareTargets;
class SharedItemsTableView;
class WindowPrompts;

class PrivateShareDialog : public QDialog, public Ui::PrivateShareDialog
{
    Q_OBJECT
public:
    // Warnings and questions go through `prompts`.
    PrivateShareDialog(WindowPrompts &prompts, const Account &account, const QString &repoId,
                       const QString &repoName, const QString &path, bool toGroup, QWidget *parent);

    bool isInProgress() const;
    ShareTargets *targets() const { return mTargets; }
    SharedItemsTableView *tableView() const { return mTableView; }
    DrovikUserNameCompleter *completer() const { return mCompleter; }
    QLineEdit *userNameInput() const { return mUserNameInput; }
    QComboBox *groupNameInput() const { return mGroupNameInput; }

private slots:
    void selectFirstRow();
    void onNameInputEdited();
    void onOkBtnClicked();
    void onUserNameChoosed();

private:
    QLineEdit *currentNameInput() const;
    SharePermission selectedPermission() const;
    void setInputsEnabled(bool enabled);
    // The id of the group the box names: the chosen entry, or the only
    // group of that name; 0 when there is none or several.
    int chosenGroupId() const;

    WindowPrompts &mPrompts;
    bool mGroupMode;
    QLineEdit *mUserNameInput;
    QComboBox *mGroupNameInput;
    ShareTargets *mTargets;
    SharedItemsTableView *mTableView;
    DrovikUserNameCompleter *mCompleter = nullptr;
};
