/*
 * Answers RPC calls from one in-memory state that a test fills beforehand and inspects afterwards.
 * start() registers the handlers and then listens; from there each request reaches a handler,
 * which reads or changes the state under its mutex. Tests set up libraries with addLibrary() or
 * write to state() directly, read the effects through takeCalls() and queries(), and use reset()
 * to begin again with empty data while the server keeps running.
 */
#pragma once
// A stand-in daemon on the daemon's socket for the background services:
// a notification queue, a table of synced libraries with their properties,
// clone tasks, and a record of every call that changes something.
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <jansson.h>

#include "drovrpc/drovrpc.h"
#include "drovrpc/typed-marshal.h"
#include "lib/repo.h"
#include "lib/task.h"
#include "tests/support/fake-daemon-rpc.h"

namespace bg_daemon {

struct Library {
    QString name;
    QString worktree;
    QString serverUrl;
    QString email;
};

// The mutex is not recursive, and record() and counted() both lock it. Handlers therefore call
// them before taking their own lock; the other way round would deadlock.
struct State {
    QMutex mutex;
    QList<QPair<QString, QString>> notifications; // type, content
    QHash<QString, Library> libraries;             // by id, in no order
    // Has to name the same ids as libraries. An id found only here would be listed with empty name
    // and worktree, because get_repo_list() looks it up with value().
    QStringList order;                            // ids in list order
    QStringList cloneTasks;                       // library ids
    QStringList failDestroy;                      // ids whose unsync fails
    bool listFails = false;
    QStringList calls;                            // "destroy ID", "confirm ID 0|1", ...
    int queries = 0;                              // every call
};

inline State &state()
{
    // A static inside an inline function is one object for the whole program, so all source files
    // including this header share the same state.
    static State s;
    return s;
}

inline void record(const QString &call)
{
    QMutexLocker lock(&state().mutex);
    state().calls << call;
}

inline void counted()
{
    QMutexLocker lock(&state().mutex);
    ++state().queries;
}

inline json_t *get_sync_notification(GError **)
{
    counted();
    QMutexLocker lock(&state().mutex);
    if (state().notifications.isEmpty())
        return nullptr;
    // Taking the entry out of the queue means each notification is delivered once, oldest first.
    const auto [type, content] = state().notifications.takeFirst();
    // json_pack copies the strings, so the temporary UTF-8 buffers need to live only until the end
    // of this statement.
    return json_pack("{ssss}", "type", type.toUtf8().constData(), "content", content.toUtf8().constData());
}

inline int add_del_confirmation(const char *id, int resync, GError **)
{
    counted();
    record(QStringLiteral("confirm %1 %2").arg(QString::fromUtf8(id)).arg(resync));
    return 0;
}

// Fills in id, name and worktree only; server URL and email are answered by get_repo_property().
// It takes no lock itself, so handlers can call it while holding the mutex.
inline DrovikRepo *makeRepo(const QString &id, const Library &lib)
{
    DrovikRepo *repo = drovik_repo_new();
    drovik_repo_set_id(repo, id.toUtf8().constData());
    drovik_repo_set_name(repo, lib.name.toUtf8().constData());
    drovik_repo_set_worktree(repo, lib.worktree.toUtf8().constData());
    return repo;
}

// An empty GList is a null pointer as well, so only the error tells a failed listing from a daemon
// with no libraries. The two integers are ignored and the full list is returned.
inline GList *get_repo_list(int, int, GError **error)
{
    counted();
    QMutexLocker lock(&state().mutex);
    if (state().listFails) {
        setDaemonError(error, "daemon is busy");
        return nullptr;
    }
    GList *list = nullptr;
    for (const QString &id : std::as_const(state().order))
        list = g_list_append(list, makeRepo(id, state().libraries.value(id)));
    return list;
}

// An unknown id gives null without setting an error, unlike get_repo_property().
inline DrovikRepo *get_repo(const char *id, GError **)
{
    counted();
    QMutexLocker lock(&state().mutex);
    const QString key = QString::fromUtf8(id);
    return state().libraries.contains(key) ? makeRepo(key, state().libraries.value(key)) : nullptr;
}

// Reports no sync task for any library and leaves the state alone, so these requests do not raise
// the query count.
inline DrovikSyncTask *get_repo_sync_task(const char *, GError **)
{
    return nullptr;
}

// An unknown library sets an error, while an unknown key on a known library gives plain null.
// Values are duplicated with g_strdup because the UTF-8 temporaries die with the statement; the
// copy has to be freed with g_free.
inline char *get_repo_property(const char *id, const char *key, GError **error)
{
    counted();
    QMutexLocker lock(&state().mutex);
    const QString k = QString::fromUtf8(key);
    const auto it = state().libraries.constFind(QString::fromUtf8(id));
    if (it == state().libraries.constEnd()) {
        setDaemonError(error, "Can't find Repo");
        return nullptr;
    }
    if (k == "server-url")
        return g_strdup(it->serverUrl.toUtf8().constData());
    if (k == "email")
        return g_strdup(it->email.toUtf8().constData());
    return nullptr;
}

inline int destroy_repo(const char *id, GError **error)
{
    counted();
    const QString key = QString::fromUtf8(id);
    // Recorded before the outcome is decided, so a refused unsync shows up in the calls too. A
    // refusal leaves the library in place, and an id that is not in the table still returns 0.
    record(QStringLiteral("destroy ") + key);
    QMutexLocker lock(&state().mutex);
    if (state().failDestroy.contains(key)) {
        setDaemonError(error, "cannot unsync");
        return -1;
    }
    state().libraries.remove(key);
    state().order.removeAll(key);
    return 0;
}

inline GList *get_clone_tasks(GError **)
{
    counted();
    QMutexLocker lock(&state().mutex);
    GList *list = nullptr;
    for (const QString &id : std::as_const(state().cloneTasks)) {
        DrovikCloneTask *task = drovik_clone_task_new();
        drovik_clone_task_set_repo_id(task, id.toUtf8().constData());
        // Every listed clone task reports this same state; the test chooses only the library ids.
        drovik_clone_task_set_state(task, "fetch");
        list = g_list_append(list, task);
    }
    return list;
}

inline int remove_repo_tokens_by_account(const char *url, const char *email, GError **)
{
    counted();
    // Passing both values to one arg() call fills them in together, so a percent sequence in the
    // URL is not taken for the second placeholder.
    record(QStringLiteral("remove tokens %1 %2").arg(url, email));
    return 0;
}

inline void addLibrary(const QString &id, const Library &lib)
{
    QMutexLocker lock(&state().mutex);
    state().libraries.insert(id, lib);
    // Adding an id again replaces its data and moves it to the end: with order a, b, adding a
    // gives b, a, and no id is listed twice.
    state().order.removeAll(id);
    state().order << id;
}

inline void reset()
{
    QMutexLocker lock(&state().mutex);
    state().notifications.clear();
    state().libraries.clear();
    state().order.clear();
    state().cloneTasks.clear();
    state().failDestroy.clear();
    state().listFails = false;
    state().calls.clear();
    state().queries = 0;
}

// Hands over the recorded calls and empties the record, so each check sees only what happened
// since the last one. The query count is not touched.
inline QStringList takeCalls()
{
    QMutexLocker lock(&state().mutex);
    const QStringList calls = state().calls;
    state().calls.clear();
    return calls;
}

inline int queries()
{
    QMutexLocker lock(&state().mutex);
    return state().queries;
}

// Starts the server once per process.
inline bool start()
{
    static DrovrpcNamedPipeServer *server = nullptr;
    if (server)
        return true;
    createDaemonServices();
    const char *svc = "drovik-rpcserver";
    drovrpc_register_typed_function(svc, get_sync_notification, "drovik_get_sync_notification");
    drovrpc_register_typed_function(svc, add_del_confirmation, "drovik_add_del_confirmation");
    drovrpc_register_typed_function(svc, get_repo_list, "drovik_get_repo_list");
    drovrpc_register_typed_function(svc, get_repo, "drovik_get_repo");
    drovrpc_register_typed_function(svc, get_repo_sync_task, "drovik_get_repo_sync_task");
    drovrpc_register_typed_function(svc, get_repo_property, "drovik_get_repo_property");
    drovrpc_register_typed_function(svc, destroy_repo, "drovik_destroy_repo");
    drovrpc_register_typed_function(svc, get_clone_tasks, "drovik_get_clone_tasks");
    drovrpc_register_typed_function(svc, remove_repo_tokens_by_account, "drovik_remove_repo_tokens_by_account");
    // Listening comes last, so no client can connect before all the functions are registered.
    return listenOnDaemonPipe(&server);
}

} // namespace bg_daemon
