/*
 * Polls the daemon on a timer and sorts what it gets by type. Each tick first flushes the balloons
 * held by the coalescer, then fetches one notification and hands it to processNotification(),
 * whose handlers parse the content and mostly end in post(). start() must run before anything is
 * polled. onDaemonDead() and onDaemonRestarted() then stop and revive the timer, and mDaemonAway
 * tells code that was in the middle of something that the daemon has gone.
 */
#include "client/services/message-poller.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <jansson.h>

#include "client/api/activity-texts.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/sync-notice-texts.h"
#include "client/utils/brand.h"
#include "client/utils/json-utils.h"
#include "client/utils/user-prompts.h"

namespace {

// Kept out of the list below because it has a branch of its own in handleSyncError(): it is
// recorded too, but its balloon is shown once per library.
constexpr int kEncKeyCorrupted = 39;
// The errors the sync-error store keeps for the library list.
constexpr int kRecordedErrors[] = {0, 4, 5, 6, 9, 30, 35, 37};

// Libraries already told about a corrupted key in this run.
QSet<QString> &announcedKeyErrors()
{
    static QSet<QString> ids;
    return ids;
}

bool isRecorded(int errorId)
{
    for (int id : kRecordedErrors)
        if (id == errorId)
            return true;
    return false;
}

} // namespace

// The prompts are held by reference and must outlive the poller. The timer is connected here but
// not started.
MessagePoller::MessagePoller(UserPrompts &prompts, QObject *parent)
    : QObject(parent), mPrompts(prompts), mRpcClient(new DrovikRpcClient), mTimer(new QTimer(this)),
      mClock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(mTimer, &QTimer::timeout, this, &MessagePoller::checkNotification);
}

MessagePoller::~MessagePoller()
{
    // Deleting the timer by hand takes it off its parent's child list, so QObject does not delete
    // it again. The RPC client was created without a parent and has no other owner.
    delete mTimer;
    delete mRpcClient;
}

void MessagePoller::start()
{
    mRpcClient->tryConnectDaemon();
    mDaemonAway = false;
    mTimer->start(kPollMsec);
}

// Reports the timer and not the connection: it is true after start() even if the daemon could not
// be reached.
bool MessagePoller::polling() const
{
    return mTimer->isActive();
}

void MessagePoller::onDaemonDead()
{
    qDebug("pausing message poller when daemon is dead");
    // Stopping the timer is not enough: checkNotification() is a public slot, and a delete
    // question may be open at this moment. Both consult this flag.
    mDaemonAway = true;
    mTimer->stop();
}

void MessagePoller::onDaemonRestarted()
{
    qDebug("reviving message poller when daemon is restarted");
    // The client object is replaced, not reconnected, so a pointer to it must not be kept across
    // anything that runs an event loop.
    delete mRpcClient;
    mRpcClient = new DrovikRpcClient;
    mRpcClient->tryConnectDaemon();
    mDaemonAway = false;
    mTimer->start(kPollMsec);
}

void MessagePoller::checkNotification()
{
    // Comes before the daemon checks, so waiting balloons get their turn even on a tick that
    // cannot make a call.
    mBalloons.flush(mClock(), serviceHooks().tray);
    // A client that never reached the daemon waits for its restart.
    if (mDaemonAway || !mRpcClient->isConnected())
        return;
    json_t *object = nullptr;
    if (!mRpcClient->getSyncNotification(&object))
        return;
    const JsonWrapper wrapper(object);
    const QString type = wrapper.getString("type");
    const QString content = wrapper.getString("content");
    // Type and content are already QStrings of their own, so the JSON reference can be given back
    // before the handlers run. The wrapper must not be read after this.
    json_decref(object);
    processNotification(type, content);
}

void MessagePoller::processNotification(const QString &type, const QString &content)
{
    // Transfer notices are dropped on purpose; types not listed below are ignored without a log
    // line.
    if (type == QLatin1String("transfer"))
        return;
    if (type == QLatin1String("sync.done") || type == QLatin1String("sync.multipart_upload"))
        handleSyncDone(type, content);
    else if (type == QLatin1String("sync.error"))
        handleSyncError(content);
    else if (type == QLatin1String("repo.removed"))
        handleRepoRemoved(content);
    else if (type == QLatin1String("sync.del_confirmation"))
        handleDeleteConfirmation(content);
}

void MessagePoller::handleSyncDone(const QString &type, const QString &content)
{
    // The fields are library name, library id, commit, previous commit and description, separated
    // by tabs. Empty fields count, so a message with no previous commit still has five; any other
    // number is rejected before an index is used.
    const QStringList fields = content.split(QLatin1Char('\t'));
    if (fields.size() != 5) {
        qWarning("Bad sync.done message format");
        return;
    }
    TrayBalloon balloon;
    balloon.title = type == QLatin1String("sync.done") ? tr("\"%1\" is synchronized").arg(fields[0])
                                                        : tr("Files uploaded to \"%1\"").arg(fields[0]);
    balloon.repoId = fields[1].trimmed();
    balloon.commitId = fields[2].trimmed();
    balloon.previousCommitId = fields[3].trimmed();
    balloon.message = translateCommitDesc(fields[4].trimmed());
    // The type is part of the key, so a finished sync and a finished upload of one library do not
    // share a balloon key.
    post(balloon.repoId + QLatin1Char('\t') + type, balloon);
}

void MessagePoller::handleSyncError(const QString &content)
{
    json_error_t error;
    json_t *object = json_loads(content.toUtf8().constData(), 0, &error);
    if (!object || !json_is_object(object)) {
        qWarning("Failed to parse json: %s", object ? "not an object" : error.text);
        // Serves both failures: json_decref() accepts the null of a parse error, and releases a
        // value that parsed but is not an object.
        json_decref(object);
        return;
    }
    const JsonWrapper wrapper(object);
    const QString repoId = wrapper.getString("repo_id");
    const QString repoName = wrapper.getString("repo_name");
    const QString path = wrapper.getString("path");
    const int errorId = int(wrapper.getLong("err_id"));
    json_decref(object);

    SyncErrorRecorder *store = serviceHooks().syncErrors;
    // Asked first, so an ignored error is neither recorded nor shown.
    if (store->isRepoSyncErrorIgnored(repoId, errorId))
        return;
    if (errorId == kEncKeyCorrupted) {
        // Recorded on every report, before the check for an earlier announcement. A second error
        // 39 for the same library thus still reaches the store but shows no balloon.
        store->setRepoSyncError(repoId, errorId);
        if (announcedKeyErrors().contains(repoId))
            return;
        announcedKeyErrors().insert(repoId);
    } else if (isRecorded(errorId)) {
        store->setRepoSyncError(repoId, errorId);
    }

    const SyncNotice notice = syncErrorNotice(errorId, path);
    // An unknown id is logged here and then leaves at the next test, as its kind is not Text
    // either.
    if (notice.kind == SyncNotice::Unknown)
        qWarning("Unknown sync error id %d", errorId);
    if (notice.kind != SyncNotice::Text)
        return;
    TrayBalloon balloon;
    balloon.title = repoName;
    balloon.message = notice.text;
    balloon.repoId = repoId;
    balloon.syncError = true;
    // With the error id in the key, errors 5 and 6 of one library stay two separate balloons,
    // while a repeat of error 5 reuses its key.
    post(repoId + QStringLiteral("\tsync.error.") + QString::number(errorId), balloon);
}

// The content is not parsed: the whole string serves as the library's name in the text and as the
// first part of the key.
void MessagePoller::handleRepoRemoved(const QString &content)
{
    TrayBalloon balloon;
    balloon.title = brandName();
    balloon.message = tr("Folder for library %1 is removed or moved. The library is unsynced.").arg(content);
    post(content + QStringLiteral("\trepo.removed"), balloon);
}

void MessagePoller::handleDeleteConfirmation(const QString &content)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8(), &error);
    if (document.isNull()) {
        qWarning() << "Failed to parse json:" << error.errorString();
        return;
    }
    if (!document.isObject()) {
        qWarning() << "Malformed json string:" << content;
        return;
    }
    const QJsonObject object = document.object();
    // Takes the daemon's English sentence apart so it can be rebuilt in the user's language:
    // Deleted "a.txt" and 12 more files. gives a.txt and 12. A sentence of another form leaves the
    // text empty, and the question is asked without it.
    static const QRegularExpression pattern(QStringLiteral("Deleted \"(.+)\" and (.+) more files."));
    const QRegularExpressionMatch match =
        pattern.match(object.value(QLatin1String("delete_files")).toString().trimmed());
    const QString text =
        match.hasMatch() ? tr("Deleted \"%1\" and %2 more files.").arg(match.captured(1), match.captured(2)) : QString();
    const QString question = tr("Do you want to delete files in library \"%1\"?")
                                 .arg(object.value(QLatin1String("repo_name")).toString().trimmed());
    const QString confirmationId = object.value(QLatin1String("confirmation_id")).toString();

    // Blocks until the user answers. mRpcClient is read afresh afterwards, because
    // onDaemonRestarted() may have deleted the object that was current when the question opened.
    const bool yes = mPrompts.yesNoOrSettings(text, question);
    // The question ran an event loop: the daemon may have died or been
    // replaced meanwhile, and with it the client.
    if (mDaemonAway || !mRpcClient->isConnected()) {
        qWarning("daemon is away: the answer to delete confirmation %s is dropped",
                 qUtf8Printable(confirmationId));
        return;
    }
    // false lets the daemon go ahead with the deletion; true refuses it.
    mRpcClient->addDelConfirmation(confirmationId, !yes);
}

// Uses the same clock as the flush in checkNotification(), so the coalescer can compare the two
// times; setClock() changes both together.
void MessagePoller::post(const QString &key, const TrayBalloon &balloon)
{
    mBalloons.post(key, balloon, mClock(), serviceHooks().tray);
}
