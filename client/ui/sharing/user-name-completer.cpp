/*
 * Suggests users in a popup below a line edit while someone types. Each edit restarts a timer;
 * when it runs out, autoSuggest takes a recent answer from mAnswers or sends a search, and both
 * ways lead to showCompletion. The open popup receives the keys, so eventFilter sorts them into
 * choosing, moving, closing and further typing. A chosen row is stored in mSelectedUser before the
 * editor's returnPressed is raised, and the next autoSuggest clears it.
 */
#include "client/ui/sharing/user-name-completer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include "client/api/api-error.h"
#include "client/services/avatar-service.h"

namespace {

// Counted from the last edit: with keys at 0 and 100 ms, the search starts at 250 ms.
constexpr int kSuggestDelayMsec = 150;
// An answer received at 1000 ms is used until just before 6000 ms; after that the text is searched
// again.
constexpr qint64 kAnswerFreshMsec = 5000;
constexpr int kMaxVisibleRows = 7;

QString rowText(const DrovikUser &user)
{
    return QStringLiteral("%1 <%2>").arg(user.name, user.contact_email.isEmpty() ? user.email : user.contact_email);
}

// One user per e-mail, first one kept, in the reply's order.
QList<DrovikUser> distinctUsers(const QList<DrovikUser> &users)
{
    QList<DrovikUser> out;
    QSet<QString> seen;
    for (const DrovikUser &user : users)
        if (!seen.contains(user.email)) {
            seen.insert(user.email);
            out << user;
        }
    return out;
}

} // namespace

// The editor is the parent and takes the completer with it. The popup is created without a parent,
// so the destructor has to delete it.
DrovikUserNameCompleter::DrovikUserNameCompleter(const Account &account, QLineEdit *editor)
    : QObject(editor), mAccount(account), mEditor(editor), mPopup(new QTreeWidget), mTimer(new QTimer(this))
{
    mPopup->setWindowFlags(Qt::Popup);
    mPopup->setFocusPolicy(Qt::NoFocus);
    mPopup->setFocusProxy(editor);
    mPopup->setMouseTracking(true);
    mPopup->setColumnCount(2);
    mPopup->setUniformRowHeights(true);
    mPopup->setRootIsDecorated(false);
    mPopup->setEditTriggers(QTreeWidget::NoEditTriggers);
    mPopup->setSelectionBehavior(QTreeWidget::SelectRows);
    mPopup->setFrameStyle(QFrame::Box | QFrame::Plain);
    mPopup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mPopup->header()->hide();
    mPopup->installEventFilter(this);

    connect(mPopup, &QTreeWidget::itemClicked, this, &DrovikUserNameCompleter::doneCompletion);
    mTimer->setSingleShot(true);
    mTimer->setInterval(kSuggestDelayMsec);
    connect(mTimer, &QTimer::timeout, this, &DrovikUserNameCompleter::autoSuggest);
    // textEdited comes only from the user's edits, not from setText, so filling in a chosen name
    // starts no new search.
    connect(mEditor, &QLineEdit::textEdited, mTimer, qOverload<>(&QTimer::start));
    connect(AvatarService::instance(), &AvatarService::avatarUpdated, this,
            &DrovikUserNameCompleter::onAvatarUpdated);
}

DrovikUserNameCompleter::~DrovikUserNameCompleter()
{
    mPopup->deleteLater();
}

// Cancels a suggestion still waiting for the timer; a search already sent goes on.
void DrovikUserNameCompleter::preventSuggest()
{
    mTimer->stop();
}

void DrovikUserNameCompleter::autoSuggest()
{
    // Cleared before anything else, so a user chosen for an earlier text is not kept for the new
    // one.
    mSelectedUser = DrovikUser();
    const QString text = mEditor->text().trimmed();
    if (text.isEmpty())
        return;
    const auto answer = mAnswers.constFind(text);
    if (answer != mAnswers.cend() && answer->receivedMsec + kAnswerFreshMsec > QDateTime::currentMSecsSinceEpoch()) {
        showCompletion(answer->users, text);
        return;
    }
    // The same text is not searched twice at once. Both result slots take it out again, so it can
    // be searched later.
    if (mPendingPatterns.contains(text))
        return;
    auto *request = new SearchUsersRequest(mAccount, text);
    request->setParent(this);
    connect(request, &SearchUsersRequest::success, this, &DrovikUserNameCompleter::onSearchUsersSuccess);
    connect(request, &DrovikApiRequest::failed, this, &DrovikUserNameCompleter::onSearchUsersFailed);
    request->send();
    mPendingPatterns.insert(text);
}

void DrovikUserNameCompleter::onSearchUsersSuccess(const QList<DrovikUser> &contacts)
{
    auto *request = qobject_cast<SearchUsersRequest *>(sender());
    if (!request)
        return;
    // The text that was asked for, which may no longer be the text in the editor.
    const QString pattern = request->pattern();
    mPendingPatterns.remove(pattern);
    // Deleted later because this slot runs inside the request's own signal.
    request->deleteLater();
    const QList<DrovikUser> users = distinctUsers(contacts);
    // Stored even if the editor has moved on, so a quick return to this text needs no request.
    mAnswers.insert(pattern, {users, QDateTime::currentMSecsSinceEpoch()});
    showCompletion(users, pattern);
}

// Fails silently and stores no answer, so the next suggestion for this text sends a new search.
void DrovikUserNameCompleter::onSearchUsersFailed(const ApiError &)
{
    auto *request = qobject_cast<SearchUsersRequest *>(sender());
    if (!request)
        return;
    mPendingPatterns.remove(request->pattern());
    request->deleteLater();
}

void DrovikUserNameCompleter::showCompletion(const QList<DrovikUser> &users, const QString &pattern)
{
    // Drops late answers: a reply for "an" is ignored once the editor says "ann".
    if (users.isEmpty() || mEditor->text().trimmed() != pattern)
        return;
    mPopup->setUpdatesEnabled(false);
    mPopup->clear();
    for (const DrovikUser &user : users) {
        if (user.email == mAccount.username)
            continue; // the logged-in user is never offered
        auto *item = new QTreeWidgetItem(mPopup);
        item->setIcon(0, QIcon(QPixmap::fromImage(AvatarService::instance()->getAvatar(user.email))));
        item->setText(1, rowText(user));
        item->setData(1, Qt::UserRole, QVariant::fromValue(user));
    }
    // With the first row current, Return picks it without any arrow key.
    mPopup->setCurrentItem(mPopup->topLevelItem(0));
    mPopup->resizeColumnToContents(0);
    mPopup->setUpdatesEnabled(true);
    placePopup();
    mPopup->setFocus();
    if (mPopup->isHidden())
        mPopup->show();
}

// Ten rows of 20 pixels give 7 * 20 + 6 = 146, and the rest scroll. The popup is a window, so its
// position is in global coordinates.
void DrovikUserNameCompleter::placePopup()
{
    const int rows = qMin(kMaxVisibleRows, mPopup->topLevelItemCount());
    const int rowHeight = mPopup->topLevelItemCount() > 0 ? mPopup->sizeHintForRow(0) : 0;
    const int height = qMax(rowHeight * rows + 6, mPopup->minimumHeight());
    mPopup->setGeometry(QRect(mEditor->mapToGlobal(QPoint(0, mEditor->height())), QSize(mEditor->width(), height)));
}

void DrovikUserNameCompleter::hidePopup()
{
    mPopup->hide();
    mEditor->setFocus();
}

void DrovikUserNameCompleter::doneCompletion()
{
    mTimer->stop();
    hidePopup();
    QTreeWidgetItem *item = mPopup->currentItem();
    if (!item)
        return;
    // Set before returnPressed is raised, so a slot on that signal already finds the chosen user.
    mSelectedUser = item->data(1, Qt::UserRole).value<DrovikUser>();
    mEditor->setText(mSelectedUser.name);
    QMetaObject::invokeMethod(mEditor, "returnPressed");
}

bool DrovikUserNameCompleter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != mPopup)
        return false;
    // A press on a row goes to the tree's viewport and ends in itemClicked. One that reaches the
    // popup itself missed the rows, so it only closes the popup.
    if (event->type() == QEvent::MouseButtonPress) {
        hidePopup();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Escape:
        hidePopup();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        doneCompletion();
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Left to the tree, which moves the current row.
        return false;
    default:
        // Other keys are passed to the editor so that typing goes on; the edit restarts the timer,
        // and the popup closes until the next answer.
        mEditor->setFocus();
        QCoreApplication::sendEvent(mEditor, event);
        mPopup->hide();
        return false;
    }
}

// Changes the icon in rows already built, so the list keeps its current row.
void DrovikUserNameCompleter::onAvatarUpdated(const QString &email, const QImage &avatar)
{
    for (int i = 0; i < mPopup->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = mPopup->topLevelItem(i);
        if (item->text(1).contains(email))
            item->setIcon(0, QIcon(QPixmap::fromImage(avatar)));
    }
}
