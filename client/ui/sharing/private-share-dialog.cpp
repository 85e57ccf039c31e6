/*
 * Joins the form to a ShareTargets object, which loads the groups and shares and carries out new
 * ones. The constructor builds both name inputs and the table, wires the signals, disables the
 * inputs and only then starts the load. The sharesLoaded signal enables the inputs, while a failed
 * load warns and closes the dialog. From then on each edit of the name decides whether the OK
 * button is usable, and a click passes the target, the typed name and the permission to
 * ShareTargets.
 */
#include "client/ui/sharing/private-share-dialog.h"

#include <QCompleter>
#include <QIcon>
#include <QLineEdit>

#include "client/ui/sharing/share-dialog-style.h"
#include "client/ui/sharing/share-targets.h"
#include "client/ui/sharing/shared-items-model.h"
#include "client/ui/sharing/shared-items-view.h"
#include "client/ui/sharing/user-name-completer.h"
#include "client/ui/window-prompts.h"
#include "client/utils/paths.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"

PrivateShareDialog::PrivateShareDialog(WindowPrompts &prompts, const Account &account, const QString &repoId,
                                       const QString &repoName, const QString &path, bool toGroup, QWidget *parent)
    : QDialog(parent), mPrompts(prompts), mGroupMode(toGroup)
{
    setupUi(this);
    // The root path "/" has length 1 and no name of its own, so the library's name stands in for
    // it.
    setWindowTitle(tr("Share %1").arg(path.length() > 1 ? getBaseName(path) : repoName));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(sharingStyleSheet(QString()));
    if (ColorManager *colors = themeColorManager())
        connect(colors, &ColorManager::themeChanged, this, [this] { setStyleSheet(sharingStyleSheet(QString())); });

    mUserNameInput = new QLineEdit(this);
    mGroupNameInput = new QComboBox(this);
    mUserNameInput->setAccessibleName(tr("User name or email address"));
    mGroupNameInput->setAccessibleName(tr("Group name"));
    // Inserting at 0 and 1 pushes the pages the form brought along further back, so these two
    // indexes hold whatever the stack contained.
    mInputStack->insertWidget(0, mUserNameInput);
    mInputStack->insertWidget(1, mGroupNameInput);
    if (mGroupMode) {
        mInputStack->setCurrentIndex(1);
        // Must come before the lines below: only an editable combo box has the line edit and
        // completer they use, and currentNameInput() relies on it too.
        mGroupNameInput->setEditable(true);
        mGroupNameInput->clearEditText();
        mGroupNameInput->lineEdit()->setPlaceholderText(tr("Enter the group name"));
        // The default completion of an editable box writes the suggestion into the text; a popup
        // leaves the text as typed.
        mGroupNameInput->completer()->setCompletionMode(QCompleter::PopupCompletion);
        mGroupNameInput->clearEditText();
    } else {
        mInputStack->setCurrentIndex(0);
        mUserNameInput->setPlaceholderText(tr("Enter user name or email address"));
    }
    mOkBtn->setEnabled(false);
    mPermission->setCurrentIndex(0);

    auto warn = [this](const QString &text) { mPrompts.warning(text, this); };
    auto confirm = [this](const QString &question) { return mPrompts.yesOrCancel(question, this); };
    // The targets own the model: they answer its in-progress question.
    mTargets = new ShareTargets(account, repoId, path, mGroupMode, warn, confirm, this);
    mTableView = createSharedItemsTable(this, mTargets->model());
    frameLayout->insertWidget(1, mTableView);

    connect(mTargets, &ShareTargets::groupsLoaded, this, [this](const QList<DrovikGroup> &groups) {
        for (const DrovikGroup &group : groups)
            mGroupNameInput->addItem(group.name, group.id);
        // The first item added to an empty box becomes current and fills the edit with its name.
        // Clearing it keeps a group from being preselected.
        mGroupNameInput->clearEditText();
    });
    connect(mTargets, &ShareTargets::sharesLoaded, this, [this] {
        selectFirstRow();
        setInputsEnabled(true);
        // setInputsEnabled has just enabled the OK button too, so the name check has to run after
        // it.
        onNameInputEdited();
    });
    connect(mTargets, &ShareTargets::loadFailed, this, [this, warn](const QString &message) {
        warn(message);
        reject();
    });
    connect(mTargets, &ShareTargets::status, mStatusText, &QLabel::setText);
    connect(mTargets, &ShareTargets::currentRowChanged, mTableView, &QTableView::setCurrentIndex);

    if (!mGroupMode) {
        mCompleter = new DrovikUserNameCompleter(account, mUserNameInput);
        connect(mUserNameInput, &QLineEdit::returnPressed, this, &PrivateShareDialog::onUserNameChoosed);
    }
    connect(mOkBtn, &QPushButton::clicked, this, &PrivateShareDialog::onOkBtnClicked);
    connect(mCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(mTableView, &QTableView::clicked, mStatusText, &QLabel::clear);
    connect(currentNameInput(), &QLineEdit::textChanged, mStatusText, &QLabel::clear);
    connect(currentNameInput(), &QLineEdit::textChanged, this, &PrivateShareDialog::onNameInputEdited);
    // A reset invalidates the table's current index, so a row has to be chosen again.
    connect(mTargets->model(), &QAbstractItemModel::modelReset, this, &PrivateShareDialog::selectFirstRow);

    adjustSize();
    // Comes before load(), so that a quick sharesLoaded signal is not undone by it.
    setInputsEnabled(false);
    mTargets->load();
}

bool PrivateShareDialog::isInProgress() const
{
    return mTargets->isInProgress();
}

QLineEdit *PrivateShareDialog::currentNameInput() const
{
    return mGroupMode ? mGroupNameInput->lineEdit() : mUserNameInput;
}

SharePermission PrivateShareDialog::selectedPermission() const
{
    return mPermission->currentIndex() == 0 ? READ_WRITE : READ_ONLY;
}

void PrivateShareDialog::setInputsEnabled(bool enabled)
{
    for (QWidget *input : {static_cast<QWidget *>(mGroupNameInput), static_cast<QWidget *>(mUserNameInput),
                           static_cast<QWidget *>(mOkBtn), static_cast<QWidget *>(mCancelBtn),
                           static_cast<QWidget *>(mPermission)})
        input->setEnabled(enabled);
}

void PrivateShareDialog::selectFirstRow()
{
    if (!mTableView->currentIndex().isValid())
        mTableView->setCurrentIndex(mTargets->model()->index(0, 0));
}

void PrivateShareDialog::onNameInputEdited()
{
    // A name of spaces only trims to nothing and keeps the button disabled.
    if (mGroupMode)
        mOkBtn->setEnabled(!currentNameInput()->text().trimmed().isEmpty());
    else
        mOkBtn->setEnabled(false); // a user must be picked from the list again
}

void PrivateShareDialog::onUserNameChoosed()
{
    if (mCompleter && !mCompleter->selectedUser().email.isEmpty())
        mOkBtn->setEnabled(true);
}

int PrivateShareDialog::chosenGroupId() const
{
    const QString text = currentNameInput()->text().trimmed();
    const int index = mGroupNameInput->currentIndex();
    // The index can outlive an edit of the text: with "Sales" current and "Sal" typed it is still
    // valid, but the texts differ and the lookup goes by name instead.
    if (index >= 0 && mGroupNameInput->itemText(index) == text)
        return mGroupNameInput->itemData(index).toInt();
    const QList<DrovikGroup> named = mTargets->groupsNamed(text);
    return named.size() == 1 ? named.first().id : 0;
}

void PrivateShareDialog::onOkBtnClicked()
{
    // The text goes along untrimmed beside the resolved target. In user mode the completer exists,
    // since the constructor made it.
    const QString typed = currentNameInput()->text();
    if (mGroupMode)
        mTargets->shareWithGroup(chosenGroupId(), typed, selectedPermission());
    else
        mTargets->shareWithUser(mCompleter->selectedUser(), typed, selectedPermission());
}
