/*
 * Puts both ends of the command channels into one test process. FakeDaemon registers free
 * functions that answer from namespace-wide state, so what a test stages is what a handler reads
 * at the next call. RecordingParts plugs itself into the global channel hooks and turns the events
 * that reach it into lines of text, kept in order of arrival for comparison with an expected list.
 * ExtClient speaks the extension socket's length-prefixed frames with blocking calls. Staged data
 * and recorded lists are guarded by mutexes, since handlers can run on other threads than the
 * test. Create a ChannelTestEnv before starting anything that looks up its directories.
 */
#pragma once
// What the command-channel tests share: a private home, configuration and
// runtime directory per test process; a fake daemon on the daemon's socket
// that answers from staged libraries and path states and records its calls;
// recording stand-ins for the parts of the client the channels hand work
// to; and a plain client of the shell-extension socket.
#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "client/daemon-link/channel-hooks.h"
#include "client/daemon-link/local-repo.h"
#include "client/daemon-link/rpc-client.h"
#include "drovrpc/drovrpc.h"
#include "lib/rpc-contract.h"
#include "platform/rpc-path.h"
#include "tests/support/fake-daemon-rpc.h"
#include "tests/support/private-home.h"
#include "tests/support/recording-prompts.h"
#include "tests/support/thread-quiet-log.h"

// The ids of the two libraries the channel tests use.
inline const QString kDocs = QStringLiteral("0b8a1f2e-1111-4000-8000-000000000001");
inline const QString kInner = QStringLiteral("0b8a1f2e-2222-4000-8000-000000000002");

class ChannelTestEnv : public PrivateHome
{
public:
    ChannelTestEnv()
    {
        configDir = path(QStringLiteral("config"));
        // The variable applies to the whole process, so a second environment alive at the same
        // time would redirect the first one's configuration too.
        qputenv("zelvora_config_CONF_DIR", configDir.toUtf8());
        QDir().mkpath(configDir + QStringLiteral("/logs"));
    }

    QString configDir;

private:
    ThreadQuietLog quietThreads;
};

// ---- The fake daemon -------------------------------------------------------

struct FakeRepo {
    // Tests fill this by position as {id, name, worktree} and leave the last two fields to their
    // defaults, so new fields belong at the end.
    QString id;
    QString name;
    QString worktree;
    bool autoSync = true;
    QString state = QStringLiteral("synchronized");
};

namespace fake_daemon {

// Guards the three containers below. It is not recursive: a handler calls record() before it takes
// the lock itself, because the other order would deadlock.
inline QMutex gMutex;
inline QList<FakeRepo> gRepos;
// The library's root is staged under the empty path, so its key ends in the colon.
inline QHash<QString, QString> gStatus; // "<repo id>:<path>" -> status word
// Holds calls in order of arrival. Sync task and transfer task lookups leave no entry here.
inline QStringList gCalls;
// Atomic because the status handler reads it without holding gMutex.
inline QAtomicInt gStatusDelayMsec = 0;

inline void record(const QString &call)
{
    QMutexLocker lock(&gMutex);
    gCalls << call;
}

// Builds a new object for each answer and hands it to the caller. The state field is left out
// here, as it travels through getRepoSyncTask instead.
inline DrovikRepo *repoObject(const FakeRepo &r)
{
    DrovikRepo *repo = drovik_repo_new();
    drovik_repo_set_id(repo, r.id.toUtf8().constData());
    drovik_repo_set_name(repo, r.name.toUtf8().constData());
    drovik_repo_set_worktree(repo, r.worktree.toUtf8().constData());
    drovik_repo_set_auto_sync(repo, r.autoSync);
    return repo;
}

// Ignores both numbers and returns the whole list whatever range was asked for. With no libraries
// staged the result is null, which is GLib's empty list.
inline GList *getRepoList(int, int, GError **)
{
    record(QStringLiteral("get_repo_list"));
    QMutexLocker lock(&gMutex);
    GList *list = nullptr;
    for (const FakeRepo &r : gRepos)
        list = g_list_append(list, repoObject(r));
    return list;
}

// An unknown id gives null without setting an error, so it differs from a failed call such as an
// unstaged path status.
inline DrovikRepo *getRepo(const char *id, GError **)
{
    record(QStringLiteral("get_repo(%1)").arg(QString::fromUtf8(id)));
    QMutexLocker lock(&gMutex);
    for (const FakeRepo &r : gRepos)
        if (r.id == QString::fromUtf8(id))
            return repoObject(r);
    return nullptr;
}

inline DrovikSyncTask *getRepoSyncTask(const char *id, GError **)
{
    QMutexLocker lock(&gMutex);
    for (const FakeRepo &r : gRepos) {
        if (r.id != QString::fromUtf8(id))
            continue;
        DrovikSyncTask *task = drovik_sync_task_new();
        drovik_sync_task_set_state(task, r.state.toUtf8().constData());
        return task;
    }
    return nullptr;
}

inline DrovikTask *findTransferTask(const char *, GError **)
{
    return nullptr;
}

// The directory flag is recorded but plays no part in the lookup: a status staged for a path
// answers for files and folders alike.
inline char *getPathSyncStatus(const char *id, const char *path, int isDir, GError **error)
{
    record(QStringLiteral("get_path_sync_status(%1,%2,%3)").arg(QString::fromUtf8(id), QString::fromUtf8(path)).arg(isDir));
    // The call is already recorded and the lock not yet taken, so during the delay a test can see
    // the pending request and change the staged state. The delay is in milliseconds and g_usleep
    // takes microseconds: 200 becomes 200000.
    if (const int delay = gStatusDelayMsec.loadRelaxed())
        g_usleep(gulong(delay) * 1000);
    QMutexLocker lock(&gMutex);
    const QString key = QString::fromUtf8(id) + QLatin1Char(':') + QString::fromUtf8(path);
    // Only a path that was never staged is an error. One staged with an empty status succeeds and
    // returns an empty string.
    if (!gStatus.contains(key)) {
        g_set_error(error, g_quark_from_static_string("drovik"), 1, "no such path");
        return nullptr;
    }
    // Duplicated because the UTF-8 bytes belong to a temporary that is gone once the statement
    // ends.
    return g_strdup(gStatus.value(key).toUtf8().constData());
}

inline int sync(const char *id, const char *, GError **)
{
    record(QStringLiteral("sync(%1)").arg(QString::fromUtf8(id)));
    return 0;
}

// Only records the call. gStatus stays as it was, so a later status request does not report the
// path as locked unless the test stages that.
inline int markLocked(const char *id, const char *path, GError **)
{
    record(QStringLiteral("mark_file_locked(%1,%2)").arg(QString::fromUtf8(id), QString::fromUtf8(path)));
    return 0;
}

inline int markUnlocked(const char *id, const char *path, GError **)
{
    record(QStringLiteral("mark_file_unlocked(%1,%2)").arg(QString::fromUtf8(id), QString::fromUtf8(path)));
    return 0;
}

} // namespace fake_daemon

// The staged data and the call list live outside the object and survive it: a second FakeDaemon in
// the same process starts with whatever the first one left behind.
class FakeDaemon
{
public:
    FakeDaemon()
    {
        using namespace fake_daemon;
        createDaemonServices();
        drovrpc_serve(drovik_rpc::get_repo_list, getRepoList);
        drovrpc_serve(drovik_rpc::get_repo, getRepo);
        drovrpc_serve(drovik_rpc::get_repo_sync_task, getRepoSyncTask);
        drovrpc_serve(drovik_rpc::find_transfer_task, findTransferTask);
        drovrpc_serve(drovik_rpc::get_path_sync_status, getPathSyncStatus);
        drovrpc_serve(drovik_rpc::sync, sync);
        drovrpc_serve(drovik_rpc::mark_file_locked, markLocked);
        drovrpc_serve(drovik_rpc::mark_file_unlocked, markUnlocked);
    }
    ~FakeDaemon() { stop(); }

    // Opens the socket; the constructor only registers the handlers. Libraries and statuses may be
    // staged before or after this, since handlers look them up at each call.
    bool start()
    {
        return listenOnDaemonPipe(&mServer);
    }
    void stop()
    {
        drovrpc_free_named_pipe_server(mServer);
        // Cleared so that the destructor, which calls stop() again, does not pass on a pointer
        // that was already freed.
        mServer = nullptr;
    }

    void setRepos(const QList<FakeRepo> &repos)
    {
        QMutexLocker lock(&fake_daemon::gMutex);
        fake_daemon::gRepos = repos;
    }
    // The path is relative to the library, with a leading slash, or empty for its root. The id is
    // not checked against the staged libraries.
    void setStatus(const QString &repoId, const QString &path, const QString &status)
    {
        QMutexLocker lock(&fake_daemon::gMutex);
        fake_daemon::gStatus.insert(repoId + QLatin1Char(':') + path, status);
    }
    QStringList takeCalls()
    {
        QMutexLocker lock(&fake_daemon::gMutex);
        // Reading and clearing under one lock means a call arriving meanwhile is either in this
        // result or in the next one, and never lost.
        return std::exchange(fake_daemon::gCalls, {});
    }
    // Matches by prefix and leaves the list alone, so it can be polled. "mark_file_unlocked"
    // counts unlocks of any path, while "sync(" does not match "get_path_sync_status(".
    int count(const QString &prefix)
    {
        QMutexLocker lock(&fake_daemon::gMutex);
        int n = 0;
        for (const QString &call : fake_daemon::gCalls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    DrovrpcNamedPipeServer *mServer = nullptr;
};

// ---- Recording stand-ins ----------------------------------------------------

inline QString itemText(const ShellItem &item)
{
    // Gives for example "0b8a,/a.txt,file". kDocs and kInner share these four characters, so such
    // a line does not tell which of the two libraries was meant.
    return item.repoId.left(4) + QLatin1Char(',') + item.pathInRepo + QLatin1Char(',')
        + QLatin1String(item.isDir ? "dir" : "file");
}

// Records what reaches each part, as one line per event.
class RecordingParts : public ChannelAccounts,
                       public ChannelUi,
                       public ShareDialogs,
                       public PrivateShareDialogs,
                       public LockDialogs,
                       public FileBrowser,
                       public AutoLoginPages
{
public:
    // Installs this recorder and a connected daemon client of the test's own.
    void install()
    {
        // The hooks are global and keep plain pointers to this object, so they must be reset or
        // left unused once it is gone.
        ChannelHooks &hooks = channelHooks();
        // Connects on first use and tries again at each later request while unconnected. The
        // pointer is returned even when connecting failed, so the caller has to cope with an
        // unconnected client.
        hooks.daemonClient = [this] {
            if (!mDaemon.isConnected())
                mDaemon.connectOnce();
            return &mDaemon;
        };
        hooks.accounts = this;
        hooks.ui = this;
        // Message boxes go into the same list as the dialogs, which keeps their relative order
        // visible.
        prompts.onLine = [this](const QString &line) { add(line); };
        hooks.prompts = &prompts;
        hooks.shareDialogs = this;
        hooks.privateShareDialogs = this;
        hooks.lockDialogs = this;
        hooks.fileBrowser = this;
        hooks.autoLoginPages = this;
    }

    void setAccount(const QString &repoId, const Account &account)
    {
        QMutexLocker lock(&mMutex);
        mAccounts.insert(repoId, account);
    }
    void setServerRepo(const QString &repoId, const QString &owner)
    {
        ServerRepo repo;
        repo.id = repoId;
        repo.owner = owner;
        QMutexLocker lock(&mMutex);
        mServerRepos.insert(repoId, repo);
    }
    QStringList takeEvents()
    {
        QMutexLocker lock(&mMutex);
        return std::exchange(mEvents, {});
    }
    // Leaves the events in place, as polling needs: a QTRY_COMPARE on takeEvents() would throw
    // away what arrived between two tries.
    QStringList events()
    {
        QMutexLocker lock(&mMutex);
        return mEvents;
    }

    // Empty means success. It stays in force until changed and is not guarded by mMutex, so set it
    // only while no lock request is under way.
    QString lockError; // what the next lock requests answer
    // The channels' boxes, recorded among the other events.
    RecordingPrompts prompts;

    // A library without a staged account gets a default-constructed one, which is how tests
    // express "no account".
    Account accountForRepo(const QString &repoId) const override
    {
        QMutexLocker lock(&mMutex);
        return mAccounts.value(repoId);
    }
    Account accountThrough(const QString &repoId, DrovikRpcClient &) const override { return accountForRepo(repoId); }
    Account accountOf(const LocalRepo &repo) const override { return accountForRepo(repo.id); }
    ServerRepo serverRepo(const QString &repoId) const override
    {
        QMutexLocker lock(&mMutex);
        return mServerRepos.value(repoId);
    }
    void showMainWindow() override { add(QStringLiteral("showMainWindow")); }
    void openShareDialog(const Account &, const ShellItem &item) override
    {
        add(QStringLiteral("openShareDialog(%1)").arg(itemText(item)));
    }
    void showShareLink(const Account &, const ShellItem &item, bool internal) override
    {
        add(QStringLiteral("showShareLink(%1,%2)").arg(itemText(item), QLatin1String(internal ? "internal" : "shared")));
    }
    void showUploadLink(const Account &, const ShellItem &item) override
    {
        add(QStringLiteral("showUploadLink(%1)").arg(itemText(item)));
    }
    void openPrivateShare(const Account &, const ShellItem &item, const QString &name, bool toGroup) override
    {
        add(QStringLiteral("openPrivateShare(%1,%2,%3)").arg(itemText(item), name, QLatin1String(toGroup ? "group" : "user")));
    }
    void requestLock(const Account &, const ShellItem &item, bool lock, Done done) override
    {
        add(QStringLiteral("requestLock(%1,%2)").arg(itemText(item), QLatin1String(lock ? "lock" : "unlock")));
        // Runs before requestLock returns, with mMutex already released by add(). The callback may
        // therefore record events of its own, and they follow the request's line.
        done(lockError);
    }
    void showLockOwner(const Account &, const ShellItem &item) override
    {
        add(QStringLiteral("showLockOwner(%1)").arg(itemText(item)));
    }
    void openCloudItem(const QString &repoId, const QString &path) override
    {
        add(QStringLiteral("openCloudItem(%1,%2)").arg(repoId.left(4), path));
    }
    void openWithAutoLogin(const QUrl &url) override
    {
        add(QStringLiteral("openWithAutoLogin(%1)").arg(QString::fromUtf8(url.toEncoded())));
    }

private:
    void add(const QString &event)
    {
        QMutexLocker lock(&mMutex);
        mEvents << event;
    }

    // Mutable because the const lookups lock it too.
    mutable QMutex mMutex;
    QHash<QString, Account> mAccounts;
    QHash<QString, ServerRepo> mServerRepos;
    QStringList mEvents;
    DrovikRpcClient mDaemon;
};

// A logged-in account of a server of that edition and version.
inline Account account(bool pro, int major, int minor, int patch)
{
    Account a(QUrl(QStringLiteral("https://files.example.org/")), QStringLiteral("me"), QStringLiteral("token"));
    a.serverInfo.proEdition = pro;
    a.serverInfo.majorVersion = major;
    a.serverInfo.minorVersion = minor;
    a.serverInfo.patchVersion = patch;
    a.accountInfo.name = QStringLiteral("Me");
    return a;
}

// ---- A plain client of the extension socket --------------------------------

// One frame as the extension writes it: the byte count, then the text.
inline QByteArray extFrame(const QByteArray &text)
{
    QByteArray frame;
    // The count goes out lowest byte first: 300 bytes of text give the header 2c 01 00 00.
    const quint32 n = quint32(text.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(char((n >> shift) & 0xff));
    return frame + text;
}

class ExtClient
{
public:
    ExtClient() = default;
    // The object owns its descriptor; a copy would close the same one a second time.
    ExtClient(const ExtClient &) = delete;
    ~ExtClient()
    {
        if (mFd >= 0)
            close(mFd);
    }

    // May be called again after a refusal (the server not up yet).
    bool connectTo(const QString &path)
    {
        if (mFd >= 0)
            close(mFd);
        mFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        const QByteArray bytes = path.toUtf8();
        // The zeroed structure and the limit of one byte less than the array keep the path
        // terminated. A longer path is cut and names another socket, so test directories must stay
        // short.
        strncpy(addr.sun_path, bytes.constData(), sizeof addr.sun_path - 1);
        return mFd >= 0 && ::connect(mFd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) == 0;
    }
    bool sendRaw(const QByteArray &bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into a plain failure instead of a
        // SIGPIPE that would end the test process. A partial write counts as failure too.
        return ::send(mFd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    bool send(const QByteArray &text) { return sendRaw(extFrame(text)); }

    // The next reply frame, length included; empty when the server ended
    // the connection or nothing came within the time-out.
    QByteArray readFrame(int timeoutMsec = 5000)
    {
        QByteArray header;
        if (!readExactly(4, timeoutMsec, &header))
            return {};
        // The casts matter: a plain char may be signed, and a byte of 0xff would then set all the
        // higher bits. The top byte is widened first so that its shift stays within an unsigned
        // type.
        const quint32 n = quint8(header[0]) | quint8(header[1]) << 8 | quint8(header[2]) << 16
            | quint32(quint8(header[3])) << 24;
        QByteArray text;
        // A count of zero succeeds at once, so an empty reply comes back as four zero bytes and
        // remains distinct from the empty result of a failure.
        if (!readExactly(int(n), timeoutMsec, &text))
            return {};
        return header + text;
    }
    QByteArray ask(const QByteArray &text)
    {
        if (!send(text))
            return {};
        return readFrame();
    }
    // True when the server closed the connection (end of stream) in time.
    bool closedByServer(int timeoutMsec = 5000)
    {
        struct pollfd p = {mFd, POLLIN, 0};
        if (poll(&p, 1, timeoutMsec) <= 0)
            return false;
        char byte;
        // A waiting reply byte gives false and is consumed, so read outstanding replies first. A
        // reset connection counts as closed, like an ordinary end of stream.
        return recv(mFd, &byte, 1, 0) <= 0;
    }

private:
    // The time-out applies to each wait for more data, not to the whole read, so a slow trickle
    // can take longer in total.
    bool readExactly(int count, int timeoutMsec, QByteArray *out)
    {
        out->clear();
        while (out->size() < count) {
            struct pollfd p = {mFd, POLLIN, 0};
            if (poll(&p, 1, timeoutMsec) <= 0)
                return false;
            char buffer[4096];
            // Never asks for more than is still missing, so the start of a following frame stays
            // in the socket. For 5000 bytes the requests are at most 4096, then the rest.
            const ssize_t n = recv(mFd, buffer, size_t(qMin<qsizetype>(sizeof buffer, count - out->size())), 0);
            if (n <= 0)
                return false;
            out->append(buffer, n);
        }
        return true;
    }

    int mFd = -1;
};
