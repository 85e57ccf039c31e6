// The in-memory index: sorted entry array, name tables, add/remove/rename.
#include "common/worktree/index.h"

#include <string.h>

namespace {

// Keeps IndexEntry pointers in an array sorted by name and then stage, beside two hash tables that
// find an entry by exact or lower-cased name. The array owns the entries; the tables own just
// their key strings, so an entry has to leave the tables before it is freed. Adds, removals and
// renames find their slot by binary search, then change array and tables together.
// index_ensure_initialised sets up the storage these edits need, and index_discard drops it so
// that the index can be filled again.
char *lower_name(const char *name)
{
    // Names that are not UTF-8 still need a key; fold ASCII only then.
    if (g_utf8_validate(name, -1, NULL))
        return g_utf8_strdown(name, -1);
    return g_ascii_strdown(name, -1);
}

// The keys are fresh copies. Stages of one name, or spellings that differ only in case, compete
// for one slot, and the entry inserted last wins it.
void tables_insert(WorktreeIndex *index, IndexEntry *ce)
{
    g_hash_table_replace(index->exact_name_table, g_strdup(ce->name), ce);
    g_hash_table_replace(index->lower_name_table, lower_name(ce->name), ce);
}

// Reads ce->name, so it must run before ce is freed. A slot is cleared only if it points to ce
// itself, because another stage or spelling may have taken it since.
void tables_forget(WorktreeIndex *index, IndexEntry *ce)
{
    if (g_hash_table_lookup(index->exact_name_table, ce->name) == ce)
        g_hash_table_remove(index->exact_name_table, ce->name);
    g_autofree char *lower = lower_name(ce->name);
    if (g_hash_table_lookup(index->lower_name_table, lower) == ce)
        g_hash_table_remove(index->lower_name_table, lower);
}

void grow_for(WorktreeIndex *index, unsigned int extra)
{
    // Capacity grows by half plus 24: from 0 to 24, then 60, then 114.
    while (index->cache_nr + extra > index->cache_alloc)
        index->cache_alloc = (index->cache_alloc * 3 + 48) / 2;
    index->entries = g_renew(IndexEntry *, index->entries, index->cache_alloc);
}

// The following entry slides into pos, so callers that remove a run call this again with the same
// pos.
void remove_at(WorktreeIndex *index, unsigned int pos)
{
    IndexEntry *ce = index->entries[pos];
    tables_forget(index, ce);
    index_entry_free(ce);
    // With 5 entries and pos 1, the last 3 pointers move down one slot. The ranges overlap, hence
    // memmove.
    memmove(index->entries + pos, index->entries + pos + 1,
            (index->cache_nr - pos - 1) * sizeof(IndexEntry *));
    index->cache_nr--;
    index->changed = TRUE;
}

// Takes ownership of ce. pos must keep the sort order and may equal cache_nr, in which case
// nothing moves and ce goes last.
void insert_at(WorktreeIndex *index, unsigned int pos, IndexEntry *ce)
{
    grow_for(index, 1);
    memmove(index->entries + pos + 1, index->entries + pos,
            (index->cache_nr - pos) * sizeof(IndexEntry *));
    index->entries[pos] = ce;
    index->cache_nr++;
    tables_insert(index, ce);
    index->changed = TRUE;
}

gboolean has_prefix_dir(const char *name, const char *dir, size_t dir_len)
{
    // An equal prefix means name has at least dir_len bytes, so name[dir_len] is at worst the
    // terminator. For "doc", "doc/a" passes while "docs" and "doc" do not.
    return strncmp(name, dir, dir_len) == 0 && name[dir_len] == '/';
}

// Position of the first entry below dir ("dir/..."); entries like "dir-1"
// sort between "dir" and "dir/" and are skipped.
unsigned int first_below(WorktreeIndex *index, const char *dir)
{
    g_autofree char *slash = g_strconcat(dir, "/", NULL);
    int pos = index_name_pos(index, slash, 0);
    // A miss is encoded as -slot - 1, so -4 means slot 3.
    return pos < 0 ? -pos - 1 : pos;
}

// Removes the nearest ancestor of name that has an entry of its own: a file
// or empty directory that now holds content.
void remove_ancestor_entry(WorktreeIndex *index, const char *name)
{
    g_autofree char *prefix = g_strdup(name);
    char *slash;
    while ((slash = strrchr(prefix, '/')) != NULL) {
        *slash = '\0';
        if (g_hash_table_contains(index->exact_name_table, prefix)) {
            index_remove_file(index, prefix);
            return;
        }
    }
}

}  // namespace

WorktreeIndex *index_new(void)
{
    return g_new0(WorktreeIndex, 1);
}

void index_free(WorktreeIndex *index)
{
    if (!index)
        return;
    index_discard(index);
    g_free(index);
}

void index_ensure_initialised(WorktreeIndex *index, unsigned int count)
{
    if (index->initialised)
        return;
    index->version = 4;
    // A count of 0 still gives 24 slots; 100 gives 174.
    index->cache_alloc = (count * 3 + 48) / 2;
    index->entries = g_new0(IndexEntry *, index->cache_alloc);
    // g_free is for the keys; there is no value destructor because the array owns the entries.
    index->exact_name_table =
        g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    index->lower_name_table =
        g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    index->initialised = TRUE;
}

void index_discard(WorktreeIndex *index)
{
    for (unsigned int i = 0; i < index->cache_nr; i++)
        index_entry_free(index->entries[i]);
    g_clear_pointer(&index->entries, g_free);
    // The keys are the tables' own copies, so the names freed above are not needed here.
    g_clear_pointer(&index->exact_name_table, g_hash_table_destroy);
    g_clear_pointer(&index->lower_name_table, g_hash_table_destroy);
    index->cache_nr = index->cache_alloc = 0;
    index->initialised = FALSE;
    index->changed = FALSE;
}

IndexEntry *index_entry_new(const char *name, uint32_t mode)
{
    IndexEntry *ce = g_new0(IndexEntry, 1);
    ce->ce_mode = mode;
    index_entry_set_name(ce, name);
    return ce;
}

void index_entry_free(IndexEntry *ce)
{
    if (!ce)
        return;
    g_free(ce->modifier);
    g_free(ce->name);
    g_free(ce);
}

// name must not be ce->name, which is freed before the copy is made. For an entry already in an
// index, the slot and table keys would still follow the old name.
void index_entry_set_name(IndexEntry *ce, const char *name)
{
    g_free(ce->name);
    ce->name = g_strdup(name);
    size_t len = strlen(name);
    // The low 12 bits hold the length, capped at 4095: 10 bytes store 0x00a, 5000 bytes store
    // 0xfff. Stage and mark bits stay.
    ce->ce_flags = (ce->ce_flags & ~INDEX_NAME_MASK) |
                   (uint32_t)MIN(len, (size_t)INDEX_NAME_MASK);
}

// Orders by bytes, then length, then stage: "dir" < "dir-1" < "dir/a", with stage 0 of a name
// ahead of its other stages. Only the sign of the result matters.
int index_compare_names(const char *a, size_t alen, int astage,
                        const char *b, size_t blen, int bstage)
{
    int cmp = memcmp(a, b, MIN(alen, blen));
    if (cmp)
        return cmp;
    if (alen != blen)
        return alen < blen ? -1 : 1;
    return astage - bstage;
}

// Returns the entry's slot or, on a miss, -slot - 1 for where it belongs; the extra 1 tells a miss
// at slot 0 (-1) from a hit there (0). Among "a", "c", "e", a search for "d" ends with lo at 2 and
// returns -3.
int index_name_pos(WorktreeIndex *index, const char *name, int stage)
{
    size_t len = strlen(name);
    int lo = 0, hi = (int)index->cache_nr;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        const IndexEntry *ce = index->entries[mid];
        int cmp = index_compare_names(name, len, stage, ce->name,
                                      strlen(ce->name), index_entry_stage(ce));
        if (cmp == 0)
            return mid;
        if (cmp < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return -lo - 1;
}

IndexEntry *index_lookup_entry(WorktreeIndex *index, const char *path,
                               gboolean ignore_case)
{
    if (!index->initialised)
        return NULL;
    if (!ignore_case)
        return (IndexEntry *)g_hash_table_lookup(index->exact_name_table, path);
    g_autofree char *lower = lower_name(path);
    return (IndexEntry *)g_hash_table_lookup(index->lower_name_table, lower);
}

// Does no search and leaves changed alone; the tables must already exist.
void index_append_entry(WorktreeIndex *index, IndexEntry *ce)
{
    grow_for(index, 1);
    index->entries[index->cache_nr++] = ce;
    tables_insert(index, ce);
}

// On 0 the index has taken ce over, or freed it if INDEX_OPT_SKIP_EXISTING met a filled slot; on
// -1 ce still belongs to the caller. ce must not be in the index already, since the entry it
// replaces is freed.
int index_add_entry(WorktreeIndex *index, IndexEntry *ce, int options)
{
    index_ensure_initialised(index, 0);
    if (options & INDEX_OPT_APPEND) {
        index_append_entry(index, ce);
        index->changed = TRUE;
        return 0;
    }
    // Comes before the search because a removal shifts later positions.
    remove_ancestor_entry(index, ce->name);
    int stage = index_entry_stage(ce);
    int pos = index_name_pos(index, ce->name, stage);
    if (pos >= 0) {
        if (options & INDEX_OPT_SKIP_EXISTING) {
            index_entry_free(ce);
            return 0;
        }
        IndexEntry *old = index->entries[pos];
        tables_forget(index, old);
        index_entry_free(old);
        index->entries[pos] = ce;
        tables_insert(index, ce);
        index->changed = TRUE;
        return 0;
    }
    if (!(options & INDEX_OPT_OK_TO_ADD))
        return -1;
    pos = -pos - 1;
    // Stage 0 replaces the name's other stages, which begin at the insertion slot. With stages 1
    // to 3 in slots 4 to 6, the search gave -5, so pos is 4 and three removals there clear them.
    if (stage == 0) {
        while ((unsigned)pos < index->cache_nr &&
               strcmp(index->entries[pos]->name, ce->name) == 0)
            remove_at(index, pos);
    }
    insert_at(index, pos, ce);
    return 0;
}

// Stage 0 sorts first, so hit or miss the search lands on the start of the name's run, and every
// stage goes. path is read again after each removal, so it must not be the name string of an entry
// being removed.
int index_remove_file(WorktreeIndex *index, const char *path)
{
    if (!index->initialised)
        return 0;
    int pos = index_name_pos(index, path, 0);
    if (pos < 0)
        pos = -pos - 1;
    while ((unsigned)pos < index->cache_nr &&
           strcmp(index->entries[pos]->name, path) == 0)
        remove_at(index, pos);
    return 0;
}

void index_for_path(WorktreeIndex *index, const char *path, IndexEntryFunc func,
                    void *user_data)
{
    if (!index->initialised)
        return;
    int at = index_name_pos(index, path, 0);
    if (at >= 0) {
        func(index->entries[at], user_data);
        return;
    }
    size_t len = strlen(path);
    // Steps by position, so func must not add or remove entries.
    for (unsigned int i = first_below(index, path);
         i < index->cache_nr && has_prefix_dir(index->entries[i]->name, path, len); i++)
        func(index->entries[i], user_data);
}

int index_remove_path(WorktreeIndex *index, const char *path,
                      gboolean *not_found)
{
    if (not_found)
        *not_found = FALSE;
    if (!index->initialised) {
        if (not_found)
            *not_found = TRUE;
        return 0;
    }
    if (index_name_pos(index, path, 0) >= 0)
        return index_remove_file(index, path);
    size_t len = strlen(path);
    unsigned int pos = first_below(index, path);
    unsigned int end = pos;
    while (end < index->cache_nr &&
           has_prefix_dir(index->entries[end]->name, path, len))
        end++;
    if (end == pos) {
        if (not_found)
            *not_found = TRUE;
        return 0;
    }
    // Frees the run, then closes the gap with a single move: of 10 entries with pos 3 and end 7,
    // the last 3 move to slot 3 and 6 remain.
    for (unsigned int i = pos; i < end; i++) {
        tables_forget(index, index->entries[i]);
        index_entry_free(index->entries[i]);
    }
    memmove(index->entries + pos, index->entries + end,
            (index->cache_nr - end) * sizeof(IndexEntry *));
    index->cache_nr -= end - pos;
    index->changed = TRUE;
    return 0;
}

// Compacts in one pass. out never passes i, so a kept entry overwrites only slots already handled
// and the order holds: a, b, c with b marked becomes a, c.
void index_remove_marked_entries(WorktreeIndex *index)
{
    unsigned int out = 0;
    for (unsigned int i = 0; i < index->cache_nr; i++) {
        IndexEntry *ce = index->entries[i];
        if (ce->ce_flags & ENTRY_REMOVE) {
            tables_forget(index, ce);
            index_entry_free(ce);
            index->changed = TRUE;
        } else {
            index->entries[out++] = ce;
        }
    }
    index->cache_nr = out;
}

namespace {

IndexEntry *renamed_copy(const IndexEntry *ce, const char *new_name)
{
    IndexEntry *copy = g_new0(IndexEntry, 1);
    *copy = *ce;
    // The struct copy shares the original's strings. Clearing name keeps index_entry_set_name from
    // freeing the original's.
    copy->name = NULL;
    copy->modifier = g_strdup(ce->modifier);
    // Keeps the length and stage bits and drops marks such as ENTRY_REMOVE and ENTRY_ADDED.
    copy->ce_flags &= 0xffff;
    index_entry_set_name(copy, new_name);
    return copy;
}

// Takes out the entry at old_path, or the run below it, as renamed copies.
GPtrArray *take_renamed(WorktreeIndex *index, const char *old_path,
                        const char *new_path, IndexRenameFunc func,
                        void *user_data)
{
    GPtrArray *copies = g_ptr_array_new();
    int exact = index_name_pos(index, old_path, 0);
    if (exact >= 0) {
        g_ptr_array_add(copies, renamed_copy(index->entries[exact], new_path));
        remove_at(index, exact);
        return copies;
    }
    size_t len = strlen(old_path);
    unsigned int pos = first_below(index, old_path);
    while (pos < index->cache_nr &&
           has_prefix_dir(index->entries[pos]->name, old_path, len)) {
        IndexEntry *ce = index->entries[pos];
        // ce->name + len starts at the slash, so moving "old" to "new" turns "old/a" into "new" +
        // "/a".
        g_autofree char *name = g_strconcat(new_path, ce->name + len, NULL);
        IndexEntry *copy = renamed_copy(ce, name);
        if (func)
            func(copy, user_data);
        g_ptr_array_add(copies, copy);
        remove_at(index, pos);
    }
    return copies;
}

}  // namespace

int index_rename_path(WorktreeIndex *index, const char *old_path,
                      const char *new_path, gboolean *not_found,
                      IndexRenameFunc func, void *user_data)
{
    if (not_found)
        *not_found = FALSE;
    index_ensure_initialised(index, 0);
    // The old entries leave first, so clearing new_path cannot delete them if the paths overlap,
    // and a missing old_path returns before new_path is touched.
    GPtrArray *copies = take_renamed(index, old_path, new_path, func, user_data);
    if (copies->len == 0) {
        g_ptr_array_free(copies, TRUE);
        if (not_found)
            *not_found = TRUE;
        return 0;
    }
    index_remove_path(index, new_path, NULL);
    remove_ancestor_entry(index, new_path);
    if (index_name_pos(index, new_path, 0) >= 0) {
        g_warning("BUG: %s should not exist in index after remove.\n", new_path);
        // The array has no free function until here, because copies that reach the index must
        // outlive it. On this path they are freed with it.
        g_ptr_array_set_free_func(copies, (GDestroyNotify)index_entry_free);
        g_ptr_array_free(copies, TRUE);
        return -1;
    }
    for (guint i = 0; i < copies->len; i++) {
        IndexEntry *ce = (IndexEntry *)copies->pdata[i];
        // Searched anew for each copy, as every insertion shifts what follows.
        int pos = index_name_pos(index, ce->name, index_entry_stage(ce));
        insert_at(index, pos < 0 ? -pos - 1 : pos, ce);
    }
    g_ptr_array_free(copies, TRUE);
    index->changed = TRUE;
    return 0;
}

gboolean index_has_staged_entries(WorktreeIndex *index)
{
    for (unsigned int i = 0; i < index->cache_nr; i++)
        if (index_entry_stage(index->entries[i]))
            return TRUE;
    return FALSE;
}

void index_clear_marks(WorktreeIndex *index)
{
    // ENTRY_REMOVE is not cleared, so index_remove_marked_entries still finds its entries
    // afterwards.
    for (unsigned int i = 0; i < index->cache_nr; i++)
        index->entries[i]->ce_flags &= ~(ENTRY_ADDED | (1u << 24) | (1u << 25));
}

// Refuses a path with a part that is empty, ".", ".." or ".git". Leading, trailing and doubled
// slashes yield an empty part: "/a" splits into "" and "a".
gboolean index_verify_path(const char *path)
{
    g_auto(GStrv) parts = g_strsplit(path, "/", -1);
    for (int i = 0; parts[i]; i++) {
        const char *p = parts[i];
        if (!*p || strcmp(p, ".") == 0 || strcmp(p, "..") == 0 ||
            strcmp(p, ".git") == 0)
            return FALSE;
    }
    return TRUE;
}
