// Events the notification server pushes: new server heads, file locks,
// folder permissions and expired notification tokens.
#include <jansson.h>
#include <string.h>

#include "log.h"
#include "notif-server.h"

namespace {

// NULL when the key is missing or its value is not a string, so callers need a single check. The
// string belongs to content and must be copied to outlive the message.
const char *member(json_t *content, const char *key)
{
    return json_string_value(json_object_get(content, key));
}

// The library of an event must be known and subscribed on this connection
// (and, for lock and permission events, be on a professional server).
gboolean accepts(NotifServer *s, const char *repo_id, gboolean needs_pro)
{
    NotifHooks *hooks = &s->manager->hooks;
    // A missing repo_exists hook skips this check, whereas a missing server_is_pro hook refuses
    // the event: without it nothing shows that the server is a professional one.
    if (hooks->repo_exists && !hooks->repo_exists(hooks->data, repo_id))
        return FALSE;
    if (needs_pro && !(hooks->server_is_pro && hooks->server_is_pro(hooks->data, repo_id)))
        return FALSE;
    g_mutex_lock(&s->subscribed_lock);
    gboolean subscribed = g_hash_table_contains(s->subscribed, repo_id);
    g_mutex_unlock(&s->subscribed_lock);
    // An entry in the set is not enough; the connection must also be up at this moment.
    return subscribed && g_atomic_int_get(&s->status) == NOTIF_STATUS_CONNECTED;
}

// Passes a library's new head commit on to the sync manager. The repo_id is checked first because
// accepts needs it as a key. An event for a library that is not accepted ends silently, even if
// its other fields are malformed.
void repo_update(NotifServer *s, json_t *content)
{
    const char *repo_id = member(content, "repo_id");
    if (!repo_id) {
        g_warning("Invalid repo update notification: no repo_id.\n");
        return;
    }
    if (!accepts(s, repo_id, FALSE))
        return;
    json_t *commit = json_object_get(content, "commit_id");
    if (!commit) {
        g_warning("Invalid repo update notification: no commit_id.\n");
        return;
    }
    if (!json_is_string(commit)) {
        g_warning("Invalid repo update notification: commit_id is null.\n");
        return;
    }
    NotifHooks *hooks = &s->manager->hooks;
    if (hooks->note_server_head)
        hooks->note_server_head(hooks->data, repo_id, json_string_value(commit));
}

// "path" and the other keys of a lock or permission event; NULL after the
// message naming the first missing one.
const char *event_path(json_t *content, const char *what)
{
    // Read without member so that a missing key and a value of the wrong type, such as null, get
    // different warnings.
    json_t *path = json_object_get(content, "path");
    if (!path) {
        g_warning("Invalid %s notification: no path.\n", what);
        return NULL;
    }
    if (!json_is_string(path)) {
        g_warning("Invalid repo %s notification: path is null.\n", what);
        return NULL;
    }
    return json_string_value(path);
}

// Brings the file-lock cache in line with the server. The cache is changed only where it disagrees
// with the event, so a repeated "locked", or an "unlocked" for a path without a lock, does
// nothing. Other change_event values are ignored.
void file_lock_changed(NotifServer *s, json_t *content)
{
    const char *repo_id = member(content, "repo_id");
    if (!repo_id) {
        g_warning("Invalid file lock notification: no repo_id.\n");
        return;
    }
    if (!accepts(s, repo_id, TRUE))
        return;
    const char *path = event_path(content, "file lock");
    if (!path)
        return;
    const char *event = member(content, "change_event");
    if (!event) {
        g_warning("Invalid file lock notification: no change_event.\n");
        return;
    }
    NotifHooks *hooks = &s->manager->hooks;
    gboolean locked = hooks->lock_exists && hooks->lock_exists(hooks->data, repo_id, path);
    if (strcmp(event, "locked") == 0) {
        const char *user = member(content, "lock_user");
        if (!user) {
            g_warning("Invalid file lock notification: no lock_user.\n");
            return;
        }
        if (!locked && hooks->set_lock) {
            char *email = hooks->repo_email ? hooks->repo_email(hooks->data, repo_id) : NULL;
            // The lock counts as the user's own when lock_user equals the library's account
            // e-mail. Without an e-mail, g_strcmp0 compares NULL with a string and returns
            // non-zero, so the lock is recorded as someone else's.
            hooks->set_lock(hooks->data, repo_id, path, g_strcmp0(email, user) == 0);
            g_free(email);
        }
    } else if (strcmp(event, "unlocked") == 0 && locked && hooks->remove_lock) {
        hooks->remove_lock(hooks->data, repo_id, path);
    }
}

void folder_perm_changed(NotifServer *s, json_t *content)
{
    const char *repo_id = member(content, "repo_id");
    if (!repo_id) {
        g_warning("Invalid folder perm notification: no repo_id.\n");
        return;
    }
    if (!accepts(s, repo_id, TRUE))
        return;
    const char *path = event_path(content, "folder perm");
    if (!path)
        return;
    const char *keys[] = {"type", "change_event", "perm"};
    const char *values[3];
    // All three values are required before anything is applied, "perm" even for a "del" event; the
    // warning names the first one missing.
    for (int i = 0; i < 3; i++) {
        if (!(values[i] = member(content, keys[i]))) {
            g_warning("Invalid folder perm notification: no %s.\n", keys[i]);
            return;
        }
    }
    const char *type = values[0], *event = values[1], *perm = values[2];
    // is_group can express only these two kinds, so any other type has to stop here or it would be
    // treated as a user permission.
    if (strcmp(type, "user") != 0 && strcmp(type, "group") != 0)
        return;
    gboolean is_group = strcmp(type, "group") == 0;
    NotifHooks *hooks = &s->manager->hooks;
    if ((strcmp(event, "add") == 0 || strcmp(event, "modify") == 0) && hooks->set_folder_perm)
        hooks->set_folder_perm(hooks->data, repo_id, path, perm, is_group);
    else if (strcmp(event, "del") == 0 && hooks->remove_folder_perm)
        hooks->remove_folder_perm(hooks->data, repo_id, path, perm, is_group);
}

void jwt_expired(NotifServer *s, json_t *content)
{
    const char *repo_id = member(content, "repo_id");
    if (!repo_id) {
        g_warning("Invalid jwt expired notification: no repo_id.\n");
        return;
    }
    if (!accepts(s, repo_id, FALSE))
        return;
    // The library leaves the set before the hook runs, so notif_manager_is_subscribed already
    // reports FALSE when the token is reset, and accepts drops its events until it is subscribed
    // again. The lock is released first because GMutex is not recursive: a hook calling back into
    // the subscription functions would deadlock.
    g_mutex_lock(&s->subscribed_lock);
    g_hash_table_remove(s->subscribed, repo_id);
    g_mutex_unlock(&s->subscribed_lock);
    NotifHooks *hooks = &s->manager->hooks;
    if (hooks->reset_jwt_token_time)
        hooks->reset_jwt_token_time(hooks->data, repo_id);
}

}  // namespace

// Parses one whole JSON message and hands its content to the handler for its type; an unknown type
// is ignored without a warning. The text needs no terminating NUL, since both the log line and the
// parser go by len.
void notif_handle_message(NotifServer *s, const char *text, size_t len)
{
    drovik_debug(DROVIK_DEBUG_NOTIFICATION, "Receive repo notification: %.*s\n", (int)len, text);
    json_error_t jerr;
    json_t *msg = json_loadb(text, len, 0, &jerr);
    if (!msg) {
        g_warning("Failed to parse notification: %s.\n", jerr.text);
        return;
    }
    const char *type = member(msg, "type");
    json_t *content = json_object_get(msg, "content");
    if (!type) {
        g_warning("Invalid notification info: no type.\n");
    } else if (!json_is_object(content)) {
        // json_is_object is false for NULL too, so this covers a missing content as well as one of
        // another type, and the handlers can rely on an object.
        g_warning("Invalid notification info: no content.\n");
    } else if (strcmp(type, "repo-update") == 0) {
        repo_update(s, content);
    } else if (strcmp(type, "file-lock-changed") == 0) {
        file_lock_changed(s, content);
    } else if (strcmp(type, "folder-perm-changed") == 0) {
        folder_perm_changed(s, content);
    } else if (strcmp(type, "jwt-expired") == 0) {
        jwt_expired(s, content);
    }
    // The handlers use strings that belong to msg, so it is released only after they have
    // returned.
    json_decref(msg);
}
