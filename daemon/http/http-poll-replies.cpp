// Replies of the folder-permission and locked-files polls. Each element
// must be whole, or the reply is dropped: a half-read permission set would
// open folders the server keeps closed.
#include <jansson.h>
#include <string.h>

#include "http-queries.h"

namespace {

// One "/" in front, none at the end (the root is "/"): a permission whose
// path kept a stray slash would never match its folder.
char *normalise_path(const char *path)
{
    // A path of only slashes runs to its end here, so what is left is empty and the result is "/".
    while (*path == '/')
        path++;
    size_t len = strlen(path);
    // Slashes inside the path stay as they are: "//a/b/" becomes "a/b/" after the first loop, its
    // length drops from 4 to 3, and the result is "/a/b".
    while (len > 0 && path[len - 1] == '/')
        len--;
    char *core = g_strndup(path, len);
    char *out = g_strconcat("/", core, NULL);
    g_free(core);
    return out;
}

// Frees one entry with both its strings; the destructor that http_folder_perm_res_free hands to
// the list.
void folder_perm_free(HttpFolderPerm *perm)
{
    g_free(perm->path);
    g_free(perm->permission);
    g_free(perm);
}

// The common head of an element; NULL after the message of the failure.
const char *element_head(json_t *obj, const char *what, gint64 *ts)
{
    // The id returned at the end still belongs to obj, so callers copy it into their record before
    // the parsed reply is released.
    json_t *id = json_object_get(obj, "repo_id");
    if (!json_is_string(id)) {
        g_warning("Invalid %s response format: no repo_id.\n", what);
        return NULL;
    }
    // Only the length is checked, not the characters. 36 is what the 37-byte repo_id fields hold
    // with their terminator, so the later g_strlcpy never cuts an id short.
    if (strlen(json_string_value(id)) != 36) {
        g_warning("Invalid %s response format: invalid repo_id.\n", what);
        return NULL;
    }
    json_t *t = json_object_get(obj, "ts");
    if (!json_is_integer(t)) {
        g_warning("Invalid %s response format: no timestamp.\n", what);
        return NULL;
    }
    *ts = json_integer_value(t);
    return json_string_value(id);
}

// Appends to *out as it goes and leaves the entries there when it returns -1. The caller owns them
// either way and frees them with the record the list hangs on.
int parse_perm_list(json_t *list, GList **out)
{
    size_t i;
    json_t *item;
    json_array_foreach(list, i, item)
    {
        // json_object_get gives NULL for an item that is not an object, so such an item is
        // reported as one without a path.
        json_t *path = json_object_get(item, "path");
        json_t *perm = json_object_get(item, "permission");
        if (!path || !perm) {
            g_warning("Invalid folder perm response format: no %s.\n", path ? "permission" : "path");
            return -1;
        }
        if (!json_is_string(path) || !json_is_string(perm)) {
            g_warning("Invalid folder perm response format: invalid %s.\n",
                      json_is_string(path) ? "permission" : "path");
            return -1;
        }
        HttpFolderPerm *p = g_new0(HttpFolderPerm, 1);
        p->path = normalise_path(json_string_value(path));
        // The permission text is copied as sent; any string passes, known or not.
        p->permission = g_strdup(json_string_value(perm));
        *out = g_list_append(*out, p);
    }
    return 0;
}

HttpFolderPermRes *parse_perm_element(json_t *obj)
{
    gint64 ts = 0;
    const char *id = element_head(obj, "folder perm", &ts);
    if (!id)
        return NULL;
    json_t *user = json_object_get(obj, "user_perms");
    json_t *group = json_object_get(obj, "group_perms");
    // Both lists must be present, even when empty: a missing one is taken as a broken reply, not
    // as a folder set without permissions.
    if (!json_is_array(user) || !json_is_array(group)) {
        g_warning("Invalid folder perm response format: no %s.\n",
                  json_is_array(user) ? "group_perms" : "user_perms");
        return NULL;
    }
    HttpFolderPermRes *res = g_new0(HttpFolderPermRes, 1);
    g_strlcpy(res->repo_id, id, sizeof(res->repo_id));
    res->timestamp = ts;
    // If the group list fails, the user list is already complete, and if the user list fails it
    // may be half filled. Freeing the record covers both, since the lists start out NULL.
    if (parse_perm_list(user, &res->user_perms) < 0 ||
        parse_perm_list(group, &res->group_perms) < 0) {
        http_folder_perm_res_free(res);
        return NULL;
    }
    return res;
}

HttpLockedFilesRes *parse_locks_element(json_t *obj)
{
    gint64 ts = 0;
    const char *id = element_head(obj, "locked files", &ts);
    if (!id)
        return NULL;
    json_t *files = json_object_get(obj, "locked_files");
    if (!json_is_array(files)) {
        g_warning("Invalid locked files response format: no locked_files.\n");
        return NULL;
    }
    HttpLockedFilesRes *res = g_new0(HttpLockedFilesRes, 1);
    g_strlcpy(res->repo_id, id, sizeof(res->repo_id));
    res->timestamp = ts;
    // The table owns its keys and frees them. The values are plain numbers packed into pointers,
    // so they have no destructor.
    res->locked_files = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    size_t i;
    json_t *item;
    json_array_foreach(files, i, item)
    {
        json_t *path = json_object_get(item, "path");
        json_t *by_me = json_object_get(item, "by_me");
        // One bad entry discards the whole element, and through parse_reply the whole reply.
        if (!json_is_string(path) || !json_is_integer(by_me)) {
            http_locked_files_res_free(res);
            return NULL;
        }
        // The path is stored as sent, without normalise_path. A repeated path keeps the later
        // by_me. A file locked by someone else has the value 0, which is a NULL pointer, so a
        // plain lookup cannot tell it from an absent path.
        g_hash_table_replace(res->locked_files, g_strdup(json_string_value(path)),
                             GINT_TO_POINTER(json_integer_value(by_me) != 0));
    }
    return res;
}

// Element parsers and result destructors in the shapes parse_reply calls.
void *perm_element(json_t *obj)
{
    return parse_perm_element(obj);
}

void *locks_element(json_t *obj)
{
    return parse_locks_element(obj);
}

// Has the exact type of GDestroyNotify, so parse_reply can hand it to g_list_free_full without a
// function cast.
void free_perm_res(void *res)
{
    http_folder_perm_res_free((HttpFolderPermRes *)res);
}

void free_locks_res(void *res)
{
    http_locked_files_res_free((HttpLockedFilesRes *)res);
}

// Shared loop of both polls: element turns one object into a record the list then owns, free_res
// undoes it. *results is NULL on every failure; an empty array is a success that also leaves it
// NULL.
int parse_reply(const char *body, gsize len, GList **results, void *(*element)(json_t *),
                GDestroyNotify free_res)
{
    *results = NULL;
    json_error_t jerr;
    json_t *array = json_loadb(body, len, 0, &jerr);
    if (!json_is_array(array)) {
        g_warning("Parse response failed: %s.\n", array ? "not an array" : jerr.text);
        json_decref(array);
        return -1;
    }
    size_t i;
    json_t *item;
    json_array_foreach(array, i, item)
    {
        // An element that is not an object fails like one its parser refuses.
        void *res = json_is_object(item) ? element(item) : NULL;
        if (!res) {
            // The records built from earlier elements go too, so the caller never sees part of a
            // reply. Prepending and one reversal at the end keep the reply order without walking
            // the list for each element.
            g_list_free_full(*results, free_res);
            *results = NULL;
            json_decref(array);
            return -1;
        }
        *results = g_list_prepend(*results, res);
    }
    *results = g_list_reverse(*results);
    json_decref(array);
    return 0;
}

}  // namespace

int http_parse_folder_perms(const char *body, gsize len, GList **results)
{
    return parse_reply(body, len, results, perm_element, free_perm_res);
}

int http_parse_locked_files(const char *body, gsize len, GList **results)
{
    return parse_reply(body, len, results, locks_element, free_locks_res);
}

// The lists may be NULL, which GLib treats as empty, so this also serves a record that
// parse_perm_element gives up halfway.
void http_folder_perm_res_free(HttpFolderPermRes *res)
{
    g_list_free_full(res->user_perms, (GDestroyNotify)folder_perm_free);
    g_list_free_full(res->group_perms, (GDestroyNotify)folder_perm_free);
    g_free(res);
}

void http_locked_files_res_free(HttpLockedFilesRes *res)
{
    // The table may be missing in a record that was zeroed and never filled.
    if (res->locked_files)
        g_hash_table_destroy(res->locked_files);
    g_free(res);
}

void http_poll_request_free(HttpPollRequest *req)
{
    g_free(req->repo_id);
    g_free(req->token);
    g_free(req);
}
