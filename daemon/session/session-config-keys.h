#pragma once
// The daemon's configuration keys in one table: each key's kind, its value
// when it is not stored, and the session copy it keeps. The start-up load,
// the setters and the table getters read it.
#include "session.h"

enum DrovikConfigKind {
    DROVIK_CONFIG_FLAG, // stored as "true" and "false"
    DROVIK_CONFIG_INT,
    DROVIK_CONFIG_TEXT,
};

enum {
    DROVIK_CONFIG_AT_START = 1 << 0,    // the copy is read when the session is prepared
    DROVIK_CONFIG_LIVE = 1 << 1,        // a write through the setter of its kind (string
                                        // setter for flags and texts, integer setter for
                                        // ints) updates the copy at once
    DROVIK_CONFIG_PROXY = 1 << 2,       // from system-proxy.txt instead when
                                        // "use_system_proxy" is true
    DROVIK_CONFIG_NONE_CLEARS = 1 << 3, // a write of "none" clears the copy
};

struct DrovikConfigKey {
    const char *key;
    DrovikConfigKind kind;
    // A flag's or an int's value when the key is absent (texts: none); for a
    // flag it also decides which text counts: with TRUE anything but
    // "false" is true, with FALSE only "true".
    int absent = 0;
    unsigned flags = 0;
    // Ints: a stored value below it reads as `absent` at start, logging
    // `below_min_message` when there is one.
    int min = G_MININT;
    const char *below_min_message = NULL;
    // Flags: logged as a warning whenever the copy becomes true, at start
    // and when set (a setting that weakens the daemon's security).
    const char *warn_when_true = NULL;
    // The session's copy of a flag or an int, or of a text; NULL for none.
    int *(*int_copy)(DrovikSession *s) = NULL;
    char **(*text_copy)(DrovikSession *s) = NULL;
};

// The whole table; n receives its length.
const DrovikConfigKey *drovik_config_keys(size_t *n);
// The entry of a key, or NULL for a key the daemon does not know.
const DrovikConfigKey *drovik_config_key(const char *key);
