// Blocks of the local file copied ahead of the checkout, several at once.
#include "repo-block-prefill.h"

#include "common/store/fs-file.h"
#include "common/utils/file-access.h"
#include "repo-block-in-place.h"
#include "repo-block-shelf.h"

namespace {

enum State : gint { kNotMine, kWaiting, kCopying, kCopied, kFailed };

#define PREFILL_MAX_THREADS 4

// A thread of the prefill; one that took a unit of the idle workers gives
// it back as it ends, for the fetches that follow.
struct Runner {
    RepoPrefill *p;
    gboolean holds_idle;
    GThread *thread;
};

}  // namespace

struct RepoPrefill {
    RepoPrefillSource src;
    int fd;
    int n;
    gint *states;  // State, one a block
    gint next;     // the next block a thread looks at
    gint quit;
    const gint *stop;
    gint *idle;
    GMutex lock;
    GCond copied;  // a block left kCopying
    Runner runners[PREFILL_MAX_THREADS];
};

namespace {

gboolean stopped(RepoPrefill *p)
{
    return g_atomic_int_get(&p->quit) || (p->stop && g_atomic_int_get(p->stop));
}

// A block the old version had is copied by its id, from where it was;
// any other from the same offset. Either way once, its bytes hashed in
// the one read that copies them. A block staged for an update in place
// that did not happen comes from the stage: the local file's bytes did
// not match it.
gboolean copy_block(RepoPrefill *p, int k)
{
    const RepoPrefillSource *s = &p->src;
    const char *id = s->file->blk_sha1s[k];
    gboolean by_id =
        repo_block_shelf_has(s->replaced, id) && !repo_in_place_is_staged(s->in_place, k);
    gboolean ok = by_id
                      ? repo_block_shelf_copy_at(s->replaced, id, p->fd, s->offsets[k], s->sizes[k])
                      : repo_in_place_try(s->in_place, k, p->fd);
    if (ok)
        drov_start_writeback_range(p->fd, s->offsets[k], s->sizes[k]);  // a hint
    return ok;
}

void run_block(RepoPrefill *p, int k)
{
    State done = copy_block(p, k) ? kCopied : kFailed;
    g_mutex_lock(&p->lock);
    g_atomic_int_set(&p->states[k], done);
    g_cond_broadcast(&p->copied);
    g_mutex_unlock(&p->lock);
}

gboolean claim(RepoPrefill *p, int k)
{
    return g_atomic_int_compare_and_exchange(&p->states[k], kWaiting, kCopying);
}

gpointer run(gpointer data)
{
    Runner *r = (Runner *)data;
    RepoPrefill *p = r->p;
    while (!stopped(p)) {
        int k = g_atomic_int_add(&p->next, 1);
        if (k >= p->n)
            break;
        if (claim(p, k))
            run_block(p, k);
    }
    if (r->holds_idle)
        g_atomic_int_inc(p->idle);
    return NULL;
}

gboolean qualifies(const RepoPrefillSource *s, int k, GHashTable *first_use)
{
    const char *id = s->file->blk_sha1s[k];
    if (GPOINTER_TO_INT(g_hash_table_lookup(first_use, id)) != k)
        return FALSE;
    if (s->sizes[k] <= 0 || s->offsets[k] < 0 || s->offsets[k] + s->sizes[k] > s->file->file_size)
        return FALSE;
    return s->in_place || repo_block_shelf_has(s->replaced, id);
}

gboolean take_idle(gint *idle)
{
    for (gint n = g_atomic_int_get(idle); n > 0; n = g_atomic_int_get(idle))
        if (g_atomic_int_compare_and_exchange(idle, n, n - 1))
            return TRUE;
    return FALSE;
}

}  // namespace

RepoPrefill *repo_prefill_start(const RepoPrefillSource *src, int from, GHashTable *first_use,
                                int fd, gint *idle, int max_idle, const gint *stop)
{
    int n = (int)src->file->n_blocks, mine = 0;
    gint *states = g_new0(gint, n);
    for (int k = MAX(from, 0); k < n; k++)
        if (qualifies(src, k, first_use)) {
            states[k] = kWaiting;
            mine++;
        }
    if (mine == 0) {
        g_free(states);
        return NULL;
    }
    RepoPrefill *p = g_new0(RepoPrefill, 1);
    p->src = *src;
    drov_fs_file_ref(p->src.file);
    p->fd = fd;
    p->n = n;
    p->states = states;
    p->next = MAX(from, 0);
    p->stop = stop;
    p->idle = idle;
    g_mutex_init(&p->lock);
    g_cond_init(&p->copied);
    int want = MIN(MIN(mine, max_idle + 1), PREFILL_MAX_THREADS);
    for (int t = 0; t < want; t++) {
        // The first thread is the file's own; the others are idle workers'.
        Runner *r = &p->runners[t];
        r->p = p;
        r->holds_idle = t > 0;
        if (r->holds_idle && !take_idle(idle))
            break;
        r->thread = g_thread_try_new("block-prefill", run, r, NULL);
        if (!r->thread) {
            if (r->holds_idle)
                g_atomic_int_inc(idle);
            break;
        }
    }
    return p;
}

void repo_prefill_free(RepoPrefill *p)
{
    if (!p)
        return;
    g_atomic_int_set(&p->quit, 1);
    for (Runner &r : p->runners)
        if (r.thread)
            g_thread_join(r.thread);
    drov_fs_file_unref(p->src.file);
    g_free(p->states);
    g_mutex_clear(&p->lock);
    g_cond_clear(&p->copied);
    g_free(p);
}

gboolean repo_prefill_covers(RepoPrefill *p, int k)
{
    return p && k >= 0 && k < p->n && g_atomic_int_get(&p->states[k]) != kNotMine;
}

gboolean repo_prefill_failed(RepoPrefill *p, int k)
{
    return repo_prefill_covers(p, k) && g_atomic_int_get(&p->states[k]) == kFailed;
}

gboolean repo_prefill_take(RepoPrefill *p, int k)
{
    if (!repo_prefill_covers(p, k))
        return FALSE;
    if (claim(p, k)) {
        run_block(p, k);
    } else {
        g_mutex_lock(&p->lock);
        while (g_atomic_int_get(&p->states[k]) == kCopying)
            g_cond_wait(&p->copied, &p->lock);
        g_mutex_unlock(&p->lock);
    }
    return g_atomic_int_get(&p->states[k]) == kCopied;
}
