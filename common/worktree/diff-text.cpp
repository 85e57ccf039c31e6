// Diff entries: construction, rename pairing, and their text forms.
#include "common/worktree/diff.h"
#include "common/store/fs-dir.h"
#include "common/utils/ids.h"

#include <string.h>

namespace {

gboolean id_is_zero(const unsigned char *sha1)
{
    static const unsigned char zero[20] = {0};
    return memcmp(sha1, zero, 20) == 0;
}

gboolean is_deleted(const DiffEntry *de)
{
    return de->status == DIFF_STATUS_DELETED || de->status == DIFF_STATUS_DIR_DELETED;
}

gboolean is_added(const DiffEntry *de)
{
    return de->status == DIFF_STATUS_ADDED || de->status == DIFF_STATUS_DIR_ADDED;
}

const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

DiffEntry *diff_entry_new(char type, char status, const unsigned char *sha1,
                          const char *name)
{
    DiffEntry *de = g_new0(DiffEntry, 1);
    de->type = type;
    de->status = status;
    if (sha1)
        memcpy(de->sha1, sha1, 20);
    de->name = g_strdup(name);
    return de;
}

DiffEntry *diff_entry_new_from_dirent(char type, char status,
                                      DrovFsDirent *dent, const char *basedir)
{
    unsigned char sha1[20];
    drov_hex_to_bytes(dent->id, sha1, 20);
    g_autofree char *path = g_strconcat(basedir, dent->name, NULL);
    DiffEntry *de = diff_entry_new(type, status, sha1, path);
    if (type == DIFF_TYPE_COMMITS && strchr("ABCM", status)) {
        de->mtime = dent->mtime;
        de->mode = dent->mode;
        de->modifier = g_strdup(dent->modifier);
        de->size = dent->size;
    }
    return de;
}

void diff_entry_free(DiffEntry *de)
{
    if (!de)
        return;
    g_free(de->name);
    g_free(de->new_name);
    g_free(de->modifier);
    g_free(de);
}

void diff_results_free(GList *results)
{
    g_list_free_full(results, (GDestroyNotify)diff_entry_free);
}

void diff_resolve_renames(GList **results)
{
    GHashTable *deleted = g_hash_table_new(object_id_hash, object_id_equal);
    for (GList *l = *results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        if (is_deleted(de) && !id_is_zero(de->sha1))
            g_hash_table_insert(deleted, de->sha1, l);
    }
    GList *renames = NULL;
    for (GList *l = g_list_last(*results); l;) {
        GList *prev = l->prev;
        DiffEntry *added = (DiffEntry *)l->data;
        GList *del_link = is_added(added) && !id_is_zero(added->sha1)
            ? (GList *)g_hash_table_lookup(deleted, added->sha1) : NULL;
        if (del_link) {
            DiffEntry *del = (DiffEntry *)del_link->data;
            g_hash_table_remove(deleted, del->sha1);
            char status = added->status == DIFF_STATUS_DIR_ADDED
                              ? DIFF_STATUS_DIR_RENAMED : DIFF_STATUS_RENAMED;
            DiffEntry *ren = diff_entry_new(del->type, status, del->sha1, del->name);
            ren->new_name = g_strdup(added->name);
            renames = g_list_prepend(renames, ren);
            *results = g_list_delete_link(*results, l);
            if (prev == del_link)
                prev = prev->prev;
            *results = g_list_delete_link(*results, del_link);
            diff_entry_free(added);
            diff_entry_free(del);
        }
        l = prev;
    }
    g_hash_table_destroy(deleted);
    *results = g_list_concat(renames, *results);
}

void diff_resolve_empty_dirs(GList **results)
{
    GList *out = NULL;
    for (GList *l = *results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        char partner = de->status == DIFF_STATUS_DIR_ADDED   ? DIFF_STATUS_DELETED
                       : de->status == DIFF_STATUS_DIR_DELETED ? DIFF_STATUS_ADDED
                                                               : 0;
        gboolean drop = FALSE;
        size_t len = strlen(de->name);
        for (GList *m = *results; partner && m && !drop; m = m->next) {
            DiffEntry *o = (DiffEntry *)m->data;
            drop = o->status == partner && strlen(o->name) > len &&
                   strncmp(o->name, de->name, len) == 0;
        }
        if (drop)
            diff_entry_free(de);
        else
            out = g_list_prepend(out, de);
    }
    g_list_free(*results);
    *results = g_list_reverse(out);
}

char *diff_results_to_description(GList *results)
{
    if (!results)
        return NULL;
    struct Kind {
        const char *statuses;
        const char *one;
        const char *more;
        int count;
        const char *first;
    } kinds[] = {
        {"AM", "Added or modified \"%s\".\n", "Added or modified \"%s\" and %d more files.\n", 0, NULL},
        {"D", "Deleted \"%s\".\n", "Deleted \"%s\" and %d more files.\n", 0, NULL},
        {"R", "Renamed \"%s\".\n", "Renamed \"%s\" and %d more files.\n", 0, NULL},
        {"E", "Renamed directory \"%s\".\n", "Renamed \"%s\" and %d more directories.\n", 0, NULL},
        {"B", "Added directory \"%s\".\n", "Added \"%s\" and %d more directories.\n", 0, NULL},
        {"C", "Removed directory \"%s\".\n", "Removed \"%s\" and %d more directories.\n", 0, NULL},
    };
    for (GList *l = results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        for (Kind &k : kinds) {
            if (!strchr(k.statuses, de->status))
                continue;
            if (k.count++ == 0)
                k.first = base_name(de->name);
        }
    }
    GString *desc = g_string_new(NULL);
    for (const Kind &k : kinds) {
        if (k.count == 1)
            g_string_append_printf(desc, k.one, k.first);
        else if (k.count > 1)
            g_string_append_printf(desc, k.more, k.first, k.count - 1);
    }
    return g_string_free(desc, FALSE);
}

char *diff_results_to_text(GList *results)
{
    GString *text = g_string_new(NULL);
    for (GList *l = results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        g_string_append_printf(text, "%c %c %d %u %s", de->type, de->status,
                               de->unmerged_state, (unsigned)strlen(de->name), de->name);
        if (de->status == DIFF_STATUS_RENAMED && de->new_name)
            g_string_append_printf(text, " %u %s", (unsigned)strlen(de->new_name),
                                   de->new_name);
        g_string_append_c(text, '\n');
    }
    return g_string_free(text, FALSE);
}
