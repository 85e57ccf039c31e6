#pragma once
// The XDG base folders and the program's own folder in each. A variable
// holding a relative path is ignored, as the base-directory rules ask; the
// environment is read at every call (GLib caches its own answers).
#include <glib.h>

enum DrovXdgBase {
    DROV_XDG_CONFIG,  // $XDG_CONFIG_HOME, else ~/.config
    DROV_XDG_DATA,    // $XDG_DATA_HOME, else ~/.local/share
    DROV_XDG_CACHE,   // $XDG_CACHE_HOME, else ~/.cache
    DROV_XDG_STATE,   // $XDG_STATE_HOME, else ~/.local/state
};

// The user's home: $HOME when set, else the password database's. g_free it.
char *drov_xdg_home(void);
// The base folder (g_free it).
char *drov_xdg_base_dir(DrovXdgBase base);
// <base>/zelvora (g_free it).
char *drov_xdg_own_dir(DrovXdgBase base);
