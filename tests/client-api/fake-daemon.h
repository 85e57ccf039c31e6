/*
 * Puts five handlers behind the daemon's RPC names, so client code that talks to a daemon gets
 * answers a test has scripted. The test and the handlers meet in one process-wide State, guarded
 * by its mutex. A run goes in order: start() before a client connects, then fill libraries and
 * failing, let the code under test make its calls, and read the log with takeCalls(). Listing
 * libraries leaves no entry in that log; the other four handlers add one line per call.
 */
#pragma once
// A stand-in daemon on the daemon's socket that answers the library calls
// the account store makes, from a table of libraries and their properties,
// and records every call.
#include <QHash>
#include <QMutex>
#include <QStringList>

#include "drovrpc/drovrpc.h"
#include "drovrpc/typed-marshal.h"
#include "lib/repo.h"
#include "tests/support/fake-daemon-rpc.h"

namespace fake_daemon {

struct State {
    QMutex mutex;
    // library id -> property -> value; a property missing from the map
    // reads as null, one listed in failing reads as an error.
    QHash<QString, QHash<QString, QString>> libraries;
    QStringList failing;
    bool failRemoveTokens = false;
    QStringList calls;
};

inline State &state()
{
    static State s;
    return s;
}

inline void record(const QString &call)
{
    QMutexLocker lock(&state().mutex);
    state().calls << call;
}

inline GList *get_repo_list(int, int, GError **)
{
    QMutexLocker lock(&state().mutex);
    GList *list = nullptr;
    for (auto it = state().libraries.cbegin(); it != state().libraries.cend(); ++it) {
        DrovikRepo *repo = drovik_repo_new();
        drovik_repo_set_id(repo, it.key().toUtf8().constData());
        drovik_repo_set_name(repo, "lib");
        list = g_list_append(list, repo);
    }
    return list;
}

inline char *get_repo_property(const char *id, const char *key, GError **error)
{
    // Logged before the lock below is taken: record() locks the same non-recursive mutex and would
    // deadlock under it.
    record(QStringLiteral("get %1 %2").arg(id, key));
    QMutexLocker lock(&state().mutex);
    const QString k = QString::fromUtf8(key);
    // Entries in failing read id/property, such as L3/server-url, and win over the table, so the
    // library need not be listed there.
    if (state().failing.contains(QString::fromUtf8(id) + "/" + k)) {
        setDaemonError(error, "Can't find Repo");
        return nullptr;
    }
    const auto props = state().libraries.value(QString::fromUtf8(id));
    // An unknown library yields an empty map, so it reads as null without an error, just like a
    // missing property.
    return props.contains(k) ? g_strdup(props.value(k).toUtf8().constData()) : nullptr;
}

inline int set_repo_token(const char *id, const char *token, GError **)
{
    // Logs only whether a value came, as in "token L1 set"; null and an empty string both log as
    // empty.
    record(QStringLiteral("token %1 %2").arg(id).arg(token && *token ? "set" : "empty"));
    return 0;
}

inline int set_server_property(const char *url, const char *key, const char *value, GError **)
{
    record(QStringLiteral("server %1 %2 %3").arg(url, key, value));
    return 0;
}

inline int remove_repo_tokens_by_account(const char *url, const char *email, GError **error)
{
    record(QStringLiteral("remove tokens %1 %2").arg(url, email));
    if (state().failRemoveTokens) {
        setDaemonError(error, "daemon says no");
        return -1;
    }
    return 0;
}

// Starts the server once per process.
inline bool start()
{
    static DrovrpcNamedPipeServer *server = nullptr;
    if (server)
        return true;
    createDaemonServices();
    drovrpc_register_typed_function("drovik-rpcserver", get_repo_list, "drovik_get_repo_list");
    drovrpc_register_typed_function("drovik-rpcserver", get_repo_property, "drovik_get_repo_property");
    drovrpc_register_typed_function("drovik-rpcserver", set_repo_token, "drovik_set_repo_token");
    drovrpc_register_typed_function("drovik-rpcserver", set_server_property, "drovik_set_server_property");
    drovrpc_register_typed_function("drovik-rpcserver", remove_repo_tokens_by_account,
                                    "drovik_remove_repo_tokens_by_account");
    return listenOnDaemonPipe(&server);
}

inline QStringList takeCalls()
{
    // Copy and clear share one lock, so a call logged in between cannot be lost.
    QMutexLocker lock(&state().mutex);
    QStringList calls = state().calls;
    state().calls.clear();
    return calls;
}

} // namespace fake_daemon
