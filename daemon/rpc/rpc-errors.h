#pragma once
// Errors the RPC functions answer with: domain "drovik" and these codes.
#include <glib.h>

#define DROVIK_DOMAIN g_quark_from_static_string("drovik")

enum {
    DROVIK_ERR_GENERAL = 500,
    DROVIK_ERR_BAD_REPO = 501,       // library not found
    DROVIK_ERR_BAD_ARGS = 503,       // bad or missing argument
    DROVIK_ERR_INTERNAL = 504,       // a value was not stored
    DROVIK_ERR_WORKTREE_MISSING = 512,
};

void drovik_rpc_set_error(GError **error, int code, const char *format, ...)
    G_GNUC_PRINTF(3, 4);

// A library id must parse as a UUID (not merely be 36 characters long);
// else 503 "Invalid repo id" and FALSE.
gboolean drovik_rpc_check_repo_id(const char *repo_id, GError **error);
