// Conflict-copy names and fresh names for copies that must not overwrite.
#include "common/worktree/conflict-name.h"
#include "common/worktree/wt-path.h"
#include "common/utils/file-access.h"

#include <string.h>
#include <sys/stat.h>
#include <time.h>

namespace {

// Splits path at the last '.' of its last component: stem and extension
// (the extension NULL when the component has no dot).
const char *extension_dot(const char *path)
{
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    // The search starts after the last slash, so a dot in a folder name does not count:
    // "v1.2/notes" has no extension. A leading dot does: ".profile" is all extension with an empty
    // stem.
    return strrchr(base, '.');
}

// A lookup that fails for whatever reason counts as free, not just one that finds nothing.
gboolean path_taken(const char *path)
{
    struct stat st;
    return drov_lstat(path, &st) == 0;
}

}  // namespace

char *conflict_copy_name(const char *path, const char *name, gint64 time)
{
    time_t t = (time_t)time;
    struct tm tm;
    localtime_r(&t, &tm);
    char stamp[64];
    strftime(stamp, sizeof(stamp), "%Y-%m-%d-%H-%M-%S", &tm);

    g_autofree char *who = wt_clean_modifier(name);
    // The marker brings the opening bracket and a trailing space; without a usable name the time
    // follows it directly.
    g_autofree char *mark = who && *who
        ? g_strdup_printf("%s%s %s)", CONFLICT_MARKER, who, stamp)
        : g_strdup_printf("%s%s)", CONFLICT_MARKER, stamp);
    const char *dot = extension_dot(path);
    if (!dot)
        return g_strconcat(path, mark, NULL);
    g_autofree char *stem = g_strndup(path, dot - path);
    // Only the last extension stays behind the mark: "a.tar.gz" becomes "a.tar (DVConflict ann
    // 2024-01-02-03-04-05).gz".
    return g_strconcat(stem, mark, dot, NULL);
}

char *wt_fresh_name(const char *planned)
{
    if (!path_taken(planned))
        return g_strdup(planned);
    const char *dot = extension_dot(planned);
    g_autofree char *stem = dot ? g_strndup(planned, dot - planned)
                                : g_strdup(planned);
    // Each try starts from the planned stem, so numbers do not pile up: "a.txt", "a (1).txt", "a
    // (2).txt", up to 999.
    for (int n = 1; n < 1000; n++) {
        char *candidate = g_strdup_printf("%s (%d)%s", stem, n, dot ? dot : "");
        if (!path_taken(candidate))
            return candidate;
        g_free(candidate);
    }
    g_warning("No free name for %s.\n", planned);
    return NULL;
}
