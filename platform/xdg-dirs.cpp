/*
 * Resolves a base folder from its environment variable or, failing that, from a default below the
 * home folder, then appends the program's own folder name.
 */
#include "platform/xdg-dirs.h"

namespace {

struct BaseRule {
    const char *variable;
    const char *under_home;
};

// Indexed directly by DrovXdgBase, so the rows must keep the order of that enum.
const BaseRule kRules[] = {
    {"XDG_CONFIG_HOME", ".config"},
    {"XDG_DATA_HOME", ".local/share"},
    {"XDG_CACHE_HOME", ".cache"},
    {"XDG_STATE_HOME", ".local/state"},
};

const char kOwnFolder[] = "zelvora";

}  // namespace

char *drov_xdg_home(void)
{
    const char *home = g_getenv("HOME");
    return g_strdup(home && *home ? home : g_get_home_dir());
}

char *drov_xdg_base_dir(DrovXdgBase base)
{
    const BaseRule &rule = kRules[base];
    const char *value = g_getenv(rule.variable);
    // An empty value is not absolute either, so it takes the home default.
    if (value && g_path_is_absolute(value))
        return g_strdup(value);
    char *home = drov_xdg_home();
    char *dir = g_build_filename(home, rule.under_home, nullptr);
    g_free(home);
    return dir;
}

char *drov_xdg_own_dir(DrovXdgBase base)
{
    char *base_dir = drov_xdg_base_dir(base);
    char *dir = g_build_filename(base_dir, kOwnFolder, nullptr);
    g_free(base_dir);
    return dir;
}
