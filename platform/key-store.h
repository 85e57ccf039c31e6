#pragma once
// A registry-shaped store of typed values kept in INI files: keys are
// "\"-separated paths (one INI group each), holding named values. Paths and
// value names compare without regard to case, as registry ones do.
//
// The current user's store is $XDG_CONFIG_HOME/zelvora/registry.ini (or
// ~/.config/...), private to the user (mode 0600). The machine-wide store is
// /etc/zelvora/registry.ini, or the file named by ZELVORA_MACHINE_REGISTRY,
// and is only ever read: an administrator's preconfiguration lives there.
// Changes edit only their own lines, so a hand-edited file keeps its other
// bytes; a file that does not parse is never written (it may hold values
// past the line where the parser stopped). A link is written through.
//
// Value text in the file: "dword:0000002a" is a 32-bit number (8 hex
// digits), "expand_sz:..." an expandable string, "sz:..." or any other text
// a plain string. The default value of a key (empty name) is stored as "@".
#include <glib.h>

enum DrovKeyRoot {
    DROV_KEY_ROOT_CURRENT_USER,
    DROV_KEY_ROOT_LOCAL_MACHINE,
};

// Value type codes, the same numbers the registry uses.
enum : guint32 {
    DROV_KEY_TYPE_NONE = 0,
    DROV_KEY_TYPE_SZ = 1,
    DROV_KEY_TYPE_EXPAND_SZ = 2,
    DROV_KEY_TYPE_BINARY = 3,
    DROV_KEY_TYPE_DWORD = 4,
};

struct DrovKeyValue {
    guint32 type = DROV_KEY_TYPE_NONE;
    char *text = nullptr;   // UTF-8, owned (g_free) for the string types
    guint32 number = 0;     // DROV_KEY_TYPE_DWORD
};

// The user's configuration folder: $XDG_CONFIG_HOME when absolute, else
// ~/.config; read at every call so a changed environment applies at once.
// g_free it.
char *drov_user_config_home(void);

// Path of the file behind the root (g_free it).
char *drov_key_store_file(DrovKeyRoot root);

// Writes the value, creating the key; 0, or -1 for the machine-wide store,
// a name the file cannot hold or a failed write.
int drov_key_store_set(DrovKeyRoot root, const char *key_path, const char *name,
                       const DrovKeyValue *value);
// Fills *out (release with drov_key_value_clear); 0, or -1 when absent.
// A malformed number leaves out->type set and the rest empty.
int drov_key_store_get(DrovKeyRoot root, const char *key_path, const char *name,
                       DrovKeyValue *out);
void drov_key_value_clear(DrovKeyValue *value);

// True when the key, or any key below it, exists.
gboolean drov_key_store_has_key(DrovKeyRoot root, const char *key_path);
// 0, or -1 when absent or not writable.
int drov_key_store_delete_value(DrovKeyRoot root, const char *key_path, const char *name);
// Deletes the key with every key below it; 0, or -1 when there is none.
int drov_key_store_delete_tree(DrovKeyRoot root, const char *key_path);
