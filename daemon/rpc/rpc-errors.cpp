/*
 * Builds the errors that RPC functions answer with and turns away library ids that do not parse as
 * UUIDs.
 */
#include "rpc-errors.h"

#include "common/utils/ids.h"

void drovik_rpc_set_error(GError **error, int code, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *message = g_strdup_vprintf(format, args);
    va_end(args);
    // The literal form keeps a % in the finished text from being read as a format. GLib copies the
    // message, hence the free below, and ignores a NULL error.
    g_set_error_literal(error, DROVIK_DOMAIN, code, message);
    g_free(message);
}

gboolean drovik_rpc_check_repo_id(const char *repo_id, GError **error)
{
    if (repo_id && is_uuid_valid(repo_id))
        return TRUE;
    drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Invalid repo id");
    return FALSE;
}
