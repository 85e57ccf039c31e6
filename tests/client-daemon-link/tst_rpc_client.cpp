// Every RPC client method against a fake daemon that registers the daemon's
// function names and records each call: the function called, the arguments
// in order, and how the reply maps onto the method's result.
#include <QElapsedTimer>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <functional>

#include <jansson.h>

#include "client/daemon-link/rpc-client.h"
#include "drovrpc/drovrpc.h"
#include "drovrpc/typed-marshal.h"
#include "lib/repo.h"
#include "lib/task.h"
#include "link-test-env.h"
#include "tests/support/fake-daemon-rpc.h"
#include "tests/support/qt-test-main.h"

namespace {

// Runs a DrovikRpcClient over the daemon's pipe against a server in this same process whose
// functions are fakes. A fake first records its name and arguments in gCalls, then builds its
// answer from the reply variables below. A test sets those variables, calls the client, and
// compares the result as well as the recorded calls. The client waits for each answer, so the
// fakes run outside the test's thread, and gMutex guards the call list and the queue of reply
// objects. The reply variables must be set before the call they are meant for.
QMutex gMutex;
// Filled by record() and emptied by takeCalls(), both under gMutex.
QStringList gCalls;
// What the next calls answer.
int gInt = 0;
// Each text reply is a copy of this, so one value serves any number of calls.
QByteArray gText;
// Makes text replies null, which is a different answer from an empty text.
bool gNullText = false;
// Makes the fakes report an error. They still return their usual value beside it, so a test can
// see that the error decides.
bool gFail = false;
// Atomic because textReply() reads it without taking gMutex.
QAtomicInt gDelayMsec = 0; // text replies wait this long first
// The fakes that answer with objects share this queue. It does not know which function is asking,
// so a test must fill it in the order in which the client makes its calls.
QList<GObject *> gObjects; // one reply object each; taken in order

// Writes null as a word of its own, so that a call sent with null can be told from one sent with
// an empty text.
QString arg(const char *s)
{
    return s ? QString::fromUtf8(s) : QStringLiteral("<null>");
}
// Flags that the client holds as bool reach the daemon as int and are recorded as 1 or 0.
QString arg(int v)
{
    return QString::number(v);
}

// Turns a call into one line of text: drovik_sync with "r" and null becomes
// "drovik_sync(r,<null>)", and a call without arguments ends in "()". Commas inside an argument
// are not marked, so "2,64,2" looks like three arguments in the record.
template <typename... A> void record(const char *name, A... args)
{
    QMutexLocker lock(&gMutex);
    gCalls << QString::fromLatin1(name) + "(" + QStringList{arg(args)...}.join(",") + ")";
}

// Leaves the error unset unless gFail is on. The message is the text that rows such as "clone
// error" expect to get back.
void failIfAsked(GError **error)
{
    if (gFail)
        g_set_error(error, g_quark_from_static_string("drovik"), 1, "daemon says no");
}

// Returns gInt even when an error is set. With a reply of 0 and gFail on, a result of -1 can
// therefore come only from the error.
int intReply(GError **error)
{
    failIfAsked(error);
    return gInt;
}
char *textReply(GError **error)
{
    // The wait happens without gMutex held, so calls on other connections can still be recorded
    // meanwhile.
    if (const int delay = gDelayMsec.loadRelaxed())
        QThread::msleep(delay);
    failIfAsked(error);
    // A heap copy is returned because the reply passes out of this function's hands, while gText
    // must stay usable for later calls.
    return gNullText ? nullptr : g_strdup(gText.constData());
}
// Takes one object from the front for each call. An empty queue answers null, which is how the
// tests stand for a missing repo or task.
GObject *objectReply(GError **error)
{
    failIfAsked(error);
    QMutexLocker lock(&gMutex);
    return gObjects.isEmpty() ? nullptr : gObjects.takeFirst();
}
// Hands out the whole queue as one list. With nothing queued it returns null, which is GLib's
// empty list, so a second call in a row reports no entries.
GList *listReply(GError **error)
{
    failIfAsked(error);
    QMutexLocker lock(&gMutex);
    GList *list = nullptr;
    for (GObject *o : gObjects)
        list = g_list_append(list, o);
    // The pointers now belong to the returned list; keeping them here would hand the same objects
    // out twice.
    gObjects.clear();
    return list;
}

// One fake per daemon function; the name is what gets recorded.
#define FAKE(R, name, reply, ...) R fake_##name(__VA_ARGS__, GError **e)
#define S const char *
// FAKE adds the GError parameter itself, so this line defines fake_drovik_get_config(const char
// *a, GError **e).
FAKE(char *, drovik_get_config, , S a) { record("drovik_get_config", a); return textReply(e); }
FAKE(int, drovik_get_config_int, , S a) { record("drovik_get_config_int", a); return intReply(e); }
FAKE(int, drovik_set_config, , S a, S b) { record("drovik_set_config", a, b); return intReply(e); }
FAKE(int, drovik_set_config_int, , S a, int b) { record("drovik_set_config_int", a, b); return intReply(e); }
FAKE(int, drovik_set_upload_rate_limit, , int a) { record("drovik_set_upload_rate_limit", a); return intReply(e); }
FAKE(int, drovik_set_download_rate_limit, , int a) { record("drovik_set_download_rate_limit", a); return intReply(e); }
FAKE(int, drovik_destroy_repo, , S a) { record("drovik_destroy_repo", a); return intReply(e); }
FAKE(int, drovik_sync, , S a, S b) { record("drovik_sync", a, b); return intReply(e); }
FAKE(int, drovik_set_repo_property, , S a, S b, S c) { record("drovik_set_repo_property", a, b, c); return intReply(e); }
FAKE(char *, drovik_get_repo_property, , S a, S b) { record("drovik_get_repo_property", a, b); return textReply(e); }
FAKE(int, drovik_set_repo_token, , S a, S b) { record("drovik_set_repo_token", a, b); return intReply(e); }
FAKE(int, drovik_set_server_property, , S a, S b, S c) { record("drovik_set_server_property", a, b, c); return intReply(e); }
FAKE(char *, drovik_get_path_sync_status, , S a, S b, int c) { record("drovik_get_path_sync_status", a, b, c); return textReply(e); }
FAKE(int, drovik_mark_file_locked, , S a, S b) { record("drovik_mark_file_locked", a, b); return intReply(e); }
FAKE(int, drovik_mark_file_unlocked, , S a, S b) { record("drovik_mark_file_unlocked", a, b); return intReply(e); }
FAKE(int, drovik_check_path_for_clone, , S a) { record("drovik_check_path_for_clone", a); return intReply(e); }
FAKE(int, drovik_cancel_clone_task, , S a) { record("drovik_cancel_clone_task", a); return intReply(e); }
FAKE(int, drovik_unsync_repos_by_account, , S a, S b) { record("drovik_unsync_repos_by_account", a, b); return intReply(e); }
FAKE(int, drovik_remove_repo_tokens_by_account, , S a, S b) { record("drovik_remove_repo_tokens_by_account", a, b); return intReply(e); }
FAKE(int, drovik_update_repos_server_host, , S a, S b) { record("drovik_update_repos_server_host", a, b); return intReply(e); }
// The parameter letters jump from d to f because FAKE already names its error parameter e. The
// same holds for the other long signatures.
FAKE(char *, drovik_download, , S a, int b, S c, S d, S f, S g, S h, S i, S j, int k, S l) { record("drovik_download", a, b, c, d, f, g, h, i, j, k, l); return textReply(e); }
FAKE(char *, drovik_clone, , S a, int b, S c, S d, S f, S g, S h, S i, S j, int k, S l) { record("drovik_clone", a, b, c, d, f, g, h, i, j, k, l); return textReply(e); }
FAKE(int, drovik_del_file_sync_error_by_id, , int a) { record("drovik_del_file_sync_error_by_id", a); return intReply(e); }
FAKE(int, drovik_del_repo_file_sync_errors, , S a, int b) { record("drovik_del_repo_file_sync_errors", a, b); return intReply(e); }
FAKE(int, drovik_add_del_confirmation, , S a, int b) { record("drovik_add_del_confirmation", a, b); return intReply(e); }
FAKE(GObject *, drovik_get_repo, , S a) { record("drovik_get_repo", a); return objectReply(e); }
FAKE(GObject *, drovik_get_repo_sync_task, , S a) { record("drovik_get_repo_sync_task", a); return objectReply(e); }
FAKE(GObject *, drovik_find_transfer_task, , S a) { record("drovik_find_transfer_task", a); return objectReply(e); }
FAKE(GList *, drovik_get_repo_list, , int a, int b) { record("drovik_get_repo_list", a, b); return listReply(e); }
FAKE(GList *, drovik_get_file_sync_errors, , int a, int b) { record("drovik_get_file_sync_errors", a, b); return listReply(e); }
FAKE(GObject *, drovik_generate_magic_and_random_key, , int a, S b, S c, S d, S f) { record("drovik_generate_magic_and_random_key", a, b, c, d, f); return objectReply(e); }
#undef S

// Functions without arguments.
int fake_drovik_get_upload_rate(GError **e) { record("drovik_get_upload_rate"); return intReply(e); }
// Functions like this are written out in full because FAKE puts a comma before its error
// parameter, which would not compile after an empty parameter list.
int fake_drovik_get_download_rate(GError **e) { record("drovik_get_download_rate"); return intReply(e); }
int fake_drovik_enable_auto_sync(GError **e) { record("drovik_enable_auto_sync"); return intReply(e); }
int fake_drovik_disable_auto_sync(GError **e) { record("drovik_disable_auto_sync"); return intReply(e); }
GList *fake_drovik_get_clone_tasks(GError **e) { record("drovik_get_clone_tasks"); return listReply(e); }
// Uses gInt as a switch: 0 answers null, for no notification, and anything else answers an object.
// json_pack() creates a new reference, which goes out with the reply.
json_t *fake_drovik_get_sync_notification(GError **e)
{
    record("drovik_get_sync_notification");
    failIfAsked(e);
    return gInt ? json_pack("{ss}", "type", "sync.done") : nullptr;
}

// Makes both the fake's C name and the name on the wire from one word, so the two cannot drift
// apart.
#define REG(name) drovrpc_register_typed_function("drovik-rpcserver", fake_##name, #name)
// A new fake also needs its line here; without it the server does not know the name and the
// client's call cannot reach the fake.
void registerFakes()
{
    // Comes first because REG adds its functions to a service by name.
    createDaemonServices();
    REG(drovik_get_config); REG(drovik_get_config_int); REG(drovik_set_config); REG(drovik_set_config_int);
    REG(drovik_set_upload_rate_limit); REG(drovik_set_download_rate_limit); REG(drovik_destroy_repo);
    REG(drovik_sync); REG(drovik_set_repo_property); REG(drovik_get_repo_property); REG(drovik_set_repo_token);
    REG(drovik_set_server_property); REG(drovik_get_path_sync_status); REG(drovik_mark_file_locked);
    REG(drovik_mark_file_unlocked); REG(drovik_check_path_for_clone); REG(drovik_cancel_clone_task);
    REG(drovik_unsync_repos_by_account); REG(drovik_remove_repo_tokens_by_account);
    REG(drovik_update_repos_server_host); REG(drovik_download); REG(drovik_clone);
    REG(drovik_del_file_sync_error_by_id); REG(drovik_del_repo_file_sync_errors);
    REG(drovik_add_del_confirmation); REG(drovik_get_repo);
    REG(drovik_get_repo_sync_task); REG(drovik_find_transfer_task); REG(drovik_get_repo_list);
    REG(drovik_get_file_sync_errors); REG(drovik_generate_magic_and_random_key);
    REG(drovik_get_upload_rate); REG(drovik_get_download_rate); REG(drovik_enable_auto_sync);
    REG(drovik_disable_auto_sync); REG(drovik_get_clone_tasks); REG(drovik_get_sync_notification);
}

// Holds both pairs of counters, because rtState decides which pair matters: blocks for "data",
// file list objects for "fs".
GObject *transferTask(const char *rtState, gint64 done, gint64 total, int fsDone, int fsTotal, int rate)
{
    DrovikTask *t = drovik_task_new();
    drovik_task_set_rt_state(t, rtState);
    drovik_task_set_block_done(t, done);
    drovik_task_set_block_total(t, total);
    drovik_task_set_fs_objects_done(t, fsDone);
    drovik_task_set_fs_objects_total(t, fsTotal);
    drovik_task_set_rate(t, rate);
    return G_OBJECT(t);
}

// Only the id and the two flags vary. The other values are fixed, and repoWithSyncState() compares
// most of them, so a change here has to be made there too.
GObject *repoObject(const char *id, bool autoSync, bool invalid)
{
    DrovikRepo *r = drovik_repo_new();
    drovik_repo_set_id(r, id);
    drovik_repo_set_name(r, "Docs");
    drovik_repo_set_desc(r, "my docs");
    drovik_repo_set_worktree(r, "/home/u/Docs");
    drovik_repo_set_auto_sync(r, autoSync);
    drovik_repo_set_worktree_invalid(r, invalid);
    drovik_repo_set_last_sync_time(r, 1700000000);
    drovik_repo_set_version(r, 1);
    drovik_repo_set_relay_id(r, "relay");
    drovik_repo_set_encrypted(r, TRUE);
    return G_OBJECT(r);
}

GObject *syncTask(const char *state, int error)
{
    DrovikSyncTask *t = drovik_sync_task_new();
    drovik_sync_task_set_state(t, state);
    drovik_sync_task_set_error(t, error);
    return G_OBJECT(t);
}

const char kRepo[] = "0b8a1f2e-0000-4000-8000-000000000001";

} // namespace

using Call = std::function<int(DrovikRpcClient *, QString *out)>;
// The data table stores its cells as QVariant, which needs Call to be a known meta type. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Call)

class TestRpcClient : public QObject
{
    Q_OBJECT
private:
    LinkTestEnv *env = nullptr;
    DrovrpcNamedPipeServer *server = nullptr;
    // One connection serves all tests, so a test that spoils its connection, as replyTimeOut()
    // does, must use a client of its own.
    DrovikRpcClient *client = nullptr;

    // Returns the calls made since the last take and forgets them, so a test that takes twice sees
    // just the newer ones the second time.
    QStringList takeCalls()
    {
        QMutexLocker lock(&gMutex);
        QStringList calls = gCalls;
        gCalls.clear();
        return calls;
    }

private slots:
    void initTestCase()
    {
        env = new LinkTestEnv;
        // The functions are registered before the pipe listens, so no call can arrive for a name
        // that is not there yet.
        registerFakes();
        QVERIFY(listenOnDaemonPipe(&server));
        client = new DrovikRpcClient;
        // Works only after listenOnDaemonPipe(), since there must be something to connect to.
        QVERIFY(client->tryConnectDaemon());
        QVERIFY(client->isConnected());
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse order of the set-up: the client closes its end before the
        // server is freed, and the environment goes last.
        delete client;
        drovrpc_free_named_pipe_server(server);
        delete env;
    }
    // Runs before every test function and every data row. It does not touch gObjects or
    // gDelayMsec: tests that need objects assign the queue anew, and replyTimeOut() sets the delay
    // back itself.
    void init()
    {
        takeCalls();
        gInt = 0;
        gText = "value";
        gNullText = false;
        gFail = false;
    }

    // A row holds the client call, the exact record it must leave, the fake's integer reply,
    // whether the fake reports an error, and the result and text expected from the client. Rows
    // without a text expect it to stay empty.
    void plainCalls_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("out");
        auto row = [](const char *name, Call c, const char *sent, int reply, bool fail, int result,
                      const char *out = "") {
            QTest::newRow(name) << c << QString(sent) << reply << fail << result << QString(out);
        };
        const QUrl url("https://s.example/");
        row("getConfig", [](auto *c, QString *o) { return c->getConfig("k", o); },
            "drovik_get_config(k)", 0, false, 0, "value");
        // The fake returns "value" along with the error, yet the text must stay empty.
        row("getConfig error", [](auto *c, QString *o) { return c->getConfig("k", o); },
            "drovik_get_config(k)", 0, true, -1);
        // The number comes back through a pointer and the status as the return value, so the row
        // checks 7 and 0 separately.
        row("getConfigInt", [](auto *c, QString *o) { int v = 0; int r = c->getConfigInt("k", &v); *o = QString::number(v); return r; },
            "drovik_get_config_int(k)", 7, false, 0, "7");
        row("setConfig", [](auto *c, QString *) { return c->setConfig("k", "v"); },
            "drovik_set_config(k,v)", 0, false, 0);
        // A null QString has to arrive as null and not as an empty text.
        row("setConfig null", [](auto *c, QString *) { return c->setConfig("k", QString()); },
            "drovik_set_config(k,<null>)", 0, false, 0);
        row("setConfig error", [](auto *c, QString *) { return c->setConfig("k", "v"); },
            "drovik_set_config(k,v)", 0, true, -1);
        // Here the daemon sets no error and refuses by its value alone; the client must report -1
        // all the same.
        row("setConfig refused", [](auto *c, QString *) { return c->setConfig("k", "v"); },
            "drovik_set_config(k,v)", -1, false, -1);
        row("setConfigInt", [](auto *c, QString *) { return c->setConfigInt("k", 9); },
            "drovik_set_config_int(k,9)", 0, false, 0);
        row("setConfigInt refused", [](auto *c, QString *) { return c->setConfigInt("k", 9); },
            "drovik_set_config_int(k,9)", -1, false, -1);
        row("getUploadRate", [](auto *c, QString *o) { int v = 0; int r = c->getUploadRate(&v); *o = QString::number(v); return r; },
            "drovik_get_upload_rate()", 512, false, 0, "512");
        row("getDownloadRate", [](auto *c, QString *o) { int v = 0; int r = c->getDownloadRate(&v); *o = QString::number(v); return r; },
            "drovik_get_download_rate()", 256, false, 0, "256");
        row("setUploadRateLimit", [](auto *c, QString *) { return c->setUploadRateLimit(2048); },
            "drovik_set_upload_rate_limit(2048)", 0, false, 0);
        row("setDownloadRateLimit", [](auto *c, QString *) { return c->setDownloadRateLimit(1024); },
            "drovik_set_download_rate_limit(1024)", 0, false, 0);
        row("setDownloadRateLimit refused", [](auto *c, QString *) { return c->setDownloadRateLimit(1024); },
            "drovik_set_download_rate_limit(1024)", -1, false, -1);
        // The flag is not sent as an argument: it chooses between two daemon functions that take
        // none.
        row("setAutoSync on", [](auto *c, QString *) { return c->setAutoSync(true); },
            "drovik_enable_auto_sync()", 0, false, 0);
        row("setAutoSync off", [](auto *c, QString *) { return c->setAutoSync(false); },
            "drovik_disable_auto_sync()", 0, false, 0);
        // The daemon's number is passed on as it is, 3 for 3, whereas markFileLockState further
        // down turns a 5 into 0.
        row("destroyRepo", [](auto *c, QString *) { return c->destroyRepo("r"); },
            "drovik_destroy_repo(r)", 3, false, 3);
        // The lambda returns 0 itself, so this row checks only what is sent.
        row("sync", [](auto *c, QString *) { c->sync("r"); return 0; },
            "drovik_sync(r,<null>)", 0, false, 0);
        // The flag travels as the text "false" in a general property call, not as a number.
        row("setRepoAutoSync", [](auto *c, QString *) { c->setRepoAutoSync("r", false); return 0; },
            "drovik_set_repo_property(r,auto-sync,false)", 0, false, 0);
        row("getRepoProperty", [](auto *c, QString *o) { return c->getRepoProperty("r", "server-url", o); },
            "drovik_get_repo_property(r,server-url)", 0, false, 0, "value");
        row("setRepoProperty", [](auto *c, QString *) { return c->setRepoProperty("r", "k", "v"); },
            "drovik_set_repo_property(r,k,v)", 0, false, 0);
        row("setRepoToken error", [](auto *c, QString *) { return c->setRepoToken("r", "t"); },
            "drovik_set_repo_token(r,t)", 0, true, -1);
        // The sense turns round here: the daemon's 0 means success, and the client's bool answer
        // is true, shown as 1.
        row("setServerProperty", [](auto *c, QString *) { return int(c->setServerProperty("u", "k", "v")); },
            "drovik_set_server_property(u,k,v)", 0, false, 1);
        row("getPathSyncStatus", [](auto *c, QString *o) { return c->getPathSyncStatus("r", "/a", true, o); },
            "drovik_get_path_sync_status(r,/a,1)", 0, false, 0, "value");
        row("markFileLockState lock", [](auto *c, QString *) { return c->markFileLockState("r", "/a", true); },
            "drovik_mark_file_locked(r,/a)", 5, false, 0);
        row("markFileLockState unlock", [](auto *c, QString *) { return c->markFileLockState("r", "/a", false); },
            "drovik_mark_file_unlocked(r,/a)", 0, false, 0);
        // With an error set, the daemon's own message reaches the caller's text.
        row("checkPathForClone refused", [](auto *c, QString *o) { return c->checkPathForClone("/p", o); },
            "drovik_check_path_for_clone(/p)", -1, true, -1, "daemon says no");
        // With a refusal but no error there is no message to pass on, so the client supplies a
        // text of its own.
        row("cancelCloneTask silent refusal", [](auto *c, QString *o) { return c->cancelCloneTask("r", o); },
            "drovik_cancel_clone_task(r)", -1, false, -1, "Unknown error");
        // The URL is sent as text with its trailing slash kept.
        row("unsyncReposByAccount", [url](auto *c, QString *o) { return c->unsyncReposByAccount(url, "a@b", o); },
            "drovik_unsync_repos_by_account(https://s.example/,a@b)", 0, false, 0);
        row("removeRepoTokensByAccount", [url](auto *c, QString *o) { return c->removeRepoTokensByAccount(url, "a@b", o); },
            "drovik_remove_repo_tokens_by_account(https://s.example/,a@b)", 0, false, 0);
        row("updateReposServerHost", [url](auto *c, QString *o) { return c->updateReposServerHost(url, "https://n.example", o); },
            "drovik_update_repos_server_host(https://s.example/,https://n.example)", 0, false, 0);
        // The null QString arrives as null, while the empty text at the same place in the clone
        // row arrives empty. The fake answers "value", but on success the caller's text stays
        // empty.
        row("download", [](auto *c, QString *o) { return c->download("r", 1, "n", "/w", "t", QString(), "m", "e", "k", 2, "i", o); },
            "drovik_download(r,1,n,/w,t,<null>,m,e,k,2,i)", 0, false, 0);
        row("clone error", [](auto *c, QString *o) { return c->clone("r", 1, "n", "/w", "t", "", "m", "e", "k", 4, "i", o); },
            "drovik_clone(r,1,n,/w,t,,m,e,k,4,i)", 0, true, -1, "daemon says no");
        row("delFileSyncErrorById", [](auto *c, QString *) { return int(c->delFileSyncErrorById(12)); },
            "drovik_del_file_sync_error_by_id(12)", 0, false, 1);
        row("delRepoFileSyncErrors", [](auto *c, QString *) { return int(c->delRepoFileSyncErrors("r", 39)); },
            "drovik_del_repo_file_sync_errors(r,39)", 0, false, 1);
        row("addDelConfirmation", [](auto *c, QString *) { return int(c->addDelConfirmation("x", true)); },
            "drovik_add_del_confirmation(x,1)", 0, false, 1);
        // Any success is reported only for 0: a reply of 1 gives false.
        row("addDelConfirmation nonzero", [](auto *c, QString *) { return int(c->addDelConfirmation("x", false)); },
            "drovik_add_del_confirmation(x,0)", 1, false, 0);
    }
    void plainCalls()
    {
        QFETCH(Call, call);
        QFETCH(QString, sent);
        QFETCH(int, reply);
        QFETCH(bool, fail);
        QFETCH(int, result);
        QFETCH(QString, out);
        // The reply has to be in place before the call below; gText still holds the "value" that
        // init() put there.
        gInt = reply;
        gFail = fail;
        QString got;
        QCOMPARE(call(client, &got), result);
        // Compares the complete list, so an extra call fails the row just as a missing or wrong
        // one does.
        QCOMPARE(takeCalls(), QStringList{sent});
        QCOMPARE(got, out);
    }

    void getConfigWithoutValueIsEmpty()
    {
        // A missing value is no error: the result is 0, and the old text must be cleared rather
        // than kept.
        gNullText = true;
        QString value = "old";
        QCOMPARE(client->getConfig("missing", &value), 0);
        QVERIFY(value.isEmpty());
    }

    void syncNotification()
    {
        json_t *object = nullptr;
        // init() left gInt at 0, so the fake answers null and the client reports that there is
        // nothing.
        QVERIFY(!client->getSyncNotification(&object));
        gInt = 1;
        QVERIFY(client->getSyncNotification(&object));
        QCOMPARE(QString(json_string_value(json_object_get(object, "type"))), QString("sync.done"));
        // The object obtained from the client is the test's to release.
        json_decref(object);
    }

    void repoWithSyncState()
    {
        // The order matters: the client asks for the repo, then its sync task, then the transfer
        // task, and each call takes the next object.
        gObjects = {repoObject(kRepo, true, false), syncTask("downloading", 0),
                    transferTask("data", 1, 3, 0, 0, 4096)};
        LocalRepo repo;
        QCOMPARE(client->getRepo(kRepo, &repo), 0);
        QCOMPARE(takeCalls(), QStringList({QString("drovik_get_repo(%1)").arg(kRepo),
                                           QString("drovik_get_repo_sync_task(%1)").arg(kRepo),
                                           QString("drovik_find_transfer_task(%1)").arg(kRepo)}));
        QCOMPARE(repo.id, QString(kRepo));
        QCOMPARE(repo.name, QString("Docs"));
        QCOMPARE(repo.description, QString("my docs"));
        QCOMPARE(repo.worktree, QString("/home/u/Docs"));
        QVERIFY(repo.encrypted && repo.autoSync && !repo.worktreeInvalid);
        QCOMPARE(repo.lastSyncTime, qint64(1700000000));
        QCOMPARE(repo.relayId, QString("relay"));
        QCOMPARE(repo.syncState, int(LocalRepo::SYNC_STATE_ING));
        QCOMPARE(repo.syncStateStr, QString("downloading"));
        // One block of three done gives 33.
        QCOMPARE(repo.transferPercentage, 33);
        QCOMPARE(repo.transferRate, 4096);
        QCOMPARE(repo.rtState, QString("data"));
        QVERIFY(repo.hasDataTransfer);

        // Uploading the file list is no data transfer.
        gObjects = {repoObject(kRepo, true, false), syncTask("uploading", 0),
                    transferTask("fs", 0, 0, 0, 0, 0)};
        // The same record is filled again, so the 33 percent and the transfer flag of the first
        // read must be overwritten.
        QCOMPARE(client->getRepo(kRepo, &repo), 0);
        QCOMPARE(repo.syncStateStr, QString("uploading file list"));
        // Both totals are 0 here, and the percentage must come out as 0 without a division by
        // zero.
        QCOMPARE(repo.transferPercentage, 0);
        QVERIFY(!repo.hasDataTransfer);
    }

    void missingAndInvalidRepos()
    {
        LocalRepo repo;
        repo.name = "kept";
        // Nothing is queued, so the daemon answers null; the client returns -1 and leaves the
        // record as it was.
        QCOMPARE(client->getRepo("none", &repo), -1);
        QCOMPARE(repo.name, QString("kept"));
        QVERIFY(!client->hasLocalRepo("none"));

        gObjects = {repoObject(kRepo, true, true)};
        QCOMPARE(client->getRepo(kRepo, &repo), 0);
        // One call each from getRepo("none"), hasLocalRepo("none") and getRepo(kRepo). Asking for
        // a sync task would make it four.
        QCOMPARE(takeCalls().size(), 3); // no sync-task call for an invalid worktree
        QCOMPARE(repo.syncStateStr, QString());

        gObjects = {repoObject(kRepo, true, false)}; // no sync task: waiting
        QCOMPARE(client->getRepo(kRepo, &repo), 0);
        // The queue is empty again by the time the sync task is asked for, and that null answer is
        // read as waiting, not as a failure.
        QCOMPARE(repo.syncState, int(LocalRepo::SYNC_STATE_WAITING));
    }

    void repoList()
    {
        gObjects = {repoObject(kRepo, false, false), repoObject("second", true, false)};
        // Starts with one entry, so a size of 2 afterwards, and not 3, shows that the list is
        // replaced and not added to.
        QList<LocalRepo> repos{LocalRepo()};
        QCOMPARE(client->getRepoList(&repos), 0);
        QCOMPARE(takeCalls(), QStringList{"drovik_get_repo_list(0,0)"});
        QCOMPARE(repos.size(), 2);
        QCOMPARE(repos[1].id, QString("second"));
        gFail = true;
        QCOMPARE(client->getRepoList(&repos), -1);
        // A failed call keeps the earlier list; the queue is empty by now, so a list that had been
        // refilled would have lost its entries.
        QCOMPARE(repos.size(), 2);
    }

    void cloneTasks()
    {
        DrovikCloneTask *task = drovik_clone_task_new();
        drovik_clone_task_set_state(task, "fetch");
        drovik_clone_task_set_repo_id(task, kRepo);
        drovik_clone_task_set_repo_name(task, "Docs");
        drovik_clone_task_set_worktree(task, "/w");
        // Only the clone task is queued. The list reply empties the queue, so the transfer task
        // lookup that follows gets null.
        gObjects = {G_OBJECT(task)};
        QList<CloneTask> tasks;
        // The transfer task is asked for after the list arrived.
        QCOMPARE(client->getCloneTasks(&tasks), 0);
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0].repoName, QString("Docs"));
        QCOMPARE(tasks[0].stateStr, QString()); // transfer not reported yet
        QCOMPARE(takeCalls(), QStringList({"drovik_get_clone_tasks()",
                                           QString("drovik_find_transfer_task(%1)").arg(kRepo)}));
        // Starts at -1 so that the 0 below must have been written by the call. The queue is empty,
        // so the fake's list has no entries.
        int count = -1;
        QCOMPARE(client->getCloneTasksCount(&count), 0);
        QCOMPARE(count, 0);
    }

    void magicAndRandomKey_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("salt");
        QTest::newRow("v2 leaves salt") << 2 << "untouched";
        QTest::newRow("v4 reads salt") << 4 << "s4lt";
    }
    void magicAndRandomKey()
    {
        QFETCH(int, version);
        QFETCH(QString, salt);
        DrovikEncryptionInfo *info = drovik_encryption_info_new();
        drovik_encryption_info_set_magic(info, "mg");
        drovik_encryption_info_set_pwd_hash(info, "ph");
        drovik_encryption_info_set_random_key(info, "rk");
        // Set for both versions, so the row for version 2 shows that the client itself leaves the
        // salt alone.
        drovik_encryption_info_set_salt(info, "s4lt");
        gObjects = {G_OBJECT(info)};
        QString magic, hash, key, gotSalt = "untouched";
        QCOMPARE(client->generateMagicAndRandomKey(version, "r", "pw", "argon2id", "2,64,2", &magic,
                                                   &hash, &key, &gotSalt), 0);
        // "2,64,2" is a single argument whose own commas show up in the record.
        QCOMPARE(takeCalls(), QStringList{QString("drovik_generate_magic_and_random_key(%1,r,pw,argon2id,2,64,2)").arg(version)});
        QCOMPARE(QStringList({magic, hash, key, gotSalt}), QStringList({"mg", "ph", "rk", salt}));
    }

    void fileSyncErrors()
    {
        DrovikFileSyncError *e = drovik_file_sync_error_new();
        drovik_file_sync_error_set_id(e, 4);
        drovik_file_sync_error_set_repo_id(e, kRepo);
        drovik_file_sync_error_set_err_id(e, 5);
        // The readable time is relative to now, so a fixed timestamp would not give "Just now".
        drovik_file_sync_error_set_timestamp(e, QDateTime::currentSecsSinceEpoch());
        gObjects = {G_OBJECT(e)};
        QList<SyncError> errors;
        QVERIFY(client->getFileSyncErrors(&errors, 10, 20));
        QCOMPARE(takeCalls(), QStringList{"drovik_get_file_sync_errors(10,20)"});
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].id, 4);
        QCOMPARE(errors[0].errorId, 5);
        // No path was set on the object; the client turns that into an empty text.
        QVERIFY(errors[0].path.isEmpty());
        QCOMPARE(errors[0].readableTimeStamp, QString("Just now"));
        gFail = true;
        // Unlike getRepoList(), this call returns true even when the daemon reports an error, and
        // the one entry from before stays.
        QVERIFY(client->getFileSyncErrors(&errors, 0, 1));
        QCOMPARE(errors.size(), 1);
    }

    // A daemon that stops answering costs one reply time-out, then calls
    // fail at once instead of reading the late reply.
    void replyTimeOut()
    {
        // A separate client with a short reply limit of 150 ms, because its connection is of no
        // use after the time-out.
        DrovikRpcClient quick({1000, 150});
        QVERIFY(quick.connectOnce());
        QCOMPARE(quick.timeouts().replyMsec, 150);
        // Well beyond the 150 ms limit, so the reply is sure to come too late.
        gDelayMsec = 600;
        QElapsedTimer timer;
        timer.start();
        QString value = "old";
        QCOMPARE(quick.getConfig("k", &value), -1);
        QVERIFY(timer.elapsed() >= 150);
        // A wide upper bound for slow machines; the lower one shows that the client did wait for
        // its limit.
        QVERIFY(timer.elapsed() < 5000);
        // Taken back before the second call, so that its failure cannot be blamed on the delay.
        // The first reply may still be on its way, and its "value" must not pass for the second
        // answer.
        gDelayMsec = 0;
        QCOMPARE(quick.getConfig("k", &value), -1);
        QCOMPARE(value, QString("old"));
        QVERIFY(quick.isConnected()); // never reconnects; recovery is by replacement
        QCOMPARE(client->getConfig("k", &value), 0); // other connections are unharmed
    }

    void unconnectedClientMakesNoCall()
    {
        // Is never told to connect, so each call has to fail inside the client.
        DrovikRpcClient idle;
        QString text;
        QCOMPARE(idle.cancelCloneTask("r", &text), -1);
        QCOMPARE(text, QString("Unknown error"));
        QCOMPARE(idle.setConfig("k", "v"), -1);
        // Shows that the failures above came without a call reaching the fakes, though the server
        // is up and listening.
        QVERIFY(takeCalls().isEmpty());
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestRpcClient)
#include "tst_rpc_client.moc"
