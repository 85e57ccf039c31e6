#pragma once
// Key-value settings in "config.db" of the data directory. The GUI client
// writes them over RPC, so keys and values are outside input: they only ever
// travel as bound parameters and may be of any length.
#include "session.h"

// Opens (creating) the database readable by the user only; NULL on failure.
sqlite3 *drovik_config_open_db(const char *db_path);

char *drovik_session_config_get_string(DrovikSession *session, const char *key);
gboolean drovik_session_config_get_bool(DrovikSession *session, const char *key);
gboolean drovik_session_config_get_bool_default_true(DrovikSession *session,
                                                     const char *key);
// -1 and *exists FALSE when absent; else the leading-digits value.
int drovik_session_config_get_int(DrovikSession *session, const char *key,
                                  gboolean *exists);
gboolean drovik_session_config_exists(DrovikSession *session, const char *key);

// 0 or -1; a stored key also updates the session's copy at once.
int drovik_session_config_set_string(DrovikSession *session, const char *key,
                                     const char *value);
int drovik_session_config_set_int(DrovikSession *session, const char *key,
                                  int value);

// A flag or an int of the daemon's key table (session-config-keys.cpp),
// with the key's own value when it is absent; a key not in the table
// (logged) reads as FALSE or -1.
gboolean drovik_session_config_flag(DrovikSession *session, const char *key);
int drovik_session_config_int(DrovikSession *session, const char *key);

gboolean drovik_session_config_get_allow_invalid_worktree(DrovikSession *session);
int drovik_session_config_set_allow_invalid_worktree(DrovikSession *session,
                                                     gboolean val);
gboolean drovik_session_config_get_allow_repo_not_found_on_server(
    DrovikSession *session);

// Fills the session's copies of the keys read at start (the proxy from
// system-proxy.txt when "use_system_proxy" is true).
void drovik_session_config_load_copies(DrovikSession *session);

// Reads the client's system proxy file into proxy (type NULL for "none").
// 0, or -1 after a warning.
int drovik_load_system_proxy(const char *path, DrovikProxyConfig *proxy);

// Closes the database; later reads see absent keys, writes fail.
void drovik_session_config_close(DrovikSession *session);
