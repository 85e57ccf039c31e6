/*
 * Turns the daemon's clone task record into a value object and derives the text to show from it.
 * fromGObject copies the record's fields; translateStateInfo then works from state, error, rtState
 * and the transfer counters, so those must be filled in before it is called. The predicates look
 * at the raw state word, never at the translated text.
 */
#include "client/daemon-link/clone-task.h"

#include <QCoreApplication>

#include "client/utils/sync-error-texts.h"
#include "lib/task.h"

namespace {

QString cloneTaskText(const char *text)
{
    return QCoreApplication::translate("CloneTask", text);
}

// "42%" appended to the text, or the text alone without a total.
QString withPercentage(const QString &text, qint64 done, qint64 total)
{
    // Without a total there is nothing to divide by.
    if (total == 0)
        return text;
    // Multiplying first keeps the integer division useful: 1 of 3 gives 100 / 3, shown as 33%.
    return text + QStringLiteral("%1%").arg(done * 100 / total);
}

struct StateText {
    const char *state;
    const char *shown;
};

// QT_TRANSLATE_NOOP only marks the strings for extraction; translation happens at lookup through
// cloneTaskText, whose context must stay "CloneTask" to match.
const StateText kStateTexts[] = {
    {"init", QT_TRANSLATE_NOOP("CloneTask", "initializing...")},
    {"check server", QT_TRANSLATE_NOOP("CloneTask", "checking server info...")},
    {"connect", QT_TRANSLATE_NOOP("CloneTask", "connecting server...")},
    {"index", QT_TRANSLATE_NOOP("CloneTask", "indexing files...")},
    {"checkout", QT_TRANSLATE_NOOP("CloneTask", "Creating folder...")},
    {"merge", QT_TRANSLATE_NOOP("CloneTask", "Merge file changes...")},
    {"done", QT_TRANSLATE_NOOP("CloneTask", "Done")},
    {"canceling", QT_TRANSLATE_NOOP("CloneTask", "Canceling")},
    {"canceled", QT_TRANSLATE_NOOP("CloneTask", "Canceled")},
};

} // namespace

CloneTask CloneTask::fromGObject(DrovikCloneTask *object)
{
    CloneTask task;
    task.state = QString::fromUtf8(drovik_clone_task_get_state(object));
    task.error = drovik_clone_task_get_error(object);
    task.repoId = QString::fromUtf8(drovik_clone_task_get_repo_id(object));
    task.repoName = QString::fromUtf8(drovik_clone_task_get_repo_name(object));
    task.worktree = QString::fromUtf8(drovik_clone_task_get_worktree(object));
    return task;
}

void CloneTask::translateStateInfo()
{
    // Only errorStr is set here; stateStr keeps its previous value.
    if (state == QLatin1String("error")) {
        errorStr = syncErrorIdToErrorStr(error);
        return;
    }
    if (state == QLatin1String("fetch")) {
        if (rtState == QLatin1String("fs"))
            stateStr = withPercentage(cloneTaskText("Downloading file list..."), fsObjectsDone, fsObjectsTotal);
        else if (rtState == QLatin1String("data"))
            stateStr = withPercentage(cloneTaskText("Downloading files..."), blockDone, blockTotal);
    }
    // "fetch" has no row, so the text chosen above survives this loop.
    for (const StateText &row : kStateTexts)
        if (state == QLatin1String(row.state))
            stateStr = cloneTaskText(row.shown);
    // Drops the text of an earlier error once the task is in another state.
    errorStr.clear();
}

bool CloneTask::isCancelable() const
{
    static const QStringList cancelable = {"init", "connect", "index", "fetch", "error"};
    return cancelable.contains(state);
}

bool CloneTask::isRemovable() const
{
    return state == QLatin1String("done") || state == QLatin1String("canceled");
}

bool CloneTask::isInProgress() const
{
    // "error" and "canceling" therefore count as in progress too.
    return !isRemovable();
}
