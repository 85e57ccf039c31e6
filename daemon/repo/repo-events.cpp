// Applying the worktree monitor's queued events to the index and the
// change set, with partial commits of large additions.
#include "repo-scan.h"

#include <errno.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/utils/file-access.h"
#include "common/worktree/change-set.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-monitor.h"
#include "log.h"
#include "repo-ignore.h"
#include "repo-locked-files.h"
#include "repo-sync-errors.h"
#include "repo-threads.h"
#include "sync-error.h"

namespace {

enum { EVENT_DONE = 0, EVENT_PARTIAL = 1 };

WTEvent *peek_head(WTStatus *status)
{
    g_mutex_lock(&status->event_lock);
    WTEvent *event = (WTEvent *)g_queue_peek_head(status->event_q);
    g_mutex_unlock(&status->event_lock);
    return event;
}

void push_back(WTStatus *status, WTEvent *event)
{
    g_mutex_lock(&status->event_lock);
    g_queue_push_head(status->event_q, event);
    g_mutex_unlock(&status->event_lock);
}

gboolean same_basename(const char *a, const char *b)
{
    const char *sa = strrchr(a, '/'), *sb = strrchr(b, '/');
    return strcmp(sa ? sa + 1 : a, sb ? sb + 1 : b) == 0;
}

gboolean repo_is_pro(RepoScan *s)
{
    return drov_repo_manager_server_is_pro(s->mgr, s->repo->server_url);
}

void queue_office_request(RepoScan *s, const char *path, gboolean lock)
{
    g_autofree char *doc = find_office_file_path(s->mgr, s->worktree, path);
    if (doc && repo_is_pro(s))
        repo_queue_office_lock(s->mgr, s->repo->id, doc, lock);
}

void report_readonly_change(RepoScan *s, const char *path)
{
    const char *slash = strrchr(path, '/');
    if (is_default_ignored_name(slash ? slash + 1 : path))
        return;
    g_autofree char *full = g_strconcat(s->worktree, "/", path, NULL);
    struct stat st;
    gboolean changed = TRUE;
    IndexEntry *ce = index_lookup_entry(s->index, path, FALSE);
    if (drov_stat(full, &st) < 0)
        changed = TRUE;
    else if (S_ISREG(st.st_mode))
        changed = scan_file_changed(s, path, full, &st);
    else if (ce)
        changed = !index_entry_mtime_matches(ce, &st) || ce->ce_size != (uint64_t)st.st_size;
    if (changed) {
        send_file_sync_error(s->mgr, s->repo->id, s->repo->name, path,
                             SYNC_ERR_WRITE_IN_READONLY);
        drovik_debug(DROVIK_DEBUG_SYNC, "%s is not writable, ignore.\n", path);
    }
}

int handle_add_files(RepoScan *s, WTStatus *status, WTEvent *event, gboolean *kept)
{
    if (!s->repo->partial_commit_enabled) {
        add_path_to_index(s, event->path, NULL);
        return EVENT_DONE;
    }
    if (event->remaining_paths) {
        g_message("Adding remaining files for %s.\n", event->path);
        add_remaining_files(s, event->remaining_paths);
        if (!g_queue_is_empty(event->remaining_paths)) {
            push_back(status, event);
            *kept = TRUE;
            g_atomic_int_set(&status->more_to_commit, 1);
        } else if (s->mgr->hooks.last_multipart) {
            s->mgr->hooks.last_multipart(s->mgr->hooks.data, s->repo->id);
        }
        return EVENT_PARTIAL;
    }
    GQueue *remain = NULL;
    add_path_to_index(s, event->path, &remain);
    repo_scan_flush(s);
    if (s->total_bytes < REPO_PARTIAL_COMMIT_SIZE) {
        if (remain)
            g_queue_free_full(remain, g_free);
        return EVENT_DONE;
    }
    g_message("Creating partial commit after adding %s.\n", event->path);
    g_atomic_int_set(&status->more_to_commit, 1);
    if (remain && !g_queue_is_empty(remain)) {
        g_message("Remain files for %s.\n", event->path);
        event->remaining_paths = remain;
        push_back(status, event);
        *kept = TRUE;
        if (s->mgr->hooks.start_multipart)
            s->mgr->hooks.start_multipart(s->mgr->hooks.data, s->repo->id, s->total_bytes);
    } else if (remain) {
        g_queue_free(remain);
    }
    return EVENT_PARTIAL;
}

// A write the event tells of came before a full scan began, and the file
// is as that scan indexed it: a forced sync's scan has indexed it, so it
// is not indexed again. Recently written, its entry is racily clean: a
// write during that scan would have queued an event after it began.
gboolean indexed_since(RepoScan *s, WTStatus *status, const WTEvent *event)
{
    if (event->queued_at >= status->scan_began)
        return FALSE;
    IndexEntry *ce = index_lookup_entry(s->index, event->path, FALSE);
    g_autofree char *full = g_strconcat(s->worktree, "/", event->path, NULL);
    struct stat st;
    return ce && index_entry_stage(ce) == 0 && drov_stat(full, &st) == 0 && S_ISREG(st.st_mode) &&
           (index_entry_match_stat(ce, &st, 0) & ~STAT_RACILY_CLEAN) == 0;
}

int handle_update(RepoScan *s, WTStatus *status, WTEvent *event, gboolean *kept)
{
    WTEvent *next = peek_head(status);
    if (next && next->type == WT_KIND_UPDATED && g_strcmp0(next->path, event->path) == 0)
        return EVENT_DONE;
    if (!scan_path_writable(s, event->path)) {
        report_readonly_change(s, event->path);
        return EVENT_DONE;
    }
    queue_office_request(s, event->path, TRUE);
    if (event->path && *event->path && indexed_since(s, status, event)) {
        scan_publish(s, event->path, REPO_PATH_SYNCED, FALSE);
        return EVENT_DONE;
    }
    return handle_add_files(s, status, event, kept);
}

void handle_delete(RepoScan *s, const char *path)
{
    scan_drop_status(s, path);
    queue_office_request(s, path, FALSE);
    if (should_ignore_path(s->worktree, path, s->ignore))
        return;
    if (!scan_path_writable(s, path)) {
        drovik_debug(DROVIK_DEBUG_SYNC, "%s is not writable, ignore.\n", path);
        return;
    }
    if (scan_locked_on_server(s, path)) {
        drovik_debug(DROVIK_DEBUG_SYNC, "Delete: %s is locked on server, ignore.\n", path);
        return;
    }
    if (locked_file_set_lookup(s->locked, path))
        return;
    scan_forget_path(s, path);
    index_remove_path(s->index, path, NULL);
    record_empty_parent(s, path);
}

// Entries of a renamed folder whose files are under the old name on disk.
struct LeftBehind {
    RepoScan *s;
    const char *old_path;
    size_t new_len;
    std::vector<std::string> moved_names;
};

void note_left_behind(IndexEntry *moved, void *data)
{
    auto *lb = (LeftBehind *)data;
    g_autofree char *old_full =
        g_strconcat(lb->s->worktree, "/", lb->old_path, moved->name + lb->new_len, NULL);
    if (drov_path_exists(old_full))
        lb->moved_names.emplace_back(moved->name);
}

void rename_entries(RepoScan *s, const char *old_path, const char *new_path)
{
    // The event can be older than the disk: a download may have written
    // under the old name since and indexed it there. Entries moved along
    // without their files go when the run's events are applied (below);
    // when the new name is gone from disk (renamed again since), those
    // whose files are still under the old name go now, as the later event
    // cannot tell them from the rest. The old name is then indexed as it is.
    g_autofree char *old_full = g_strconcat(s->worktree, "/", old_path, NULL);
    g_autofree char *new_full = g_strconcat(s->worktree, "/", new_path, NULL);
    gboolean old_there = drov_path_exists(old_full), new_there = drov_path_exists(new_full);
    LeftBehind lb = {s, old_path, strlen(new_path), {}};
    // A file's own entry moves alone; only a folder takes entries along.
    if (!index_lookup_entry(s->index, old_path, FALSE))
        s->rename_targets = g_list_prepend(s->rename_targets, g_strdup(new_path));
    index_rename_path(s->index, old_path, new_path, NULL,
                      old_there && !new_there ? note_left_behind : NULL, &lb);
    record_empty_parent(s, old_path);
    if (s->changeset)
        changeset_apply_change(s->changeset, 'R', NULL, NULL, NULL, old_path, new_path);
    for (const std::string &name : lb.moved_names) {
        if (IndexEntry *ce = index_lookup_entry(s->index, name.c_str(), FALSE))
            scan_forget_entry(s, ce, new_path);
        index_remove_path(s->index, name.c_str(), NULL);
    }
    if (old_there && (new_there || !lb.moved_names.empty()))
        add_recursive(s, old_path, FALSE, NULL);
}

// Entries a rename moved along that have no file under the new name when
// the run's events are applied were indexed under the old name after the
// rename, by a download, and went with the old name (deleted, say). A new
// name gone from disk keeps its entries: a later event moves them on.
void drop_entries_without_files_below_rename_targets(RepoScan *s)
{
    for (GList *l = s->rename_targets; l; l = l->next) {
        g_autofree char *full = g_strconcat(s->worktree, "/", (char *)l->data, NULL);
        if (drov_path_exists(full))
            remove_deleted(s, (char *)l->data);
    }
    g_list_free_full(s->rename_targets, g_free);
    s->rename_targets = NULL;
}

void handle_rename(RepoScan *s, const char *old_path, const char *new_path)
{
    scan_drop_status(s, old_path);
    if (!scan_path_writable(s, old_path) || !scan_path_writable(s, new_path)) {
        drovik_debug(DROVIK_DEBUG_SYNC, "Rename: %s or %s is not writable, ignore.\n", old_path,
                     new_path);
        return;
    }
    for (const char *p : {old_path, new_path}) {
        if (scan_locked_on_server(s, p)) {
            drovik_debug(DROVIK_DEBUG_SYNC, "Rename: %s is locked on server, ignore.\n", p);
            return;
        }
    }
    gboolean old_ignored = should_ignore_path(s->worktree, old_path, s->ignore);
    gboolean old_locked = locked_file_set_lookup(s->locked, old_path) != NULL;
    if (should_ignore_path(s->worktree, new_path, s->ignore)) {
        if (old_ignored || g_pattern_match_simple("*.sbak", new_path) || old_locked)
            return;
        scan_forget_path(s, old_path);
        index_remove_path(s->index, old_path, NULL);
        return;
    }
    // An office program saving a workbook writes it under a new name: the
    // old entry stays and the new name is a new file.
    gboolean saved_as_xlsx = !g_pattern_match_simple("*.xlsx", old_path) &&
                             g_pattern_match_simple("*.xlsx", new_path);
    if (!old_ignored && !saved_as_xlsx && !old_locked)
        rename_entries(s, old_path, new_path);
    add_recursive(s, new_path, FALSE, NULL);
}

void handle_attributes(RepoScan *s, const char *path)
{
    if (!scan_path_writable(s, path)) {
        drovik_debug(DROVIK_DEBUG_SYNC, "%s is not writable, ignore.\n", path);
        return;
    }
    IndexEntry *ce = index_lookup_entry(s->index, path, FALSE);
    if (!ce)
        return;
    g_autofree char *full = g_strconcat(s->worktree, "/", path, NULL);
    struct stat st;
    if (drov_stat(full, &st) < 0) {
        g_warning("Failed to stat %s: %s.\n", full, g_strerror(errno));
        return;
    }
    uint32_t mode = S_ISDIR(st.st_mode) ? INDEX_MODE_DIR
                    : (st.st_mode & S_IXUSR) ? INDEX_MODE_EXEC : INDEX_MODE_FILE;
    if (mode == ce->ce_mode && index_entry_mtime_matches(ce, &st))
        return;
    ce->ce_mode = mode;
    index_entry_take_mtime(ce, &st);
    // A write may hide behind the attribute change: the content is compared
    // at the next look before the entry is believed.
    ce->ce_time_flags |= INDEX_TIME_RACY;
    s->index->changed = TRUE;
    if (s->changeset)
        changeset_apply_change(s->changeset, 'M', ce->ce_id, &st, ce->modifier, path, NULL);
}

int handle_event(RepoScan *s, WTStatus *status, WTEvent *event, gboolean *kept)
{
    switch (event->type) {
    case WT_KIND_UPDATED:
        return handle_update(s, status, event, kept);
    case WT_KIND_SCAN:
        return handle_add_files(s, status, event, kept);
    case WT_KIND_REMOVED:
        handle_delete(s, event->path);
        break;
    case WT_KIND_MOVED:
        handle_rename(s, event->path, event->new_path);
        break;
    case WT_KIND_ATTRIBUTES:
        handle_attributes(s, event->path);
        break;
    case WT_KIND_OVERFLOWED:
        g_warning("Kernel event queue overflowed, fall back to scan.\n");
        {
            // Only a scan that ended covers the events queued before it.
            gint64 began = g_get_monotonic_time();
            if (scan_worktree_for_changes(s) >= 0)
                status->scan_began = began;
        }
        break;
    }
    return EVENT_DONE;
}

// The recent paths' states, refreshed before the events are applied.
void refresh_recent_paths(RepoScan *s, WTStatus *status)
{
    for (;;) {
        g_mutex_lock(&status->recent_lock);
        g_autofree char *path = (char *)g_queue_pop_head(status->recent_paths);
        g_mutex_unlock(&status->recent_lock);
        if (!path)
            return;
        g_autofree char *full = g_strconcat(s->worktree, "/", path, NULL);
        struct stat st;
        if (drov_stat(full, &st) < 0 || scan_locked_on_server(s, path))
            continue;
        gboolean is_dir = S_ISDIR(st.st_mode);
        IndexEntry *ce = index_lookup_entry(s->index, path, FALSE);
        if (should_ignore_path(s->worktree, path, s->ignore))
            scan_publish(s, path, REPO_PATH_IGNORED, is_dir);
        else if (ce && (is_dir || index_entry_match_stat(ce, &st, 0) == 0))
            scan_publish(s, path, REPO_PATH_SYNCED, is_dir);
        else if (!is_dir && !scan_path_writable(s, path))
            scan_drop_status(s, path);
        else
            scan_publish(s, path, REPO_PATH_SYNCING, is_dir);
    }
}

// A delete and a create of one name, read as a rename, moved the deleted
// file's entry to the created file. Two files can share size and time:
// the entry vouches for the created file only once its content compared.
void check_guessed_rename(RepoScan *s, const char *new_path)
{
    IndexEntry *ce = index_lookup_entry(s->index, new_path, FALSE);
    if (!ce || index_entry_is_dir(ce))
        return;
    ce->ce_time_flags |= INDEX_TIME_RACY;
    add_path_to_index(s, new_path, NULL);
}

WTEvent *copy_event(const WTEvent *e)
{
    return wt_event_new(e->type, e->path, e->new_path);
}

}  // namespace

int apply_worktree_changes_to_index(RepoScan *s, WTStatus *status, GList **events)
{
    refresh_recent_paths(s, status);
    g_mutex_lock(&status->event_lock);
    WTEvent *last = (WTEvent *)g_queue_peek_tail(status->event_q);
    g_mutex_unlock(&status->event_lock);
    if (!last) {
        g_message("All events are processed for repo %s.\n", s->repo->id);
        g_atomic_int_set(&status->more_to_commit, 0);
        return 0;
    }
    for (;;) {
        WTEvent *event = wt_status_pop_event(status);
        if (!event)
            break;
        gboolean was_last = event == last;
        *events = g_list_prepend(*events, copy_event(event));
        WTEvent *next = peek_head(status);
        gboolean guessed = FALSE;
        if (event->type == WT_KIND_REMOVED && next && next->type == WT_KIND_UPDATED &&
            event->path && next->path && same_basename(event->path, next->path)) {
            guessed = TRUE;
            WTEvent *created = wt_status_pop_event(status);
            was_last = was_last || created == last;
            *events = g_list_prepend(*events, copy_event(created));
            g_free(event->new_path);
            event->new_path = g_strdup(created->path);
            event->type = WT_KIND_MOVED;
            wt_event_free(created);
        }
        if (event->type != WT_KIND_UPDATED) {
            g_list_free_full(s->scanned_dirs, g_free);
            s->scanned_dirs = NULL;
        }
        gboolean kept = FALSE;
        int ret = handle_event(s, status, event, &kept);
        if (guessed)
            check_guessed_rename(s, event->new_path);
        // Each event's files are in the index before the next event is
        // applied (a delete may follow a create of the same path).
        repo_scan_flush(s);
        if (!kept)
            wt_event_free(event);
        if (ret == EVENT_PARTIAL)
            break;
        if (was_last) {
            g_message("All events are processed for repo %s.\n", s->repo->id);
            g_atomic_int_set(&status->more_to_commit, 0);
            break;
        }
    }
    *events = g_list_reverse(*events);
    drop_entries_without_files_below_rename_targets(s);
    return repo_scan_flush(s);
}
