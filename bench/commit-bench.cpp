// Commits a worktree the way the daemon does after a full scan: a fresh
// session in a temporary data folder gets one library whose worktree is
// DIR, with no index file yet (a cold index), and the repository manager
// indexes every file, writes the directory objects and the commit, and
// saves the index. Reports bytes, files, wall and CPU seconds of that
// commit alone (session set-up and clean-up are not timed).
//
//   commit-bench DIR
//
// bench/commit-compare runs it beside index-bench on the same trees.
#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/worktree/index.h"
#include "repo-commit.h"
#include "repo-mgr.h"
#include "session.h"

#include <ftw.h>
#include <stdio.h>
#include <sys/resource.h>

namespace {

const char *kRepo = "7e6d5c4b-3a29-4180-9f7e-6d5c4b3a2918";
guint64 g_bytes = 0;
size_t g_files = 0;

int count_file(const char *, const struct stat *st, int type, struct FTW *)
{
    if (type == FTW_F) {
        g_bytes += st->st_size;
        g_files++;
    }
    return 0;
}

int rm_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

void cpu_seconds(double *user, double *sys)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    *user = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6;
    *sys = ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

DrovRepo *make_library(DrovikSession *s, const char *worktree)
{
    DrovCommit *first = drov_commit_new(NULL, kRepo, "0000000000000000000000000000000000000000",
                                        "bench", s->client_id, "", 0);
    first->version = 1;
    first->repo_name = g_strdup("bench");
    drov_commit_manager_add_commit(s->commit_mgr, first);
    DrovBranch *b = drov_branch_new("master", kRepo, first->commit_id);
    drov_branch_manager_add_branch(s->branch_mgr, b);
    DrovRepo *repo = drov_repo_new(kRepo, NULL, NULL);
    drov_repo_from_commit(repo, first);
    drov_repo_manager_add_repo(s->repo_mgr, repo);
    drov_repo_set_head(repo, b);
    drov_repo_manager_set_repo_worktree(s->repo_mgr, repo, worktree);
    drov_branch_unref(b);
    drov_commit_unref(first);
    return repo;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    g_log_set_handler(NULL, G_LOG_LEVEL_MESSAGE, [](const gchar *, GLogLevelFlags, const gchar *,
                                                    gpointer) {}, NULL);
    nftw(argv[1], count_file, 64, FTW_PHYS);
    g_autofree char *tmp = g_dir_make_tmp("commit-bench-XXXXXX", NULL);
    g_autofree char *data = g_build_filename(tmp, "data", NULL);
    g_autofree char *wts = g_build_filename(tmp, "worktrees", NULL);
    g_autofree char *conf = g_build_filename(tmp, "conf", NULL);
    drovik = drovik_session_new(data, wts, conf);
    if (!drovik || drovik_session_prepare(drovik) < 0)
        return 1;
    DrovRepo *repo = make_library(drovik, argv[1]);

    double user0, sys0, user1, sys1;
    cpu_seconds(&user0, &sys0);
    gint64 start = g_get_monotonic_time();
    GError *error = NULL;
    char *commit_id = drov_repo_index_commit(repo, TRUE, TRUE, &error);
    double secs = (g_get_monotonic_time() - start) / 1e6;
    cpu_seconds(&user1, &sys1);
    if (!commit_id)
        fprintf(stderr, "no commit: %s\n", error ? error->message : "nothing to commit");
    g_free(commit_id);

    drovik_session_close(drovik);
    g_object_unref(drovik);
    nftw(tmp, rm_entry, 64, FTW_DEPTH | FTW_PHYS);
    printf("commit: %.2f s wall, %.2f s user, %.2f s system\n", secs, user1 - user0,
           sys1 - sys0);
    printf("committed %llu bytes in %zu files: %.1f MB/s\n", (unsigned long long)g_bytes,
           g_files, secs > 0 ? g_bytes / secs / 1e6 : 0.0);
    return error ? 1 : 0;
}
