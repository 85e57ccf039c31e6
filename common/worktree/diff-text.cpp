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

namespace {

// Deleted entries of one id that no rename has taken yet, in diff order.
struct DeletedOfId {
    GList *links;  // of links into the results
};

// The length of the parent folder's name, with its slash.
size_t parent_len(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? (size_t)(slash - path) + 1 : 0;
}

int fit(const DiffEntry *del, const DiffEntry *added)
{
    return diff_rename_fit(del->name, added->name);
}

// Many files of one content (a folder of copies) would make the search
// quadratic: past this many candidates the first one is taken.
const int kFitCandidates = 64;

// The first deletion that fits the addition at least as well as min_fit
// (or NULL), taken out of the id's list.
GList *take_deleted(DeletedOfId *of_id, const DiffEntry *added, int min_fit)
{
    int seen = 0;
    for (GList *c = of_id->links; c && seen < kFitCandidates; c = c->next, seen++) {
        if (fit((DiffEntry *)((GList *)c->data)->data, added) >= min_fit) {
            GList *del_link = (GList *)c->data;
            of_id->links = g_list_delete_link(of_id->links, c);
            return del_link;
        }
    }
    return NULL;
}

void free_deleted_of_id(gpointer p)
{
    DeletedOfId *of_id = (DeletedOfId *)p;
    g_list_free(of_id->links);
    g_free(of_id);
}

}  // namespace

// How well a deletion fits an addition of the same content: a file kept in
// its folder, then one that kept its name, before any other. Two files of
// one content that both moved (copies of one file renamed on both sides of
// a merge) then each pair with their own old name, so a local edit of one
// follows its own rename and never another file's.
int diff_rename_fit(const char *old_name, const char *new_name)
{
    size_t p = parent_len(old_name);
    if (p == parent_len(new_name) && strncmp(old_name, new_name, p) == 0)
        return 2;
    return strcmp(base_name(old_name), base_name(new_name)) == 0 ? 1 : 0;
}

// Pairs each addition with a deletion of the same content into a rename.
void diff_resolve_renames(GList **results)
{
    GHashTable *deleted = g_hash_table_new_full(object_id_hash, object_id_equal, NULL,
                                                free_deleted_of_id);
    for (GList *l = *results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        if (!is_deleted(de) || id_is_zero(de->sha1))
            continue;
        DeletedOfId *of_id = (DeletedOfId *)g_hash_table_lookup(deleted, de->sha1);
        if (!of_id) {
            of_id = g_new0(DeletedOfId, 1);
            g_hash_table_insert(deleted, de->sha1, of_id);
        }
        of_id->links = g_list_prepend(of_id->links, l);
    }
    GHashTableIter iter;
    gpointer value;
    g_hash_table_iter_init(&iter, deleted);
    while (g_hash_table_iter_next(&iter, NULL, &value))
        ((DeletedOfId *)value)->links = g_list_reverse(((DeletedOfId *)value)->links);

    // The closest fits first, over all additions, then the looser ones.
    GHashTable *pairs = g_hash_table_new(NULL, NULL);  // addition link -> deletion link
    for (int min_fit = 2; min_fit >= 0; min_fit--) {
        for (GList *l = *results; l; l = l->next) {
            DiffEntry *added = (DiffEntry *)l->data;
            DeletedOfId *of_id = is_added(added) && !id_is_zero(added->sha1) &&
                                      !g_hash_table_contains(pairs, l)
                ? (DeletedOfId *)g_hash_table_lookup(deleted, added->sha1) : NULL;
            GList *del_link = of_id ? take_deleted(of_id, added, min_fit) : NULL;
            if (del_link)
                g_hash_table_insert(pairs, l, del_link);
        }
    }
    // The table's keys point into the deletions: it goes before they do.
    g_hash_table_destroy(deleted);
    // The renames in the order of their additions, ahead of the rest.
    GList *renames = NULL;
    for (GList *l = *results; l;) {
        GList *next = l->next;
        GList *del_link = (GList *)g_hash_table_lookup(pairs, l);
        if (del_link) {
            DiffEntry *added = (DiffEntry *)l->data, *del = (DiffEntry *)del_link->data;
            char status = added->status == DIFF_STATUS_DIR_ADDED
                              ? DIFF_STATUS_DIR_RENAMED : DIFF_STATUS_RENAMED;
            DiffEntry *ren = diff_entry_new(del->type, status, del->sha1, del->name);
            ren->new_name = g_strdup(added->name);
            renames = g_list_prepend(renames, ren);
            if (next == del_link)
                next = next->next;
            diff_entry_free(added);
            diff_entry_free(del);
            *results = g_list_delete_link(*results, l);
            *results = g_list_delete_link(*results, del_link);
        }
        l = next;
    }
    g_hash_table_destroy(pairs);
    *results = g_list_concat(g_list_reverse(renames), *results);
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
