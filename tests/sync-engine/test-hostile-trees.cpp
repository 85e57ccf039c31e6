// Hostile replies: trees a broken or hostile server describes. Each row
// plants its tree in the stand-in's store (objects written beside the
// server's own, a commit on top of the library's head) and checks what
// must follow: the library's state and error as the RPC reports them, a
// daemon that still answers, no file past the bounds, and, where the case
// is about memory, the daemon's peak memory below a ceiling.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "daemon-proc.h"
#include "lib/repo.h"
#include "lib/rpc-contract.h"
#include "lib/task.h"
#include "sync-fixture.h"
#include "test-server.h"
#include "tmp-dir.h"

namespace {

const char *const kEmptyId = "0000000000000000000000000000000000000000";
const int kDirMode = 040000, kFileMode = 0100644;
// The bounds the daemons of these tests run with.
const int kEntryBound = 5000, kDepthBound = 64;
// No daemon of these tests may take more, even one that misbehaves (under
// AddressSanitizer the peak-memory checks alone keep it in bounds).
const rlim_t kAddressSpace = 3ull << 30;

// Writes objects into the stand-in's store as its own writer would.
struct Planter {
    const TestServer &server;
    std::string repo_id;

    // Stores text under id; an fs object is stored deflated, named by the
    // SHA-1 of its text.
    void put(const char *kind, const std::string &id, const std::string &text,
             bool deflate) const
    {
        std::string bytes = text;
        if (deflate) {
            uLongf len = compressBound(text.size());
            bytes.resize(len);
            compress2((Bytef *)bytes.data(), &len, (const Bytef *)text.data(), text.size(), 1);
            bytes.resize(len);
        }
        std::string path = server.object_path(repo_id, kind, id);
        g_autofree char *folder = g_path_get_dirname(path.c_str());
        g_mkdir_with_parents(folder, 0700);
        g_file_set_contents(path.c_str(), bytes.data(), bytes.size(), NULL);
    }

    std::string put_fs(const std::string &text) const
    {
        g_autofree char *id = g_compute_checksum_for_string(G_CHECKSUM_SHA1, text.c_str(),
                                                            text.size());
        put("fs", id, text, true);
        return id;
    }

    static json_t *entry(const std::string &name, const std::string &id, int mode)
    {
        json_t *e = json_pack("{s:s, s:i, s:i, s:s}", "id", id.c_str(), "mode", mode, "mtime",
                              1700000000, "name", name.c_str());
        if ((mode & 0170000) != kDirMode) {
            json_object_set_new(e, "modifier", json_string(kTestUser));
            json_object_set_new(e, "size", json_integer(0));
        }
        return e;
    }

    // A folder object of (name, id, mode) entries; its id.
    std::string dir(std::vector<std::tuple<std::string, std::string, int>> entries) const
    {
        std::sort(entries.begin(), entries.end(),
                  [](const auto &a, const auto &b) { return std::get<0>(a) > std::get<0>(b); });
        json_t *list = json_array();
        for (const auto &[name, id, mode] : entries)
            json_array_append_new(list, entry(name, id, mode));
        json_t *o = json_pack("{s:o, s:i, s:i}", "dirents", list, "type", 3, "version", 1);
        g_autofree char *text = json_dumps(o, JSON_COMPACT | JSON_SORT_KEYS);
        json_decref(o);
        return put_fs(text);
    }

    // A folder naming one object under n names.
    std::string fan(int n, const std::string &id, int mode) const
    {
        std::vector<std::tuple<std::string, std::string, int>> entries;
        for (int i = 0; i < n; i++)
            entries.emplace_back("n" + std::to_string(i), id, mode);
        return dir(entries);
    }

    // The stand-in answers every fs-id list with ids (a JSON array).
    void list_only(const char *ids) const
    {
        server.add_fault(json_pack("{s:s, s:i, s:s}", "path", "/fs-id-list/", "status", 200,
                                   "body", ids));
    }

    std::string file(const char *text) const
    {
        json_t *o = json_pack("{s:[], s:i, s:i, s:i}", "block_ids", "size", 0, "type", 1,
                              "version", 1);
        json_object_set_new(o, "note", json_string(text));
        g_autofree char *t = json_dumps(o, JSON_COMPACT | JSON_SORT_KEYS);
        json_decref(o);
        return put_fs(t);
    }

    // A commit of root on top of parent, made the library's head; its id.
    std::string commit(const std::string &root, const std::string &parent) const
    {
        json_t *c = json_load_file(server.object_path(repo_id, "commits", parent).c_str(), 0,
                                   NULL);
        if (!c)
            return "";
        json_int_t ctime = json_integer_value(json_object_get(c, "ctime")) + 1;
        const char *creator = json_string_value(json_object_get(c, "creator"));
        const char *name = json_string_value(json_object_get(c, "creator_name"));
        const char *desc = "hostile tree";
        std::string hashed = root + '\0' + creator + '\0';
        if (name)
            hashed += std::string(name) + '\0';
        hashed += std::string(desc) + '\0';
        for (int i = 7; i >= 0; i--)
            hashed += (char)((guint64)ctime >> (8 * i));
        g_autofree char *id = g_compute_checksum_for_data(
            G_CHECKSUM_SHA1, (const guchar *)hashed.data(), hashed.size());
        json_object_set_new(c, "commit_id", json_string(id));
        json_object_set_new(c, "root_id", json_string(root.c_str()));
        json_object_set_new(c, "parent_id", json_string(parent.c_str()));
        json_object_set_new(c, "description", json_string(desc));
        json_object_set_new(c, "ctime", json_integer(ctime));
        g_autofree char *text = json_dumps(c, JSON_COMPACT);
        json_decref(c);
        put("commits", id, text, false);
        json_decref(server.admin("POST", "/_admin/libraries/" + repo_id + "/head",
                                 json_pack("{s:s}", "head", id)));
        return id;
    }
};

using TreeMaker = std::function<std::string(const Planter &)>;

struct HostileTree {
    const char *what;
    TreeMaker root;                  // plants the tree; its root id
    const char *state, *error;       // what the sync task reports
    size_t peak_mb;                  // 0: the case is not about memory
    std::vector<std::string> listed = {};  // paths the library must list as file errors
};

std::ostream &operator<<(std::ostream &out, const HostileTree &t)
{
    return out << t.what;
}

// The seeded library's one file beside the hostile tree.
std::string with_seed(const Planter &p, const std::string &name, const std::string &id,
                      int mode)
{
    return p.dir({{"seed.txt", kEmptyId, kFileMode}, {name, id, mode}});
}

// Three folders, each naming the next a hundred times: a million files.
std::string reused_folders(const Planter &p)
{
    std::string files = p.fan(100, kEmptyId, kFileMode);
    std::string mid = p.fan(100, p.fan(100, files, kDirMode), kDirMode);
    return with_seed(p, "wide", mid, kDirMode);
}

// A chain of folders deeper than the bound.
std::string folder_chain(const Planter &p)
{
    std::string id = p.dir({{"bottom.txt", kEmptyId, kFileMode}});
    for (int i = 0; i < kDepthBound * 3; i++)
        id = p.dir({{"d", id, kDirMode}});
    return with_seed(p, "deep", id, kDirMode);
}

// Folders that hold only folders: nothing but loads, two to the twentieth.
std::string folders_of_folders(const Planter &p)
{
    std::string id = p.dir({{"leaf", kEmptyId, kDirMode}});
    for (int i = 0; i < 20; i++)
        id = p.dir({{"a", id, kDirMode}, {"b", id, kDirMode}});
    return with_seed(p, "bushy", id, kDirMode);
}

// A daemon that has cloned a library of one file from the stand-in.
// A folder entry that names a file object; the stand-in, which cannot
// list such a tree, names both objects.
std::string folder_naming_a_file(const Planter &p)
{
    std::string file = p.file("not a folder");
    std::string root = with_seed(p, "folder", file, kDirMode);
    p.list_only(("[\"" + root + "\", \"" + file + "\"]").c_str());
    return root;
}

// A new folder holding a symbolic link beside a file.
std::string folder_with_a_link(const Planter &p)
{
    std::string links = p.dir({{"link", kEmptyId, 0120000}, {"ok.txt", kEmptyId, kFileMode}});
    return with_seed(p, "links", links, kDirMode);
}

// A link and a device beside the file the library has: the new commit's
// tree differs from the old one only by entries no checkout makes.
std::string links_beside_the_file(const Planter &p)
{
    return p.dir({{"dev", kEmptyId, 0020644}, {"seed.txt", kEmptyId, kFileMode},
                  {"top-link", kEmptyId, 0120000}});
}

// A folder naming two entries by one name (two conflict copies made in
// the same second once got one name on the server's merge).
std::string one_name_twice(const Planter &p)
{
    std::string twice = p.dir({{"a (conflict).txt", kEmptyId, kFileMode},
                               {"a (conflict).txt", p.file("the other copy"), kFileMode}});
    return with_seed(p, "twice", twice, kDirMode);
}

// A tree whose fs-id list leaves its root out.
std::string unsent_root(const Planter &p)
{
    p.list_only("[]");
    return with_seed(p, "new.txt", kEmptyId, kFileMode);
}

struct HostileTreeFixture : ::testing::Test {
    TmpDir dir;
    TestServer server;
    DaemonProc d;
    std::string repo_id, token, head;
    int entry_bound = kEntryBound;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(dir.sub("server")));
        ASSERT_TRUE(server.add_library("Docs", &repo_id, &token));
        std::string seed = dir.sub("seed");
        g_mkdir_with_parents(seed.c_str(), 0700);
        write_file(seed + "/seed.txt", "");
        head = server.seed(repo_id, seed);
        ASSERT_NE(head, "");
        d.env["ZELVORA_MAX_TREE_ENTRIES"] = std::to_string(entry_bound);
        d.env["ZELVORA_MAX_TREE_DEPTH"] = std::to_string(kDepthBound);
        d.env["ZELVORA_SYNC_CHECK_INTERVAL"] = "1";
        d.keep_peak_measurable();
        ASSERT_TRUE(d.start(dir.sub("d")));
        struct rlimit as = {kAddressSpace, kAddressSpace};
        if (!kUnderAddressSanitizer) {
            ASSERT_EQ(prlimit(d.pid, RLIMIT_AS, &as, NULL), 0);
        }
        std::string more = clone_more_info(server.url);
        GError *error = NULL;
        g_autofree char *id = drovik_rpc::clone.call(
            d.client, &error, repo_id.c_str(), 1, "Docs", worktree().c_str(), token.c_str(),
            kNone, kNone, kTestUser, kNone, 0, more.c_str());
        ASSERT_NE(id, nullptr) << (error ? error->message : "");
        ASSERT_TRUE(wait_until([&] { return sync_state() == "synchronized"; }, 60))
            << d.log_tail();
    }

    std::string worktree() const { return d.worktrees + "/Docs"; }

    std::string sync_state(std::string *error_text = nullptr)
    {
        SyncTaskState t = sync_task_of(d, repo_id);
        if (error_text)
            *error_text = t.error_text;
        return t.state;
    }

    // The texts of the file errors listed for the library, by path.
    std::map<std::string, std::string> file_errors()
    {
        GError *error = NULL;
        GList *list = drovik_rpc::get_file_sync_errors.call(d.client, &error, 0, 1000);
        g_clear_error(&error);
        std::map<std::string, std::string> out;
        for (GList *l = list; l; l = l->next) {
            g_autofree char *rid = NULL, *path = NULL;
            int err = 0;
            g_object_get(l->data, "repo-id", &rid, "path", &path, "err-id", &err, NULL);
            g_autofree char *text = drovik_rpc::sync_error_id_to_str.call(d.client, &error, err);
            g_clear_error(&error);
            if (g_strcmp0(repo_id.c_str(), rid) == 0 && path)
                out[path] = text ? text : "";
        }
        g_list_free_full(list, g_object_unref);
        return out;
    }

    size_t peak_mb() const { return (size_t)std::max(0L, d.peak_memory_kib()) / 1024; }
};

struct HostileTrees : HostileTreeFixture, ::testing::WithParamInterface<HostileTree> {};

TEST_P(HostileTrees, CostOneLibraryOneError)
{
    const HostileTree &t = GetParam();
    Planter planter{server, repo_id};
    ASSERT_NE(planter.commit(t.root(planter), head), "");
    std::string state, error;
    bool reached = wait_until(
        [&] {
            state = sync_state(&error);
            // A state the library had before must follow the new head.
            return state == t.state && error == t.error &&
                   (t.listed.empty() || file_errors().count(t.listed.back()));
        },
        90);
    EXPECT_TRUE(reached) << "state " << state << ", error " << error << "\n" << d.log_tail();
    size_t peak = peak_mb();
    printf("%s: state %s, error \"%s\", peak memory %zu MB\n", t.what, state.c_str(),
           error.c_str(), peak);
    if (t.peak_mb) {
        EXPECT_LT(peak, (size_t)memory_ceiling(t.peak_mb)) << "peak memory (MB)";
    }
    std::map<std::string, std::string> errors = file_errors();
    for (const std::string &path : t.listed)
        EXPECT_EQ(errors[path], "Path is invalid") << path;
    // A failed sync is tried again at every check, so the state may be the
    // next try's by now.
    ASSERT_NE(sync_state(), "") << "the daemon still answers";
    ASSERT_EQ(kill(d.pid, 0), 0) << "the daemon still runs";
    std::map<std::string, std::string> files = tree_files(d.worktrees);
    EXPECT_LE(files.size(), (size_t)kEntryBound);
    for (const auto &[path, content] : files) {
        EXPECT_EQ(path.rfind("Docs/", 0), 0u) << path << " is outside the library";
        EXPECT_LE(std::count(path.begin(), path.end(), '/'), kDepthBound) << path;
    }
}

const HostileTree kTrees[] = {
    {"three folders reused under many names", reused_folders, "error",
     "Library cannot be synced since it has too many files", 64},
    {"folders of folders", folders_of_folders, "error",
     "Library cannot be synced since it has too many files", 64},
    {"a chain of folders deeper than any path", folder_chain, "error", "Server error", 0},
    {"a root the server never sent", unsent_root, "error", "Server error", 0},
    {"a folder entry naming a file object", folder_naming_a_file, "error", "Server error", 0},
    {"a folder naming one name twice", one_name_twice, "error", "Server error", 0},
    {"a symbolic link", folder_with_a_link, "synchronized", "No error", 0, {"links/link"}},
    {"a link and a device in a folder the library has", links_beside_the_file, "synchronized",
     "No error", 0, {"dev", "top-link"}},
};

INSTANTIATE_TEST_SUITE_P(HostileReplies, HostileTrees, ::testing::ValuesIn(kTrees),
                         [](const auto &info) {
                             std::string name = info.param.what;
                             for (char &c : name)
                                 if (!g_ascii_isalnum(c))
                                     c = '_';
                             return name;
                         });

// Shutdown while a checkout lists a tree that takes long to list: the
// listing sees the cancellation, and the daemon ends cleanly and soon.
struct ShutdownWhileListing : HostileTreeFixture {
    ShutdownWhileListing() { entry_bound = 1 << 24; }

    std::string rt_state()
    {
        GError *error = NULL;
        DrovikTask *t = drovik_rpc::find_transfer_task.call(d.client, &error, repo_id.c_str());
        g_clear_error(&error);
        g_autofree char *state = NULL;
        if (t) {
            g_object_get(t, "rt-state", &state, NULL);
            g_object_unref(t);
        }
        return state ? state : "";
    }
};

TEST_F(ShutdownWhileListing, EndsTheDaemonCleanly)
{
    Planter planter{server, repo_id};
    ASSERT_NE(planter.commit(folders_of_folders(planter), head), "");
    ASSERT_TRUE(wait_until([&] { return rt_state() == "data"; }, 90)) << d.log_tail();
    g_usleep(G_USEC_PER_SEC / 2);
    ASSERT_EQ(sync_state(), "downloading") << "the checkout still lists the tree";
    GError *error = NULL;
    drovik_rpc::shutdown.call(d.client, &error);
    g_clear_error(&error);
    gint64 start = g_get_monotonic_time();
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(d.pid, &status, WNOHANG)) == 0 &&
           g_get_monotonic_time() - start < 60 * G_USEC_PER_SEC)
        g_usleep(20000);
    double seconds = (g_get_monotonic_time() - start) / 1e6;
    printf("shutdown while listing: ended after %.1f s, status %#x\n", seconds, status);
    ASSERT_EQ(ended, d.pid) << "the daemon did not end within a minute";
    d.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << "\n" << d.log_tail();
    EXPECT_LT(seconds, 10);
}

}  // namespace
