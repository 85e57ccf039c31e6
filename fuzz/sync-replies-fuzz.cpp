// Replies of the folder-permission and locked-files polls: any bytes are
// taken whole or refused, and what is taken keeps the result's rules.
#include <stdint.h>
#include <string.h>

#include "daemon/http-queries.h"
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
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
