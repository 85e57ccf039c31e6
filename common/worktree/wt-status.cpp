// Worktree events and the per-library event queue.
#include "common/worktree/wt-monitor.h"
#include "common/utils/text.h"

#include <string.h>

WTEvent *wt_event_new(int type, const char *path, const char *new_path)
{
    WTEvent *event = g_new0(WTEvent, 1);
    event->type = type;
    event->path = g_strdup(path);
    event->new_path = g_strdup(new_path);
    return event;
}

void wt_event_free(WTEvent *event)
{
    if (!event)
        return;
    g_free(event->path);
    g_free(event->new_path);
    if (event->remaining_paths)
        g_queue_free_full(event->remaining_paths, g_free);
    g_free(event);
}

const char *wt_event_type_name(int type)
{
    switch (type) {
    case WT_KIND_UPDATED: return "create/update";
    case WT_KIND_REMOVED: return "delete";
    case WT_KIND_MOVED: return "rename";
    case WT_KIND_OVERFLOWED: return "overflow";
    case WT_KIND_SCAN: return "scan dir";
    default: return "unknown";
    }
}

WTStatus *wt_status_new(const char *repo_id)
{
    WTStatus *status = g_new0(WTStatus, 1);
    status->ref_count = 1;
    drov_bounded_copy(status->repo_id, repo_id, sizeof(status->repo_id));
    g_mutex_init(&status->event_lock);
    g_mutex_init(&status->recent_lock);
    status->event_q = g_queue_new();
    status->recent_paths = g_queue_new();
    return status;
}

void wt_status_ref(WTStatus *status)
{
    g_atomic_int_inc(&status->ref_count);
}

void wt_status_unref(WTStatus *status)
{
    if (!status || !g_atomic_int_dec_and_test(&status->ref_count))
        return;
    g_queue_free_full(status->event_q, (GDestroyNotify)wt_event_free);
    g_queue_free_full(status->recent_paths, g_free);
    g_mutex_clear(&status->event_lock);
    g_mutex_clear(&status->recent_lock);
    g_free(status);
}

namespace {

// An update of the path the newest queued event already updates: a file
// being written raises one for every write (16,000 for a GiB written 64 KiB
// at a time), and the consumer takes consecutive updates of a path as one.
gboolean repeats_tail(WTStatus *status, const WTEvent *event)
{
    const WTEvent *tail = (const WTEvent *)g_queue_peek_tail(status->event_q);
    return tail && event->type == WT_KIND_UPDATED && tail->type == WT_KIND_UPDATED &&
           !tail->remaining_paths && event->path && g_strcmp0(tail->path, event->path) == 0;
}

}  // namespace

void wt_status_queue_event(WTStatus *status, WTEvent *event)
{
    g_mutex_lock(&status->event_lock);
    if (repeats_tail(status, event)) {
        // The update stays queued once, with the latest write's time: what
        // asks whether a write came after a scan began reads that.
        ((WTEvent *)g_queue_peek_tail(status->event_q))->queued_at = g_get_monotonic_time();
        g_mutex_unlock(&status->event_lock);
        wt_event_free(event);
        return;
    }
    g_mutex_unlock(&status->event_lock);
    g_debug("Adding event: %s, %s %s\n", wt_event_type_name(event->type),
            event->path ? event->path : "",
            event->new_path ? event->new_path : "");
    // Remember the path before the event is handed over: the consumer may
    // pop and free it as soon as the lock is released.
    char *recent = event->type == WT_KIND_UPDATED && event->path
                       ? g_strdup(event->path) : NULL;
    g_mutex_lock(&status->event_lock);
    event->queued_at = g_get_monotonic_time();
    g_queue_push_tail(status->event_q, event);
    g_mutex_unlock(&status->event_lock);
    if (!recent)
        return;
    g_mutex_lock(&status->recent_lock);
    const char *last = (const char *)g_queue_peek_tail(status->recent_paths);
    if (!last || strcmp(last, recent) != 0)
        g_queue_push_tail(status->recent_paths, recent);
    else
        g_free(recent);
    g_mutex_unlock(&status->recent_lock);
}

WTEvent *wt_status_pop_event(WTStatus *status)
{
    g_mutex_lock(&status->event_lock);
    WTEvent *event = (WTEvent *)g_queue_pop_head(status->event_q);
    g_mutex_unlock(&status->event_lock);
    return event;
}
