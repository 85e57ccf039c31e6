// index-file-bench N [--random]: builds, saves, loads and updates an index
// of N entries. Folders come in order, files within a folder in shuffled
// order, as a worktree scan meets them; --random shuffles all entries, as
// monitor events from many folders at once do.
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"

#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

double ms_since(gint64 start)
{
    return (g_get_monotonic_time() - start) / 1000.0;
}

IndexEntry *make_entry(int dir, int file)
{
    g_autofree char *name = g_strdup_printf("folder-%04d/file-%05d.dat", dir, file);
    IndexEntry *ce = index_entry_new(name, INDEX_MODE_FILE);
    ce->ce_mtime = 1700000000 + file;
    ce->ce_size = file * 17;
    memset(ce->ce_id, file & 0xff, 20);
    ce->modifier = g_strdup("bench@example.com");
    return ce;
}

void shuffle(GRand *rand, int *order, int count)
{
    for (int i = count - 1; i > 0; i--) {
        int j = g_rand_int_range(rand, 0, i + 1);
        int tmp = order[i];
        order[i] = order[j];
        order[j] = tmp;
    }
}

// The order in which entry numbers are added.
int *add_order(GRand *rand, int n, int per_dir, bool random)
{
    int *order = g_new(int, MAX(n, 1));
    for (int i = 0; i < n; i++)
        order[i] = i;
    if (random)
        shuffle(rand, order, n);
    else
        for (int base = 0; base < n; base += per_dir)
            shuffle(rand, order + base, MIN(per_dir, n - base));
    return order;
}

}  // namespace

int main(int argc, char **argv)
{
    int n = 100000;
    bool random = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--random") == 0)
            random = true;
        else
            n = atoi(argv[i]);
    }
    const int per_dir = 100;
    g_autofree char *tmp = g_dir_make_tmp("index-bench-XXXXXX", NULL);
    g_autofree char *path = g_build_filename(tmp, "index", NULL);
    GRand *rand = g_rand_new_with_seed(42);
    g_autofree int *order = add_order(rand, n, per_dir, random);

    gint64 t = g_get_monotonic_time();
    WorktreeIndex *index = index_new();
    index_ensure_initialised(index, 0);
    index->carries_modifiers = TRUE;
    for (int i = 0; i < n; i++)
        index_add_entry(index, make_entry(order[i] / per_dir, order[i]), 3);
    double add_ms = ms_since(t);

    t = g_get_monotonic_time();
    if (update_index_file(index, path) < 0)
        return 1;
    double save_ms = ms_since(t);
    index_free(index);

    t = g_get_monotonic_time();
    WorktreeIndex *loaded = index_new();
    if (index_read_file(loaded, path, 1) != n)
        return 1;
    double load_ms = ms_since(t);

    // Update: refresh every tenth entry in place, rename a folder, save.
    for (int i = 0; i < n; i += 10)
        index_add_entry(loaded, make_entry(i / per_dir, i), 3);
    index_rename_path(loaded, "folder-0000", "folder-renamed", NULL, NULL, NULL);
    if (update_index_file(loaded, path) < 0)
        return 1;
    index_free(loaded);
    unlink(path);
    rmdir(tmp);
    g_rand_free(rand);
    printf("entries %d%s: add %.1f save %.1f load %.1f\n", n,
           random ? " (random order)" : "", add_ms, save_ms, load_ms);
    return 0;
}
