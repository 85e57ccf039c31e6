// Ignore rules of commits and checkouts.
#include "repo-ignore.h"

#include <errno.h>
#include <string.h>

#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "common/worktree/checkout.h"

namespace {

// ".*.zelvora-part": a checkout's temporary file (common/worktree/checkout.h).
const char *const builtin_names[] = {"*~", "*.sbak", "#*#", "Thumbs.db", ".DS_Store", "._*",
                                     (".*" CHECKOUT_TEMP_SUFFIX)};
const char *const temp_names[] = {"~$*", "*.tmp", ".~lock*#", ".~*"};

// Filled by repo_ignore_init, index for index with the names above, and kept for the life of the
// process. The entries are NULL until then, so the functions that match against them call it
// first.
GPatternSpec *builtin_specs[G_N_ELEMENTS(builtin_names)];
GPatternSpec *temp_specs[G_N_ELEMENTS(temp_names)];

gboolean match_any(GPatternSpec *const *specs, size_t n, const char *name)
{
    size_t len = strlen(name);
    for (size_t i = 0; i < n; i++)
        if (g_pattern_spec_match(specs[i], len, name, NULL))
            return TRUE;
    return FALSE;
}

// The ignore file is read as lines of at most 4095 bytes; a longer line
// is taken in pieces.
#define IGNORE_LINE_MAX 4095
#define IGNORE_FILE_MAX (1024 * 1024)

void add_pattern(RepoIgnoreList *list, const char *line, size_t len)
{
    g_autofree char *text = g_strndup(line, len);
    g_strstrip(text);
    if (!*text || text[0] == '#')
        return;
    size_t n = strlen(text);
    g_autofree char *pattern =
        text[n - 1] == '/' ? g_strconcat(text, "*", NULL) : g_strdup(text);
    g_ptr_array_add(list->patterns, g_pattern_spec_new(pattern));
}

}  // namespace

void repo_ignore_init(void)
{
    static gsize done = 0;
    // One thread gets past this and compiles; others arriving meanwhile wait until
    // g_once_init_leave, so none sees a half-filled table.
    if (!g_once_init_enter(&done))
        return;
    for (size_t i = 0; i < G_N_ELEMENTS(builtin_names); i++)
        builtin_specs[i] = g_pattern_spec_new(builtin_names[i]);
    for (size_t i = 0; i < G_N_ELEMENTS(temp_names); i++)
        temp_specs[i] = g_pattern_spec_new(temp_names[i]);
    g_once_init_leave(&done, 1);
}

// The ignore file's text, or NULL when there is none to use.
char *read_ignore_file(const char *worktree, gsize *len)
{
    g_autofree char *path = g_build_filename(worktree, REPO_IGNORE_FILE, NULL);
    struct stat st;
    // A folder or other non-regular file of this name counts as no ignore file.
    if (drov_stat(path, &st) < 0 || !S_ISREG(st.st_mode))
        return NULL;
    if (st.st_size > IGNORE_FILE_MAX) {
        g_warning("Ignore file %s is too large, not used.\n", path);
        return NULL;
    }
    char *text = NULL;
    if (!drov_file_get_contents(path, &text, len, NULL))
        return NULL;
    return text;
}

RepoIgnoreList *load_ignore_list(const char *worktree, gboolean sync_temp_files)
{
    RepoIgnoreList *list = g_new0(RepoIgnoreList, 1);
    list->worktree = g_strdup(worktree);
    list->patterns = g_ptr_array_new_with_free_func((GDestroyNotify)g_pattern_spec_free);
    list->sync_temp_files = sync_temp_files;
    gsize len = 0;
    g_autofree char *text = read_ignore_file(worktree, &len);
    if (!text)
        return list;
    const char *p = text, *end = text + len;
    while (p < end) {
        const char *nl = (const char *)memchr(p, '\n', end - p);
        size_t line_len = (nl ? nl : end) - p;
        // A 5000-byte line gives one pattern of 4095 bytes and one of 905. The newline is skipped
        // only once the whole line is used up; for an empty line that skip alone moves p on, so
        // the loop ends.
        if (line_len > IGNORE_LINE_MAX)
            line_len = IGNORE_LINE_MAX;
        add_pattern(list, p, line_len);
        p += line_len;
        if (p < end && *p == '\n')
            p++;
    }
    return list;
}

void free_ignore_list(RepoIgnoreList *list)
{
    if (!list)
        return;
    g_free(list->worktree);
    g_ptr_array_free(list->patterns, TRUE);
    g_free(list);
}

gboolean match_ignore_list(RepoIgnoreList *list, const char *full_path)
{
    if (!list || list->patterns->len == 0)
        return FALSE;
    size_t wt_len = strlen(list->worktree);
    // The slash test keeps siblings out: for worktree "/data/lib", "/data/library/a" shares the
    // prefix but is not below it.
    if (strncmp(full_path, list->worktree, wt_len) != 0 || full_path[wt_len] != '/')
        return FALSE;
    // Matched below the worktree, so that glob characters in the worktree's
    // own path never act as patterns.
    const char *rel = full_path + wt_len + 1;
    g_autofree char *folder = drov_file_test(full_path, G_FILE_TEST_IS_DIR)
                                  ? g_strconcat(rel, "/", NULL) : NULL;
    const char *subject = folder ? folder : rel;
    size_t len = strlen(subject);
    for (guint i = 0; i < list->patterns->len; i++)
        if (g_pattern_spec_match((GPatternSpec *)list->patterns->pdata[i], len, subject, NULL))
            return TRUE;
    return FALSE;
}

gboolean is_default_ignored_name(const char *name)
{
    repo_ignore_init();
    return match_any(builtin_specs, G_N_ELEMENTS(builtin_specs), name);
}

gboolean is_temp_file_name(const char *name)
{
    repo_ignore_init();
    return match_any(temp_specs, G_N_ELEMENTS(temp_specs), name);
}

namespace {

// The rules that need only one path component. UTF-8 is checked first, since the later message
// prints the name as it is; here a repaired copy is printed instead.
gboolean name_ignored(const char *name, gboolean sync_temp_files)
{
    if (!g_utf8_validate(name, -1, NULL)) {
        g_autofree char *shown = g_utf8_make_valid(name, -1);
        g_warning("File name %s contains non-UTF8 characters, skip.\n", shown);
        return TRUE;
    }
    // Counted in bytes, not characters: 100 characters of three bytes each make 300 and are
    // refused.
    if (strlen(name) > REPO_NAME_MAX) {
        g_warning("File name %s is too long, skip.\n", name);
        return TRUE;
    }
    if (strchr(name, '/') || is_default_ignored_name(name))
        return TRUE;
    return !sync_temp_files && is_temp_file_name(name);
}

}  // namespace

gboolean should_ignore_file(const char *dir_path, const char *name, RepoIgnoreList *list)
{
    if (name_ignored(name, list && list->sync_temp_files))
        return TRUE;
    // Without patterns the full path is not built and the disk is not asked about the entry.
    if (dir_path && list && list->patterns->len > 0) {
        g_autofree char *full = g_strconcat(dir_path, "/", name, NULL);
        return match_ignore_list(list, full);
    }
    return FALSE;
}

gboolean should_ignore_path(const char *worktree, const char *rel_path, RepoIgnoreList *list)
{
    // Parents count as well as the last name: "a/.DS_Store/b" is ignored for its middle part, even
    // when no list is given.
    g_auto(GStrv) parts = g_strsplit(rel_path, "/", -1);
    for (char **p = parts; *p; p++)
        if (name_ignored(*p, list && list->sync_temp_files))
            return TRUE;
    if (!list)
        return FALSE;
    g_autofree char *full = g_strconcat(worktree, "/", rel_path, NULL);
    return match_ignore_list(list, full);
}

namespace {

struct OnlyIgnored {
    RepoIgnoreList *list;
    gboolean only_ignored;
};

// One entry that is not ignored settles the answer, so the walk stops there. The return stays 0,
// because a negative result of the walk is read as a failure.
int check_entry(const char *dir, const char *name, void *data, gboolean *stop)
{
    OnlyIgnored *o = (OnlyIgnored *)data;
    if (!should_ignore_file(dir, name, o->list)) {
        o->only_ignored = FALSE;
        *stop = TRUE;
    }
    return 0;
}

}  // namespace

gboolean dir_has_only_ignored_entries(const char *dir_path, RepoIgnoreList *list)
{
    OnlyIgnored o = {list, TRUE};
    if (drov_traverse_directory(dir_path, check_entry, &o) < 0) {
        g_warning("FindFirstFile failed %s: %d.\n", dir_path, errno);
        // A folder that could not be read is reported as holding something to keep, so a failed
        // walk never passes for "only ignored entries".
        return FALSE;
    }
    return o.only_ignored;
}
