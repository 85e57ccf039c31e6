/*
 * Keeps registry-like keys and typed values in INI files: the user's store can be changed, the
 * machine's is only read. Functions that look into a store load the file afresh into a Store and
 * find groups and names without regard to case. Lookups use the parsed GKeyFile, while changes
 * edit the raw text and save that, so the parsed copy is stale after an edit. A change must go
 * through loadStore, writable, the edit and saveStore, in that order.
 */
#include "platform/key-store.h"

#include "platform/file-replace.h"
#include "platform/ini-edit.h"
#include "platform/xdg-dirs.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr char kStoreFolder[] = "zelvora";
constexpr char kStoreFile[] = "registry.ini";
constexpr char kMachineDefault[] = "/etc/zelvora/registry.ini";
constexpr char kMachineEnv[] = "ZELVORA_MACHINE_REGISTRY";
// The registry's unnamed default value; an INI key cannot be empty.
constexpr char kDefaultValueName[] = "@";

constexpr char kDwordPrefix[] = "dword:";
constexpr char kExpandPrefix[] = "expand_sz:";
constexpr char kStringPrefix[] = "sz:";

// "/" and "\" both separate; empty components are dropped.
std::string normalisePath(const char *path)
{
    // A separator is added only after a component, so "/Soft//App/" becomes "Soft\App". A null
    // path gives an empty string.
    std::string out;
    for (const char *p = path ? path : ""; *p; ++p) {
        const bool sep = *p == '\\' || *p == '/';
        if (sep) {
            if (!out.empty() && out.back() != '\\')
                out += '\\';
        } else {
            out += *p;
        }
    }
    if (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

// Only ASCII letters are folded; other characters must match byte for byte.
bool sameName(const std::string &a, const std::string &b)
{
    return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The separator test keeps "App2" from counting as below "App". The size test comes first so that
// the index is within the string.
bool isBelow(const std::string &group, const std::string &key)
{
    return group.size() > key.size() && group[key.size()] == '\\'
        && g_ascii_strncasecmp(group.c_str(), key.c_str(), key.size()) == 0;
}

// Brackets and line breaks would break the "[group]" header line.
bool validGroup(const std::string &group)
{
    return !group.empty() && group.find_first_of("[]\r\n") == std::string::npos;
}

// Null and empty both mean the default value. The result is never empty, which validName relies on
// when it looks at the first and last character.
std::string storedName(const char *name)
{
    return name && *name ? name : kDefaultValueName;
}

// Characters an INI key cannot hold, or would lose when read back.
bool validName(const std::string &name)
{
    return name.find_first_of("=[]\r\n") == std::string::npos && name[0] != '#'
        && !g_ascii_isspace(name.front()) && !g_ascii_isspace(name.back());
}

// Owns file and path and frees them on every return. Pass it by reference, since a copy would free
// both a second time.
struct Store {
    GKeyFile *file = g_key_file_new();
    char *path = nullptr;
    std::string text;       // the file as read; edits keep its other bytes
    bool readable = false;  // parsed whole, or absent (an empty store)
    ~Store()
    {
        g_key_file_unref(file);
        g_free(path);
    }
};

void loadStore(DrovKeyRoot root, Store &store)
{
    store.path = drov_key_store_file(root);
    GError *error = nullptr;
    char *data = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(store.path, &data, &length, &error)) {
        // A missing file counts as an empty store, so the first set can create it. Any other read
        // error blocks writing.
        store.readable = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    } else {
        store.text.assign(data, length);
        g_free(data);
        // A parser that stops part-way leaves the values it read so far:
        // good enough to read from, never to write back.
        store.readable = g_key_file_load_from_data(store.file, store.text.data(), store.text.size(),
                                                   G_KEY_FILE_KEEP_COMMENTS, &error);
    }
    // Whenever readable is false, error has been set and its message can be used. For a missing
    // file error is set too, but only cleared.
    if (!store.readable)
        g_warning("Cannot read key store %s: %s", store.path, error->message);
    g_clear_error(&error);
}

// Every change goes through here: a file that did not parse may hold the
// user's values past the point where the parser stopped.
bool writable(const Store &store)
{
    if (!store.readable)
        g_warning("Leaving key store %s unchanged: it does not parse", store.path);
    return store.readable;
}

int saveStore(const Store &store)
{
    char *folder = g_path_get_dirname(store.path);
    GError *error = nullptr;
    int ret = 0;
    // The store is the user's alone, whatever mode a hand edit left.
    if (g_mkdir_with_parents(folder, 0700) < 0
        || drov_file_replace_contents(store.path, store.text, 0600, FALSE, &error) < 0) {
        // When making the folder failed, error is still null and errno holds the reason.
        g_warning("Cannot write key store %s: %s", store.path, error ? error->message : g_strerror(errno));
        ret = -1;
    }
    g_clear_error(&error);
    g_free(folder);
    return ret;
}

// The stored spelling of a group (or key in a group) that matches without
// regard to case; empty when none does.
std::string findGroup(GKeyFile *file, const std::string &key)
{
    // Groups are compared in normalised form but returned as the file spells them, because the
    // edit functions match exactly: a search for "soft\app" finds [Soft/App] and returns
    // "Soft/App".
    std::string found;
    gchar **groups = g_key_file_get_groups(file, nullptr);
    for (gchar **g = groups; *g && found.empty(); ++g)
        if (sameName(normalisePath(*g), key))
            found = *g;
    g_strfreev(groups);
    return found;
}

std::string findName(GKeyFile *file, const std::string &group, const std::string &name)
{
    std::string found;
    gchar **keys = g_key_file_get_keys(file, group.c_str(), nullptr, nullptr);
    // The key list is null when the group does not exist, as when drov_key_store_set is about to
    // create it.
    for (gchar **k = keys; k && *k && found.empty(); ++k)
        if (sameName(*k, name))
            found = *k;
    g_strfreev(keys);
    return found;
}

std::string encodeValue(const DrovKeyValue *value)
{
    if (value->type == DROV_KEY_TYPE_DWORD) {
        char buf[32];
        // The zero padding gives the eight digits parseDword insists on: 31 is stored as
        // "dword:0000001f".
        g_snprintf(buf, sizeof buf, "%s%08x", kDwordPrefix, value->number);
        return buf;
    }
    const std::string text = value->text ? value->text : "";
    if (value->type == DROV_KEY_TYPE_EXPAND_SZ)
        return kExpandPrefix + text;
    // Plain text is stored as written unless it would read back as a prefix.
    for (const char *prefix : {kDwordPrefix, kExpandPrefix, kStringPrefix})
        if (g_str_has_prefix(text.c_str(), prefix))
            return kStringPrefix + text;
    return text;
}

bool parseDword(const char *digits, guint32 *number)
{
    // Eight hex digits always fit in 32 bits, so the conversion cannot overflow. On failure the
    // number is left untouched.
    if (strlen(digits) != 8)
        return false;
    for (const char *p = digits; *p; ++p)
        if (!g_ascii_isxdigit(*p))
            return false;
    *number = guint32(g_ascii_strtoull(digits, nullptr, 16));
    return true;
}

// Reverses encodeValue. Text is a fresh copy that the caller releases through
// drov_key_value_clear. Malformed dword digits still give the DWORD type and leave the number as
// the caller set it.
void decodeValue(const char *stored, DrovKeyValue *out)
{
    if (g_str_has_prefix(stored, kDwordPrefix)) {
        out->type = DROV_KEY_TYPE_DWORD;
        guint32 number = 0;
        if (parseDword(stored + strlen(kDwordPrefix), &number))
            out->number = number;
    } else if (g_str_has_prefix(stored, kExpandPrefix)) {
        out->type = DROV_KEY_TYPE_EXPAND_SZ;
        out->text = g_strdup(stored + strlen(kExpandPrefix));
    } else {
        out->type = DROV_KEY_TYPE_SZ;
        // Only one prefix is removed: the text "sz:a" is stored as "sz:sz:a" and comes back as
        // "sz:a".
        const bool prefixed = g_str_has_prefix(stored, kStringPrefix);
        out->text = g_strdup(stored + (prefixed ? strlen(kStringPrefix) : 0));
    }
}

// A value as written; a hand-edited file may hold backslashes that are not
// valid escapes, so those lines are taken verbatim.
char *readStored(GKeyFile *file, const std::string &group, const std::string &name)
{
    char *text = g_key_file_get_string(file, group.c_str(), name.c_str(), nullptr);
    return text ? text : g_key_file_get_value(file, group.c_str(), name.c_str(), nullptr);
}

} // namespace

char *drov_user_config_home(void)
{
    return drov_xdg_base_dir(DROV_XDG_CONFIG);
}

char *drov_key_store_file(DrovKeyRoot root)
{
    if (root == DROV_KEY_ROOT_LOCAL_MACHINE) {
        const char *env = g_getenv(kMachineEnv);
        // An environment variable that is set but empty counts as unset.
        return g_strdup(env && *env ? env : kMachineDefault);
    }
    char *home = drov_user_config_home();
    char *path = g_build_filename(home, kStoreFolder, kStoreFile, nullptr);
    g_free(home);
    return path;
}

int drov_key_store_set(DrovKeyRoot root, const char *key_path, const char *name,
                       const DrovKeyValue *value)
{
    const std::string key = normalisePath(key_path);
    const std::string stored = storedName(name);
    // Names the INI format cannot hold are refused before the file is read. The machine store is
    // refused here and in both delete functions.
    if (root != DROV_KEY_ROOT_CURRENT_USER || !validGroup(key) || !validName(stored))
        return -1;
    Store store;
    loadStore(root, store);
    if (!writable(store))
        return -1;
    // Reusing the stored spelling keeps "app" from becoming a second group beside "App"; the same
    // goes for value names below.
    std::string group = findGroup(store.file, key);
    if (group.empty())
        group = key;
    std::string existing = findName(store.file, group, stored);
    const std::string &target = existing.empty() ? stored : existing;
    // encodeValue adds the type prefix first and drov_ini_set the key-file escapes after it;
    // reading undoes them in the opposite order.
    drov_ini_set(store.text, group, target, encodeValue(value));
    return saveStore(store);
}

// The output is reset before the first return, so after a failure it holds no text from an earlier
// call. An unreadable store is not refused here, unlike in the functions that write.
int drov_key_store_get(DrovKeyRoot root, const char *key_path, const char *name,
                       DrovKeyValue *out)
{
    *out = DrovKeyValue{};
    Store store;
    loadStore(root, store);
    const std::string group = findGroup(store.file, normalisePath(key_path));
    if (group.empty())
        return -1;
    const std::string stored = findName(store.file, group, storedName(name));
    if (stored.empty())
        return -1;
    char *text = readStored(store.file, group, stored);
    if (!text)
        return -1;
    decodeValue(text, out);
    g_free(text);
    return 0;
}

void drov_key_value_clear(DrovKeyValue *value)
{
    // The reset after the free drops the old pointer, so clearing the same value twice does not
    // free it twice.
    g_free(value->text);
    *value = DrovKeyValue{};
}

gboolean drov_key_store_has_key(DrovKeyRoot root, const char *key_path)
{
    const std::string key = normalisePath(key_path);
    // The empty path names the root, which exists even without a file.
    if (key.empty())
        return TRUE;
    Store store;
    loadStore(root, store);
    gboolean found = FALSE;
    gchar **groups = g_key_file_get_groups(store.file, nullptr);
    for (gchar **g = groups; *g && !found; ++g) {
        const std::string group = normalisePath(*g);
        // A key also exists through the groups below it: [Soft\App\Run] alone makes "Soft\App"
        // present.
        found = sameName(group, key) || isBelow(group, key);
    }
    g_strfreev(groups);
    return found;
}

int drov_key_store_delete_value(DrovKeyRoot root, const char *key_path, const char *name)
{
    if (root != DROV_KEY_ROOT_CURRENT_USER)
        return -1;
    Store store;
    loadStore(root, store);
    if (!writable(store))
        return -1;
    const std::string group = findGroup(store.file, normalisePath(key_path));
    const std::string stored = group.empty() ? "" : findName(store.file, group, storedName(name));
    if (stored.empty())
        return -1;
    // Both names are in the file's own spelling, as the exact match needs. The group header stays
    // even when its last value goes, so drov_key_store_has_key still finds the key.
    drov_ini_remove_key(store.text, group, stored);
    return saveStore(store);
}

int drov_key_store_delete_tree(DrovKeyRoot root, const char *key_path)
{
    const std::string key = normalisePath(key_path);
    // An empty path would name the whole store.
    if (root != DROV_KEY_ROOT_CURRENT_USER || key.empty())
        return -1;
    Store store;
    loadStore(root, store);
    if (!writable(store))
        return -1;
    bool removed = false;
    gchar **groups = g_key_file_get_groups(store.file, nullptr);
    // The names come from the parsed copy, so cutting sections out of the text does not disturb
    // the loop.
    for (gchar **g = groups; *g; ++g) {
        const std::string group = normalisePath(*g);
        // Deleting "Soft\App" takes [Soft\App] and [Soft\App\Run] but leaves [Soft\App2]. The
        // removal stands left of "||" so that it still runs once removed is true; the other way
        // round, only the first match would go.
        if (sameName(group, key) || isBelow(group, key))
            removed = drov_ini_remove_group(store.text, *g) || removed;
    }
    g_strfreev(groups);
    // With no match the file is not rewritten and the call fails.
    return removed ? saveStore(store) : -1;
}
