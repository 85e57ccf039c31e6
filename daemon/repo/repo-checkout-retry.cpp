#include "repo-checkout-retry.h"

#include <string.h>

namespace {

const char *kRetryKey = "checkout-retry";

}  // namespace

int repo_checkout_retry_save(DrovRepoManager *mgr, const char *repo_id, GPtrArray *paths)
{
    g_autoptr(GString) text = g_string_new(NULL);
    guint kept = 0;
    for (guint i = 0; i < paths->len && kept < CHECKOUT_RETRY_MAX; i++) {
        const char *path = (const char *)paths->pdata[i];
        // One path per line: a name holding a line break is not kept.
        if (strchr(path, '\n'))
            continue;
        if (kept++)
            g_string_append_c(text, '\n');
        g_string_append(text, path);
    }
    return drov_repo_manager_store_repo_property(mgr, repo_id, kRetryKey, text->str);
}

char **repo_checkout_retry_load(DrovRepoManager *mgr, const char *repo_id)
{
    g_autofree char *text = drov_repo_manager_get_repo_property(mgr, repo_id, kRetryKey);
    if (!text || !*text)
        return NULL;
    return g_strsplit(text, "\n", CHECKOUT_RETRY_MAX);
}
