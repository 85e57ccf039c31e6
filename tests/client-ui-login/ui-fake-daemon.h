#pragma once
// A stand-in daemon for the account actions of the windows: unsyncing an
// account's libraries, moving libraries to a new server address and
// dropping an account's sync tokens. Each call is recorded; the first two
// can be told to refuse.
#include <QMutex>
#include <QStringList>

#include "drovrpc/drovrpc.h"
#include "drovrpc/typed-marshal.h"
#include "tests/support/fake-daemon-rpc.h"

namespace ui_fake_daemon {

struct State {
    QMutex mutex;
    bool refuse = false;
    QStringList calls;
};

inline State &state()
{
    static State s;
    return s;
}

inline int answer(const QString &call, GError **error)
{
    QMutexLocker lock(&state().mutex);
    state().calls << call;
    if (!state().refuse)
        return 0;
    setDaemonError(error, "daemon says no");
    return -1;
}

inline int unsync_repos_by_account(const char *url, const char *email, GError **error)
{
    return answer(QStringLiteral("unsync %1 %2").arg(url, email), error);
}

inline int update_repos_server_host(const char *oldUrl, const char *newUrl, GError **error)
{
    return answer(QStringLiteral("move %1 %2").arg(oldUrl, newUrl), error);
}

inline int remove_repo_tokens_by_account(const char *url, const char *email, GError **)
{
    QMutexLocker lock(&state().mutex);
    state().calls << QStringLiteral("remove tokens %1 %2").arg(url, email);
    return 0;
}

inline GList *get_repo_list(int, int, GError **)
{
    return nullptr;
}

inline bool start()
{
    static DrovrpcNamedPipeServer *server = nullptr;
    if (server)
        return true;
    createDaemonServices();
    drovrpc_register_typed_function("drovik-rpcserver", unsync_repos_by_account, "drovik_unsync_repos_by_account");
    drovrpc_register_typed_function("drovik-rpcserver", update_repos_server_host, "drovik_update_repos_server_host");
    drovrpc_register_typed_function("drovik-rpcserver", remove_repo_tokens_by_account,
                                    "drovik_remove_repo_tokens_by_account");
    drovrpc_register_typed_function("drovik-rpcserver", get_repo_list, "drovik_get_repo_list");
    return listenOnDaemonPipe(&server);
}

inline QStringList takeCalls()
{
    QMutexLocker lock(&state().mutex);
    const QStringList calls = state().calls;
    state().calls.clear();
    return calls;
}

} // namespace ui_fake_daemon
