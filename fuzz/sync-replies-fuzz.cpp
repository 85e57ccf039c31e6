// Replies of the folder-permission and locked-files polls and the fs-id
// list: any bytes are taken whole or refused, what is taken keeps the
// result's rules, and the list reads the same whatever pieces it comes in.
#include <stdint.h>
#include <string.h>

#include "common/utils/ids.h"
#include "http-id-stream.h"
#include "http-queries.h"
#include "fuzz-util.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet_logs();
    return 0;
}

static void check_perms(GList *perms)
{
    for (GList *l = perms; l; l = l->next) {
        const char *path = ((HttpFolderPerm *)l->data)->path;
        size_t len = strlen(path);
        FUZZ_CHECK(path[0] == '/');
        FUZZ_CHECK(len == 1 || path[len - 1] != '/');
    }
}

static gboolean take_id(const char *id, void *data)
{
    FUZZ_CHECK(is_object_id_valid(id));
    g_string_append((GString *)data, id);
    return TRUE;
}

// Whole, then in pieces of a length the data's first byte chooses.
static void check_id_list(const uint8_t *data, size_t size)
{
    GString *whole = g_string_new(NULL), *pieces = g_string_new(NULL);
    HttpIdStream a, b;
    http_id_stream_init(&a, take_id, whole);
    http_id_stream_init(&b, take_id, pieces);
    http_id_stream_feed(&a, (const char *)data, size);
    size_t step = size > 0 ? data[0] % 16 + 1 : 1;
    for (size_t at = 0; at < size; at += step)
        http_id_stream_feed(&b, (const char *)data + at, MIN(step, size - at));
    FUZZ_CHECK(http_id_stream_done(&a) == http_id_stream_done(&b));
    FUZZ_CHECK(g_string_equal(whole, pieces));
    g_string_free(whole, TRUE);
    g_string_free(pieces, TRUE);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check_id_list(data, size);
    GList *results = NULL;
    if (http_parse_folder_perms((const char *)data, size, &results) == 0) {
        for (GList *l = results; l; l = l->next) {
            HttpFolderPermRes *res = (HttpFolderPermRes *)l->data;
            FUZZ_CHECK(strlen(res->repo_id) == 36);
            check_perms(res->user_perms);
            check_perms(res->group_perms);
        }
    } else {
        FUZZ_CHECK(results == NULL);
    }
    g_list_free_full(results, (GDestroyNotify)http_folder_perm_res_free);
    results = NULL;
    if (http_parse_locked_files((const char *)data, size, &results) == 0) {
        for (GList *l = results; l; l = l->next)
            FUZZ_CHECK(strlen(((HttpLockedFilesRes *)l->data)->repo_id) == 36);
    } else {
        FUZZ_CHECK(results == NULL);
    }
    g_list_free_full(results, (GDestroyNotify)http_locked_files_res_free);
    return 0;
}
