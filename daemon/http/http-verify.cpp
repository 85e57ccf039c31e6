/*
 * Decides whether received bytes may be accepted under a given object id. A commit is parsed
 * twice: first as raw JSON to recompute its id, then by the normal loader, which proves it
 * readable and yields the library id to compare. Fs objects go to the fs checker in one call,
 * which can hand back the parsed form.
 */
#include "http-verify.h"

#include <jansson.h>
#include <string.h>

#include "common/store/commit.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"

namespace {

// The id computed from the fields the id rule covers, as the text has them
// (the loader lower-cases the creator name, so it cannot be used here).
gboolean commit_id_matches(const char *commit_id, json_t *obj)
{
    json_t *root = json_object_get(obj, "root_id");
    json_t *creator = json_object_get(obj, "creator");
    json_t *name = json_object_get(obj, "creator_name");
    json_t *desc = json_object_get(obj, "description");
    json_t *ctime = json_object_get(obj, "ctime");
    // Types are tested before lengths because strlen needs a real string; a missing field arrives
    // as NULL and is refused here too.
    if (!json_is_string(root) || !json_is_string(creator) || !json_is_integer(ctime) ||
        strlen(json_string_value(root)) != 40 || strlen(json_string_value(creator)) != 40)
        return FALSE;
    char computed[41];
    drov_commit_compute_id(json_string_value(root), json_string_value(creator),
                           json_is_string(name) ? json_string_value(name) : NULL,
                           json_is_string(desc) ? json_string_value(desc) : "",
                           json_integer_value(ctime), computed);
    return strcmp(computed, commit_id) == 0;
}

}  // namespace

gboolean http_verify_commit(const char *commit_id, const char *repo_id,
                            const char *data, gsize len)
{
    json_t *obj = json_loadb(data, len, 0, NULL);
    gboolean ok = json_is_object(obj) && commit_id_matches(commit_id, obj);
    json_decref(obj);
    if (!ok)
        return FALSE;
    DrovCommit *commit = drov_commit_from_data(commit_id, data, len);
    ok = commit && strcmp(commit->repo_id, repo_id) == 0;
    if (commit)
        drov_commit_unref(commit);
    return ok;
}

gboolean http_verify_fs_object(const char *obj_id, const guint8 *data, gsize len,
                               int version, DrovFsParsed *kept)
{
    // Cleared before any check, so a caller finds two NULLs when the id or length test already
    // refuses the object.
    if (kept)
        *kept = {NULL, NULL};
    // The length test comes first because the checker takes an int, and a larger gsize would not
    // survive the cast.
    return is_object_id_valid(obj_id) && len <= G_MAXINT &&
           drov_fs_object_check_data_kept(obj_id, data, (int)len, version, kept);
}
