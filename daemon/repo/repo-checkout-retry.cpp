/*
 * Keeps a library's list of failed files as one text property, with one line for each file. Adding
 * a file loads the list into a map, builds the lines anew with the new one last and stores the
 * whole text again. Loading keys the map by path, so a path is held with one version at most.
 */
#include "repo-checkout-retry.h"

#include <string.h>

#include "common/utils/ids.h"

namespace {

const char *kRetryKey = "checkout-retry";

// "<file id> <path>", one to a line: a path holding a line break is not
// kept.
gboolean parse(const char *line, char id[41], const char **path)
{
    // 40 id characters, the space and at least one character of path make 42; a line of 41 has no
    // path and is refused.
    if (strlen(line) < 42 || line[40] != ' ')
        return FALSE;
    memcpy(id, line, 40);
    id[40] = '\0';
    *path = line + 41;
    return is_object_id_valid(id);
}

}  // namespace

char *repo_checkout_retry_entry(const char *file_id, const char *path)
{
    return g_strconcat(file_id, " ", path, NULL);
}

int repo_checkout_retry_save(DrovRepoManager *mgr, const char *repo_id, GPtrArray *entries)
{
    g_autoptr(GString) text = g_string_new(NULL);
    guint kept = 0;
    for (guint i = 0; i < entries->len && kept < CHECKOUT_RETRY_MAX; i++) {
        const char *entry = (const char *)entries->pdata[i];
        if (strchr(entry, '\n'))
            continue;
        // Tested before it counts, so the first kept entry gets no line break before it, even when
        // earlier ones were skipped.
        if (kept++)
            g_string_append_c(text, '\n');
        g_string_append(text, entry);
    }
    return drov_repo_manager_store_repo_property(mgr, repo_id, kRetryKey, text->str);
}

int repo_checkout_retry_add(DrovRepoManager *mgr, const char *repo_id, const char *file_id,
                            const char *path)
{
    g_autoptr(GPtrArray) entries = g_ptr_array_new_with_free_func(g_free);
    g_autoptr(GHashTable) list = repo_checkout_retry_load(mgr, repo_id);
    GHashTableIter it;
    gpointer key, value;
    if (list) {
        // An older entry for the same path is left out, so the new id takes its place.
        g_hash_table_iter_init(&it, list);
        while (g_hash_table_iter_next(&it, &key, &value))
            if (strcmp((const char *)key, path) != 0)
                g_ptr_array_add(entries, repo_checkout_retry_entry((const char *)value,
                                                                   (const char *)key));
    }
    g_ptr_array_add(entries, repo_checkout_retry_entry(file_id, path));
    return repo_checkout_retry_save(mgr, repo_id, entries);
}

GHashTable *repo_checkout_retry_load(DrovRepoManager *mgr, const char *repo_id)
{
    g_autofree char *text = drov_repo_manager_get_repo_property(mgr, repo_id, kRetryKey);
    if (!text || !*text)
        return NULL;
    g_auto(GStrv) lines = g_strsplit(text, "\n", CHECKOUT_RETRY_MAX);
    GHashTable *list = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    for (int i = 0; lines[i]; i++) {
        char id[41];
        const char *path = NULL;
        // When two lines name one path, the later one wins.
        if (parse(lines[i], id, &path))
            g_hash_table_replace(list, g_strdup(path), g_strdup(id));
    }
    // Callers test for NULL alone, so a text without one valid line counts as no list.
    if (g_hash_table_size(list) == 0) {
        g_hash_table_destroy(list);
        return NULL;
    }
    return list;
}
