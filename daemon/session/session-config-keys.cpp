/*
 * Describes the known configuration keys in one constant table: the kind of value, what a missing
 * key reads as, its limits, and where the session holds its copy. The start-up loader walks the
 * whole table and acts on the flags and accessors, while a lookup by name finds a single entry.
 * Adding a setting is therefore mostly a matter of adding a row.
 */
#include "session-config-keys.h"

#include <string.h>

// Expands to a designated initialiser whose lambda captures nothing, so it can be stored as a
// plain function pointer. It returns the address of the field in whichever session it is given,
// which keeps the table constant and free of session pointers.
#define INT_COPY(field) .int_copy = [](DrovikSession *s) { return &s->field; }
#define TEXT_COPY(field) .text_copy = [](DrovikSession *s) { return &s->field; }

namespace {

// Short names for the flags, to keep the rows readable. START makes the loader copy the key at
// start; PROXY makes it skip the key while the system proxy is in use.
const int START = DROVIK_CONFIG_AT_START;
const int LIVE = DROVIK_CONFIG_LIVE;
const int PROXY = DROVIK_CONFIG_PROXY;

// Initialisers in a row must follow the order in which the struct declares its fields, or C++
// rejects the row. A key without START is not copied by the loader, even if it has an accessor, as
// client_name does. The minimum works together with absent: a stored block_size of 512 is below
// 1024, so it logs its message and reads as 0, and a delete_confirm_threshold of 0 reads as 500.
const DrovikConfigKey config_keys[] = {
    // Identity: read, or made and stored, when the session is prepared.
    {.key = "client_id", .kind = DROVIK_CONFIG_TEXT},
    {.key = "client_name", .kind = DROVIK_CONFIG_TEXT, .flags = LIVE, TEXT_COPY(client_name)},
    // Written at every start; nothing reads it.
    {.key = "wktree", .kind = DROVIK_CONFIG_TEXT},

    {.key = "sync_extra_temp_file", .kind = DROVIK_CONFIG_FLAG, .absent = FALSE,
     .flags = START | LIVE, INT_COPY(sync_extra_temp_file)},
    {.key = "auto_lock_file", .kind = DROVIK_CONFIG_FLAG, .absent = TRUE, .flags = START | LIVE,
     INT_COPY(auto_lock_file)},
    {.key = "metadata_check_enabled", .kind = DROVIK_CONFIG_FLAG, .absent = TRUE,
     .flags = START | LIVE, INT_COPY(metadata_check_enabled)},
    {.key = "disable_verify_certificate", .kind = DROVIK_CONFIG_FLAG, .absent = FALSE,
     .flags = START | LIVE,
     .warn_when_true = "Server certificates are not verified (\"disable_verify_certificate\" "
                       "is set): anyone on the network path can read and change the sync "
                       "traffic.\n",
     INT_COPY(disable_verify_certificate)},
    {.key = "disable_block_hash", .kind = DROVIK_CONFIG_FLAG, .absent = FALSE, .flags = START,
     INT_COPY(disable_block_hash)},

    {.key = "use_proxy", .kind = DROVIK_CONFIG_FLAG, .absent = FALSE, .flags = START | LIVE,
     INT_COPY(use_proxy)},
    {.key = "use_system_proxy", .kind = DROVIK_CONFIG_FLAG, .absent = FALSE},
    {.key = "proxy_type", .kind = DROVIK_CONFIG_TEXT,
     .flags = START | LIVE | PROXY | DROVIK_CONFIG_NONE_CLEARS, TEXT_COPY(proxy.type)},
    {.key = "proxy_addr", .kind = DROVIK_CONFIG_TEXT, .flags = START | LIVE | PROXY,
     TEXT_COPY(proxy.addr)},
    {.key = "proxy_port", .kind = DROVIK_CONFIG_INT, .absent = -1, .flags = START | LIVE | PROXY,
     INT_COPY(proxy.port)},
    {.key = "proxy_username", .kind = DROVIK_CONFIG_TEXT, .flags = START | LIVE | PROXY,
     TEXT_COPY(proxy.username)},
    {.key = "proxy_password", .kind = DROVIK_CONFIG_TEXT, .flags = START | LIVE | PROXY,
     TEXT_COPY(proxy.password)},

    {.key = "delete_confirm_threshold", .kind = DROVIK_CONFIG_INT, .absent = 500,
     .flags = START | LIVE, .min = 1, INT_COPY(delete_confirm_threshold)},
    // 0 selects the chunker's default block size (8 MB).
    {.key = "block_size", .kind = DROVIK_CONFIG_INT, .absent = 0, .flags = START, .min = 1024,
     .below_min_message = "Block size less than 1KB. Use default block size(8MB).\n",
     INT_COPY(block_size)},
    // Bytes per second, 0 for no limit; read by the sync manager.
    {.key = "download_limit", .kind = DROVIK_CONFIG_INT, .absent = 0},
    {.key = "upload_limit", .kind = DROVIK_CONFIG_INT, .absent = 0},
    // Read on every use.
    {.key = "allow_invalid_worktree", .kind = DROVIK_CONFIG_FLAG, .absent = FALSE},
    // The https address that sync error reports go to; none: no report is sent.
    {.key = "sync_error_report_url", .kind = DROVIK_CONFIG_TEXT},
    {.key = "allow_repo_not_found_on_server", .kind = DROVIK_CONFIG_FLAG, .absent = FALSE},

    // Stored for the client and returned to it; the daemon does not read them.
    {.key = "notify_sync", .kind = DROVIK_CONFIG_TEXT},
    {.key = "hide_windows_incompatible_path_notification", .kind = DROVIK_CONFIG_FLAG},
    {.key = "ignore_symlinks", .kind = DROVIK_CONFIG_FLAG},
};

}  // namespace

// Hands out the table itself and not a copy; it is static, so the pointer stays valid while the
// program runs and must not be freed.
const DrovikConfigKey *drovik_config_keys(size_t *n)
{
    *n = G_N_ELEMENTS(config_keys);
    return config_keys;
}

const DrovikConfigKey *drovik_config_key(const char *key)
{
    // Iterates by reference, so the address returned is that of the table's row and not of a loop
    // variable. Names are compared exactly, case included, and a NULL key matches no row.
    for (const DrovikConfigKey &k : config_keys)
        if (key && strcmp(k.key, key) == 0)
            return &k;
    // An unknown key gives NULL, which callers have to test before using the entry.
    return NULL;
}
